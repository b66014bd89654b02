// The host functions of the level: templates, the model-pair engine, entities and the AI.
// Each records its call with its arguments, checks the object it is called on, and answers
// from the level (world_level.h) and its switches.

#include <cctype>
#include <windows.h>

#include <cstring>

#include "double/addresses.h"
#include "double/calls.h"
#include "double/impls.h"
#include "double/memory.h"
#include "double/startup.h"
#include "double/world.h"
#include "double/world_level.h"

namespace dbl::impl {

namespace {
Arg S(const char* s) { return Arg::OfStr(s); }
Arg P(const void* p) { return Arg::OfPtr(p); }
Arg I(std::int64_t v) { return Arg::OfInt(v); }

// Building a std::string from a null pointer is undefined, so null becomes "" before it is stored
// in the level or compared.
std::string Str(const char* s) { return s ? s : ""; }

// Both names are compared whole and with regard to case wherever they are used below.
const char* const kLeaderName = "leader(leader)";
const char* const kPlayerName = "player(player)";

// A wrong manager is recorded as a fault and nothing more: the calling function carries on and
// still changes the level.
void CheckManager(const char* fn, void* manager) {
    if (reinterpret_cast<std::uintptr_t>(manager) != addr::kAiManager)
        W().Fault(std::string(fn) + ": not called on the AI manager");
}

// A load block is static storage of the plug-in: inside its loaded image.
bool InPluginImage(const void* p) {
    const auto base = reinterpret_cast<std::uintptr_t>(PluginModule());
    // With no plug-in loaded there is no image to read headers from, so no block passes.
    if (base == 0) return false;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    // The 16 bytes are the four 32-bit words that LoadModelPair reads and writes. The whole block
    // must fit: one that starts 8 bytes before the end of the image is refused.
    return a >= base && a + 16 <= base + nt->OptionalHeader.SizeOfImage;
}

// The whole file, its ANSI path read in the system's ANSI code page, as the engine opens it
// (through the folder alias when one is set).
bool ReadWholeFile(const std::string& path, std::string& out) {
    const UINT cp = W().imports.ansiCodePage;
    // The length of -1 makes the count include the terminator, so "a.mdl" gives n = 6 and the
    // resize below cuts the string back to 5. A byte sequence that is invalid in the code page
    // gives 0, and the file counts as not opened.
    const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), n);
    wide.resize(wide.size() - 1);
    HANDLE f =
        CreateFileW(ResolveAlias(wide).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // An empty file, or one of 0x4000000 bytes (64 MiB) or more, counts as unreadable. The upper
    // bound also keeps the size within the DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < 0x4000000;
    if (ok) {
        out.resize(static_cast<std::size_t>(size.QuadPart));
        DWORD got = 0;
        // A short read is a failure too, so on success `out` holds the complete file. After a
        // failure its content means nothing.
        ok = ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size();
    }
    // Reached on success and on failure alike once the file is open, so the handle does not leak.
    CloseHandle(f);
    return ok;
}

// Reads a little-endian word at any alignment: the bytes 20 01 00 00 give 0x120. It does no bounds
// check, so the caller must first prove that four bytes exist at `at`.
std::uint32_t Le32(const std::string& b, std::uint32_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The model's internal name: the root frame's name (header +32 -> model entry +8 -> model
// record +0 -> frame +24, 40 bytes with a NUL). Empty when the file does not lead there.
std::string InternalName(const std::string& mdl) {
    const auto size = static_cast<std::uint32_t>(mdl.size());
    // The subtraction cannot wrap, because `at <= size` is tested first. With a size of 100, at =
    // 0xFFFFFFF0 and n = 16, the sum at + n would wrap to 0 and pass; this form refuses it.
    auto fits = [&](std::uint32_t at, std::uint32_t n) { return at <= size && size - at >= n; };
    // Each offset below comes from the file, so each is checked before it is followed. The 48
    // bytes asked for here cover the word at 32.
    if (!fits(0, 48) || std::memcmp(mdl.data(), "PMLC", 4) != 0) return {};
    const std::uint32_t entry = Le32(mdl, 32);
    if (!fits(entry, 16)) return {};
    const std::uint32_t model = Le32(mdl, entry + 8);
    if (!fits(model, 32)) return {};
    const std::uint32_t frame = Le32(mdl, model);
    // 64 is the name's offset of 24 plus its 40 bytes, so the search below stays inside the file.
    if (!fits(frame, 64)) return {};
    const char* name = mdl.data() + frame + 24;
    // The NUL must lie within the 40 bytes, so the longest accepted name has 39 characters. An
    // empty name gives the same answer as a malformed file, and LoadModelPair refuses both.
    const void* nul = std::memchr(name, 0, 40);
    if (!nul) return {};
    return std::string(name, static_cast<const char*>(nul));
}

// The double is a 32-bit program, so an address fits a handle without loss.
std::uint32_t Handle(const void* p) { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p)); }

// True when the file name at the end of `path` is one of `names`, without regard to ASCII case.
bool FailsByName(const std::vector<std::string>& names, const std::string& path) {
    // Either kind of slash ends the folder part, so "ModModels\Fox.mdl" is compared as "Fox.mdl"
    // and matches an entry "fox.MDL".
    const std::size_t slash = path.find_last_of("\\/");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const std::string& n : names) {
        if (n.size() != file.size()) continue;
        // The casts to unsigned char below are needed because std::tolower is undefined for
        // negative values, which a plain char above 0x7F can have.
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(n[i])) == std::tolower(static_cast<unsigned char>(file[i]));
        if (same) return true;
    }
    return false;
}
}  // namespace

