// quenmarl-sandbox: the real Quenmarl.asi at work in the host double, without the game.
// Interactive in a terminal, or driven by a script with a JSON-lines transcript; see
// docs/sandbox.md.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console.h"
#include "double.h"
#include "screen.h"
#include "script.h"
#include "session.h"
#include "transcript.h"

namespace {

namespace fs = std::filesystem;
using sandbox::DrawnLine;
using sandbox::FrameRecord;

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 24;
constexpr int kWorldCols = 110;
constexpr std::size_t kLogLines = 6;

const char* const kHelp =
    "quenmarl-sandbox: runs the real Quenmarl.asi in the host double, without the game.\n"
    "\n"
    "Usage: quenmarl-sandbox [OPTIONS]\n"
    "\n"
    "Without --script it is interactive, in a Windows console (or, on Linux, started by\n"
    "scripts/sandbox in a terminal): F6 opens and closes the menu, the arrows move and\n"
    "switch the behaviour, Enter chooses, Esc closes; q quits.\n"
    "\n"
    "The level has a player, a hunter template, a leader \"leader(leader)\" and an entity\n"
    "\"player(player)\"; the host executable lies in a fresh folder whose ModModels folder is a\n"
    "copy of the files of --models.\n"
    "\n"
    "  --models DIR          the model pairs (default: the sample folder built beside the\n"
    "                        sandbox, in which the engine fails on Stubborn.mdl)\n"
    "  --no-template         no hunter template in the level\n"
    "  --no-leader           no AI leader in the level\n"
    "  --no-player-entity    no entity named \"player(player)\"\n"
    "  --health VALUE        the health of every NPC the host creates (default 100)\n"
    "  --engine-fails NAME   the engine fails to load the pair of this MDL file (repeatable)\n"
    "  --script FILE         run the frames of FILE (- for standard input), then stop\n"
    "  --transcript FILE     write one JSON line per frame, then the log, to FILE\n"
    "  --screenshot FILE     write the last frame's menu as an SVG image to FILE\n"
    "  --show                with --script: print the screen after every line with input\n"
    "  --colour WHEN         auto (default: when the output is a terminal), always or never\n"
    "  --serve WIDTH         the protocol of the terminal front-end (see docs/sandbox.md)\n"
    "  --plugin PATH         the Quenmarl.asi to run (default: the one built with the sandbox)\n"
    "  --version             the version\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 when the run ended normally, 1 when the plug-in could not be run or the\n"
    "double saw a contract violation, 2 for a usage error.\n";

struct Options {
    std::wstring models;
    bool defaultModels = true;
    sandbox::LevelOptions level;
    std::wstring script, transcript, screenshot, plugin;
    bool show = false;
    int serve = 0;  // the terminal's width, for the front-end
    enum { Auto, Always, Never } colour = Auto;
};

std::string Narrow(const std::wstring& w) { return dbl::Narrow(w); }

// A Unix path as Wine's Z: drive sees it; a Windows path as it is.
std::wstring WindowsPath(std::wstring p) {
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

std::wstring ExeDir() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    const std::size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

int Usage(const std::string& why) {
    std::fprintf(stderr, "quenmarl-sandbox: %s (see --help)\n", why.c_str());
    return 2;
}

// Returns 0 to go on, else the exit status.
int ParseOptions(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::wstring v;
        if (a == L"--help" || a == L"-h") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (a == L"--version") {
            std::printf("quenmarl-sandbox %s\n", QUENMARL_VERSION);
            std::exit(0);
        } else if (a == L"--models") {
            if (!value(v)) return Usage("--models needs a folder");
            o.models = WindowsPath(v);
            o.defaultModels = false;
        } else if (a == L"--no-template") {
            o.level.template_ = false;
        } else if (a == L"--no-leader") {
            o.level.leader = false;
        } else if (a == L"--no-player-entity") {
            o.level.playerEntity = false;
        } else if (a == L"--health") {
            if (!value(v)) return Usage("--health needs a value");
            wchar_t* end = nullptr;
            o.level.health = std::wcstof(v.c_str(), &end);
            if (v.empty() || *end != L'\0') return Usage("--health takes a number, not " + Narrow(v));
        } else if (a == L"--engine-fails") {
            if (!value(v)) return Usage("--engine-fails needs an MDL file name");
            o.level.engineFails.push_back(Narrow(v));
        } else if (a == L"--script") {
            if (!value(v)) return Usage("--script needs a file or -");
            o.script = v == L"-" ? v : WindowsPath(v);
        } else if (a == L"--transcript") {
            if (!value(v)) return Usage("--transcript needs a file");
            o.transcript = WindowsPath(v);
        } else if (a == L"--screenshot") {
            if (!value(v)) return Usage("--screenshot needs a file");
            o.screenshot = WindowsPath(v);
        } else if (a == L"--serve") {
            if (!value(v)) return Usage("--serve needs the terminal's width");
            o.serve = std::max(1, static_cast<int>(std::wcstol(v.c_str(), nullptr, 10)));
        } else if (a == L"--show") {
            o.show = true;
        } else if (a == L"--colour" || a == L"--color") {
            if (!value(v)) return Usage("--colour needs auto, always or never");
            if (v == L"auto") o.colour = Options::Auto;
            else if (v == L"always") o.colour = Options::Always;
            else if (v == L"never") o.colour = Options::Never;
            else return Usage("--colour takes auto, always or never");
        } else if (a == L"--plugin") {
            if (!value(v)) return Usage("--plugin needs a path");
            o.plugin = WindowsPath(v);
        } else if (a.compare(0, 9, L"--plugin=") == 0) {
            o.plugin = WindowsPath(a.substr(9));
        } else {
            return Usage("unknown option " + Narrow(a));
        }
    }
    if (o.show && o.script.empty()) return Usage("--show goes with --script");
    if (o.script.empty() && o.serve == 0 && !sandbox::StdinIsConsole())
        return Usage("interactive mode needs a console (or, on Linux, scripts/sandbox in a terminal); "
                     "here give --script FILE");
    if (!o.script.empty() && o.serve > 0) return Usage("--serve and --script exclude each other");
    const std::wstring dir = ExeDir();
    if (o.defaultModels) {
        o.models = dir + L"\\sample-models";
        o.level.engineFails.push_back("Stubborn.mdl");
    }
    if (o.plugin.empty()) {
        o.plugin = dir + L"\\Quenmarl.asi";
        if (GetFileAttributesW(o.plugin.c_str()) == INVALID_FILE_ATTRIBUTES) o.plugin = dir + L"\\..\\plugin\\Quenmarl.asi";
    }
    return 0;
}

bool ReadAll(const std::wstring& path, std::string& out) {
    if (path == L"-") {
        out.clear();
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) out.append(buf, n);
        return !std::ferror(stdin);
    }
    std::ifstream f{fs::path(path), std::ios::binary};
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

bool WriteAll(const std::wstring& path, const std::string& bytes) {
    std::ofstream f{fs::path(path), std::ios::binary | std::ios::trunc};
    f << bytes;
    return static_cast<bool>(f.flush());
}

// Straight to the handle: the C runtime's console writes would bypass the console's handling
// of colour and cursor sequences.
void Out(const std::string& s) {
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < s.size()) {
        DWORD wrote = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s.size() - done, 1 << 16));
        if (!WriteFile(out, s.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
        done += wrote;
    }
}

