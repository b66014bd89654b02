#include "tools/check/check.h"

#include "tools/check/game_cli.h"
#include "tools/check/install.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <new>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

constexpr const char* kUsage =
    "Usage: quenmarl-check [--json] [--why] [--strict] PATH...\n"
    "       quenmarl-check [--json] --game GAME-EXE\n"
    "       quenmarl-check [--json] [--codepage N] --install GAME-FOLDER|GAME-EXE\n"
    "       quenmarl-check --version\n"
    "\n"
    "Checks model (.mdl) and texture archive (.tex) files with the validators the\n"
    "plug-in uses, and ModModels folders the way the plug-in reads them.\n"
    "\n"
    "  PATH ending in .mdl or .tex (any case)  validated as that kind of file.\n"
    "  PATH naming a folder                    checked as a ModModels folder: every\n"
    "      MDL file directly in it (sub-folders are not entered), paired with the\n"
    "      TEX file of the same base name (found without regard to case), with the\n"
    "      outcome the plug-in would report: a missing, empty or oversized file,\n"
    "      a rejected pair, or acceptable. Files are read with the plug-in's limits:\n"
    "      empty files and files above 33554432 bytes are unreadable. After the\n"
    "      pairs: TEX files without an MDL file (counted by the menu, not listed)\n"
    "      and folders named like models (skipped by the plug-in).\n"
    "\n"
    "  A compressed archive, which the plug-in accepts on its header alone, is also\n"
    "  inflated (at most its size field's value plus one byte) and its content\n"
    "  judged as a plain archive; a failure is a warning beside the verdict (\"the\n"
    "  game's engine may refuse this archive\"), and so are bytes after the stream.\n"
    "\n"
    "  --game GAME-EXE  checks the game's executable file: is it the one build\n"
    "      that Quenmarl.asi supports? Prints \"supported build\" or the first check\n"
    "      that fails (format, image base, title marker, build stamp, image size,\n"
    "      frame call) with what the file holds.\n"
    "\n"
    "Options:\n"
    "  --json   one JSON object per line and file: \"path\" (as given), \"kind\"\n"
    "           (\"mdl\" or \"tex\"); for mdl \"ok\" and, when ok, \"name\" and\n"
    "           \"meshCount\"; for tex \"result\" (0 rejected, 1 plain, 2 compressed).\n"
    "           In a folder, the MDL object also holds \"partner\", \"pairOk\" and,\n"
    "           for a refused pair, \"message\". Every operand gets at least one\n"
    "           line, also one that cannot be found or read (\"read\", \"error\");\n"
    "           the error in words still goes to standard error. Names are UTF-8\n"
    "           text; in a name that is not UTF-8 each such byte is U+FFFD and\n"
    "           \"pathBytes\" (\"partnerBytes\", \"mdlBytes\") holds the exact\n"
    "           bytes in base64 (see docs/quenmarl-check.md).\n"
    "  --why    for a rejected file, the first rule that failed, its field and the\n"
    "           field's byte offset, from the same validator call as the verdict.\n"
    "  --strict every warning counts as a refusal (exit status 1).\n"
    "  --version  prints the version.\n"
    "  --help   this text.\n"
    "\n"
    "Text output: one line per file or pair, acceptable (with the model's internal\n"
    "name and mesh count, or the archive's form) or rejected (run again with --why\n"
    "for the reason). Control bytes in names are shown as \\xHH.\n"
    "\n"
    "Exit status: 0 when everything is acceptable (warnings aside),\n"
    "1 when something is rejected (a warning too with --strict; for --game, any\n"
    "file that is not the supported build),\n"
    "2 for a usage error or an operand that cannot be found, listed or read (no\n"
    "such file, not a folder and not named .mdl or .tex, a loop of symbolic links,\n"
    "a name too long, permission denied, an I/O error). With several operands the\n"
    "highest applies.\n";

#ifdef _WIN32
// File names are taken as the bytes the system gives (UTF-8 on Windows).
std::string NameOf(const fs::path& p) {
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}
#endif

