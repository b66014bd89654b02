/*
 * Runs the installation check on a real file system and turns its findings into output and an exit
 * status. RunInstallCommand parses the arguments, RunInstall catches exceptions and prints, and
 * CheckInstall settles which folder is meant and hands an FsSource to CheckInstallFolder, which
 * asks it for listings and file contents by paths relative to that folder. FsSource relies on
 * Tree, which resolves the folder's real path once and judges links against it. Tree and the
 * readers exist twice, for Windows and for other systems, and the two forms have to keep the same
 * results.
 */
#include "tools/check/install.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "tools/check/check.h"
#include "tools/check/codepage.h"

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

#ifdef _WIN32
}  // namespace

// Defined outside the unnamed namespace because the header declares it; LongForm is the short name
// used inside. The result skips Windows' own path normalising, so slashes are turned and the path
// made absolute before the prefix goes on.
std::wstring LongPathForm(const fs::path& p) {
    std::wstring w = p.wstring();
    std::replace(w.begin(), w.end(), L'/', L'\\');
    // Already in long form: another prefix would spoil it.
    if (w.rfind(L"\\\\?\\", 0) == 0) return w;
    // The system's own full path (the library's absolute() takes a share for a folder of the
    // current drive), which keeps a share as \\server\share.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    // The first call returns the room needed with the terminator, the second the length without
    // it. For C:\Game that is 8, then 7, so success means `got < n`. If either call fails, the
    // path goes on as given.
    if (n > 0) {
        std::wstring full(n, L'\0');
        const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
        if (got > 0 && got < n) {
            full.resize(got);
            w = full;
        }
    }
    // A share gives up its two leading backslashes: \\server\share becomes \\?\UNC\server\share.
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}

