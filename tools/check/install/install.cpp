// The installation check on the file system: the game's folder as a source that follows no link
// out of it, the path as the game sees it, and the command line's run.
#include "tools/check/install/install.h"

#include <algorithm>
#include <exception>
#include <system_error>

#include "tools/check/core/files.h"
#include "tools/check/core/names.h"
#include "tools/common/text.h"
#include "tools/check/install/codepage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

std::string NameOf(const fs::path& p) {
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

std::string Utf8Of(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// The folder being checked and the rule that no link leads out of it.
class Tree {
public:
    explicit Tree(const fs::path& root) {
        std::error_code ec;
        root_ = fs::weakly_canonical(root, ec);
        if (ec) root_ = root;
    }

    // True when `p` (inside the folder by its name) stays inside it after its links are resolved,
    // or when they resolve nowhere (a loop, a dangling link), which the reader then names.
    bool Inside(const fs::path& p) const {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(p, ec);
        if (ec || !fs::is_symlink(link)) return true;
        const fs::path target = fs::canonical(p, ec);
        if (ec) return true;
        auto r = root_.begin();
        auto t = target.begin();
        for (; r != root_.end(); ++r, ++t) {
            if (t == target.end() || *r != *t) return false;
        }
        return true;
    }

    // The direct entries of `dir` as the system lists them; a link that leads out counts as
    // neither a file nor a folder, whatever it leads to. False when the folder cannot be listed.
    bool List(const fs::path& dir, std::vector<DirEntry>& entries) const {
        if (!ListFolderAsListed(dir, entries)) return false;
        for (DirEntry& e : entries) {
            if (e.isLink && !Inside(dir / fs::u8path(e.name))) {
                e.isRegular = e.isFolder = false;
                e.other = ReadStatus::Outside;
            }
        }
        return true;
    }

private:
    fs::path root_;
};

// The game's folder on the file system.
class FsSource : public InstallSource {
public:
    explicit FsSource(const fs::path& folder) : tree_(folder), folder_(folder) {}

    bool List(const std::string& rel, std::vector<DirEntry>& entries) override {
        return tree_.List(Path(rel), entries);
    }
    ReadStatus Read(const std::string& rel, std::uint64_t limit, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const fs::path p = Path(rel);
        return tree_.Inside(p) ? ReadWholeFile(p, bytes, limit) : ReadStatus::Outside;
    }
    ReadStatus ReadPair(const std::string& rel, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const fs::path p = Path(rel);
        return tree_.Inside(p) ? ReadWholeFile(p, bytes) : ReadStatus::Outside;
    }
    bool Tail(const std::string& rel, std::uint64_t max, std::uint64_t& size, std::string& tail) override {
        const fs::path p = Path(rel);
        return tree_.Inside(p) && ReadTail(p, max, size, tail) == ReadStatus::Ok;
    }
    bool WindowsPath(const std::string& rel, std::u16string& path) override {
        std::error_code ec;
        const fs::path absolute = fs::absolute(Path(rel), ec);
        if (ec) return false;
        path = WindowsPathOf(absolute);
        return true;
    }
    int VirtualStoreLog(const std::string& windowsFolder, std::uint64_t max, std::string& shown, std::uint64_t& size,
                        std::string& tail) override {
#ifdef _WIN32
        const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
        if (local == nullptr) return 0;
        const fs::path store = fs::path(local) / "VirtualStore" / fs::u8path(windowsFolder) / "Quenmarl.log";
        shown = Utf8Of(store);
        return ReadTail(store, max, size, tail) == ReadStatus::Ok ? 2 : 1;
#else
        (void)windowsFolder, (void)max, (void)shown, (void)size, (void)tail;
        return 0;
#endif
    }

    bool ForWine() override {
#ifdef _WIN32
        // Wine's ntdll exports its version; Windows' does not.
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
        // Inside a prefix the game's folder lies under drive_c.
        std::error_code ec;
        const fs::path absolute = fs::absolute(folder_, ec);
        for (const fs::path& part : absolute.lexically_normal()) {
            if (part == "drive_c") return true;
        }
        return false;
#endif
    }

private:
    fs::path Path(const std::string& rel) const { return rel.empty() ? folder_ : folder_ / fs::u8path(rel); }

    Tree tree_;
    fs::path folder_;
};

}  // namespace

std::u16string WindowsPathOf(const fs::path& path) {
#ifdef _WIN32
    std::wstring wide = path.lexically_normal().wstring();
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return std::u16string(wide.begin(), wide.end());
#else
    const fs::path normal = path.lexically_normal();
    // Inside a Wine prefix, drive C: is its drive_c folder; everything else is drive Z:, the root.
    std::string rest;
    std::string drive = "Z:";
    bool inDriveC = false;
    for (const fs::path& part : normal) {
        const std::string s = Utf8Of(part);
        if (s == "/") continue;
        if (!inDriveC && s == "drive_c") {
            inDriveC = true;
            drive = "C:";
            rest.clear();
            continue;
        }
        if (s.empty()) continue;
        rest += "\\" + s;
    }
    if (rest.empty()) rest = "\\";
    return qeltext::Utf16OfUtf8(drive + rest);
#endif
}

bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                  std::string& where, std::string& error, ReadStatus& read) {
    findings.clear();
    const fs::path path = fs::u8path(given);
    bool isFolder = false;
    read = StatusOfName(path, isFolder);
    if (read != ReadStatus::Ok) {
        // Why it cannot be found, in the reader's words (a loop, a name too long, no access).
        where = given;
        error = (read == ReadStatus::Missing    ? std::string("no such file or folder")
                 : read == ReadStatus::NotAFile ? std::string("not a file or a folder")
                                                : std::string(ReadStatusText(read)));
        return false;
    }
    const bool isFile = !isFolder;
    fs::path folder = path;
    std::string shownFolder = given;
    if (isFile) {
        const fs::path parent = path.parent_path();
        shownFolder = parent.empty() ? std::string(".") : Utf8Of(parent);
        folder = parent.empty() ? fs::path(".") : parent;
    }
    FsSource source(folder);
    if (!CheckInstallFolder(source, shownFolder, isFile ? NameOf(path) : std::string(), opt, findings)) {
        where = shownFolder;
        error = "cannot list the folder";
        read = ReadStatus::Failed;
        return false;
    }
    return true;
}

int RunInstall(const std::string& path, const InstallOptions& opt, std::ostream& out, std::ostream& err) {
    std::vector<Finding> findings;
    std::string where = path;
    std::string error;
    ReadStatus read = ReadStatus::Failed;
    bool checked = false;
    try {
        checked = CheckInstall(path, opt, findings, where, error, read);
    } catch (const std::exception&) {
        // A name the system cannot convert, or memory that runs out: the folder cannot be read.
        where = path;
        error = "cannot be read";
        read = ReadStatus::Failed;
    }
    if (!checked) {
        err << "quenmarl-check: " << TextName(where) << ": " << error << "\n";
        if (opt.json) out << InstallReadJson(where, read, error);
        return 2;
    }
    int status = 2;
    out << FormatInstall(findings, opt, status);
    return status;
}

int RunInstallHere(const std::string& folder, std::ostream& out, std::ostream& err) {
    InstallOptions opt;
    opt.here = true;
    return RunInstall(folder, opt, out, err);
}

}  // namespace qelcheck