// One snapshot of a folder's direct entries, so listing and partner look-ups see the same contents.
bool Snapshot(const fs::path& dir, std::vector<DirEntry>& entries) {
    entries.clear();
#ifndef _WIN32
    // Straight from the system's listing: the entry's type comes with its name, and only a link
    // (or a file system that does not tell) costs a look at what it leads to.
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) {
        return false;
    }
    struct Closer {
        DIR* d;
        ~Closer() { closedir(d); }
    } closer{listing};
    std::string path = (dir / "x").native();
    path.pop_back();
    const std::size_t folderPart = path.size();
    for (;;) {
        errno = 0;
        const dirent* e = readdir(listing);
        if (e == nullptr) {
            if (errno != 0) {
                return false;
            }
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        DirEntry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            path.resize(folderPart);
            path += e->d_name;
            struct stat st {};
            if (stat(path.c_str(), &st) == 0) {
                entry.isRegular = S_ISREG(st.st_mode);
                entry.isFolder = S_ISDIR(st.st_mode);
            }
        } else {
            entry.isRegular = e->d_type == DT_REG;
            entry.isFolder = e->d_type == DT_DIR;
        }
        entries.push_back(std::move(entry));
    }
    SortEntries(entries);
    return true;
#else
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return false;
        }
        DirEntry entry;
        entry.name = NameOf(it->path());
        std::error_code typeEc;
        entry.isRegular = it->is_regular_file(typeEc) && !typeEc;
        entry.isFolder = !entry.isRegular && it->is_directory(typeEc) && !typeEc;
        entries.push_back(std::move(entry));
    }
    if (ec) {
        return false;
    }
    SortEntries(entries);
    return true;
#endif
}

// Writes what the core produced and hands its severity on.
Status Emit(Status status, const std::string& out, const std::string& err, std::ostream& outStream,
            std::ostream& errStream) {
    outStream << out;
    // Only a line to say: each write to the error stream first sends the output out.
    if (!err.empty()) errStream << err;
    return status;
}

Status CheckFile(const std::string& given, bool mdl, const Options& opt, std::ostream& out, std::ostream& err) {
    ReadBuffer buffer;
    FileBytes file;
    file.read = ReadWholeFile(fs::u8path(given).c_str(), buffer, file.size);
    file.data = file.size != 0 ? buffer.Data() : nullptr;
    std::string o;
    std::string e;
    const Status status = mdl ? CheckMdlFile(given, file, opt, o, e) : CheckTexFile(given, file, opt, o, e);
    return Emit(status, o, e, out, err);
}

Status CheckFolder(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    const fs::path dir = fs::u8path(given);
    std::vector<DirEntry> entries;
    if (!Snapshot(dir, entries)) {
        err << "quenmarl-check: " << TextName(given) << ": cannot list the folder\n";
        if (opt.json) out << FolderJson(given, false);
        return kError;
    }
    std::vector<PairNames> pairs = PlanPairs(entries);
    const std::vector<Extra> extras = PlanExtras(entries, pairs);
    std::string extraLines;
    for (const Extra& extra : extras) FormatExtra(given, extra, opt, extraLines);
    if (pairs.empty()) {
        (opt.json ? err : out) << NoMdlFilesNote(given);
        if (opt.json) out << FolderJson(given, true);
        out << extraLines;
        return kAcceptable;
    }
    if (pairs.size() > kMaxEntries) {
        err << TooManyNote(given, pairs.size());
    }
    Status worst = kAcceptable;
    // The members' paths are the folder's path and a name: the folder's part is made once, in
    // the system's form, and each name is put after it in the same string.
    fs::path::string_type path = (dir / "x").native();
    path.pop_back();
    const std::size_t folderPart = path.size();
    const auto member = [&path, folderPart](const std::string& name) {
        path.resize(folderPart);
#ifdef _WIN32
        const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
        path.resize(folderPart + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &path[folderPart], n);
#else
        path += name;
#endif
        return path.c_str();
    };
    // One buffer for both files of a pair: the model is judged before the archive is read.
    ReadBuffer buffer;
    std::string o;
    std::string e;
    for (PairNames& names : pairs) {
#ifdef _WIN32
        // The index folds with the file systems' table; the volume's own table may still differ
        // (an older Windows wrote an older one), so a name beyond ASCII that the index misses is
        // also asked of the system, which opens it as the plug-in would. Only such a name: asking
        // for every name that is not there costs a scan of the folder each under Wine.
        std::error_code ec;
        const bool beyondAscii = std::any_of(names.wantedTex.begin(), names.wantedTex.end(),
                                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (!names.havePartner && beyondAscii && fs::exists(dir / fs::u8path(names.wantedTex), ec)) {
            names.texName = names.wantedTex;
            names.havePartner = true;
        }
#endif
        FileBytes mdl;
        mdl.read = ReadWholeFile(member(names.mdlName), buffer, mdl.size);
        mdl.data = mdl.size != 0 ? buffer.Data() : nullptr;
        const auto readTex = [&] {
            FileBytes tex;
            tex.read = ReadWholeFile(member(names.texName), buffer, tex.size);
            tex.data = tex.size != 0 ? buffer.Data() : nullptr;
            return tex;
        };
        const PairOutcome pair = JudgePair(given, names, mdl, readTex, opt.why);
        o.clear();
        e.clear();
        worst = std::max(worst, Emit(FormatPair(pair, opt, o, e), o, e, out, err));
    }
    out << extraLines;
    return worst;
}

Status CheckPath(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(given), ec);
    // A folder is a folder whatever its name says, the way the plug-in never opens one as a file.
    if (!ec && fs::is_directory(st)) {
        return CheckFolder(given, opt, out, err);
    }
    const FileKind kind = KindOf(given);
    if (kind != FileKind::Other) {
        return CheckFile(given, kind == FileKind::Mdl, opt, out, err);
    }
    if (ec || !fs::exists(st)) {
        // Why it cannot be found, in the reader's words (a loop, a name too long, no access).
        std::vector<std::uint8_t> bytes;
        ReadStatus why = ReadWholeFile(fs::u8path(given), bytes);
        if (why == ReadStatus::Ok) why = ReadStatus::Missing;
        const std::string text = why == ReadStatus::Missing ? "no such file or folder" : ReadStatusText(why);
        err << "quenmarl-check: " << TextName(given) << ": " << text << "\n";
        if (opt.json) out << OtherJson(given, why, text);
    } else {
        err << NotAModelNote(given);
        if (opt.json) out << NotAModelJson(given);
    }
    return kError;
}

}  // namespace

