/*
 * Turns the lines drawn in one frame, and the world beside them, into text rows, terminal
 * sequences or an SVG picture. RenderScreen places the drawn lines on a grid of character cells;
 * RenderTerminalRows joins that grid with the world panel, beside or below it as the width allows,
 * and RenderTerminal adds the cursor movements. RenderSvg works from the same drawn lines without
 * the grid, so it keeps their exact positions and opacity. The functions share no changing state:
 * each result depends on the arguments alone.
 */
#include "sandbox/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sandbox {
namespace {

// Used for both the terminal and the SVG picture, so the two show the same background.
constexpr int kBackground[3] = {16, 20, 24};

// One character position. ink tells a cell that a line wrote to, even with a space, from one never
// touched, whose rgb means nothing and must not be compared.
struct Cell {
    char ch = ' ';
    int rgb[3] = {0, 0, 0};
    bool ink = false;
};

// Builds the sequence for a 24-bit text colour from three values: 255, 200, 0 gives
// ESC[38;2;255;200;0m.
std::string Sgr(const int* rgb) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\x1b[38;2;%d;%d;%dm", rgb[0], rgb[1], rgb[2]);
    return buf;
}

int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Bytes that a terminal would take as control codes, or as parts of UTF-8, are shown as '?'.
char Printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && u < 0x7F) ? c : '?';
}

std::string XmlText(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and fall into the
        // control-code case; unsigned, 0xE9 becomes "&#xE9;". The result is pure ASCII, which fits
        // the UTF-8 declaration of the SVG.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "&#xFFFD;";  // not allowed in XML 1.0
                } else if (c >= 0x80) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "&#x%X;", c);  // the byte as its Latin-1 character
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// A row that holds text in another colour than the menu's normal one: the selected row.
bool Marked(const std::vector<Cell>& row) {
    for (const Cell& c : row)
        if (c.ink && (c.rgb[0] != kNormalColour[0] || c.rgb[1] != kNormalColour[1] || c.rgb[2] != kNormalColour[2]))
            return true;
    return false;
}

}  // namespace

// Rounds to the nearest cell: 0.11 of 24 rows is 2.64 and gives row 3. floor, unlike a plain cast,
// keeps places off the edge negative: -0.01 of 80 columns is -0.8, which gives -1 and not 0.
int CellRow(float y, int rows) { return static_cast<int>(std::floor(static_cast<double>(y) * rows + 0.5)); }
int CellCol(float x, int cols) { return static_cast<int>(std::floor(static_cast<double>(x) * cols + 0.5)); }

// Returns one string per row. Lines are drawn in order, so a later line overwrites the cells of an
// earlier one. Neither cols nor rows may be negative, as they become the sizes of the grid.
std::vector<std::string> RenderScreen(const std::vector<DrawnLine>& draw, int cols, int rows, bool ansi) {
    std::vector<std::vector<Cell>> grid(static_cast<std::size_t>(rows),
                                        std::vector<Cell>(static_cast<std::size_t>(cols)));
    for (const DrawnLine& line : draw) {
        // NaN and infinity have no cell, and converting them to int is undefined.
        if (!std::isfinite(line.x) || !std::isfinite(line.y)) continue;
        const int r = CellRow(line.y, rows);
        if (r < 0 || r >= rows) continue;
        // May be negative for a line that starts left of the screen. The loop still counts through
        // those columns, so "Menu" from column -2 shows "nu" at column 0.
        int c = CellCol(line.x, cols);
        for (const char ch : line.text) {
            if (c >= cols) break;
            if (c >= 0) {
                Cell& cell = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                cell.ch = Printable(ch);
                for (int k = 0; k < 3; ++k) cell.rgb[k] = Clamp255(line.colour[k]);
                cell.ink = true;
            }
            ++c;
        }
    }
    std::vector<std::string> out;
    if (!ansi) {
        for (const auto& row : grid) {
            std::string s(static_cast<std::size_t>(cols), ' ');
            for (std::size_t c = 0; c < row.size(); ++c) s[c] = row[c].ch;
            // Without colour this character is the only sign of the selection. It replaces
            // whatever stood in column 1.
            if (Marked(row) && cols > 1) s[1] = '>';
            out.push_back(std::move(s));
        }
        return out;
    }
    char bg[64];
    std::snprintf(bg, sizeof bg, "\x1b[48;2;%d;%d;%dm", kBackground[0], kBackground[1], kBackground[2]);
    for (auto& row : grid) {
        // The selection is marked by a character as well as by its colour, for terminals without
        // colour and for screen readers.
        if (Marked(row) && cols > 1) {
            row[1].ch = '>';
            row[1].ink = true;
            std::memcpy(row[1].rgb, kHighlightColour, sizeof row[1].rgb);
        }
        std::string s = bg;
        // Points to the colour last sent in this row, so a run of equal cells costs one sequence.
        // It starts as null in each row because the previous row ended with a reset.
        const int* current = nullptr;
        for (const Cell& cell : row) {
            // Cells without ink are blanks, where the text colour does not show, so they never
            // cause a change.
            if (cell.ink && (current == nullptr || current[0] != cell.rgb[0] || current[1] != cell.rgb[1] ||
                             current[2] != cell.rgb[2])) {
                s += Sgr(cell.rgb);
                current = cell.rgb;
            }
            s += cell.ch;
        }
        // Ends the background here, so text that a caller appends, such as the world panel, does
        // not take it on.
        s += "\x1b[0m";
        out.push_back(std::move(s));
    }
    return out;
}