bool StdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Lets the console take colour and cursor sequences.
void EnableTerminalSequences() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// The rows between the first and the last drawn line.
std::vector<std::string> MenuRows(const std::vector<DrawnLine>& draw, bool ansi) {
    int first = kScreenRows, last = -1;
    for (const DrawnLine& d : draw) {
        const int r = sandbox::CellRow(d.y, kScreenRows);
        if (r < 0 || r >= kScreenRows) continue;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    const auto rows = sandbox::RenderScreen(draw, kScreenCols, kScreenRows, ansi);
    if (last < 0) return {};
    return std::vector<std::string>(rows.begin() + first, rows.begin() + last + 1);
}

std::string TokensOf(const sandbox::ScriptFrame& f) {
    std::string s;
    auto add = [&](const std::string& t) { s += (s.empty() ? "" : " ") + t; };
    for (const auto k : f.held) add(sandbox::KeyName(k));
    for (const auto k : f.taps) add(std::string("tap:") + sandbox::KeyName(k));
    const char* players[] = {"", "player:none", "player:new", "player:back"};
    const char* fronts[] = {"", "front:host", "front:other", "front:none"};
    if (f.player != sandbox::PlayerAction::Keep) add(players[static_cast<int>(f.player)]);
    if (f.front != sandbox::FrontAction::Keep) add(fronts[static_cast<int>(f.front)]);
    return s;
}

std::string WorldText(const sandbox::WorldView& w) {
    std::string s;
    for (const auto& n : w.npcs) {
        char buf[256];
        std::snprintf(buf, sizeof buf, "     NPC %s at (%.2f, %.2f, %.2f), HP %g, %s%s%s\n", n.name.c_str(),
                      static_cast<double>(n.x), static_cast<double>(n.y), static_cast<double>(n.z),
                      static_cast<double>(n.health), n.behaviour.c_str(), n.pack.empty() ? "" : " in ", n.pack.c_str());
        s += buf;
    }
    for (const auto& p : w.packs) s += "     pack " + p + "\n";
    for (const auto& h : w.hunts) s += "     hunt " + h + "\n";
    return s;
}

void ShowStep(const sandbox::ScriptFrame& line, const FrameRecord& r, const sandbox::WorldView& world,
              std::string& lastWorld, bool ansi) {
    std::string s = "\n== frame " + std::to_string(r.frame) + ": " + TokensOf(line);
    if (!line.comment.empty()) s += "   # " + line.comment;
    s += "\n";
    const auto rows = MenuRows(r.draw, ansi);
    if (rows.empty()) s += "   (menu closed)\n";
    // A run of empty rows (between the entries and the status line) is shown as one.
    const std::string empty = sandbox::RenderScreen({}, kScreenCols, 1, ansi)[0];
    bool lastEmpty = false;
    for (std::string row : rows) {
        const bool isEmpty = row == empty;
        if (isEmpty && lastEmpty) continue;
        lastEmpty = isEmpty;
        if (!ansi) row.erase(row.find_last_not_of(' ') + 1);
        s += row + "\n";
    }
    for (const auto& d : r.debug) {
        std::string text = d;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        s += "   report: " + text + "\n";
    }
    const std::string w = WorldText(world);
    if (w != lastWorld) {
        s += w.empty() ? "   world: no NPCs\n" : "   world:\n" + w;
        lastWorld = w;
    }
    Out(s);
}

// ---- Interactive mode, behind the terminal front-end ---------------------------------------

// The screen, the world beside it (or below it on a narrow terminal) and a header, as one
// block of terminal text that starts at the top-left corner.
std::string ScreenText(const FrameRecord& r, const sandbox::WorldView& world, std::size_t frames, int width) {
    const bool side = width >= kScreenCols + 2 + 40;
    const auto screen = sandbox::RenderScreen(r.draw, kScreenCols, kScreenRows, true);
    const int worldWidth = side ? std::min(kWorldCols, width - kScreenCols - 2) : std::min(kWorldCols, width);
    const auto panel = sandbox::RenderWorld(world, r.status, worldWidth);
    std::string s = "\x1b[H\x1b[0mquenmarl-sandbox  frame " + std::to_string(frames) +
                    "  F6 menu | arrows | ENTER | ESC | q quits\x1b[K\r\n";
    const std::size_t rows = side ? std::max(screen.size(), panel.size()) : screen.size() + panel.size();
    for (std::size_t k = 0; k < rows; ++k) {
        if (side) {
            s += k < screen.size() ? screen[k] : std::string(kScreenCols, ' ');
            s += "  ";
            if (k < panel.size()) s += panel[k];
        } else {
            s += k < screen.size() ? screen[k] : panel[k - screen.size()];
        }
        s += "\x1b[K\r\n";
    }
    s += "\x1b[J";
    return s;
}

// The protocol with the front-end (sandbox/term.cpp): each line on standard input is a script
// line and runs one frame, "!size COLS" redraws for another width, "!quit" ends. After each
// the whole screen is written to standard output, closed by the byte 0x1E.
template <typename OnFrame>
int Serve(sandbox::Session& session, int width, OnFrame onFrame) {
    std::size_t frames = 0;
    FrameRecord last = session.Step({});
    onFrame(sandbox::ScriptFrame{}, last);
    ++frames;
    Out(ScreenText(last, session.World(kLogLines), frames, width) + "\x1e");
    char buf[1024];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "!quit") break;
        if (line.compare(0, 6, "!size ") == 0) {
            width = std::atoi(line.c_str() + 6);
        } else {
            sandbox::Script s;
            std::string error;
            if (!sandbox::ParseScript(line, s, error) || s.frames.size() != 1) continue;
            last = session.Step(s.frames[0]);
            onFrame(s.frames[0], last);
            ++frames;
        }
        Out(ScreenText(last, session.World(kLogLines), frames, width) + "\x1e");
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (const int rc = ParseOptions(argc, argv, o)) return rc;

    sandbox::Script script;
    if (!o.script.empty()) {
        std::string text, error;
        if (!ReadAll(o.script, text)) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot read the script %s\n", Narrow(o.script).c_str());
            return 1;
        }
        if (!sandbox::ParseScript(text, script, error)) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: %s\n", Narrow(o.script).c_str(), error.c_str());
            return 2;
        }
    }

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring gameDir = std::wstring(temp) + L"quenmarl-sandbox-" + std::to_wstring(GetCurrentProcessId());
    std::string error;
    if (!sandbox::MakeGameDir(o.models, gameDir, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: %s\n", error.c_str());
        return 1;
    }
    struct Cleanup {
        std::wstring dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{gameDir};

    sandbox::Session session;
    if (!session.Start(o.plugin, gameDir, o.level, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: %s\n", error.c_str());
        return 1;
    }

    std::ofstream transcript;
    if (!o.transcript.empty()) {
        transcript.open(fs::path(o.transcript), std::ios::binary | std::ios::trunc);
        if (!transcript) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot create %s\n", Narrow(o.transcript).c_str());
            return 1;
        }
    }
    std::vector<std::string> faults;
    std::vector<DrawnLine> lastDraw;
    auto onFrame = [&](const sandbox::ScriptFrame&, const FrameRecord& r) {
        if (transcript.is_open()) transcript << sandbox::FrameJson(r) << '\n';
        lastDraw = r.draw;
        for (auto& f : session.TakeFaults()) faults.push_back("frame " + std::to_string(r.frame) + ": " + f);
    };

    int rc = 0;
    if (o.serve > 0) {
        rc = Serve(session, o.serve, onFrame);
    } else if (o.script.empty()) {
        rc = sandbox::RunConsole(session, onFrame, kLogLines);
    } else {
        const bool ansi = o.colour == Options::Always || (o.colour == Options::Auto && StdoutIsTerminal());
        if (ansi) EnableTerminalSequences();
        std::string lastWorld;
        if (o.show) {
            for (const auto& line : session.StartOutput()) Out("InitializeASI: " + line);
            Out("ModModels: copy of " + Narrow(o.models) + "\n");
        }
        for (const auto& line : script.frames) {
            const FrameRecord r = session.Step(line);
            onFrame(line, r);
            if (o.show && line.HasInput()) ShowStep(line, r, session.World(kLogLines), lastWorld, ansi);
        }
        if (o.show) {
            Out("\n== Quenmarl.log, beside the host executable:\n");
            Out(session.Log());
        }
    }

    if (transcript.is_open()) {
        transcript << sandbox::LogJson(session.Log()) << '\n';
        if (!transcript.flush()) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.transcript).c_str());
            rc = 1;
        }
    }
    if (!o.screenshot.empty() && !WriteAll(o.screenshot, sandbox::RenderSvg(lastDraw))) {
        std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.screenshot).c_str());
        rc = 1;
    }
    for (const auto& f : session.TakeFaults()) faults.push_back(f);
    for (const auto& f : faults) std::fprintf(stderr, "quenmarl-sandbox: the double saw: %s\n", f.c_str());
    std::fflush(stdout);
    return faults.empty() ? rc : 1;
}