#ifdef _WIN32
namespace {

ReadStatus FromWindowsError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ReadStatus::Missing;
        case ERROR_ACCESS_DENIED:
            return ReadStatus::Permission;
        case ERROR_FILENAME_EXCED_RANGE:
            return ReadStatus::NameTooLong;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ReadStatus::Loop;
        default:
            return ReadStatus::Failed;
    }
}

}  // namespace

namespace {

// Reads the whole file at `path` into room(size), which returns the bytes to fill, when
// sizeStatus finds the opened file's size acceptable.
template <class Room>
ReadStatus ReadWith(const wchar_t* path, Room room, std::size_t& read, ReadStatus (*sizeStatus)(std::uint64_t)) {
    read = 0;
    // Opened as the plug-in opens it, then judged by the handle itself.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file; Windows calls that "access denied". Asked only
        // after a failed open, so that a readable file costs no look at its attributes.
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return ReadStatus::NotAFile;
        }
        const ReadStatus why = FromWindowsError(error);
        // Wine answers "not found" for a pipe or a device it will not open; the folder's
        // listing still holds the name.
        if (why == ReadStatus::Missing) {
            WIN32_FIND_DATAW found;
            HANDLE search = FindFirstFileW(path, &found);
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                return ReadStatus::NotAFile;
            }
        }
        return why;
    }
    struct Closer {
        HANDLE h;
        ~Closer() { CloseHandle(h); }
    } closer{file};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return ReadStatus::NotAFile;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        return ReadStatus::Failed;
    }
    const ReadStatus bySize = sizeStatus(static_cast<std::uint64_t>(size.QuadPart));
    if (bySize != ReadStatus::Ok) {
        return bySize;
    }
    const auto want = static_cast<std::size_t>(size.QuadPart);
    DWORD got = 0;
    if (!ReadFile(file, room(want), static_cast<DWORD>(want), &got, nullptr) || got != want) {
        return ReadStatus::Failed;
    }
    read = want;
    return ReadStatus::Ok;
}

}  // namespace
#else
namespace {

// Reads the whole file at `path` into room(size), which returns the bytes to fill, when
// sizeStatus finds the opened file's size acceptable.
template <class Room>
ReadStatus ReadWith(const char* path, Room room, std::size_t& read, ReadStatus (*sizeStatus)(std::uint64_t)) {
    read = 0;
    // Opened without blocking (a pipe or a device put under the name would make a plain open
    // wait), then judged by the descriptor itself, never by an earlier look at the name.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
                return ReadStatus::Missing;
            case ELOOP:
                return ReadStatus::Loop;
            case ENAMETOOLONG:
                return ReadStatus::NameTooLong;
            case EACCES:
            case EPERM:
                return ReadStatus::Permission;
            case ENXIO:
            case ENODEV:
                return ReadStatus::NotAFile;
            default:
                return ReadStatus::Failed;
        }
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return ReadStatus::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        return ReadStatus::NotAFile;
    }
    // Empty and oversized files are refused before any allocation, as the plug-in does.
    const ReadStatus bySize = sizeStatus(static_cast<std::uint64_t>(st.st_size));
    if (bySize != ReadStatus::Ok) {
        return bySize;
    }
    const auto want = static_cast<std::size_t>(st.st_size);
    std::uint8_t* bytes = room(want);
    std::size_t done = 0;
    while (done < want) {
        const ssize_t n = ::read(fd, bytes + done, want - done);
        if (n < 0 && errno == EINTR) continue;
        // A file that shrank after the size query is a failed read, not a shorter image.
        if (n <= 0) {
            return ReadStatus::Failed;
        }
        done += static_cast<std::size_t>(n);
    }
    read = want;
    return ReadStatus::Ok;
}

}  // namespace
#endif

