// The open menu, drawn whole in every frame from the current state: five fixed lines, one
// page of up to ten entries and the status line.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "host/host.h"
#include "menu/draw.h"
#include "plugin/state.h"
#include "plugin/words.h"

constexpr std::uint32_t kEntriesPerPage = 10;

// One line: its colour, then its text; only y differs between lines.
static void DrawMenuLine(const char* text, bool highlight, float y) {
    if (highlight)
        HostSetTextColour(160, 255, 130, 255);
    else
        HostSetTextColour(240, 255, 240, 255);
    HostDrawText(text, 0.055f, y, 0.6f, 0.6f, 0, 2);
}

void DrawMenu() {
    char counts[128];
    // Three 32-bit counts always fit in 128 characters.
    StringCchPrintfA(counts, sizeof counts, kCountsLineFormat, static_cast<unsigned>(gMdlCount),
                     static_cast<unsigned>(gTexCount), static_cast<unsigned>(gEntryCount));

    DrawMenuLine(kMenuTitle, false, 0.06f);
    DrawMenuLine(kMenuKeysLine, false, 0.12f);
    DrawMenuLine(gHunterBehaviour ? kHunterBehaviourLine : kStaticBehaviourLine, gSelectedRow == 0, 0.17f);
    DrawMenuLine(kRescanLine, gSelectedRow == 1, 0.22f);
    DrawMenuLine(counts, false, 0.28f);

    // Fixed pages of ten; the page shown holds the selected entry, the first while row 0 or 1 is selected.
    const std::uint32_t first = gSelectedRow < 2 ? 0 : kEntriesPerPage * ((gSelectedRow - 2) / kEntriesPerPage);
    for (std::uint32_t i = first; i < first + kEntriesPerPage && i < gEntryCount; ++i) {
        const float place = static_cast<float>(i - first);
        DrawMenuLine(gEntryLabels[i], i + 2 == gSelectedRow, place * 0.043f + 0.33f);
    }

    DrawMenuLine(gStatusLine, false, 0.81f);
}
