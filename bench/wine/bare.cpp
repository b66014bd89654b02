#include "bench/wine/bare.h"

#include <strsafe.h>

#include <cstdio>

#include "bench/wine/session.h"

namespace qbench {

namespace {
constexpr int kMenuKeys[] = {VK_ESCAPE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN};
}  // namespace

// ---- Bare work: the calls the plug-in must make, and nothing else -------------------------
// A whole-file read: one open, one size query, one allocation, one read, one close.
std::uint32_t BareRead(const std::wstring& path) {
    HANDLE f = gSys.createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size;
    size.QuadPart = 0;
    std::uint32_t got = 0;
    if (gSys.fileSize(f, &size) && size.QuadPart > 0) {
        void* data = gSys.heapAlloc(gSys.processHeap(), 0, static_cast<SIZE_T>(size.QuadPart));
        DWORD read = 0;
        if (data && gSys.readFile(f, data, static_cast<DWORD>(size.QuadPart), &read, nullptr)) got = read;
        if (data) gSys.heapFree(gSys.processHeap(), 0, data);
    }
    gSys.closeHandle(f);
    return got;
}

// An open of a file that is not there, as the read of a missing file makes it.
void BareFailedOpen(const std::wstring& path) {
    HANDLE f = gSys.createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f != INVALID_HANDLE_VALUE) gSys.closeHandle(f);
}

// A report's output: the debugger line, then the log append (open for appending, the line,
// the line end, close).
void BareEntryTest(const wchar_t* name) {
    gSink = gSink + static_cast<std::uint32_t>(gSys.compareW(name + gSys.lengthW(name) - 4, L".mdl"));
}

void BareKeyTest(const wchar_t* key, const wchar_t* name) {
    gSink = gSink + static_cast<std::uint32_t>(gSys.compareOrdinal(key, -1, name, -1, TRUE));
}

