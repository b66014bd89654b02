// quenmarl-sandbox: the real Quenmarl.asi at work in the host double, without the game.
// Interactive in a terminal, or driven by a script with a JSON-lines transcript; see
// docs/sandbox.md.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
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
    "\"player(player)\"; the host executable lies in a fresh folder of its own, and the\n"
    "plug-in's ModModels folder is the folder of --models itself, live: what changes there\n"
    "shows at the next Rescan. Nothing is written into it.\n"
    "\n"
    "  --models DIR          the model pairs (default: the sample folder built beside the\n"
    "                        sandbox, in which the engine fails on Stubborn.mdl)\n"
    "  --level FILE          the host's state from a JSON level file: every switch of the\n"
    "                        host double (see docs/sandbox.md); the options below apply on top\n"
    "  --no-template         no hunter template in the level\n"
    "  --no-leader           no AI leader in the level\n"
    "  --no-player-entity    no entity named \"player(player)\"\n"
    "  --health VALUE        the health of every NPC the host creates (default 100)\n"
    "  --engine-fails NAME   the engine fails to load the pair of this MDL file (repeatable)\n"
    "  --script FILE         run the frames of FILE (- for standard input), then stop\n"
    "  --transcript FILE     write one JSON line per frame, then the log, to FILE\n"
    "  --screenshot FILE.svg write the last frame's menu as an SVG image (scripts/sandbox\n"
    "                        also takes FILE.png and converts)\n"
    "  --show                with --script: print the screen after every line with input\n"
    "  --colour WHEN         auto (default: when the output is a terminal), always or never\n"
    "  --serve COLSxROWS     the protocol of the terminal front-end (see docs/sandbox.md)\n"
    "  --plugin PATH         the Quenmarl.asi to run (default: the one built with the sandbox)\n"
    "  --version             the version\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 when the run ended normally, 1 when the plug-in could not be run, a file\n"
    "could not be read or written, or the double saw a contract violation, 2 for a usage\n"
    "error, a bad script or a bad level file.\n";

struct Options {
    // Each path as the user typed it (for messages) and as Windows opens it.
    std::wstring models, modelsTyped;
    bool defaultModels = true;
    std::wstring levelFile, levelTyped;
    sandbox::LevelOptions level;
    // The shorthands apply after the level file, whatever their place on the command line.
    bool noTemplate = false, noLeader = false, noPlayerEntity = false, health = false;
    float healthValue = 100.0f;
    std::vector<std::string> engineFails;
    std::wstring script, transcript, screenshot, plugin;
    std::wstring scriptTyped, transcriptTyped, screenshotTyped, pluginTyped;
    bool show = false;
    int serveCols = 0, serveRows = kScreenRows;  // the terminal's size, for the front-end
    enum { Auto, Always, Never } colour = Auto;
};

std::string Narrow(const std::wstring& w) { return dbl::Narrow(w); }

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

bool EndsWithIgnoringCase(const std::wstring& s, const wchar_t* tail) {
    const std::size_t n = std::wcslen(tail);
    if (s.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::towlower(s[s.size() - n + k]) != std::towlower(tail[k])) return false;
    return true;
}