// ---- Templates ------------------------------------------------------------------------------
std::uint8_t* FindTemplateByName(const char* name) {
    const std::size_t call = W().Record("HostFindTemplateByName", {S(name)});
    if (!name) return W().Returned(call, nullptr);
    // The first match wins. A template with findableByName off is passed over here, yet
    // CreateEntity still notes its fields.
    for (Template& t : L().templates)
        if (t.findableByName && t.name == name) return W().Returned(call, t.record);
    return W().Returned(call, nullptr);
}

// ---- Model-pair engine ------------------------------------------------------------------------
std::uint32_t DBL_THISCALL LoadModelPair(void* block, const char* texPath, const char* mdlPath) {
    // The load goes in stages: check the block, change the load context, read both files, fill the
    // four words, then apply the fault chosen for the test. An exit before the fill leaves the
    // block's words as they came.
    World& w = W();
    Level& l = L();
    const std::size_t call = W().Record("HostLoadModelPair", {P(block), S(texPath), S(mdlPath)});
    auto* words = static_cast<std::uint32_t*>(block);
    // This return comes before the words are touched, so a stray pointer is not dereferenced, and
    // no load is added to the level.
    if (!InPluginImage(block)) {
        w.Fault("HostLoadModelPair: the load block is not in the plug-in's static storage");
        return W().Returned(call, 0);
    }
    // A stale or reused block is only recorded as a fault; the load still goes ahead.
    if (words[0] || words[1] || words[2] || words[3]) w.Fault("HostLoadModelPair: the load block is not fresh");
    // The lookup must come before the new load takes this block, or it could find the very load
    // being made.
    if (l.LoadOf(block)) w.Fault("HostLoadModelPair: a load block used a second time");
    ModelLoad& m = l.loads.emplace_back();
    m.block = words;
    m.texPath = Str(texPath);
    m.mdlPath = Str(mdlPath);
    // The engine uses the load context while it works and leaves it changed.
    Write32(addr::kLoadContext, 0xE9100000u + static_cast<std::uint32_t>(l.loads.size()));
    // The value differs from load to load: the level's first load leaves 0xE9100001, the second
    // 0xE9100002.
    m.contextDuringLoad = Read32(addr::kLoadContext);

    std::string tex, mdl;
    // A null path is not opened. Both files are tried whatever the other gives, so the two flags
    // tell which one failed.
    m.texOpened = texPath && ReadWholeFile(texPath, tex);
    m.mdlOpened = mdlPath && ReadWholeFile(mdlPath, mdl);
    if (m.mdlOpened) m.internalName = InternalName(mdl);
    if (!m.texOpened || !m.mdlOpened || m.internalName.empty()) return W().Returned(call, 0);

    // A good load: three records of the engine's and a state of 1.
    words[0] = Handle(l.Allocate(64));
    words[1] = Handle(l.Allocate(64));
    words[2] = Handle(l.Allocate(64));
    words[3] = 1;
    // Only the model's file name is looked up in failNames. A listed name answers 0 although the
    // block's words are already filled, so the words alone do not prove a good load.
    m.result = FailsByName(l.engine.failNames, m.mdlPath) ? 0 : 1;
    // Each of these faults spoils one thing and leaves the rest intact. With Word1, for example,
    // the answer can still be 1 while the second word is 0, so only a caller that checks every
    // word notices.
    switch (l.engine.fault) {
        case LoadFault::ZeroResult:
            m.result = 0;
            break;
        case LoadFault::Word0:
            words[0] = 0;
            break;
        case LoadFault::Word1:
            words[1] = 0;
            break;
        case LoadFault::Word2:
            words[2] = 0;
            break;
        case LoadFault::Word3:
            words[3] = 2;
            break;
        // NoModel and ZeroCell leave the load itself good; they take effect later, in
        // ModelPairFindModel.
        case LoadFault::None:
        case LoadFault::NoModel:
        case LoadFault::ZeroCell:
            break;
    }
    return W().Returned(call, m.result);
}

