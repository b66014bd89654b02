// The host state a sandbox run starts from, and changes to it before chosen frames: every
// switch of the host double, read from a JSON level file (docs/sandbox.md, "Level files") or
// set by the command line's shorthands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "double/level_spec.h"

namespace sandbox {

// One node of the template list: a template's record (by name), or a null record; `times` nodes.
struct ListNode {
    bool null = false;
    std::string templateName;
    std::uint32_t times = 1;
};

// The switches of the double that a level file may set at the start and change later.
struct Switches {
    // Creation (HostCreateEntity and the entities it makes).
    bool setRefuse = false, refuse = false;
    bool setMotionState = false, motionState = true;
    bool setHealth = false;
    float health = 100.0f;
    bool setNames = false;
    dbl::NameLookup names = dbl::NameLookup::Immediate;
    // The engine.
    bool setFault = false;
    dbl::LoadFault fault = dbl::LoadFault::None;
    bool setFailNames = false;
    std::vector<std::string> failNames;  // MDL file names, ".mdl" added when missing
    // The AI.
    bool setRosterIndex = false;
    int rosterIndex = -1;
    bool setRegistryIndex = false;
    int registryIndex = -1;
    bool setPackCreateFails = false, packCreateFails = false;
    bool setPackNotLeaders = false, packNotLeaders = false;
    bool setHuntCreateFails = false, huntCreateFails = false;
    bool setEntityIndexFails = false, entityIndexFails = false;
    bool setAiCount = false;
    std::uint8_t aiCount = 0;
    bool fillPackSlots = false;
};

// Changes to the host made before frame `frame` runs.
struct Change {
    std::uint32_t frame = 0;
    Switches switches;
    // Packs and hunts by name; `all...` for every one there is at that moment.
    bool allRemovePacks = false, allDisownPacks = false, allRemoveHunts = false;
    std::vector<std::string> removePacks, disownPacks, removeHunts;
};

struct LevelOptions {
    // The player: HostPlayer points to a record whose +184 cell leads to the transform.
    bool player = true;
    bool playerCell = true;                      // false: the pointer at +184 is null
    bool playerTransform = true;                 // false: the cell holds null
    float facing[3] = {0.6f, 0.8f, 0.0f};        // row +96
    float position[3] = {100.0f, 200.0f, 5.0f};  // row +112
    bool playerEntity = true;                    // an entity named "player(player)"
    // Templates, in order; each in the list unless `list` is given.
    std::vector<dbl::TemplateSpec> templates = {dbl::TemplateSpec{}};
    bool explicitList = false;
    std::vector<ListNode> list;
    // The AI leader "leader(leader)" and its records; no leader: no roster at all.
    bool leader = true;
    int leaderIndex = 7;
    bool rosterEntry = true, recordA = true, recordB = true;
    std::uint32_t leaderBusy = 0;      // the word at A+208
    std::uint8_t leaderPackCount = 0;  // the byte at B+344
    std::uint32_t loadContext = dbl::kInitialLoadContext;
    unsigned ansiCodePage = 1252;  // the system's ANSI code page: 1252, or 65001 (UTF-8)
    Switches switches;
    std::vector<Change> changes;

    // Shorthands of the command line.
    void NoTemplate() { templates.clear(), explicitList = false, list.clear(); }
    void SetHealth(float value) { switches.setHealth = true, switches.health = value; }
    void AddEngineFail(const std::string& name);
};

// A level file's largest size: the reader holds the whole text and its parsed form.
constexpr std::size_t kMaxLevelBytes = 1 << 20;

// Reads a level file's JSON text into `level` (over its current values). False with `error`
// naming the place, as key path, line and column ("ai.rosterIndex (line 3, column 20):
// must lie between -1 and 255"), when the text is not a level; every count it may ask for is
// bounded, and the message shows no byte a terminal cannot print.
[[nodiscard]] bool ParseLevel(const std::string& text, LevelOptions& level, std::string& error);

// The file name the engine fails on for NAME: ".mdl" added unless NAME ends in it (any case).
std::string EngineFailName(const std::string& name);

// Builds the level in the double after dbl::ResetWorld(): dbl::L() and the host data items.
void BuildLevel(const LevelOptions& level);
// Applies switches (those that are set) and the changes due before `frame`.
void ApplySwitches(const Switches& switches);
void ApplyChanges(const std::vector<Change>& changes, std::uint32_t frame);

}  // namespace sandbox