std::string HealthText(float health) {
    // A whole number in all its digits, as the plug-in's report writes it; any other value in
    // nine significant digits, which tell every float apart: the value shown is the value held.
    const double v = static_cast<double>(health);
    char buf[64];
    // 100 gives "100" and 0.1f gives "0.100000001". The limit keeps the digits within the buffer;
    // larger values, infinity and NaN take the second form.
    if (std::floor(v) == v && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string Position(const NpcView& n) {
    char buf[128];
    // snprintf stops at the buffer's size, so extremely large coordinates are cut short instead of
    // overrunning it.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(n.x), static_cast<double>(n.y),
                  static_cast<double>(n.z));
    return buf;
}

// A width of 0 or less means no limit. "Marauder" in 6 cells gives "Mar..."; with 3 cells or fewer
// there is room for dots only.
std::string FitCells(std::string text, int width) {
    if (width <= 0 || static_cast<int>(text.size()) <= width) return text;
    if (width <= 3) return std::string(static_cast<std::size_t>(width), '.');
    text.resize(static_cast<std::size_t>(width - 3));
    return text + "...";
}

std::vector<std::string> RenderWorld(const WorldView& world, const std::string& status, int width) {
    std::vector<std::string> rows;
    // Replacing unprintable bytes comes first, so that each byte takes one cell and the byte count
    // in FitCells is the width on screen.
    auto add = [&](std::string s) {
        for (char& c : s) c = Printable(c);
        rows.push_back(FitCells(std::move(s), width));
    };
    add(std::string("WORLD  player: ") + (world.player ? "present" : "none") + "  front: " + world.front);
    add("NPCs (" + std::to_string(world.npcs.size()) + ")");
    for (const NpcView& n : world.npcs) {
        add("  " + n.name + " " + Position(n) + " HP " + HealthText(n.health) + " " + n.behaviour +
            (n.pack.empty() ? "" : " in " + n.pack));
    }
    add("Packs (" + std::to_string(world.packs.size()) + ")");
    for (const std::string& p : world.packs) add("  " + p);
    add("Hunts (" + std::to_string(world.hunts.size()) + ")");
    for (const std::string& h : world.hunts) add("  " + h);
    add("Status: " + status);
    add("Log (last lines)");
    for (const std::string& l : world.logTail) add("  " + l);
    return rows;
}

// Cuts to a number of visible characters but copies every escape sequence, even after the limit,
// so a colour reset at the end of a long row survives. That is why the loop does not stop once the
// cells are used up.
std::string CutToCells(const std::string& text, int cells) {
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            // Starts after the bracket, which itself lies in the range 0x40 to 0x7E that ends a
            // sequence. For an unfinished sequence k reaches the end of the text; append then
            // copies what is there and the outer loop ends.
            std::size_t k = i + 2;
            while (k < text.size() && (text[k] < 0x40 || text[k] > 0x7E)) ++k;
            out.append(text, i, k + 1 - i);
            i = k + 1;
            continue;
        }
        if (used < cells) {
            out += text[i];
            ++used;
        }
        ++i;
    }
    return out;
}

// Has to recognise sequences just as CutToCells does, or the measured width and the cut would
// disagree. ESC[0mWolf counts as 4.
int VisibleCells(const std::string& text) {
    int n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t k = i + 2;
            while (k < text.size() && (text[k] < 0x40 || text[k] > 0x7E)) ++k;
            i = k + 1;
            continue;
        }
        ++n;
        ++i;
    }
    return n;
}

// The short form of RenderWorld for terminals with little room: always four rows, with only the
// last NPC and the last log line in place of the full lists.
std::vector<std::string> RenderCompactWorld(const WorldView& world, const std::string& status, int width) {
    std::vector<std::string> rows;
    auto add = [&](std::string s) {
        for (char& c : s) c = Printable(c);
        rows.push_back(FitCells(std::move(s), width));
    };
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    add("World: " + count(world.npcs.size(), "NPC", "NPCs") + ", " + count(world.packs.size(), "pack", "packs") + ", " +
        count(world.hunts.size(), "hunt", "hunts") + "; player " + (world.player ? "present" : "none") + ", front " +
        world.front);
    if (world.npcs.empty()) {
        add("  no NPCs yet");
    } else {
        const NpcView& n = world.npcs.back();
        add("  last: " + n.name + " " + Position(n) + " HP " + HealthText(n.health) + " " + n.behaviour +
            (n.pack.empty() ? "" : " in " + n.pack));
    }
    add("Status: " + status);
    add("Log: " + (world.logTail.empty() ? std::string("(empty)") : world.logTail.back()));
    return rows;
}