void DBL_THISCALL ModelPairAfterLoad(void* block) {
    W().Record("HostModelPairAfterLoad", {P(block)});
    ModelLoad* m = L().LoadOf(block);
    if (!m || m->result == 0) {
        W().Fault("HostModelPairAfterLoad: not called on a block that a good load filled");
        return;
    }
    // ModelPairFindModel reads this flag to check the order of the calls: load, after-load, then
    // find.
    m->afterLoad = true;
}

std::uint32_t* DBL_THISCALL ModelPairFindModel(void* block, const char* name) {
    const std::size_t call = W().Record("HostModelPairFindModel", {P(block), S(name)});
    Level& l = L();
    ModelLoad* m = l.LoadOf(block);
    if (!m || m->result == 0) {
        W().Fault("HostModelPairFindModel: not called on a block that a good load filled");
        return W().Returned(call, nullptr);
    }
    // A call that comes too early is a fault, but it is still answered as usual.
    if (!m->afterLoad) W().Fault("HostModelPairFindModel: called before HostModelPairAfterLoad");
    // The name must equal the internal name read from the model file, including its case; the
    // file's own name plays no part.
    if (l.engine.fault == LoadFault::NoModel || !name || m->internalName != name) return W().Returned(call, nullptr);
    // The cell is made at the first successful lookup and kept, so repeated lookups answer the
    // same cell and handle. Under ZeroCell the pointer is valid but the word it leads to is 0.
    if (!m->cell) {
        m->cell = reinterpret_cast<std::uint32_t*>(l.Allocate(16));
        m->handle = l.engine.fault == LoadFault::ZeroCell ? 0 : Handle(l.Allocate(64));
        *m->cell = m->handle;
    }
    return W().Returned(call, m->cell);
}

void SetLoadContext(std::uint32_t word) {
    // Writes the same word that LoadModelPair changes, so a caller that saved it before a load can
    // put it back through this call.
    W().Record("HostSetLoadContext", {I(word)});
    Write32(addr::kLoadContext, word);
}