void BareReport(const std::wstring& logPath, const std::string& line) {
    // The status line's copy, shown and output as the report's line.
    char status[160];
    StringCchCopyA(status, sizeof status, line.c_str());
    gSys.debugOutput(status);
    HANDLE f = gSys.createFile(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    gSys.writeFile(f, status, static_cast<DWORD>(lstrlenA(status)), &written, nullptr);
    gSys.writeFile(f, "\r\n", 2, &written, nullptr);
    gSys.closeHandle(f);
}

// A search over `pattern` with the per-name tests the listing must make.
std::uint32_t BareSearch(const wchar_t* pattern, const wchar_t* extension, bool nameTests) {
    WIN32_FIND_DATAW found;
    HANDLE h = gSys.findFirst(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::uint32_t n = 0;
    do {
        if (!nameTests) {
            ++n;
            continue;
        }
        const int len = gSys.lengthW(found.cFileName);
        if (len >= 5 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            gSys.compareW(found.cFileName + (len - 4), extension) == 0)
            ++n;
    } while (gSys.findNext(h, &found));
    gSys.findClose(h);
    return n;
}

// ---- Bare replays of a frame --------------------------------------------------------------
// The host calls and imports of a frame, made from a frame function of the bench that the
// call site is pointed at, with the arguments taken beforehand from a recorded frame of the
// plug-in. Only the counts line is formatted, as the plug-in must format it in every drawn frame.
const Replay* gReplay = nullptr;
namespace {
const wchar_t* const kExtensions[2] = {L".mdl", L".tex"};
}  // namespace

// A closed frame's calls alone, without the open frame's branches.
void DBL_THISCALL ReplayClosedFrame(void* frame) {
    static const auto hostFrame = HostEntry<void(DBL_THISCALL*)(void*)>("HostFrameFunction");
    hostFrame(frame);
    DWORD pid = 0;
    gSys.windowThread(gSys.foreground(), &pid);
    const std::uint32_t inFront = pid == gSys.processId();
    gSink = gSink + inFront + static_cast<std::uint16_t>(gSys.keyState(VK_F6));
}

void DBL_THISCALL ReplayFrame(void* frame) {
    static const auto hostFrame = HostEntry<void(DBL_THISCALL*)(void*)>("HostFrameFunction");
    static const auto colour = HostEntry<void (*)(int, int, int, int)>("HostSetTextColour");
    static const auto text = HostEntry<void (*)(const char*, float, float, float, float, int, int)>("HostDrawText");
    hostFrame(frame);
    DWORD pid = 0;
    gSys.windowThread(gSys.foreground(), &pid);
    std::uint32_t sink = pid == gSys.processId();
    sink += static_cast<std::uint16_t>(gSys.keyState(VK_F6));
    const Replay& r = *gReplay;
    if (r.open) {
        for (int vk : kMenuKeys) sink += static_cast<std::uint16_t>(gSys.keyState(vk));
        for (int k = 0; k < 2; ++k)
            if (!r.patterns[k].empty()) sink += BareSearch(r.patterns[k].c_str(), kExtensions[k], true);
        char counts[128];
        static_cast<void>(StringCchPrintfA(counts, 128, "ModModels: %u MDL / %u TEX (%u listed)", r.counts[0],
                                           r.counts[1], r.counts[2]));
        for (const DrawnLine& l : r.lines) {
            colour(l.colour[0], l.colour[1], l.colour[2], l.colour[3]);
            text(l.counts ? counts : l.text.c_str(), l.x, l.y, l.sx, l.sy, l.i0, l.i1);
        }
    }
    gSink = gSink + sink;
}

// The replay of a recorded frame of the plug-in; `why` says what could not be taken from it.
Replay ReplayOf(const Trace& t, std::string& why) {
    Replay r;
    for (std::size_t i = 0; i < t.calls.size(); ++i) {
        const dbl::Call& c = t.calls[i];
        if (c.fn != "HostSetTextColour") continue;
        if (i + 1 >= t.calls.size() || t.calls[i + 1].fn != "HostDrawText" || c.args.size() != 4 ||
            t.calls[i + 1].args.size() != 7) {
            why = "the recorded frame does not draw colour-and-text pairs";
            return r;
        }
        const auto& a = t.calls[i + 1].args;
        DrawnLine l{{static_cast<int>(c.args[0].i), static_cast<int>(c.args[1].i), static_cast<int>(c.args[2].i),
                     static_cast<int>(c.args[3].i)},
                    a[0].s,
                    a[1].f,
                    a[2].f,
                    a[3].f,
                    a[4].f,
                    static_cast<int>(a[5].i),
                    static_cast<int>(a[6].i),
                    false};
        if (std::sscanf(l.text.c_str(), "ModModels: %u MDL / %u TEX (%u listed)", &r.counts[0], &r.counts[1],
                        &r.counts[2]) == 3)
            l.counts = true;
        r.lines.push_back(l);
    }
    r.open = !r.lines.empty();
    if (t.searches.size() == 2) {
        r.patterns[0] = t.searches[0];
        r.patterns[1] = t.searches[1];
    } else if (!t.searches.empty()) {
        why = "the recorded frame searches other than twice";
    }
    return r;
}

void* ReplayEntry(const Replay& r) {
    return r.open ? reinterpret_cast<void*>(&ReplayFrame) : reinterpret_cast<void*>(&ReplayClosedFrame);
}

// A replay of the frame that `plugin` drives, checked against it: the same host calls with the
// same arguments, the same key polls, searches, opens and debugger lines.
bool CheckedReplay(const std::function<void()>& pluginFrame, const std::function<void()>& bareFrame, Replay& replay,
                   std::string& why) {
    SetHooked(true);
    const Trace plugin = TraceOf(pluginFrame);
    replay = ReplayOf(plugin, why);
    if (!why.empty()) return false;
    gReplay = &replay;
    PointCallSiteAt(ReplayEntry(replay));
    const Trace bare = TraceOf(bareFrame);
    SetHooked(true);
    const std::string d = Difference(plugin, bare);
    if (!d.empty()) why = "the replay does not make the plug-in's calls: " + d;
    return why.empty();
}

}  // namespace qbench
