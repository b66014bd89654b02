/*
 * Turns level options into the state of the host double. BuildLevel makes the player, the
 * templates and their list, the leader and the global words, and ends with the starting switches.
 * ApplyChanges is for the time between frames and sends the switches of each change that is due
 * through the same ApplySwitches. Everything acts on the one level that dbl::L() returns.
 */
#include "sandbox/level.h"

#include "double/double.h"
#include "double/world_level.h"

namespace sandbox {
namespace {

void SetPtr(std::uint8_t* record, std::uint32_t offset, const void* value) { dbl::SetPointer(record, offset, value); }

}  // namespace

void ApplySwitches(const Switches& s) {
    dbl::Level& l = dbl::L();
    // Only fields whose set flag is true are copied, so a later change leaves the other settings
    // as they stand. fillPackSlots has no such flag: true fills the slots, false does nothing.
    if (s.setRefuse) l.create.refuse = s.refuse;
    if (s.setMotionState) l.create.motionState = s.motionState;
    if (s.setHealth) l.create.health = s.health;
    if (s.setNames) l.create.names = s.names;
    if (s.setFault) l.engine.fault = s.fault;
    if (s.setFailNames) l.engine.failNames = s.failNames;
    if (s.setRosterIndex) l.ai.rosterIndex = s.rosterIndex;
    if (s.setRegistryIndex) l.ai.registryIndex = s.registryIndex;
    if (s.setPackCreateFails) l.ai.packCreateFails = s.packCreateFails;
    if (s.setPackNotLeaders) l.ai.packNotLeaders = s.packNotLeaders;
    if (s.setHuntCreateFails) l.ai.huntCreateFails = s.huntCreateFails;
    if (s.setEntityIndexFails) l.ai.entityIndexFails = s.entityIndexFails;
    if (s.setAiCount) dbl::At<std::uint8_t>(dbl::addr::kAiCount) = s.aiCount;
    if (s.fillPackSlots) l.FillPackSlots();
}

void BuildLevel(const LevelOptions& level) {
    dbl::Level& l = dbl::L();
    if (level.player) {
        l.AddPlayer();
        l.SetTransform(level.facing[0], level.facing[1], level.facing[2], level.position[0], level.position[1],
                       level.position[2]);
        // The player is built whole first; the options then cut the chain with a null, in the cell
        // or one step earlier in the record.
        if (!level.playerTransform) SetPtr(l.player.cell, 0, nullptr);
        if (!level.playerCell) SetPtr(l.player.record, dbl::rec::kPlayerTransformCell, nullptr);
    }
    if (level.playerEntity) l.AddPlayerEntity();
    // Taken by value, because an explicit list turns inList off in the copy only.
    for (dbl::TemplateSpec spec : level.templates) {
        if (level.explicitList) spec.inList = false;
        l.AddTemplate(spec);
    }
    if (level.explicitList) {
        for (const ListNode& n : level.list) {
            std::uint8_t* record = nullptr;
            if (!n.null)
                for (const dbl::Template& t : l.templates)
                    if (t.name == n.templateName) {
                        record = t.record;
                        break;
                    }
            // With `times` 0 nothing is appended; a name without a template appends null nodes.
            for (std::uint32_t k = 0; k < n.times; ++k) l.AppendListNode(record);
        }
    }
    if (level.leader) {
        dbl::Leader& leader = l.AddLeader(static_cast<std::uint8_t>(level.leaderIndex));
        dbl::SetWord(leader.recordA, dbl::rec::kRecordAWord, level.leaderBusy);
        leader.recordB[dbl::rec::kLeaderPackCount] = level.leaderPackCount;
        if (!level.recordB) SetPtr(leader.recordA, dbl::rec::kRecordALeader, nullptr);
        if (!level.recordA) SetPtr(leader.entry, dbl::rec::kEntryRecordA, nullptr);
        // The bound keeps the write inside the roster's entries.
        if (!level.rosterEntry && leader.index < dbl::rec::kRosterEntryCount)
            SetPtr(l.roster, dbl::rec::kRosterEntries + 4u * leader.index, nullptr);
    }
    dbl::Write32(dbl::addr::kLoadContext, level.loadContext);
    dbl::W().imports.ansiCodePage = level.ansiCodePage;
    ApplySwitches(level.switches);
}

void ApplyChanges(const std::vector<Change>& changes, std::uint32_t frame) {
    dbl::Level& l = dbl::L();
    for (const Change& c : changes) {
        if (c.frame != frame) continue;
        ApplySwitches(c.switches);
        // Names are gathered before the calls below, which may alter the lists being walked here.
        std::vector<std::string> packs = c.disownPacks, gone = c.removePacks, hunts = c.removeHunts;
        if (c.allDisownPacks)
            for (const dbl::Pack& p : l.packs) packs.push_back(p.name);
        if (c.allRemovePacks)
            for (const dbl::Pack& p : l.packs) gone.push_back(p.name);
        if (c.allRemoveHunts)
            for (const dbl::Hunt& h : l.hunts) hunts.push_back(h.name);
        for (const std::string& name : packs) l.DisownPack(name);
        for (const std::string& name : gone) l.RemovePack(name);
        for (const std::string& name : hunts) l.RemoveHunt(name);
    }
}

}  // namespace sandbox