// "COLSxROWS" or "COLS"; false when it is neither.
bool ParseSize(const std::wstring& v, int& cols, int& rows) {
    wchar_t* end = nullptr;
    const long c = std::wcstol(v.c_str(), &end, 10);
    if (end == v.c_str() || c < 1 || c > 10000) return false;
    cols = static_cast<int>(c);
    if (*end == L'\0') return true;
    if (*end != L'x') return false;
    const wchar_t* rest = end + 1;
    const long r = std::wcstol(rest, &end, 10);
    if (end == rest || *end != L'\0' || r < 1 || r > 10000) return false;
    rows = static_cast<int>(r);
    return true;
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
            o.modelsTyped = v;
            o.models = dbl::ToWindowsPath(v);
            o.defaultModels = false;
        } else if (a == L"--level") {
            if (!value(v)) return Usage("--level needs a JSON level file");
            o.levelTyped = v;
            o.levelFile = dbl::ToWindowsPath(v);
        } else if (a == L"--no-template") {
            o.noTemplate = true;
        } else if (a == L"--no-leader") {
            o.noLeader = true;
        } else if (a == L"--no-player-entity") {
            o.noPlayerEntity = true;
        } else if (a == L"--health") {
            if (!value(v)) return Usage("--health needs a value");
            wchar_t* end = nullptr;
            o.healthValue = std::wcstof(v.c_str(), &end);
            o.health = true;
            if (v.empty() || *end != L'\0') return Usage("--health takes a number, not " + Narrow(v));
        } else if (a == L"--engine-fails") {
            if (!value(v)) return Usage("--engine-fails needs an MDL file name");
            o.engineFails.push_back(Narrow(v));
        } else if (a == L"--script") {
            if (!value(v)) return Usage("--script needs a file or -");
            o.scriptTyped = v;
            o.script = v == L"-" ? v : dbl::ToWindowsPath(v);
        } else if (a == L"--transcript") {
            if (!value(v)) return Usage("--transcript needs a file");
            o.transcriptTyped = v;
            o.transcript = dbl::ToWindowsPath(v);
        } else if (a == L"--screenshot") {
            if (!value(v)) return Usage("--screenshot needs a file name ending in .svg");
            if (EndsWithIgnoringCase(v, L".png"))
                return Usage("--screenshot " + Narrow(v) +
                             ": this program writes SVG; name a .svg file, or run it through scripts/sandbox, "
                             "which writes the PNG");
            if (!EndsWithIgnoringCase(v, L".svg"))
                return Usage("--screenshot " + Narrow(v) + ": the picture is an SVG image; name a .svg file");
            o.screenshotTyped = v;
            o.screenshot = dbl::ToWindowsPath(v);
        } else if (a == L"--serve") {
            if (!value(v) || !ParseSize(v, o.serveCols, o.serveRows))
                return Usage("--serve needs the terminal's size, COLSxROWS");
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
            o.pluginTyped = v;
            o.plugin = dbl::ToWindowsPath(v);
        } else if (a.compare(0, 9, L"--plugin=") == 0) {
            o.pluginTyped = a.substr(9);
            o.plugin = dbl::ToWindowsPath(o.pluginTyped);
        } else {
            return Usage("unknown option " + Narrow(a));
        }
    }
    if (o.show && o.script.empty()) return Usage("--show goes with --script");
    if (o.script.empty() && o.serveCols == 0 && !sandbox::StdinIsConsole())
        return Usage("interactive mode needs a console (or, on Linux, scripts/sandbox in a terminal); "
                     "here give --script FILE");
    if (!o.script.empty() && o.serveCols > 0) return Usage("--serve and --script exclude each other");
    const std::wstring dir = ExeDir();
    if (o.defaultModels) {
        o.models = dir + L"\\sample-models";
        o.modelsTyped = L"the sample folder (" + o.models + L")";
        o.engineFails.insert(o.engineFails.begin(), "Stubborn.mdl");
    }
    if (o.plugin.empty()) {
        o.plugin = dir + L"\\Quenmarl.asi";
        if (GetFileAttributesW(o.plugin.c_str()) == INVALID_FILE_ATTRIBUTES) o.plugin = dir + L"\\..\\plugin\\Quenmarl.asi";
        o.pluginTyped = o.plugin;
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

// The protocol with the front-end (sandbox/term.cpp): each line on standard input is a script
// line and runs one frame, "!size COLS ROWS" redraws for another size, "!quit" ends. After each
// the whole screen is written to standard output, closed by the byte 0x1E.
template <typename OnFrame>
int Serve(sandbox::Session& session, int cols, int rows, OnFrame onFrame) {
    std::size_t frames = 0;
    FrameRecord last = session.Step({});
    onFrame(sandbox::ScriptFrame{}, last);
    ++frames;
    auto draw = [&] {
        Out(sandbox::RenderTerminal(last.draw, session.World(kLogLines), last.status, frames, cols, rows) + "\x1e");
    };
    draw();
    char buf[1024];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "!quit") break;
        if (line.compare(0, 6, "!size ") == 0) {
            int c = 0, r = 0;
            if (std::sscanf(line.c_str() + 6, "%d %d", &c, &r) == 2 && c > 0 && r > 0) cols = c, rows = r;
        } else {
            sandbox::Script s;
            std::string error;
            if (!sandbox::ParseScript(line, s, error) || s.frames.size() != 1) continue;
            last = session.Step(s.frames[0]);
            onFrame(s.frames[0], last);
            ++frames;
        }
        draw();
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options o;
    if (const int rc = ParseOptions(argc, argv, o)) return rc;
    const std::string modelsShown = Narrow(o.modelsTyped), pluginShown = Narrow(o.pluginTyped);

    sandbox::Script script;
    if (!o.script.empty()) {
        std::string text, error;
        if (!ReadAll(o.script, text)) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot read the script %s\n", Narrow(o.scriptTyped).c_str());
            return 1;
        }
        if (!sandbox::ParseScript(text, script, error)) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: %s\n", Narrow(o.scriptTyped).c_str(), error.c_str());
            return 2;
        }
    }
    if (!o.levelFile.empty()) {
        std::string text, error;
        if (!ReadAll(o.levelFile, text)) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot read the level file %s\n", Narrow(o.levelTyped).c_str());
            return 1;
        }
        if (!sandbox::ParseLevel(text, o.level, error)) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: %s\n", Narrow(o.levelTyped).c_str(), error.c_str());
            return 2;
        }
    }
    if (o.noTemplate) o.level.NoTemplate();
    if (o.noLeader) o.level.leader = false;
    if (o.noPlayerEntity) o.level.playerEntity = false;
    if (o.health) o.level.SetHealth(o.healthValue);
    for (const std::string& name : o.engineFails) o.level.AddEngineFail(name);

    std::string error;
    if (!sandbox::CheckPluginFile(o.plugin, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: the plug-in %s %s\n", pluginShown.c_str(), error.c_str());
        return 1;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring gameDir = std::wstring(temp) + L"quenmarl-sandbox-" + std::to_wstring(GetCurrentProcessId());
    if (!sandbox::MakeGameDir(o.models, gameDir, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: --models %s: %s\n", modelsShown.c_str(), error.c_str());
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
    if (!session.Start(o.plugin, gameDir, o.models, o.level, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: the plug-in %s: %s\n", pluginShown.c_str(), error.c_str());
        return 1;
    }

    std::ofstream transcript;
    if (!o.transcript.empty()) {
        transcript.open(fs::path(o.transcript), std::ios::binary | std::ios::trunc);
        if (!transcript) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot create %s\n", Narrow(o.transcriptTyped).c_str());
            return 1;
        }
    }
    std::vector<std::string> faults;
    std::vector<DrawnLine> lastDraw;
    std::size_t framesRun = 0;
    sandbox::Roles roles = session.TranscriptRoles();
    auto onFrame = [&](const sandbox::ScriptFrame&, const FrameRecord& r) {
        if (transcript.is_open()) transcript << sandbox::FrameJson(r, &roles) << '\n';
        lastDraw = r.draw;
        ++framesRun;
        for (auto& f : session.TakeFaults()) faults.push_back("frame " + std::to_string(r.frame) + ": " + f);
    };

    int rc = 0;
    if (o.serveCols > 0) {
        rc = Serve(session, o.serveCols, o.serveRows, onFrame);
    } else if (o.script.empty()) {
        rc = sandbox::RunConsole(session, onFrame, kLogLines);
    } else {
        const bool ansi = o.colour == Options::Always || (o.colour == Options::Auto && StdoutIsTerminal());
        if (ansi) EnableTerminalSequences();
        std::string lastWorld;
        if (o.show) {
            for (const auto& line : session.StartOutput()) Out("InitializeASI: " + line);
            Out("ModModels: " + modelsShown + "\n");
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
            std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.transcriptTyped).c_str());
            rc = 1;
        }
    }
    if (!o.screenshot.empty() && !WriteAll(o.screenshot, sandbox::RenderSvg(lastDraw))) {
        std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.screenshotTyped).c_str());
        rc = 1;
    }
    for (const auto& f : session.TakeFaults()) faults.push_back(f);
    for (const auto& f : faults) std::fprintf(stderr, "quenmarl-sandbox: the double saw: %s\n", f.c_str());
    // A scripted run without --show prints nothing else: say what it did and where it went.
    if (!o.script.empty() && !o.show && rc == 0) {
        std::string where;
        if (!o.transcript.empty()) where += "; the transcript is in " + Narrow(o.transcriptTyped);
        if (!o.screenshot.empty()) where += "; the last menu is in " + Narrow(o.screenshotTyped);
        if (where.empty()) where = "; nothing was kept: add --show to see each step, --transcript FILE or --screenshot FILE.svg";
        std::fprintf(stderr, "quenmarl-sandbox: ran %zu frames of %s%s\n", framesRun, Narrow(o.scriptTyped).c_str(),
                     where.c_str());
    }
    std::fflush(stdout);
    return faults.empty() ? rc : 1;
}
