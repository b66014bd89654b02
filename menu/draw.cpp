// The open menu, drawn whole in every frame from the current state: five fixed lines, one
// page of up to ten entries and the status line.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "host/host.h"
#include "menu/draw.h"
#include "menu/layout.h"
#include "plugin/state.h"
#include "plugin/words.h"

// One line: its colour, then its text; only y differs between lines.
static void DrawMenuLine(const char* text, bool highlight, float y) {
    const std::uint8_t* c = highlight ? kMenuHighlightColour : kMenuNormalColour;
    HostSetTextColour(c[0], c[1], c[2], c[3]);
    HostDrawText(text, kMenuLineX, y, kMenuLineScale, kMenuLineScale, 0, 2);
}

void DrawMenu() {
    char counts[128];
    // Three 32-bit counts always fit in 128 characters.
    StringCchPrintfA(counts, sizeof counts, kCountsLineFormat, static_cast<unsigned>(gMdlCount),
                     static_cast<unsigned>(gTexCount), static_cast<unsigned>(gEntryCount));
    LayOutMenu(
        gSelectedRow, gHunterBehaviour, gEntryCount, counts, gStatusLine,
        [](std::uint32_t i) -> const char* { return gEntryLabels[i]; },
        [](MenuLineKind, std::uint32_t, const char* text, bool highlight, float y) {
            DrawMenuLine(text, highlight, y);
        });
}
