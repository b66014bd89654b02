// The scripted mode: frame after frame of a script, with --show the menu after each step.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "sandbox/modes.h"
#include "sandbox/options.h"
#include "sandbox/screen.h"

namespace sandbox {
namespace {

// The rows between the first and the last drawn line.
std::vector<std::string> MenuRows(const std::vector<DrawnLine>& draw, bool ansi) {
    // Both start outside the screen, so the first visible line sets them both, and `last` is still
    // -1 when no line was visible. Lines at rows 3 and 7 give rows 3 to 7, with the undrawn ones
    // between.
    int first = kScreenRows, last = -1;
    for (const DrawnLine& d : draw) {
        const int r = CellRow(d.y, kScreenRows);
        if (r < 0 || r >= kScreenRows) continue;
        first = std::min(first, r);
        last = std::max(last, r);
    }
    const auto rows = RenderScreen(draw, kScreenCols, kScreenRows, ansi);
    if (last < 0) return {};
    return std::vector<std::string>(rows.begin() + first, rows.begin() + last + 1);
}

// Rebuilds the input in the script's own notation, held keys first. An empty frame gives an empty
// string.
std::string TokensOf(const ScriptFrame& f) {
    std::string s;
    auto add = [&](const std::string& t) { s += (s.empty() ? "" : " ") + t; };
    for (const auto k : f.held) add(KeyName(k));
    for (const auto k : f.taps) add(std::string("tap:") + KeyName(k));
    // Indexed by the enumerator's value, so both arrays must keep the order of PlayerAction and
    // FrontAction. Entry 0 stands for Keep, which the tests below leave out.
    const char* players[] = {"", "player:none", "player:new", "player:back"};
    const char* fronts[] = {"", "front:host", "front:other", "front:none"};
    if (f.player != PlayerAction::Keep) add(players[static_cast<int>(f.player)]);
    if (f.front != FrontAction::Keep) add(fronts[static_cast<int>(f.front)]);
    return s;
}

// `cols`: the terminal's width, where a longer line is cut; 0 keeps every line whole.
std::string WorldText(const WorldView& w, int cols) {
    std::string s;
    for (const auto& n : w.npcs) {
        const std::string line = "     NPC " + n.name + " at " + Position(n) + ", HP " + HealthText(n.health) + ", " +
                                 n.behaviour + (n.pack.empty() ? "" : " in " + n.pack);
        s += FitCells(line, cols) + "\n";
    }
    for (const auto& p : w.packs) s += "     pack " + p + "\n";
    for (const auto& h : w.hunts) s += "     hunt " + h + "\n";
    return s;
}

// `lastWorld` belongs to RunScript and outlives the step; the world is printed only when its text
// differs from the one shown before.
void ShowStep(const ScriptFrame& line, const FrameRecord& r, const WorldView& world, std::string& lastWorld,
              const ScriptRun& run) {
    const bool ansi = run.ansi;
    std::string s = "\n== frame " + std::to_string(r.frame) + ": " + TokensOf(line);
    if (!line.comment.empty()) s += "   # " + line.comment;
    s += "\n";
    const auto rows = MenuRows(r.draw, ansi);
    if (rows.empty()) s += "   (menu closed)\n";
    // A run of empty rows (between the entries and the status line) is shown as one.
    const std::string empty = RenderScreen({}, kScreenCols, 1, ansi)[0];
    bool lastEmpty = false;
    for (std::string row : rows) {
        // The blank row is rendered with the same `ansi` setting, so this comparison also holds
        // when rows carry colour sequences.
        const bool isEmpty = row == empty;
        if (isEmpty && lastEmpty) continue;
        lastEmpty = isEmpty;
        // For a row of spaces alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the
        // whole row is erased.
        if (!ansi) row.erase(row.find_last_not_of(' ') + 1);
        s += row + "\n";
    }
    for (const auto& d : r.debug) {
        std::string text = d;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        s += "   report: " + text + "\n";
    }
    const std::string w = WorldText(world, run.cols);
    // `lastWorld` starts empty, so a world that is empty from the start prints nothing; "no NPCs"
    // appears only once a world shown earlier has emptied.
    if (w != lastWorld) {
        s += w.empty() ? "   world: no NPCs\n" : "   world:\n" + w;
        lastWorld = w;
    }
    Out(s);
}

}  // namespace

void Out(const std::string& s) {
    // WriteFile goes past the stdio buffer, so text still waiting in it must leave first to keep
    // its place in the output.
    std::fflush(stdout);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t done = 0;
    while (done < s.size()) {
        DWORD wrote = 0;
        // Pieces of at most 65536 bytes; a write may take fewer, and the next one goes on from
        // `done`.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s.size() - done, 1 << 16));
        // A failed write drops the rest of the text without a report.
        if (!WriteFile(out, s.data() + done, chunk, &wrote, nullptr) || wrote == 0) return;
        done += wrote;
    }
}

bool StdoutIsTerminal() {
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or a file, which is what tells them from a console.
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int ConsoleColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!StdoutIsTerminal() || !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
    // Both window edges are inclusive: 0 and 79 make 80 columns.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void EnableTerminalSequences() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // The new flag is added to the current mode so that the other settings stay.
    if (GetConsoleMode(out, &mode)) SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

int RunScript(Session& session, const Script& script, const ScriptRun& run, const OnFrame& onFrame) {
    if (run.ansi) EnableTerminalSequences();
    std::string lastWorld;
    if (run.show) {
        for (const auto& line : session.StartOutput()) Out("InitializeASI: " + line);
        Out("ModModels: " + run.modelsShown + "\n");
    }
    for (const auto& line : script.frames) {
        const FrameRecord r = session.Step(line);
        // Called for every frame, shown or not; only frames with input are printed below.
        onFrame(line, r);
        if (run.show && line.HasInput()) ShowStep(line, r, session.World(kLogLines), lastWorld, run);
    }
    if (run.show) {
        Out("\n== Quenmarl.log, beside the host executable:\n");
        Out(session.Log());
    }
    return 0;
}

}  // namespace sandbox
