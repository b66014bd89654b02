// The checker's one reader, tail reader and lister: each file is opened without blocking, then
// judged by the opened descriptor (or handle), so a pipe or a device put under a name between a
// listing and the open is refused instead of waited on.
#include "tools/check/core/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

#ifdef _WIN32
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

// An opened regular file and its size.
class OpenFile {
public:
    ~OpenFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

    // Opened as the plug-in opens it, then judged by the handle itself.
    ReadStatus Open(const wchar_t* path) {
        handle_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) {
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
        if (GetFileType(handle_) != FILE_TYPE_DISK) {
            return ReadStatus::NotAFile;
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_, &size)) {
            return ReadStatus::Failed;
        }
        size_ = static_cast<std::uint64_t>(size.QuadPart);
        return ReadStatus::Ok;
    }

    std::uint64_t Size() const { return size_; }

    // Reads `want` bytes from `offset`; a file that shrank is a failed read.
    bool ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t want) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        if (offset != 0 && !SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return false;
        DWORD got = 0;
        return ReadFile(handle_, bytes, static_cast<DWORD>(want), &got, nullptr) && got == want;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::uint64_t size_ = 0;
};
#else
// What a failed open or stat of a name says, in the reader's words. ENXIO and ENODEV come from
// opening a device or a socket: something under the name, but not a file.
ReadStatus FromErrno(int err) {
    switch (err) {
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

// An opened regular file and its size.
class OpenFile {
public:
    ~OpenFile() {
        if (fd_ >= 0) close(fd_);
    }

    // Opened without blocking (a pipe or a device put under the name would make a plain open
    // wait), then judged by the descriptor itself, never by an earlier look at the name.
    ReadStatus Open(const char* path) {
        fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return FromErrno(errno);
        struct stat st {};
        if (fstat(fd_, &st) != 0) {
            return ReadStatus::Failed;
        }
        if (!S_ISREG(st.st_mode)) {
            return ReadStatus::NotAFile;
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
        return ReadStatus::Ok;
    }

    std::uint64_t Size() const { return size_; }
    int Descriptor() const { return fd_; }

    // Reads `want` bytes from `offset`; a file that shrank after the size query is a failed read,
    // not a shorter image.
    bool ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::size_t want) {
        std::size_t done = 0;
        while (done < want) {
            const ssize_t n = pread(fd_, bytes + done, want - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};
#endif

// Reads the whole file at `path`, when its opened size is within `limit`, into place(size, file),
// which returns the bytes to fill, or null when it has the bytes in place already (mapped).
template <class Place>
ReadStatus ReadWith(const fs::path::value_type* path, Place place, std::size_t& read, std::uint64_t limit) {
    read = 0;
    OpenFile file;
    if (const ReadStatus opened = file.Open(path); opened != ReadStatus::Ok) {
        return opened;
    }
    // Empty and oversized files are refused before any allocation, as the plug-in does.
    const ReadStatus bySize = SizeStatus(file.Size(), limit);
    if (bySize != ReadStatus::Ok) {
        return bySize;
    }
    const auto want = static_cast<std::size_t>(file.Size());
    std::uint8_t* into = place(want, file);
    if (into != nullptr && !file.ReadAt(0, into, want)) {
        return ReadStatus::Failed;
    }
    read = want;
    return ReadStatus::Ok;
}

#ifdef _WIN32
// What `path` (in the long form) leads to, its links followed: its attributes, or why it cannot
// be opened (a loop, a dangling link, no access).
ReadStatus Resolve(const std::wstring& path, DWORD& attributes) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FromWindowsError(GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return ReadStatus::Failed;
    attributes = info.dwFileAttributes;
    return ReadStatus::Ok;
}

// What an entry listed as an empty file is: Ok for a file on disk, NotAFile for a pipe or a
// device (which Wine will not open, and answers "not found" for), else why it cannot be opened.
ReadStatus EmptyEntry(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const ReadStatus why = FromWindowsError(GetLastError());
        return why == ReadStatus::Missing ? ReadStatus::NotAFile : why;
    }
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_DISK ? ReadStatus::Ok : ReadStatus::NotAFile;
}

// The form the system's file functions take: the long form on Windows.
std::wstring SystemForm(const fs::path& path) { return LongPathForm(path); }
#else
const std::string& SystemForm(const fs::path& path) { return path.native(); }
#endif

#ifdef _WIN32
// File names are taken as the bytes the system gives (UTF-8 on Windows).
std::string NameOf(const fs::path& p) {
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

#else
// What a stat of a name that is not a folder says, in the reader's words.
ReadStatus FromStat(int result, const struct stat& st, bool& isFolder) {
    isFolder = false;
    if (result != 0) return FromErrno(errno);
    isFolder = S_ISDIR(st.st_mode);
    return S_ISREG(st.st_mode) || isFolder ? ReadStatus::Ok : ReadStatus::NotAFile;
}
#endif

}  // namespace

std::uint8_t* ReadBuffer::Room(std::size_t size) {
    if (size > capacity_) {
        // The bytes are left as they are: the read fills them.
        bytes_.reset();
        capacity_ = 0;
        bytes_ = AllocateLarge(size);
        if (!bytes_) throw std::bad_alloc();
        capacity_ = size;
    }
    return bytes_.get();
}

ReadStatus ReadWholeFile(const fs::path::value_type* path, ReadBuffer& buffer, std::size_t& size) {
    return ReadWith(
        path, [&buffer](std::size_t n, OpenFile&) { return buffer.Room(n); }, size, kMaxFileBufferSize);
}

std::uint8_t* RoomBlock::Take(std::size_t n) {
    if (n > size_ - used_) return nullptr;
    if (!bytes_) bytes_.reset(new std::uint8_t[size_]);
    used_ += n;
    return bytes_.get() + used_ - n;
}

#ifndef _WIN32
namespace {

char gCutLine[4096];
volatile std::sig_atomic_t gCutLength = 0;

void OnCutShort(int) {
    if (gCutLength > 0) {
        if (write(STDERR_FILENO, gCutLine, static_cast<std::size_t>(gCutLength)) < 0) _exit(2);
        _exit(2);
    }
    signal(SIGBUS, SIG_DFL);
    raise(SIGBUS);
}

}  // namespace

CutShortGuard::CutShortGuard(const std::string& line) {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = OnCutShort;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, nullptr) == 0;
    }();
    if (!installed) return;
    const std::size_t n = std::min(line.size(), sizeof gCutLine);
    std::memcpy(gCutLine, line.data(), n);
    gCutLength = static_cast<std::sig_atomic_t>(n);
}

CutShortGuard::~CutShortGuard() { gCutLength = 0; }
#else
CutShortGuard::CutShortGuard(const std::string&) {}
CutShortGuard::~CutShortGuard() = default;
#endif

void LargeFile::Release() {
#ifndef _WIN32
    if (map_ != nullptr) munmap(map_, mapSize_);
#endif
    map_ = nullptr;
    mapSize_ = 0;
}

ReadStatus ReadWholeFile(const fs::path::value_type* path, const std::function<std::uint8_t*(std::size_t)>& room,
                         LargeFile& large, FileBytes& file) {
    large.Release();
    file = FileBytes{};
    const std::uint8_t* data = nullptr;
    const auto place = [&](std::size_t n, OpenFile& opened) -> std::uint8_t* {
        std::uint8_t* into = room(n);
#ifndef _WIN32
        if (into == nullptr && n >= LargeFile::kMapFrom) {
            void* map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, opened.Descriptor(), 0);
            if (map != MAP_FAILED) {
                large.map_ = map;
                large.mapSize_ = n;
                data = static_cast<const std::uint8_t*>(map);
                return nullptr;
            }
        }
#else
        (void)opened;
#endif
        if (into == nullptr) into = large.buffer_.Room(n);
        data = into;
        return into;
    };
    file.read = ReadWith(path, place, file.size, kMaxFileBufferSize);
    if (file.read == ReadStatus::Ok) file.data = data;
    return file.read;
}

ReadStatus ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    bytes.clear();
    std::size_t size = 0;
    const ReadStatus status = ReadWith(
        SystemForm(path).c_str(),
        [&bytes](std::size_t n, OpenFile&) {
            bytes.resize(n);
            return bytes.data();
        },
        size, limit);
    if (status != ReadStatus::Ok) {
        bytes.clear();
    }
    return status;
}

