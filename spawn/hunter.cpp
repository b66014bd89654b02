// Hunter set-up: puts a new NPC into the plug-in's pack under the level's AI leader, with a
// hunt aimed at the player. Packs and hunts are named after the spawn that made them, and
// later hunters of the level join that pack while the host still knows it and its hunt.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstring>

#include "host/host.h"
#include "plugin/state.h"
#include "plugin/words.h"
#include "spawn/hunter.h"

constexpr std::uint8_t kMaxLeaderPacksForNew = 15;
constexpr std::uint8_t kMaxAiCountForNew = 111;

// True when the hunter is wired; false falls back. What the host did before a failed test
// (a registration, a new pack, the leader's settings, a new hunt) stays as it is.
bool WireHunter(std::uint8_t* entity, const char* entityName, std::uint32_t serial) {
    // The names go to the host in this call's own buffers.
    char leader[sizeof kAiLeaderName];
    char player[sizeof kAiPlayerName];
    std::memcpy(leader, kAiLeaderName, sizeof leader);
    std::memcpy(player, kAiPlayerName, sizeof player);

    // Targets in the world: the player, and the NPC reachable under its own name.
    if (HostFindEntityByName(player) == nullptr) return false;
    if (HostFindEntityByName(entityName) != entity) {
        HostRegisterEntity(entity);
        if (HostFindEntityByName(entityName) != entity) return false;
    }

    // The leader: roster entry, its record A and the leader's record B.
    auto* roster = static_cast<std::uint8_t*>(HostAiRoster());
    if (roster == nullptr) return false;
    const std::uint8_t index = HostAiRosterIndex(roster, leader);
    if (index >= hostrec::kRosterEntryCount) return false;
    std::uint8_t* const entry = HostPointer(roster, hostrec::kRosterEntries + 4u * index);
    if (entry == nullptr) return false;
    std::uint8_t* const recordA = HostPointer(entry, hostrec::kEntryRecordA);
    if (recordA == nullptr) return false;
    std::uint8_t* const leaderRecord = HostPointer(recordA, hostrec::kRecordALeader);
    if (leaderRecord == nullptr) return false;
    if (HostWord(recordA, hostrec::kRecordAWord) != 0) return false;

    // Reuse the current pack and hunt while the host still knows both as the leader's.
    bool reuse = gPackName[0] != '\0';
    if (reuse) {
        const std::uint8_t pack = HostPackRegistryIndex(gPackName);
        reuse = pack < hostaddr::kPackSlotCount && HostLeaderPackAt(leaderRecord, pack) != nullptr &&
                HostAiFindHunt(gHuntName) != nullptr;
    }

    if (!reuse) {
        // The host's limits apply only when a new pack is made.
        const std::uint32_t* slots = HostPackSlots();
        bool freeSlot = false;
        for (std::uint32_t i = 0; i < hostaddr::kPackSlotCount; ++i) {
            if (slots[i] == 0) {
                freeSlot = true;
                break;
            }
        }
        if (!freeSlot) return false;
        if (HostByte(leaderRecord, hostrec::kLeaderPackCount) > kMaxLeaderPacksForNew) return false;
        if (HostAiCount() > kMaxAiCountForNew) return false;

        // The names are set before the pack is confirmed: a later hunter tests them for reuse.
        StringCchPrintfA(gPackName, sizeof gPackName, kPackNameFormat, serial);
        StringCchPrintfA(gHuntName, sizeof gHuntName, kHuntNameFormat, serial);
        HostAiCreatePack(leader, gPackName);
        const std::uint8_t pack = HostPackRegistryIndex(gPackName);
        if (pack >= hostaddr::kPackSlotCount) return false;
        if (HostLeaderPackAt(leaderRecord, pack) == nullptr) return false;
        HostAiLeaderSetPlayer(leader, player);
        HostAiLeaderSetPack(leader, gPackName, 0);
        HostAiCreateHunt(gHuntName, player, 0, 10);
        if (HostAiFindHunt(gHuntName) == nullptr) return false;
        HostAiAssignHunt(leader, gPackName, gHuntName);
    }

    if (HostAiEntityIndex(entityName) == -1) return false;
    HostAiAddToPack(leader, gPackName, entityName);
    return true;
}
