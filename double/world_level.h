// The level of the host double: templates, the player, the model-pair engine, entities and
// the AI, as the host functions of host_world.cpp see and change them. Every host object lives
// in the double's own memory; only the host's data items sit at their fixed addresses.
//
// Tests and the sandbox build a level through dbl::L() after dbl::ResetWorld() (which empties
// it), flip the switches to make the host refuse or fail, and read back what the plug-in did:
// the creation calls with the template as it was during the call, the entities, the loads,
// the packs and hunts. Every host call is also in W().calls, in order, with its arguments.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "double/level_spec.h"

namespace dbl {

// Byte offsets of the host records that the plug-in reads or writes, and the sizes of the
// records the double builds. The plug-in states the same offsets in host/records.h, on its
// own; tests/wine/layout_test.cpp holds the two statements equal.
namespace rec {
// Template record.
constexpr std::uint32_t kTemplateType = 4, kTemplateWord = 12, kTemplateModel = 32, kTemplateHeadName = 416,
                        kTemplateHeadWord = 420, kTemplateSize = 512;
// Template list node: record pointer, an unused word, next node.
constexpr std::uint32_t kNodeRecord = 0, kNodeNext = 8, kNodeSize = 12;
// Player record: +184 points to a cell whose first word points to the transform record.
constexpr std::uint32_t kPlayerTransformCell = 184, kCellTransform = 0, kPlayerSize = 256;
// Transform record: the facing row at +96 and the position row at +112, floats x, y, z.
constexpr std::uint32_t kTransformFacingX = 96, kTransformFacingY = 100, kTransformFacingZ = 104;
constexpr std::uint32_t kTransformPositionX = 112, kTransformPositionY = 116, kTransformPositionZ = 120;
constexpr std::uint32_t kTransformSize = 128;
// Entity record and its motion-state record.
constexpr std::uint32_t kEntityTable = 0, kEntityMotion = 120, kEntityHealth = 124, kEntityMotionField = 1168,
                        kEntityMotionFieldSize = 8, kEntitySize = 1280;
constexpr std::uint32_t kMotionWord = 44, kMotionSize = 64;
constexpr std::uint32_t kEntityTableSlots = 32;
constexpr unsigned kEntityVirtualOp = 25;  // the slot of the entity's table that the spawn calls
// AI: roster object, roster entry X, record A, leader record B.
// The host reads 48 entries; the double's object holds 255, so that an index above 47 would
// find a leader there if it were followed.
constexpr std::uint32_t kRosterEntries = 12, kRosterEntryCount = 48, kRosterSlots = 255, kRosterSize = 12 + 4 * 255;
constexpr std::uint32_t kEntryRecordA = 28, kEntrySize = 64;
constexpr std::uint32_t kRecordALeader = 28, kRecordAWord = 208, kRecordASize = 256;
constexpr std::uint32_t kLeaderPackCount = 344, kLeaderSize = 384;
}  // namespace rec

// ---- Templates --------------------------------------------------------------------------
// A template's fields that the plug-in swaps, as read at one moment.
struct TemplateFields {
    std::uint32_t word = 0, model = 0, headWord = 0;
    const char* headNamePointer = nullptr;
    std::string headName;  // the string at headNamePointer, empty when it is null
    bool operator==(const TemplateFields& o) const {
        return word == o.word && model == o.model && headWord == o.headWord && headNamePointer == o.headNamePointer &&
               headName == o.headName;
    }
};

struct Template {
    std::string name;
    bool findableByName = true;
    std::uint8_t* record = nullptr;    // kTemplateSize bytes
    std::unique_ptr<char[]> headName;  // what +416 points to initially
    TemplateFields Fields() const;     // as they are now
};

// ---- Player -------------------------------------------------------------------------------
struct Player {
    std::uint8_t* record = nullptr;     // what HostPlayer points to
    std::uint8_t* cell = nullptr;       // Q: the pointer at record+184
    std::uint8_t* transform = nullptr;  // R: the pointer stored in Q
};

// ---- Model-pair engine --------------------------------------------------------------------
struct ModelLoad {
    std::uint32_t* block = nullptr;  // the plug-in's load block the load was made on
    std::string texPath, mdlPath;    // as the plug-in passed them (ANSI)
    bool texOpened = false, mdlOpened = false;
    std::string internalName;  // read from the model file by the engine; empty when unreadable
    std::uint32_t result = 0;
    bool afterLoad = false;
    std::uint32_t* cell = nullptr;  // the cell HostModelPairFindModel answers
    std::uint32_t handle = 0;       // the model handle in that cell
    std::uint32_t contextDuringLoad = 0;
};

// ---- Entities -------------------------------------------------------------------------------
struct Entity {
    std::string name;
    std::uint8_t* record = nullptr;  // kEntitySize bytes: table, motion-state pointer, health, ...
    std::uint8_t* motion = nullptr;  // the motion-state record, or null
    float position[4] = {};
    NameLookup lookup = NameLookup::Immediate;
    bool registered = false;
    std::vector<int> op25;                // arguments of each call of virtual operation 25
    std::uint64_t motionFieldAtOp25 = 0;  // the 8 bytes at E+1168 when operation 25 ran
    std::string pack;                     // the pack it was added to, empty when none
    float Health() const;
    std::int32_t MotionWord() const;    // the word at M+44 (0 without M)
    std::uint64_t MotionField() const;  // the 8 bytes at E+1168
};

// One call of HostCreateEntity, refused or not.
struct Creation {
    std::string name;
    std::uint32_t word = 0;
    float position[4] = {};
    std::vector<TemplateFields> templates;  // every template, in AddTemplate order, during the call
    std::string modelName;                  // internal name of the loaded model whose handle a template held
    Entity* entity = nullptr;               // null when refused
};

// ---- AI ------------------------------------------------------------------------------------
struct Leader {
    std::uint8_t index = 0;           // its roster index
    std::uint8_t* entry = nullptr;    // X, at roster +12 + 4 * index
    std::uint8_t* recordA = nullptr;  // at X+28
    std::uint8_t* recordB = nullptr;  // the leader's record, at A+28
    std::string player;               // set by HostAiLeaderSetPlayer
    std::string pack;                 // set by HostAiLeaderSetPack
    int packValue = -1;
};

struct Pack {
    std::string name;
    std::string leader;
    std::uint32_t slot = 0;          // its word in HostPackSlots
    std::uint8_t* object = nullptr;  // what the slot word and HostLeaderPackAt hold
    bool leaders = true;             // owned by the leader (HostLeaderPackAt finds it)
    std::string hunt;                // assigned by HostAiAssignHunt
    std::vector<std::string> members;
};

struct Hunt {
    std::string name, target;
    int a = 0, b = 0;
    std::uint8_t* object = nullptr;
};

// ---- The level ------------------------------------------------------------------------------
class Level {
public:
    // Switches: how the host answers. All off in a fresh level.
    struct {
        bool refuse = false;      // HostCreateEntity answers null
        bool motionState = true;  // new entities get a motion-state record
        float health = 100.0f;    // the health of new entities
        NameLookup names = NameLookup::Immediate;
    } create;
    struct {
        LoadFault fault = LoadFault::None;
        // Model file names ("Wolf.mdl", any case) whose loads answer 0, whatever `fault` says.
        std::vector<std::string> failNames;
    } engine;
    struct {
        int rosterIndex = -1;           // >= 0: HostAiRosterIndex answers this byte for every name
        int registryIndex = -1;         // >= 0: HostPackRegistryIndex answers this byte for every name
        bool packCreateFails = false;   // HostAiCreatePack makes nothing
        bool packNotLeaders = false;    // new packs are not the leader's
        bool huntCreateFails = false;   // HostAiCreateHunt makes nothing
        bool entityIndexFails = false;  // HostAiEntityIndex answers -1
    } ai;