// ---- Entities ----------------------------------------------------------------------------------
std::uint8_t* CreateEntity(const char* name, std::uint32_t word, float* position) {
    World& w = W();
    Level& l = L();
    const std::size_t call = W().Record("HostCreateEntity", {S(name), I(word), P(position)});
    // The creation is noted before the refusal below, so a refused call also leaves an entry, one
    // that is linked to no entity.
    Creation& c = l.creations.emplace_back();
    c.name = Str(name);
    c.word = word;
    if (position)
        std::memcpy(c.position, position, sizeof c.position);
    else
        w.Fault("HostCreateEntity: no position");
    // The fields of every template are noted as they stand at this moment, which shows what the
    // caller had set for the creation. If several templates carry the handle of a loaded model,
    // the last one gives modelName.
    for (const Template& t : l.templates) {
        c.templates.push_back(t.Fields());
        if (const ModelLoad* m = l.LoadOfHandle(c.templates.back().model)) c.modelName = m->internalName;
    }
    if (l.create.refuse) return W().Returned(call, nullptr);

    Entity& e = l.entities.emplace_back();
    e.name = c.name;
    std::memcpy(e.position, c.position, sizeof e.position);
    // The lookup mode is fixed at creation; changing the switch later affects only entities made
    // afterwards.
    e.lookup = l.create.names;
    e.record = l.Allocate(rec::kEntitySize);
    SetPointer(e.record, rec::kEntityTable, l.EntityTable());
    SetFloat(e.record, rec::kEntityHealth, l.create.health);
    // These two words start nonzero, so a caller's change to them can be seen; EntityVirtualOp25
    // notes what they hold when it is called.
    SetWord(e.record, rec::kEntityMotionField, 0xA5C3F00Du);
    SetWord(e.record, rec::kEntityMotionField + 4, 0x1168BEEFu);
    if (l.create.motionState) {
        e.motion = l.Allocate(rec::kMotionSize);
        SetWord(e.motion, rec::kMotionWord, 0x77);
        SetPointer(e.record, rec::kEntityMotion, e.motion);
    }
    // Pointers to entities are kept, so the container of entities must not move its elements as it
    // grows.
    c.entity = &e;
    return W().Returned(call, e.record);
}

void DBL_THISCALL EntityVirtualOp25(void* entity, int value) {
    W().Record("EntityVirtualOp25", {P(entity), I(value)});
    // The values are kept in the order of the calls, while the motion field is overwritten each
    // time and so reflects the latest call.
    if (Entity* e = L().EntityAt(entity)) {
        e->op25.push_back(value);
        e->motionFieldAtOp25 = e->MotionField();
    } else
        W().Fault("entity virtual operation 25: not called on an entity of the level");
}

void DBL_THISCALL EntityVirtualOther(void* entity, int value) {
    // This is a fault whichever object it is called on, so the entity is not looked up.
    W().Record("EntityVirtualOther", {P(entity), I(value)});
    W().Fault("an entity virtual operation other than 25 was called");
}

std::uint8_t* FindEntityByName(const char* name) {
    const std::size_t call = W().Record("HostFindEntityByName", {S(name)});
    Level& l = L();
    if (!name) return W().Returned(call, nullptr);
    // The player is matched before the level's entities, and only when the level has playerEntity
    // on and a player record.
    if (l.playerEntity && l.player.record && std::strcmp(name, kPlayerName) == 0)
        return W().Returned(call, l.player.record);
    Entity* e = l.FindEntity(name);
    if (!e) return W().Returned(call, nullptr);
    // The entity may exist and still not be found, depending on the mode set at its creation.
    // Under AfterRegister the answer is null until RegisterEntity has been called on it; under
    // OtherEntity a different entity's record comes back for the name.
    switch (e->lookup) {
        case NameLookup::Immediate:
            return W().Returned(call, e->record);
        case NameLookup::AfterRegister:
            return W().Returned(call, e->registered ? e->record : nullptr);
        case NameLookup::Never:
            return W().Returned(call, nullptr);
        case NameLookup::OtherEntity:
            return W().Returned(call, l.OtherEntity());
    }
    return W().Returned(call, nullptr);
}

void RegisterEntity(std::uint8_t* entity) {
    W().Record("HostRegisterEntity", {P(entity)});
    if (Entity* e = L().EntityAt(entity))
        e->registered = true;
    else
        W().Fault("HostRegisterEntity: not an entity of the level");
}

