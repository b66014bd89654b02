// The open menu's layout: its lines in drawing order, each with its text, height on the screen
// and whether it is the selected row, and which entries a page shows. The plug-in draws the menu
// from it (menu/draw.cpp), and quenmarl-check's web module hands the same lines to the page.
// Portable: it needs nothing but the compiler.
#pragma once

#include <cstdint>

#include "plugin/words.h"

// Every line starts at the same x, in the same scale, in one of two colours (red, green, blue,
// alpha): the selected row's, or every other line's.
constexpr float kMenuLineX = 0.055f;
constexpr float kMenuLineScale = 0.6f;
constexpr std::uint8_t kMenuNormalColour[4] = {240, 255, 240, 255};
constexpr std::uint8_t kMenuHighlightColour[4] = {160, 255, 130, 255};

// Fixed pages of ten entries.
constexpr std::uint32_t kEntriesPerPage = 10;

// What a line shows, for a reader of the lines that fills the texts itself.
enum class MenuLineKind { Title, Keys, Behaviour, Rescan, Counts, Entry, Status };

// The first entry of the page shown: the page that holds the selected entry, the first page while
// row 0 (the behaviour) or row 1 (the rescan) is selected.
constexpr std::uint32_t MenuFirstEntry(std::uint32_t selectedRow) {
    return selectedRow < 2 ? 0 : kEntriesPerPage * ((selectedRow - 2) / kEntriesPerPage);
}

// Calls line(kind, entry, text, highlight, y) for each line of the open menu, from the top: five
// fixed lines, one page of up to ten entries (label(i) gives entry i's text), the status line.
// `entry` is the entry's index for an entry line, else 0.
template <typename Label, typename Line>
void LayOutMenu(std::uint32_t selectedRow, bool hunter, std::uint32_t entryCount, const char* counts,
                const char* status, Label label, Line line) {
    line(MenuLineKind::Title, 0u, kMenuTitle, false, 0.06f);
    line(MenuLineKind::Keys, 0u, kMenuKeysLine, false, 0.12f);
    line(MenuLineKind::Behaviour, 0u, hunter ? kHunterBehaviourLine : kStaticBehaviourLine, selectedRow == 0, 0.17f);
    line(MenuLineKind::Rescan, 0u, kRescanLine, selectedRow == 1, 0.22f);
    line(MenuLineKind::Counts, 0u, counts, false, 0.28f);
    const std::uint32_t first = MenuFirstEntry(selectedRow);
    for (std::uint32_t i = first; i < first + kEntriesPerPage && i < entryCount; ++i) {
        const float place = static_cast<float>(i - first);
        line(MenuLineKind::Entry, i, label(i), i + 2 == selectedRow, place * 0.043f + 0.33f);
    }
    line(MenuLineKind::Status, 0u, status, false, 0.81f);
}
