// Pictures of the menu at the host's placement: ANSI terminal rows and an SVG image.
// Placement values are fractions of the screen (x across, y down, 0..1); a line starts at its
// (x, y) corner. Portable.
#pragma once

#include <string>
#include <vector>

#include "sandbox/record.h"

namespace sandbox {

// The menu's two colours; in plain text a row that holds text in any other colour than the
// normal one is marked with '>' in its first cell.
constexpr int kNormalColour[4] = {240, 255, 240, 255};
constexpr int kHighlightColour[4] = {160, 255, 130, 255};

// `rows` strings of exactly `cols` cells each, every line of `draw` put at the cell nearest to
// its placement; later lines paint over earlier ones and text past the right edge is cut. With
// `ansi`, each line is in its 24-bit colour on a dark background and each string ends by
// resetting the colours; without, the strings are plain text with the marks above.
std::vector<std::string> RenderScreen(const std::vector<DrawnLine>& draw, int cols, int rows, bool ansi);

// The cell row and column of a placement on a screen of that size.
int CellRow(float y, int rows);
int CellCol(float x, int cols);

// The world panel beside the screen: plain text rows (the caller pads them).
std::vector<std::string> RenderWorld(const WorldView& world, const std::string& status, int width);
// The world in four rows, for the foot of an 80 x 24 terminal: the counts, the last NPC, the
// status line and the last line of the log.
std::vector<std::string> RenderCompactWorld(const WorldView& world, const std::string& status, int width);

// The interactive screen on a terminal of `cols` x `rows`: a header row, the menu's rows 1 to 19
// of the 80 x 24 grid, and the world beside them when the terminal has kMenuCols + 2 +
// kMinWorldCols columns, else below them (whole when it fits, else compact). Exactly `rows`
// strings, none wider than `cols` cells (colour sequences take no cell). Without `ansi`, plain
// text (the selected row marked by '>' alone). `title` starts the header row.
constexpr int kMenuCols = 80, kMenuRows = 24, kMenuBottom = 20, kMinWorldCols = 40, kMaxWorldCols = 110;
std::vector<std::string> RenderTerminalRows(const std::vector<DrawnLine>& draw, const WorldView& world,
                                            const std::string& status, std::size_t frames, int cols, int rows,
                                            bool ansi = true, const std::string& title = "quenmarl-sandbox");
// The same rows as terminal output: each placed by the cursor and erased first.
std::string RenderTerminal(const std::vector<DrawnLine>& draw, const WorldView& world, const std::string& status,
                           std::size_t frames, int cols, int rows, const std::string& title = "quenmarl-sandbox");
// An NPC's health with every digit it holds ("2147483520", "99.5", "0.100000001" for 0.1f),
// and its place, "(x, y, z)" to two decimals.
std::string HealthText(float health);
std::string Position(const NpcView& n);
// A line of plain text in at most `width` cells (0: any): a longer one is cut and ends in "...",
// so that a cut never passes for the whole.
std::string FitCells(std::string text, int width);
// The first `cells` printable bytes of `text`, with every colour sequence kept; the cells.
std::string CutToCells(const std::string& text, int cells);
int VisibleCells(const std::string& text);

// A 1280 x 720 SVG of the drawn lines: each line's text at its placement, its font size its
// vertical scale times 40 px, in its colour and alpha.
std::string RenderSvg(const std::vector<DrawnLine>& draw);
constexpr int kSvgWidth = 1280;
constexpr int kSvgHeight = 720;

}  // namespace sandbox
