// Pictures of the menu at the host's placement: ANSI terminal rows and an SVG image.
// Placement values are fractions of the screen (x across, y down, 0..1); a line starts at its
// (x, y) corner. Portable.
#pragma once

#include <string>
#include <vector>

#include "record.h"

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

// A 1280 x 720 SVG of the drawn lines: each line's text at its placement, its font size its
// vertical scale times 40 px, in its colour and alpha.
std::string RenderSvg(const std::vector<DrawnLine>& draw);
constexpr int kSvgWidth = 1280;
constexpr int kSvgHeight = 720;

}  // namespace sandbox