    // Building the level.
    Template& AddTemplate(const TemplateSpec& spec = {});
    // Removes every template and empties the template list.
    void ClearTemplates();
    // Appends a node for `record` (may be null) to the template list.
    void AppendListNode(std::uint8_t* record);
    // A new player record with its transform; HostPlayer points to it. Calling it again is a
    // level change: a new player at another address.
    Player& AddPlayer();
    // Row +96 (the facing) and row +112 (the position) of the player's transform.
    void SetTransform(float fx, float fy, float fz, float px, float py, float pz);
    // Makes "player(player)" known to HostFindEntityByName.
    void AddPlayerEntity();
    // A roster with the leader "leader(leader)" at `index`; HostAiRoster points to it.
    Leader& AddLeader(std::uint8_t index = 7);
    // The default level: a player, its "player(player)" entity, a hunter template, a leader.
    void AddDefault();
    // Removes a pack (its slot, its registry name, the leader's ownership) or a hunt.
    void RemovePack(const std::string& name);
    void RemoveHunt(const std::string& name);
    // The pack stays in its slot and in the registry, but is no longer the leader's:
    // HostLeaderPackAt no longer finds it and B+344 counts it no more.
    void DisownPack(const std::string& name);
    // Fills every free pack slot with a pack of another owner.
    void FillPackSlots();

    // Zeroed memory of the double's own, alive until the next reset.
    std::uint8_t* Allocate(std::size_t bytes);
    // The block of Allocate that holds `address`: its index in the order of allocation, from 0,
    // and the offset of `address` in it. False for an address outside every block.
    bool BlockOf(std::uintptr_t address, std::size_t& index, std::size_t& offset) const;

    // What there is and what happened.
    std::deque<Template> templates;
    Player player;
    bool playerEntity = false;
    std::deque<Entity> entities;
    std::vector<Creation> creations;
    std::deque<ModelLoad> loads;
    std::uint8_t* roster = nullptr;
    Leader leader;
    bool hasLeader = false;
    std::deque<Pack> packs;
    std::deque<Hunt> hunts;

    // Lookups (null when there is none).
    Entity* FindEntity(const std::string& name);
    Entity* EntityAt(const void* record);
    Pack* FindPack(const std::string& name);
    Hunt* FindHunt(const std::string& name);
    ModelLoad* LoadOf(const void* block);
    ModelLoad* LoadOfHandle(std::uint32_t handle);

    // An entity record that no name leads to, and the virtual table every new entity gets.
    std::uint8_t* OtherEntity();
    std::uint8_t* EntityTable();

    void Reset();

private:
    struct Block {
        std::unique_ptr<std::uint64_t[]> words;
        std::size_t bytes;
    };
    std::vector<Block> memory_;
    std::uint8_t* lastNode_ = nullptr;
    std::uint8_t* otherEntity_ = nullptr;
    std::uint8_t* table_ = nullptr;
};

Level& L();

// Reads of plain host memory.
inline std::uint32_t Word(const std::uint8_t* record, std::uint32_t offset) {
    return *reinterpret_cast<const std::uint32_t*>(record + offset);
}
inline void SetWord(std::uint8_t* record, std::uint32_t offset, std::uint32_t value) {
    *reinterpret_cast<std::uint32_t*>(record + offset) = value;
}
inline void SetFloat(std::uint8_t* record, std::uint32_t offset, float value) {
    *reinterpret_cast<float*>(record + offset) = value;
}
inline void SetPointer(std::uint8_t* record, std::uint32_t offset, const void* value) {
    *reinterpret_cast<const void**>(record + offset) = value;
}

}  // namespace dbl