namespace {

std::wstring LongForm(const fs::path& p) { return LongPathForm(p); }

// The final path of what `p` names, its links resolved; empty when it cannot be opened.
std::wstring FinalPath(const fs::path& p, DWORD* attributes = nullptr) {
    // Access 0 asks only for the file's properties, so a file that others have open can still be
    // resolved. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
    HANDLE h = CreateFileW(LongForm(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::wstring();
    std::wstring out(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), 0);
    BY_HANDLE_FILE_INFORMATION info{};
    // Set even when the path lookup fails, but left alone when the open fails; 0 stands for
    // attributes that could not be read.
    if (attributes != nullptr) *attributes = GetFileInformationByHandle(h, &info) ? info.dwFileAttributes : 0;
    CloseHandle(h);
    // A result as large as the buffer is the size that would be needed, not a length, so it counts
    // as a failure.
    if (n == 0 || n >= out.size()) return std::wstring();
    out.resize(n);
    return out;
}

// The folder being checked and the rule that no link leads out of it, through the long form of
// every path, so that a game folder of any length is read.
class Tree {
public:
    explicit Tree(const fs::path& root) : root_(FinalPath(root)) {}

    // True when `p` (inside the folder by its name) stays inside it after its links are resolved.
    bool Inside(const fs::path& p) const {
        const DWORD a = GetFileAttributesW(LongForm(p).c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return false;
        // Only a reparse point (a link or junction) needs resolving; other entries are accepted by
        // their name.
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
        const std::wstring target = FinalPath(p);
        if (target.empty() || root_.empty()) return false;
        // The unit after the root must be a backslash, or a sibling would pass: with the root
        // \\?\C:\Game, the target \\?\C:\Game2\x shares the prefix but has a 2 there. Both paths
        // come from FinalPath, so their forms match.
        return target.size() > root_.size() && target.compare(0, root_.size(), root_) == 0 &&
               target[root_.size()] == L'\\';
    }

    // Gives the same result as the other systems' List: entries sorted by name bytes, with a link
    // that leads out kept by name but marked neither file nor folder. False means that the listing
    // could not start or broke off.
    bool List(const fs::path& dir, std::vector<InstallEntry>& entries) const {
        entries.clear();
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileExW((LongForm(dir) + L"\\*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (search == INVALID_HANDLE_VALUE) return false;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            InstallEntry e;
            e.name = Utf8Of(fs::path(name));
            DWORD a = found.dwFileAttributes;
            bool inside = true;
            if ((a & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                const fs::path p = dir / fs::path(name);
                // The search describes the link itself, so FinalPath replaces `a` with the
                // attributes of what it points to. A link that cannot be resolved counts as
                // leading out.
                inside = Inside(p) && !FinalPath(p, &a).empty();
            }
            if (inside) {
                e.folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
                e.regular = !e.folder && (a & FILE_ATTRIBUTE_DEVICE) == 0;
            }
            entries.push_back(std::move(e));
        } while (FindNextFileW(search, &found));
        // Read before FindClose, which may change the last error. Any other code means that the
        // listing stopped early.
        const bool done = GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(search);
        std::sort(entries.begin(), entries.end(),
                  [](const InstallEntry& a, const InstallEntry& b) { return a.name < b.name; });
        return done;
    }

private:
    std::wstring root_;
};

// Opens `p` for reading by its long form; the handle, or INVALID_HANDLE_VALUE.
HANDLE OpenLong(const fs::path& p) {
    // Shares reading only, so the open fails while another process has the file open for writing.
    return CreateFileW(LongForm(p).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The bytes from `from` to the end of the open file, which is `size` long.
bool ReadRest(HANDLE h, std::uint64_t from, std::uint64_t size, char* into) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(from);
    if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return false;
    for (std::uint64_t done = 0; done < size - from;) {
        // ReadFile counts in 32 bits, so large files are read in pieces of at most 1 GiB; 2.5 GiB
        // takes at least three reads.
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(size - from - done, 1u << 30));
        DWORD got = 0;
        // A read of no bytes means that the file ended before `size`, perhaps cut meanwhile;
        // without this test the loop would never finish.
        if (!ReadFile(h, into + done, want, &got, nullptr) || got == 0) return false;
        done += got;
    }
    return true;
}

// Reads a whole file of at most `limit` bytes, judged by the opened handle.
ReadStatus ReadBounded(const Tree& tree, const fs::path& p, std::uintmax_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!tree.Inside(p)) return ReadStatus::NotAFile;
    HANDLE h = OpenLong(p);
    if (h == INVALID_HANDLE_VALUE) return ReadStatus::Failed;
    // Closes the handle on each of the returns below, and when the resize throws.
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    LARGE_INTEGER size{};
    // Pipes and devices are refused before their size is asked for.
    if (GetFileType(h) != FILE_TYPE_DISK) return ReadStatus::NotAFile;
    if (!GetFileSizeEx(h, &size)) return ReadStatus::Failed;
    const auto n = static_cast<std::uint64_t>(size.QuadPart);
    // Tested before the buffer is sized, so `limit` also bounds the memory taken.
    if (n > limit) return ReadStatus::TooLarge;
    if (n == 0) return ReadStatus::Empty;
    bytes.resize(static_cast<std::size_t>(n));
    if (!ReadRest(h, 0, n, reinterpret_cast<char*>(bytes.data()))) {
        bytes.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// Puts at most the last `max` bytes of the file in `tail` and its full length in `size`. With 1000
// bytes and a `max` of 400 it reads from 600 and reports 1000. The link check is left to the
// caller.
bool TailOf(const fs::path& p, std::uint64_t max, std::uint64_t& size, std::string& tail) {
    HANDLE h = OpenLong(p);
    if (h == INVALID_HANDLE_VALUE) return false;
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{h};
    LARGE_INTEGER n{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &n)) return false;
    size = static_cast<std::uint64_t>(n.QuadPart);
    const std::uint64_t from = size > max ? size - max : 0;
    tail.assign(static_cast<std::size_t>(size - from), '\0');
    // An empty file is a success with an empty tail.
    return tail.empty() || ReadRest(h, from, size, tail.data());
}

// Wine's ntdll exports its version; Windows' does not.
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // ntdll is loaded in every Windows process, so its handle is looked up without loading it or
    // having to release it.
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
// The folder being checked and the rule that no link leads out of it.
class Tree {
public:
    explicit Tree(const fs::path& root) {
        std::error_code ec;
        root_ = fs::weakly_canonical(root, ec);
        // When the path cannot be resolved the root stays as given, and links are then compared
        // with that form.
        if (ec) root_ = root;
    }

    // True when `p` (inside the folder by its name) stays inside it after its links are resolved.
    bool Inside(const fs::path& p) const {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(p, ec);
        if (ec) return false;
        // symlink_status looks at the entry itself, so only a link goes on to be resolved;
        // canonical then fails for a dangling one, which counts as outside.
        if (!fs::is_symlink(link)) return true;
        const fs::path target = fs::canonical(p, ec);
        if (ec) return false;
        auto r = root_.begin();
        auto t = target.begin();
        // Compares whole path components, so with the root /g/Game the target /g/Game2/x fails at
        // Game2 although its text begins alike. The root itself passes.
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
        // A failed step is caught in the loop or by the final `!ec`, so a partial list is never
        // reported as complete.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return false;
            InstallEntry e;
            e.name = NameOf(it->path());
            std::error_code typeEc;
            const bool link = it->is_symlink(typeEc);
            if (!link || Inside(it->path())) {
                // These queries follow links, so a link that stays inside takes the type of its
                // target. An entry whose type cannot be read is marked as neither.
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
    // The size was taken by name before the open, so a file that has shrunk since gives a short
    // read and Failed, with no partial bytes left behind.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        static_cast<std::uintmax_t>(in.gcount()) != size) {
        bytes.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

// Same contract as the Windows form: the last `max` bytes at most, with the whole length in
// `size`. An empty file reads zero bytes and succeeds.
bool TailOf(const fs::path& p, std::uint64_t max, std::uint64_t& size, std::string& tail) {
    std::error_code ec;
    size = fs::file_size(p, ec);
    if (ec) return false;
    std::ifstream in(p, std::ios::binary);
    const std::uint64_t from = size > max ? size - max : 0;
    tail.assign(static_cast<std::size_t>(size - from), '\0');
    in.seekg(static_cast<std::streamoff>(from));
    return in && in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
}
#endif

// The game's folder on the file system.
class FsSource : public InstallSource {
public:
    // The Tree resolves the folder once here, while `folder_` keeps the path as given for building
    // the paths of entries.
    explicit FsSource(const fs::path& folder) : tree_(folder), folder_(folder) {}

    bool List(const std::string& rel, std::vector<InstallEntry>& entries) override {
        return tree_.List(Path(rel), entries);
    }
    ReadStatus Read(const std::string& rel, std::uint64_t limit, std::vector<std::uint8_t>& bytes) override {
        return ReadBounded(tree_, Path(rel), limit, bytes);
    }
    // Unlike Read it takes no limit and leaves the size rules to ReadWholeFile. A path that leads
    // out of the folder gives NotAFile and empty `bytes`.
    ReadStatus ReadPair(const std::string& rel, std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        const fs::path p = Path(rel);
#ifdef _WIN32
        // As the plug-in reads a pair, through the long form of its path.
        return tree_.Inside(p) ? ReadWholeFile(fs::path(LongForm(p)), bytes) : ReadStatus::NotAFile;
#else
        return tree_.Inside(p) ? ReadWholeFile(p, bytes) : ReadStatus::NotAFile;
#endif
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
    // Returns 0 when there is no such store to look in, 1 when no log could be read there, and 2
    // when `tail` and `size` are filled; `shown` is set for 1 and 2. The store lies outside the
    // game's folder, so the Tree is not asked.
    int VirtualStoreLog(const std::string& windowsFolder, std::uint64_t max, std::string& shown, std::uint64_t& size,
                        std::string& tail) override {
#ifdef _WIN32
        const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
        if (local == nullptr) return 0;
        // `windowsFolder` must carry neither a drive nor a leading backslash, as joining a rooted
        // path would drop the store's own folders.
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

    bool ForWine() override {
#ifdef _WIN32
        return RunsUnderWine();
#else
        // Inside a prefix the game's folder lies under drive_c.
        std::error_code ec;
        const fs::path absolute = fs::absolute(folder_, ec);
        // Matches a whole component after `..` is resolved, so a folder named drive_c2 does not
        // count.
        for (const fs::path& part : absolute.lexically_normal()) {
            if (part == "drive_c") return true;
        }
        return false;
#endif
    }

private:
    // The empty name stands for the folder itself; joining an empty path would add a trailing
    // separator.
    fs::path Path(const std::string& rel) const { return rel.empty() ? folder_ : folder_ / fs::u8path(rel); }

    Tree tree_;
    fs::path folder_;
};

}  // namespace

// Windows only tidies the path. Elsewhere it is rebuilt component by component:
// /opt/pfx/drive_c/Games/Q becomes C:\Games\Q, and /opt/q becomes Z:\opt\q.
std::u16string WindowsPathOf(const fs::path& path) {
#ifdef _WIN32
    std::wstring wide = path.lexically_normal().wstring();
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    // wchar_t is 16 bits on Windows, so each unit is carried over unchanged.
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
        // The first drive_c starts the path afresh and drops what came before; a later folder of
        // that name is an ordinary component.
        if (!inDriveC && s == "drive_c") {
            inDriveC = true;
            drive = "C:";
            rest.clear();
            continue;
        }
        // A trailing slash gives an empty last component, which would otherwise add a stray
        // backslash.
        if (s.empty()) continue;
        rest += "\\" + s;
    }
    if (rest.empty()) rest = "\\";
    return Utf16OfUtf8(drive + rest);
#endif
}

// Accepts a folder or an executable; for an executable it checks the parent folder and passes the
// file's name along. It can throw on names that do not convert, which RunInstall catches.
bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                  std::string& error) {
    findings.clear();
    const fs::path path = fs::u8path(given);
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(LongForm(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = TextName(given) + ": no such file or folder";
        return false;
    }
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool isFile = !isFolder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
#else
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = TextName(given) + ": no such file or folder";
        return false;
    }
    const bool isFile = fs::is_regular_file(st);
    const bool isFolder = fs::is_directory(st);
#endif
    if (!isFile && !isFolder) {
        error = TextName(given) + ": not a file or a folder";
        return false;
    }
    fs::path folder = path;
    std::string shownFolder = given;
    if (isFile) {
        const fs::path parent = path.parent_path();
        // A bare name such as game.exe has an empty parent, which means the current folder.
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

bool RunInstallCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& status) {
    // Looks for --install only before the first `--`. When it is not there, both searches end at
    // the same place: for `--json -- --install` each gives the position of `--`, so the arguments
    // are left to the caller.
    if (std::find(args.begin(), std::find(args.begin(), args.end(), std::string("--")), std::string("--install")) ==
        std::find(args.begin(), args.end(), std::string("--"))) {
        return false;
    }
    // Returns true because the command was recognised; the failure is carried by `status`.
    const auto usage = [&](const std::string& why) {
        err << "quenmarl-check: " << why << " (see --help)\n";
        status = 2;
        return true;
    };
    InstallOptions opt;
    std::string path;
    bool havePath = false;
    bool haveCodePage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            opt.json = true;
        } else if (arg == "--strict") {
            opt.strict = true;
        } else if (arg == "--install") {
            if (havePath) return usage("--install takes one game folder or executable");
            if (i + 1 >= args.size()) return usage("--install needs the game's folder or executable");
            path = args[++i];
            havePath = true;
        } else if (arg == "--codepage") {
            if (haveCodePage) return usage("--codepage is given twice");
            if (i + 1 >= args.size()) return usage("--codepage needs a number, such as 1252");
            const std::string& value = args[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // strtoul accepts leading spaces and signs, so the first character must be a digit;
            // `+1252` and `1252x` are both refused. An overflowing number comes back as the
            // largest value and fails the range test. Zero is refused because in InstallOptions it
            // would not name a code page.
            if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || n == 0 || n > 65535) {
                return usage("--codepage " + TextName(value) + ": not a code page number");
            }
            if (!CodePageSupported(static_cast<unsigned>(n))) {
#ifdef _WIN32
                return usage("--codepage " + TextName(value) + ": not a code page this system converts");
#else
                return usage("--codepage " + TextName(value) +
                             ": only 1252 can be converted exactly here (quenmarl-check.exe on Windows uses the "
                             "system's own conversion for any code page)");
#endif
            }
            opt.codePage = static_cast<unsigned>(n);
            haveCodePage = true;
        } else {
            return usage("--install goes with --json, --strict and --codepage only, not " + TextName(arg));
        }
    }
    // `path` is set by now: an --install taken as the value of --codepage is refused as no number,
    // and one taken as a path follows an earlier --install.
    status = RunInstall(path, opt, out, err);
    return true;
}

// Differs from RunInstall only in setting `here`, which reaches both the checks and the formatting
// through the options.
int RunInstallHere(const std::string& folder, std::ostream& out, std::ostream& err) {
    InstallOptions opt;
    opt.here = true;
    return RunInstall(folder, opt, out, err);
}

int RunInstall(const std::string& path, const InstallOptions& opt, std::ostream& out, std::ostream& err) {
    int status = 2;
    std::vector<Finding> findings;
    std::string error;
    bool checked = false;
    // Only the checks are covered, and any exception from them ends as an unreadable path with
    // status 2, with nothing yet on `out`.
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
    out << FormatInstall(findings, opt, status);
    // Buffered text may fail only when flushed, so the stream is tested afterwards; a report that
    // could not be written replaces the verdict with 2.
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        status = 2;
    }
    return status;
}

}  // namespace qelcheck
