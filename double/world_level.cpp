// The level's objects and the API that builds them (world_level.h).

#include "double/world_level.h"

#include <cstring>

#include "double/addresses.h"
#include "double/memory.h"
#include "double/stubs.h"
#include "double/world.h"

namespace dbl {

// Builds the level's objects as raw records in the host's layout and keeps the double's own
// bookkeeping beside them. Allocate owns the memory of the records, the Add functions fill and
// link them, and a few host data words (player, template list, AI roster, pack slots) are the
// roots from which host-side code reaches them. The Find functions search the bookkeeping and
// answer null when nothing matches. Reset drops both sides together, so no record pointer may be
// kept across it.
Level& L() {
    static Level level;
    return level;
}

std::uint8_t* Level::Allocate(std::size_t bytes) {
    // Rounds up to whole 8-byte words, so 13 bytes take 2 words. The block is zero-filled, and its
    // address holds until Reset even when memory_ grows, since only the owning pointer moves.
    const std::size_t words = (bytes + 7) / 8;
    memory_.push_back(Block{std::unique_ptr<std::uint64_t[]>(new std::uint64_t[words]()), bytes});
    return reinterpret_cast<std::uint8_t*>(memory_.back().words.get());
}

bool Level::BlockOf(std::uintptr_t address, std::size_t& index, std::size_t& offset) const {
    for (std::size_t k = 0; k < memory_.size(); ++k) {
        const auto begin = reinterpret_cast<std::uintptr_t>(memory_[k].words.get());
        // Testing `begin` first keeps the subtraction from wrapping. The limit is the size asked
        // for, so the padding of a 13-byte block, offsets 13 to 15, belongs to no block. On false,
        // `index` and `offset` are left untouched.
        if (address >= begin && address - begin < memory_[k].bytes) {
            index = k;
            offset = address - begin;
            return true;
        }
    }
    return false;
}

// Reads the record as it is now, not the spec it was built from, so later writes show up in the
// result.
TemplateFields Template::Fields() const {
    TemplateFields f;
    f.word = Word(record, rec::kTemplateWord);
    f.model = Word(record, rec::kTemplateModel);
    f.headWord = Word(record, rec::kTemplateHeadWord);
    f.headNamePointer = *reinterpret_cast<const char* const*>(record + rec::kTemplateHeadName);
    if (f.headNamePointer) f.headName = f.headNamePointer;
    return f;
}

Template& Level::AddTemplate(const TemplateSpec& spec) {
    Template& t = templates.emplace_back();
    t.name = spec.name;
    t.findableByName = spec.findableByName;
    t.record = Allocate(rec::kTemplateSize);
    // Fields the plug-in never reads carry a pattern, so that a stray write shows.
    for (std::uint32_t o = 0; o < rec::kTemplateSize; o += 4) SetWord(t.record, o, 0x7E000000u | o);
    // The real fields go in after the pattern, which would otherwise overwrite them.
    SetWord(t.record, rec::kTemplateType, static_cast<std::uint32_t>(spec.type));
    SetWord(t.record, rec::kTemplateWord, spec.word);
    SetWord(t.record, rec::kTemplateModel, spec.model);
    SetWord(t.record, rec::kTemplateHeadWord, spec.headWord);
    SetPointer(t.record, rec::kTemplateHeadName, nullptr);
    if (spec.hasHeadName) {
        // The record stores only a pointer, so the text with its terminator lives in a buffer that
        // the Template owns and that must last as long as the record is used.
        t.headName.reset(new char[spec.headName.size() + 1]);
        std::memcpy(t.headName.get(), spec.headName.c_str(), spec.headName.size() + 1);
        SetPointer(t.record, rec::kTemplateHeadName, t.headName.get());
    }
    if (spec.inList) AppendListNode(t.record);
    return t;
}

void Level::ClearTemplates() {
    templates.clear();
    // If the old tail were kept, the next template would be linked behind it and the list head
    // would stay 0. The nodes and records themselves remain allocated until Reset.
    lastNode_ = nullptr;
    Write32(addr::kTemplateList, 0);
}

void Level::AppendListNode(std::uint8_t* record) {
    std::uint8_t* node = Allocate(rec::kNodeSize);
    SetPointer(node, rec::kNodeRecord, record);
    SetWord(node, 4, 0xB0DE0004u);  // a word of the node that nothing reads
    SetPointer(node, rec::kNodeNext, nullptr);
    // Keeps the list in the order of adding: the first node's address goes into the host's list
    // head, the second's into the first node's next field.
    if (lastNode_)
        SetPointer(lastNode_, rec::kNodeNext, node);
    else
        Write32(addr::kTemplateList, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(node)));
    lastNode_ = node;
}