ReadStatus ReadTail(const fs::path& path, std::uint64_t max, std::uint64_t& size, std::string& tail) {
    size = 0;
    tail.clear();
    OpenFile file;
    if (const ReadStatus opened = file.Open(SystemForm(path).c_str()); opened != ReadStatus::Ok) {
        return opened;
    }
    const std::uint64_t from = file.Size() > max ? file.Size() - max : 0;
    tail.resize(static_cast<std::size_t>(file.Size() - from));
    if (!tail.empty() && !file.ReadAt(from, reinterpret_cast<std::uint8_t*>(tail.data()), tail.size())) {
        tail.clear();
        return ReadStatus::Failed;
    }
    size = file.Size();
    return ReadStatus::Ok;
}

ReadStatus StatusOfName(const fs::path& path, bool& isFolder) {
#ifdef _WIN32
    DWORD attributes = 0;
    const ReadStatus status = Resolve(LongPathForm(path), attributes);
    isFolder = status == ReadStatus::Ok && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (status != ReadStatus::Ok) return status;
    return isFolder || (attributes & FILE_ATTRIBUTE_DEVICE) == 0 ? ReadStatus::Ok : ReadStatus::NotAFile;
#else
    struct stat st {};
    const int result = stat(path.c_str(), &st);
    return FromStat(result, st, isFolder);
#endif
}