// ---- AI -----------------------------------------------------------------------------------------
std::uint32_t DBL_THISCALL AiRosterIndex(void* roster, const char* name) {
    const std::size_t call = W().Record("HostAiRosterIndex", {P(roster), S(name)});
    Level& l = L();
    if (!l.roster || roster != l.roster) W().Fault("HostAiRosterIndex: not called on the roster object");
    // A rosterIndex of 0 or more overrides the search for every name, and only its low byte is
    // answered: 300 gives 44. A negative one leaves the normal search on.
    if (l.ai.rosterIndex >= 0) return W().Returned(call, static_cast<std::uint32_t>(l.ai.rosterIndex) & 0xFFu);
    if (l.hasLeader && name && std::strcmp(name, kLeaderName) == 0)
        return W().Returned(call, static_cast<std::uint32_t>(l.leader.index));
    // 0xFF stands for "not found" here and in PackRegistryIndex.
    return W().Returned(call, 0xFFu);
}

void* DBL_THISCALL LeaderPackAt(void* leader, int index) {
    const std::size_t call = W().Record("HostLeaderPackAt", {P(leader), I(index)});
    Level& l = L();
    if (!l.hasLeader || leader != l.leader.recordB) {
        W().Fault("HostLeaderPackAt: not called on the leader's record");
        return W().Returned(call, nullptr);
    }
    // The range matches the 32 pack slots, 0 to 31.
    if (index < 0 || index > 31) {
        W().Fault("HostLeaderPackAt: pack index out of range: " + std::to_string(index));
        return W().Returned(call, nullptr);
    }
    // The slot must hold a pack that counts as the leader's. One made under packNotLeaders answers
    // null here although PackRegistryIndex still finds it by name.
    for (Pack& p : l.packs)
        if (p.slot == static_cast<std::uint32_t>(index) && p.leaders) return W().Returned(call, p.object);
    return W().Returned(call, nullptr);
}

std::uint32_t DBL_THISCALL PackRegistryIndex(void* registry, const char* name) {
    const std::size_t call = W().Record("HostPackRegistryIndex", {P(registry), S(name)});
    Level& l = L();
    if (reinterpret_cast<std::uintptr_t>(registry) != addr::kPackRegistry)
        W().Fault("HostPackRegistryIndex: not called on the pack registry");
    // As with the roster, a forced index comes before the search by name.
    if (l.ai.registryIndex >= 0) return W().Returned(call, static_cast<std::uint32_t>(l.ai.registryIndex) & 0xFFu);
    if (name)
        if (Pack* p = l.FindPack(name)) return W().Returned(call, p->slot & 0xFFu);
    return W().Returned(call, 0xFFu);
}

void* DBL_THISCALL AiFindHunt(void* manager, const char* name) {
    const std::size_t call = W().Record("HostAiFindHunt", {P(manager), S(name)});
    CheckManager("HostAiFindHunt", manager);
    // An unknown or null name answers null without a fault, so a caller can use this to ask
    // whether a hunt exists.
    Hunt* h = name ? L().FindHunt(name) : nullptr;
    return W().Returned(call, h ? h->object : nullptr);
}

void DBL_THISCALL AiCreatePack(void* manager, const char* leader, const char* pack) {
    W().Record("HostAiCreatePack", {P(manager), S(leader), S(pack)});
    CheckManager("HostAiCreatePack", manager);
    Level& l = L();
    // A refused creation changes nothing and records no fault. The function answers no value, so
    // the caller learns of it only by looking the pack up afterwards. A pack name already in use
    // is refused in the same way.
    if (l.ai.packCreateFails || !l.hasLeader || Str(leader) != kLeaderName || !pack || l.FindPack(pack)) return;
    for (std::uint32_t k = 0; k < addr::kPackSlotCount; ++k) {
        // The first slot whose word is zero is taken; slot 3 lies at 0x6E5C78 + 12 = 0x6E5C84.
        // When all 32 are in use the loop ends and no pack is made.
        if (Read32(addr::kPackSlots + 4 * k) != 0) continue;
        Pack& p = l.packs.emplace_back();
        p.name = pack;
        p.leader = kLeaderName;
        p.slot = k;
        p.object = l.Allocate(64);
        p.leaders = !l.ai.packNotLeaders;
        // The nonzero handle marks the slot as taken for later calls.
        Write32(addr::kPackSlots + 4 * k, Handle(p.object));
        // The leader's count grows only for a pack that LeaderPackAt will also answer, so the two
        // agree.
        if (p.leaders) ++l.leader.recordB[rec::kLeaderPackCount];
        return;
    }
}