Player& Level::AddPlayer() {
    player.record = Allocate(rec::kPlayerSize);
    player.cell = Allocate(16);
    player.transform = Allocate(rec::kTransformSize);
    // The player is reached in two steps, record to cell to transform. SetTransform writes through
    // player.transform, so it can run only after the allocations above.
    SetPointer(player.record, rec::kPlayerTransformCell, player.cell);
    SetPointer(player.cell, rec::kCellTransform, player.transform);
    SetTransform(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    Write32(addr::kPlayer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(player.record)));
    return player;
}

void Level::SetTransform(float fx, float fy, float fz, float px, float py, float pz) {
    SetFloat(player.transform, rec::kTransformFacingX, fx);
    SetFloat(player.transform, rec::kTransformFacingY, fy);
    SetFloat(player.transform, rec::kTransformFacingZ, fz);
    SetFloat(player.transform, rec::kTransformPositionX, px);
    SetFloat(player.transform, rec::kTransformPositionY, py);
    SetFloat(player.transform, rec::kTransformPositionZ, pz);
}

void Level::AddPlayerEntity() { playerEntity = true; }

Leader& Level::AddLeader(std::uint8_t index) {
    // The roster is made once and shared by later leaders, whose entries go into their own slots,
    // but `leader` describes only the latest one.
    if (!roster) roster = Allocate(rec::kRosterSize);
    leader = Leader{};
    leader.index = index;
    leader.entry = Allocate(rec::kEntrySize);
    leader.recordA = Allocate(rec::kRecordASize);
    leader.recordB = Allocate(rec::kLeaderSize);
    // An index beyond the slots still yields a complete leader, only with no roster slot pointing
    // to it.
    if (index < rec::kRosterSlots) SetPointer(roster, rec::kRosterEntries + 4u * index, leader.entry);
    SetPointer(leader.entry, rec::kEntryRecordA, leader.recordA);
    SetPointer(leader.recordA, rec::kRecordALeader, leader.recordB);
    hasLeader = true;
    Write32(addr::kAiRoster, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(roster)));
    return leader;
}

void Level::AddDefault() {
    AddPlayer();
    AddPlayerEntity();
    AddTemplate();
    AddLeader();
}

void Level::RemovePack(const std::string& name) {
    for (auto it = packs.begin(); it != packs.end(); ++it) {
        if (it->name != name) continue;
        // Freeing the slot lets a new pack take it. The leader's count drops only for a pack it
        // still owns, and the test against 0 keeps the byte from wrapping to 255.
        Write32(addr::kPackSlots + 4 * it->slot, 0);
        if (hasLeader && it->leaders && leader.recordB[rec::kLeaderPackCount] > 0)
            --leader.recordB[rec::kLeaderPackCount];
        packs.erase(it);
        // Erasing invalidates the iterator, so the loop must end here; a second pack of the same
        // name stays.
        return;
    }
}

void Level::DisownPack(const std::string& name) {
    Pack* p = FindPack(name);
    // A pack already disowned is left alone, so the count drops once however often this is called.
    // The pack keeps its slot, and a later RemovePack does not lower the count again.
    if (!p || !p->leaders) return;
    p->leaders = false;
    if (hasLeader && leader.recordB[rec::kLeaderPackCount] > 0) --leader.recordB[rec::kLeaderPackCount];
}

void Level::RemoveHunt(const std::string& name) {
    for (auto it = hunts.begin(); it != hunts.end(); ++it) {
        if (it->name != name) continue;
        hunts.erase(it);
        return;
    }
}