#ifndef _WIN32
namespace {

// A folder's direct entries as the system lists them, their names one after the other in one
// string: far less memory to grow and to sort than an entry with a string of its own each.
struct Listing {
    std::string names;
    struct Item {
        std::uint32_t at, size;  // the name's place in `names`
        bool isRegular, isFolder, isLink;
        ReadStatus other;
    };
    std::vector<Item> items;

    std::string_view Name(std::size_t k) const { return std::string_view(names).substr(items[k].at, items[k].size); }
    DirEntry Entry(std::size_t k) const {
        const Item& i = items[k];
        DirEntry e;
        e.name = Name(k);
        e.isRegular = i.isRegular;
        e.isFolder = i.isFolder;
        e.other = i.other;
        e.isLink = i.isLink;
        return e;
    }
};

bool List(const fs::path& dir, Listing& list) {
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
        const std::size_t size = std::strlen(e->d_name);
        // Offsets of 32 bits: a folder whose names take 4 GiB is refused, not misread.
        if (list.names.size() + size > 0xFFFFFFFFu) return false;
        Listing::Item item{static_cast<std::uint32_t>(list.names.size()),
                           static_cast<std::uint32_t>(size),
                           false,
                           false,
                           false,
                           ReadStatus::Ok};
        list.names.append(e->d_name, size);
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            path.resize(folderPart);
            path += e->d_name;
            struct stat st {};
            item.isLink = e->d_type == DT_LNK || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
            const int result = stat(path.c_str(), &st);
            item.other = FromStat(result, st, item.isFolder);
            item.isRegular = item.other == ReadStatus::Ok && !item.isFolder;
        } else {
            item.isRegular = e->d_type == DT_REG;
            item.isFolder = e->d_type == DT_DIR;
            if (!item.isRegular && !item.isFolder) item.other = ReadStatus::NotAFile;
        }
        list.items.push_back(item);
    }
    return true;
}

}  // namespace
#endif

// One snapshot of a folder's direct entries, so listing and partner look-ups see the same contents.
bool ListFolderAsListed(const fs::path& dir, std::vector<DirEntry>& entries) {
    entries.clear();
#ifndef _WIN32
    Listing list;
    if (!List(dir, list)) return false;
    entries.reserve(list.items.size());
    for (std::size_t k = 0; k < list.items.size(); ++k) entries.push_back(list.Entry(k));
    return true;
#else
    WIN32_FIND_DATAW found;
    const std::wstring folder = LongPathForm(dir);
    HANDLE search =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        DirEntry entry;
        entry.name = NameOf(fs::path(name));
        DWORD attributes = found.dwFileAttributes;
        // A link is judged by what it leads to, as the reader would open it.
        entry.isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (entry.isLink) entry.other = Resolve(folder + L"\\" + name, attributes);
        if (entry.other == ReadStatus::Ok) {
            entry.isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            entry.isRegular = !entry.isFolder && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
            // Wine lists a pipe or a device as an empty file: only an empty entry costs a look
            // at what it is.
            if (entry.isRegular && found.nFileSizeHigh == 0 && found.nFileSizeLow == 0) {
                entry.other = EmptyEntry(folder + L"\\" + name);
                entry.isRegular = entry.other == ReadStatus::Ok;
            }
            if (!entry.isRegular && !entry.isFolder && entry.other == ReadStatus::Ok) {
                entry.other = ReadStatus::NotAFile;
            }
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    return complete;
#endif
}

bool ListFolder(const fs::path& dir, std::vector<DirEntry>& entries) {
#ifndef _WIN32
    // Sorted while the names are still together, then each entry made once, in its place.
    entries.clear();
    Listing list;
    if (!List(dir, list)) return false;
    const std::vector<OrderKey> order = ByteOrder(list.items.size(), [&list](std::size_t k) { return list.Name(k); });
    entries.reserve(order.size());
    for (const OrderKey& key : order) entries.push_back(list.Entry(key.at));
    return true;
#else
    if (!ListFolderAsListed(dir, entries)) return false;
    SortEntries(entries);
    return true;
#endif
}

#ifdef _WIN32
std::wstring LongPathForm(const fs::path& p) {
    std::wstring w = p.wstring();
    std::replace(w.begin(), w.end(), L'/', L'\\');
    if (w.rfind(L"\\\\?\\", 0) == 0) return w;
    // The system's own full path (the library's absolute() takes a share for a folder of the
    // current drive), which keeps a share as \\server\share.
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n > 0) {
        std::wstring full(n, L'\0');
        const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
        if (got > 0 && got < n) {
            full.resize(got);
            w = full;
        }
    }
    if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
    return L"\\\\?\\" + w;
}
#endif

bool FindIgnoringCase(const fs::path& dir, std::string_view wanted, std::string& found) {
    std::vector<DirEntry> entries;
    found.clear();
    if (!ListFolder(dir, entries)) {
        return false;
    }
    return FindInSnapshot(entries, wanted, found);
}

}  // namespace qelcheck