void ReadBuffer::Free::operator()(std::uint8_t* bytes) const { std::free(bytes); }

std::uint8_t* ReadBuffer::Room(std::size_t size) {
    if (size > capacity_) {
        // The bytes are left as they are: the read fills them.
        bytes_.reset();
        capacity_ = 0;
#ifdef __linux__
        // A large buffer in pages of 2 MiB: its first read then takes one page fault per 2 MiB
        // instead of one per 4 KiB (a worst-case pair is 64 MiB of fresh memory).
        constexpr std::size_t kHugePage = std::size_t{2} << 20;
        if (size >= kHugePage) {
            const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
            if (void* p = std::aligned_alloc(kHugePage, rounded)) {
                madvise(p, rounded, MADV_HUGEPAGE);
                bytes_.reset(static_cast<std::uint8_t*>(p));
            }
        }
#endif
        if (!bytes_) bytes_.reset(static_cast<std::uint8_t*>(std::malloc(size)));
        if (!bytes_) throw std::bad_alloc();
        capacity_ = size;
    }
    return bytes_.get();
}

ReadStatus ReadWholeFile(const fs::path::value_type* path, ReadBuffer& buffer, std::size_t& size) {
    return ReadWith(
        path, [&buffer](std::size_t n) { return buffer.Room(n); }, size, SizeStatus);
}

ReadStatus ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes,
                         ReadStatus (*sizeStatus)(std::uint64_t)) {
    bytes.clear();
    std::size_t size = 0;
    const ReadStatus status = ReadWith(
        path.c_str(),
        [&bytes](std::size_t n) {
            bytes.resize(n);
            return bytes.data();
        },
        size, sizeStatus);
    if (status != ReadStatus::Ok) {
        bytes.clear();
    }
    return status;
}

bool FindIgnoringCase(const fs::path& dir, std::string_view wanted, std::string& found) {
    std::vector<DirEntry> entries;
    found.clear();
    if (!Snapshot(dir, entries)) {
        return false;
    }
    return FindInSnapshot(entries, wanted, found);
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (int status = 0; RunGameOrVersion(args, out, err, status) || RunInstallCommand(args, out, err, status)) {
        return status;
    }
    Options opt;
    std::vector<std::string> paths;
    bool optionsDone = false;
    for (const std::string& arg : args) {
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "--help" || arg == "-h")) {
            out << kUsage;
            return kAcceptable;
        } else if (!optionsDone && arg == "--json") {
            opt.json = true;
        } else if (!optionsDone && arg == "--why") {
            opt.why = true;
        } else if (!optionsDone && arg == "--strict") {
            opt.strict = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            err << "quenmarl-check: unknown option " << TextName(arg) << " (see --help)\n";
            return kError;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        err << "quenmarl-check: no PATH given (see --help)\n";
        return kError;
    }
    Status worst = kAcceptable;
    for (const std::string& path : paths) {
        worst = std::max(worst, CheckPath(path, opt, out, err));
    }
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        return kError;
    }
    return worst;
}

}  // namespace qelcheck