void DBL_THISCALL AiLeaderSetPlayer(void* manager, const char* leader, const char* player) {
    W().Record("HostAiLeaderSetPlayer", {P(manager), S(leader), S(player)});
    CheckManager("HostAiLeaderSetPlayer", manager);
    Level& l = L();
    // Another leader's name is ignored without a fault, and a null player is stored as "".
    if (l.hasLeader && Str(leader) == kLeaderName) l.leader.player = Str(player);
}

void DBL_THISCALL AiLeaderSetPack(void* manager, const char* leader, const char* pack, int value) {
    W().Record("HostAiLeaderSetPack", {P(manager), S(leader), S(pack), I(value)});
    CheckManager("HostAiLeaderSetPack", manager);
    Level& l = L();
    if (l.hasLeader && Str(leader) == kLeaderName) {
        // The name is stored as given; whether such a pack exists is not checked.
        l.leader.pack = Str(pack);
        l.leader.packValue = value;
    }
}

void DBL_THISCALL AiCreateHunt(void* manager, const char* hunt, const char* target, int a, int b) {
    W().Record("HostAiCreateHunt", {P(manager), S(hunt), S(target), I(a), I(b)});
    CheckManager("HostAiCreateHunt", manager);
    Level& l = L();
    // A second hunt of the same name is dropped, so the first one keeps its target and values.
    if (l.ai.huntCreateFails || !hunt || l.FindHunt(hunt)) return;
    Hunt& h = l.hunts.emplace_back();
    h.name = hunt;
    h.target = Str(target);
    h.a = a;
    h.b = b;
    h.object = l.Allocate(64);
}

void DBL_THISCALL AiAssignHunt(void* manager, const char* leader, const char* pack, const char* hunt) {
    W().Record("HostAiAssignHunt", {P(manager), S(leader), S(pack), S(hunt)});
    CheckManager("HostAiAssignHunt", manager);
    // An unknown pack is ignored, and the hunt's name is stored without checking that it exists.
    // The leader is recorded but does not affect which pack is chosen.
    if (Pack* p = pack ? L().FindPack(pack) : nullptr) p->hunt = Str(hunt);
}

int DBL_THISCALL AiEntityIndex(void* manager, const char* name) {
    const std::size_t call = W().Record("HostAiEntityIndex", {P(manager), S(name)});
    CheckManager("HostAiEntityIndex", manager);
    Level& l = L();
    if (l.ai.entityIndexFails || !name) return W().Returned(call, -1);
    // Indices start at 1, so the level's first entity answers 1 and 0 is not used; -1 means not
    // found. Of two entities with one name, the earlier is answered.
    for (std::size_t i = 0; i < l.entities.size(); ++i)
        if (l.entities[i].name == name) return W().Returned(call, static_cast<int>(i) + 1);
    return W().Returned(call, -1);
}

void DBL_THISCALL AiAddToPack(void* manager, const char* leader, const char* pack, const char* entity) {
    W().Record("HostAiAddToPack", {P(manager), S(leader), S(pack), S(entity)});
    CheckManager("HostAiAddToPack", manager);
    Level& l = L();
    Pack* p = pack ? l.FindPack(pack) : nullptr;
    Entity* e = entity ? l.FindEntity(entity) : nullptr;
    // Both the pack and the entity must already exist; otherwise nothing changes and no fault is
    // recorded.
    if (!p || !e) return;
    // Nothing stops a repeat: adding the same entity twice lists it twice and counts it twice.
    p->members.push_back(e->name);
    e->pack = p->name;
    // The host's count is a single byte, so it goes from 255 back to 0.
    ++At<std::uint8_t>(addr::kAiCount);
}

}  // namespace dbl::impl
