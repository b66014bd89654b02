// The per-frame work: the host's own frame first, then the keys, the menu state and the
// drawing of the open menu.

#include <windows.h>

#include <cstdint>

#include "host/host.h"
#include "library/scan.h"
#include "menu/draw.h"
#include "menu/frame.h"
#include "plugin/state.h"
#include "spawn/spawn.h"

// The six keys that act only while the menu is open.
static constexpr int kMenuKeys[] = {VK_ESCAPE, VK_RETURN, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};

// True when vk is down now, or was pressed since its previous poll and that poll was recent,
// and was not already down at its previous poll: a held key counts once, a tap between two
// polls still counts. Windows keeps the "pressed since" bit until the key is polled again,
// however long that takes, so it counts for F6, polled in every frame, and for a menu key only
// when the previous frame polled it and left the menu open: a menu key pressed during play or
// in another window would otherwise act the moment the menu polls it again.
static bool KeyPressed(int vk) {
    const auto s = static_cast<std::uint16_t>(GetAsyncKeyState(vk));
    const std::uint16_t counted = vk == VK_F6 || gKeyPolledBefore[vk] ? 0x8001 : 0x8000;
    const bool pressed = (s & counted) != 0 && !gKeyWasDown[vk];
    gKeyWasDown[vk] = (s & 0x8000) != 0;
    gKeyPolledNow[vk] = true;
    return pressed;
}

// A new listing of the ModModels folder; selects the first entry, or the behaviour row.
static void Relist() {
    Rescan();
    gSelectedRow = gEntryCount != 0 ? 2 : 0;
}

void QUENMARL_THISCALL OnFrame(void* frame) {
    HostFrameFunction(frame);

    // With no foreground window the id stays 0: the host is not in front.
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    const bool inFront = pid == GetCurrentProcessId();

    // F6 is polled in every frame, so a press made elsewhere is used up there.
    const bool f6 = KeyPressed(VK_F6);

    std::uint8_t* const p = HostPlayer();
    if (p != gLastPlayer) {
        ResetLevelState();
        gLastPlayer = p;
    }

    if (p == nullptr) {
        gMenuOpen = false;
    } else if (inFront) {
        if (f6) {
            gMenuOpen = !gMenuOpen;
            if (gMenuOpen) Relist();
        }
        if (gMenuOpen && KeyPressed(VK_ESCAPE)) {
            gMenuOpen = false;
        } else if (gMenuOpen) {
            // All five are polled in every such frame, so each remembered state stays current.
            const bool up = KeyPressed(VK_UP);
            const bool down = KeyPressed(VK_DOWN);
            const bool left = KeyPressed(VK_LEFT);
            const bool right = KeyPressed(VK_RIGHT);
            const bool enter = KeyPressed(VK_RETURN);
            const std::uint32_t n = gEntryCount;
            const std::uint32_t m = n + 2;
            if (up)
                gSelectedRow = (gSelectedRow + n + 1) % m;
            else if (down)
                gSelectedRow = (gSelectedRow + 1) % m;

            if ((left || right || enter) && gSelectedRow == 0) {
                gHunterBehaviour = !gHunterBehaviour;
            } else if (enter && gSelectedRow == 1) {
                Relist();
            } else if (enter) {
                SpawnAsset(gSelectedRow - 2, p);
            }
        }
    }

    if (gMenuOpen) DrawMenu();
    // The next frame counts a menu key's "pressed since" bit only if this one polled the key
    // and left the menu open. Menu keys are not polled while it is closed, so a frame that ends
    // closed (Esc polled there included) leaves no poll to count and no key remembered as
    // down: a key held down counts afresh once the menu opens.
    for (const int vk : kMenuKeys) {
        gKeyPolledBefore[vk] = gMenuOpen && gKeyPolledNow[vk];
        gKeyPolledNow[vk] = false;
        if (!gMenuOpen) gKeyWasDown[vk] = false;
    }
}