void Level::FillPackSlots() {
    // Slots in use keep their packs. The fillers have no Pack entry, so RemovePack cannot free
    // them; Reset does.
    for (std::uint32_t k = 0; k < addr::kPackSlotCount; ++k)
        if (Read32(addr::kPackSlots + 4 * k) == 0)
            Write32(addr::kPackSlots + 4 * k,
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(Allocate(32))));
}

Entity* Level::FindEntity(const std::string& name) {
    for (Entity& e : entities)
        if (e.name == name) return &e;
    return nullptr;
}

Entity* Level::EntityAt(const void* record) {
    for (Entity& e : entities)
        if (e.record == record) return &e;
    return nullptr;
}

Pack* Level::FindPack(const std::string& name) {
    for (Pack& p : packs)
        if (p.name == name) return &p;
    return nullptr;
}

Hunt* Level::FindHunt(const std::string& name) {
    for (Hunt& h : hunts)
        if (h.name == name) return &h;
    return nullptr;
}

ModelLoad* Level::LoadOf(const void* block) {
    for (ModelLoad& m : loads)
        if (m.block == block) return &m;
    return nullptr;
}

ModelLoad* Level::LoadOfHandle(std::uint32_t handle) {
    // Refusing 0 up front keeps a load whose handle is 0 from being taken for a match.
    if (handle == 0) return nullptr;
    for (ModelLoad& m : loads)
        if (m.handle == handle) return &m;
    return nullptr;
}

std::uint8_t* Level::OtherEntity() {
    // Made on first use and then the same record until Reset. It is not added to `entities`, so
    // EntityAt answers null for it.
    if (!otherEntity_) {
        otherEntity_ = Allocate(rec::kEntitySize);
        SetPointer(otherEntity_, rec::kEntityTable, EntityTable());
    }
    return otherEntity_;
}

std::uint8_t* Level::EntityTable() {
    if (!table_) {
        table_ = Allocate(4 * rec::kEntityTableSlots);
        void* other = StubEntry(StubIndex("EntityVirtualOther"));
        // Every slot first gets the catch-all stub, then the one operation served separately
        // replaces its own slot; in the reverse order it would be lost.
        for (std::uint32_t i = 0; i < rec::kEntityTableSlots; ++i) SetPointer(table_, 4 * i, other);
        SetPointer(table_, 4 * rec::kEntityVirtualOp, StubEntry(StubIndex("EntityVirtualOp25")));
    }
    return table_;
}

float Entity::Health() const { return *reinterpret_cast<const float*>(record + rec::kEntityHealth); }

std::int32_t Entity::MotionWord() const {
    // An entity without a motion object answers 0, the same as one whose word holds 0.
    return motion ? *reinterpret_cast<const std::int32_t*>(motion + rec::kMotionWord) : 0;
}

std::uint64_t Entity::MotionField() const {
    std::uint64_t v;
    // Copied as bytes because the 8-byte field need not be aligned to 8 within the record.
    std::memcpy(&v, record + rec::kEntityMotionField, 8);
    return v;
}

void Level::Reset() {
    templates.clear();
    player = Player{};
    playerEntity = false;
    entities.clear();
    creations.clear();
    loads.clear();
    roster = nullptr;
    leader = Leader{};
    hasLeader = false;
    packs.clear();
    hunts.clear();
    create = {};
    // The fields that do not start at zero are set after the struct is cleared, here and for `ai`
    // below.
    create.motionState = true;
    create.health = 100.0f;
    engine = {};
    ai = {};
    ai.rosterIndex = -1;
    ai.registryIndex = -1;
    lastNode_ = nullptr;
    otherEntity_ = nullptr;
    table_ = nullptr;
    // Frees every record at once, which is why the cached pointers above are nulled and the host's
    // root words below are zeroed: each would otherwise point at freed memory.
    memory_.clear();
    Write32(addr::kPlayer, 0);
    Write32(addr::kTemplateList, 0);
    Write32(addr::kLoadContext, kInitialLoadContext);
    Write32(addr::kAiRoster, 0);
    std::memset(reinterpret_cast<void*>(addr::kPackSlots), 0, 4 * addr::kPackSlotCount);
    At<std::uint8_t>(addr::kAiCount) = 0;
}

}  // namespace dbl
