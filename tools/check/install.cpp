#include "tools/check/install.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <system_error>

#include "tools/check/check.h"
#include "tools/check/codepage.h"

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

    // True when `p` (inside the folder by its name) stays inside it after its links are resolved.
    bool Inside(const fs::path& p) const {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(p, ec);
        if (ec) return false;
        if (!fs::is_symlink(link)) return true;
        const fs::path target = fs::canonical(p, ec);
        if (ec) return false;
        auto r = root_.begin();
        auto t = target.begin();
        for (; r != root_.end(); ++r, ++t) {
            if (t == target.end() || *r != *t) return false;
        }
        return true;
    }

    // The direct entries of `dir`, sorted by name bytes; a link that leads out counts as neither
    // a file nor a folder. False when the folder cannot be listed.
    bool List(const fs::path& dir, std::vector<InstallEntry>& entries) const {
        entries.clear();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) return false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return false;
            InstallEntry e;
            e.name = NameOf(it->path());
            std::error_code typeEc;
            const bool link = it->is_symlink(typeEc);
            if (!link || Inside(it->path())) {
                e.regular = it->is_regular_file(typeEc) && !typeEc;
                e.folder = !e.regular && it->is_directory(typeEc) && !typeEc;
            }
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const InstallEntry& a, const InstallEntry& b) { return a.name < b.name; });
        return !ec;
    }

private:
    fs::path root_;
};

// Reads a whole file of at most `limit` bytes, after the file-system checks of the checker.
ReadStatus ReadBounded(const Tree& tree, const fs::path& p, std::uintmax_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!tree.Inside(p)) return ReadStatus::NotAFile;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return ReadStatus::Failed;
    if (size > limit) return ReadStatus::TooLarge;
    if (size == 0) return ReadStatus::Empty;
    std::ifstream in(p, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        static_cast<std::uintmax_t>(in.gcount()) != size) {
        bytes.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// The game's folder on the file system.
class FsSource : public InstallSource {
public:
    explicit FsSource(const fs::path& folder) : tree_(folder), folder_(folder) {}

    bool List(const std::string& rel, std::vector<InstallEntry>& entries) override {
        return tree_.List(Path(rel), entries);
    }
    ReadStatus Read(const std::string& rel, std::uint64_t limit, std::vector<std::uint8_t>& bytes) override {
        return ReadBounded(tree_, Path(rel), limit, bytes);
    }
    ReadStatus ReadPair(const std::string& rel, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const fs::path p = Path(rel);
        return tree_.Inside(p) ? ReadWholeFile(p, bytes) : ReadStatus::NotAFile;
    }
    bool Tail(const std::string& rel, std::uint64_t max, std::uint64_t& size, std::string& tail) override {
        const fs::path p = Path(rel);
        return tree_.Inside(p) && TailOf(p, max, size, tail);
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
        std::error_code ec;
        if (!fs::is_regular_file(store, ec)) return 1;
        return TailOf(store, max, size, tail) ? 2 : 1;
#else
        (void)windowsFolder, (void)max, (void)shown, (void)size, (void)tail;
        return 0;
#endif
    }

private:
    fs::path Path(const std::string& rel) const { return rel.empty() ? folder_ : folder_ / fs::u8path(rel); }

    static bool TailOf(const fs::path& p, std::uint64_t max, std::uint64_t& size, std::string& tail) {
        std::error_code ec;
        size = fs::file_size(p, ec);
        if (ec) return false;
        std::ifstream in(p, std::ios::binary);
        const std::uint64_t from = size > max ? size - max : 0;
        tail.assign(static_cast<std::size_t>(size - from), '\0');
        in.seekg(static_cast<std::streamoff>(from));
        return in && in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    }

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
    return Utf16OfUtf8(drive + rest);
#endif
}

bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                  std::string& error) {
    findings.clear();
    const fs::path path = fs::u8path(given);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = TextName(given) + ": no such file or folder";
        return false;
    }
    const bool isFile = fs::is_regular_file(st);
    if (!isFile && !fs::is_directory(st)) {
        error = TextName(given) + ": not a file or a folder";
        return false;
    }
    fs::path folder = path;
    std::string shownFolder = given;
    if (isFile) {
        const fs::path parent = path.parent_path();
        shownFolder = parent.empty() ? std::string(".") : Utf8Of(parent);
        folder = parent.empty() ? fs::path(".") : parent;
    }
    FsSource source(folder);
    if (!CheckInstallFolder(source, shownFolder, isFile ? NameOf(path) : std::string(), opt, findings)) {
        error = TextName(shownFolder) + ": cannot list the folder";
        return false;
    }
    return true;
}

int RunInstall(const std::string& path, const InstallOptions& opt, std::ostream& out, std::ostream& err) {
    std::vector<Finding> findings;
    std::string error;
    bool checked = false;
    try {
        checked = CheckInstall(path, opt, findings, error);
    } catch (const std::exception&) {
        // A name the system cannot convert, or memory that runs out: the folder cannot be read.
        error = TextName(path) + ": cannot be read";
    }
    if (!checked) {
        err << "quenmarl-check: " << error << "\n";
        return 2;
    }
    int status = 2;
    out << FormatInstall(findings, opt, status);
    return status;
}

}  // namespace qelcheck