std::vector<std::string> RenderTerminalRows(const std::vector<DrawnLine>& draw, const WorldView& world,
                                            const std::string& status, std::size_t frames, int cols, int rows,
                                            bool ansi, const std::string& title) {
    // Guarantees at least one row and one column for the sizes computed below.
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    // The menu grid has a fixed size whatever the terminal's; the cut to the real width happens at
    // the end.
    const auto screen = RenderScreen(draw, kMenuCols, kMenuRows, ansi);
    std::vector<std::string> out;
    out.push_back(std::string(ansi ? "\x1b[0m" : "") + title + "  frame " + std::to_string(frames) +
                  "  F6 menu  arrows  ENTER  ESC  q quits");
    // The panel goes beside the menu only if the menu, a gap of two columns and the panel's least
    // width all fit.
    const bool side = cols >= kMenuCols + 2 + kMinWorldCols;
    const int worldCols = side ? std::min(kMaxWorldCols, cols - kMenuCols - 2) : cols;
    const auto panel = RenderWorld(world, status, worldCols);
    // The menu's rows: the first and the last four of the grid hold nothing of the menu's.
    for (int r = 1; r < kMenuBottom; ++r) {
        std::string s = screen[static_cast<std::size_t>(r)];
        if (side) {
            s += "  ";
            // The first panel row stands beside grid row 1, hence the offset of one.
            const std::size_t p = static_cast<std::size_t>(r - 1);
            if (p < panel.size()) s += panel[p];
        }
        out.push_back(s);
    }
    if (side) {
        // The loop above used up kMenuBottom - 1 panel rows. The rest continue below the menu,
        // indented by its width and the gap to stay in line.
        for (std::size_t p = kMenuBottom - 1; p < panel.size(); ++p)
            out.push_back(std::string(kMenuCols + 2, ' ') + panel[p]);
    } else {
        // The title and the menu rows together take kMenuBottom rows. The result can be zero or
        // negative, which selects the compact form; the resize below then drops what does not fit.
        const int below = rows - kMenuBottom;
        const auto lines = below >= static_cast<int>(panel.size()) ? panel : RenderCompactWorld(world, status, cols);
        for (const std::string& l : lines) out.push_back(l);
    }
    // The result has exactly as many rows as the terminal, padded with empty ones, so that
    // RenderTerminal also erases rows left over from the previous frame.
    if (static_cast<int>(out.size()) > rows) out.resize(static_cast<std::size_t>(rows));
    while (static_cast<int>(out.size()) < rows) out.emplace_back();
    for (std::string& s : out) s = CutToCells(s, cols) + (ansi ? "\x1b[0m" : "");
    return out;
}

std::string RenderTerminal(const std::vector<DrawnLine>& draw, const WorldView& world, const std::string& status,
                           std::size_t frames, int cols, int rows, const std::string& title) {
    const auto lines = RenderTerminalRows(draw, world, status, frames, cols, rows, true, title);
    // Terminal rows count from 1, hence r + 1. The reset at the end of each row matters here,
    // since many terminals erase with the current background colour.
    std::string s;
    // Each row is placed by the cursor and erased before it is written, so nothing ever wraps
    // or scrolls, and a shorter row leaves nothing of the longer one it replaces.
    for (std::size_t r = 0; r < lines.size(); ++r) s += "\x1b[" + std::to_string(r + 1) + ";1H\x1b[2K" + lines[r];
    return s;
}

std::string RenderSvg(const std::vector<DrawnLine>& draw) {
    char buf[512];
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                  kSvgWidth, kSvgHeight, kSvgWidth, kSvgHeight);
    out += buf;
    std::snprintf(buf, sizeof buf, "<rect width=\"%d\" height=\"%d\" fill=\"rgb(%d,%d,%d)\"/>\n", kSvgWidth, kSvgHeight,
                  kBackground[0], kBackground[1], kBackground[2]);
    out += buf;
    out += "<g font-family=\"DejaVu Sans Mono, Liberation Mono, monospace\" xml:space=\"preserve\">\n";
    for (const DrawnLine& line : draw) {
        // printf would write these values as "nan" or "inf", which are not numbers in SVG.
        if (!std::isfinite(line.x) || !std::isfinite(line.y) || !std::isfinite(line.sy)) continue;
        const double size = static_cast<double>(line.sy) * 40.0;
        // The placement is the line's top-left corner; SVG places text by its baseline.
        const double x = static_cast<double>(line.x) * kSvgWidth;
        // Puts the baseline at 0.8 of the font size below the top edge: sy 0.5 gives size 20 and
        // moves the text down by 16.
        const double y = static_cast<double>(line.y) * kSvgHeight + size * 0.8;
        // The fourth colour value becomes an opacity from 0 to 1, so 128 gives 0.502.
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.2f\" fill=\"rgb(%d,%d,%d)\" fill-opacity=\"%.3f\">", x,
                      y, size, Clamp255(line.colour[0]), Clamp255(line.colour[1]), Clamp255(line.colour[2]),
                      Clamp255(line.colour[3]) / 255.0);
        out += buf;
        // Appended directly and not through buf, so the length of the text is not limited by the
        // buffer.
        out += XmlText(line.text);
        out += "</text>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace sandbox
