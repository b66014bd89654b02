// Templates, model pairs, entities and the AI. Until a world part gives them behaviour,
// each records its call and answers as a host with an empty level would.

#include "double.h"
#include "impls.h"

namespace dbl::impl {

namespace {
Arg S(const char* s) { return Arg::OfStr(s); }
Arg P(const void* p) { return Arg::OfPtr(p); }
Arg I(std::int64_t v) { return Arg::OfInt(v); }
}  // namespace

std::uint8_t* FindTemplateByName(const char* name) {
    W().Record("HostFindTemplateByName", {S(name)});
    return nullptr;
}
std::uint32_t DBL_THISCALL LoadModelPair(void* block, const char* texPath, const char* mdlPath) {
    W().Record("HostLoadModelPair", {P(block), S(texPath), S(mdlPath)});
    return 0;
}
void DBL_THISCALL ModelPairAfterLoad(void* block) { W().Record("HostModelPairAfterLoad", {P(block)}); }
std::uint32_t* DBL_THISCALL ModelPairFindModel(void* block, const char* name) {
    W().Record("HostModelPairFindModel", {P(block), S(name)});
    return nullptr;
}
void SetLoadContext(std::uint32_t word) { W().Record("HostSetLoadContext", {I(word)}); }
std::uint8_t* CreateEntity(const char* name, std::uint32_t word, float* position) {
    W().Record("HostCreateEntity", {S(name), I(word), P(position)});
    return nullptr;
}
void DBL_THISCALL EntityVirtualOp25(void* entity, int value) { W().Record("EntityVirtualOp25", {P(entity), I(value)}); }
std::uint8_t* FindEntityByName(const char* name) {
    W().Record("HostFindEntityByName", {S(name)});
    return nullptr;
}
void RegisterEntity(std::uint8_t* entity) { W().Record("HostRegisterEntity", {P(entity)}); }
std::uint32_t DBL_THISCALL AiRosterIndex(void* roster, const char* name) {
    W().Record("HostAiRosterIndex", {P(roster), S(name)});
    return 0xFF;
}
void* DBL_THISCALL LeaderPackAt(void* leader, int index) {
    W().Record("HostLeaderPackAt", {P(leader), I(index)});
    return nullptr;
}
std::uint32_t DBL_THISCALL PackRegistryIndex(void* registry, const char* name) {
    W().Record("HostPackRegistryIndex", {P(registry), S(name)});
    return 0xFF;
}
void* DBL_THISCALL AiFindHunt(void* manager, const char* name) {
    W().Record("HostAiFindHunt", {P(manager), S(name)});
    return nullptr;
}
void DBL_THISCALL AiCreatePack(void* manager, const char* leader, const char* pack) {
    W().Record("HostAiCreatePack", {P(manager), S(leader), S(pack)});
}
void DBL_THISCALL AiLeaderSetPlayer(void* manager, const char* leader, const char* player) {
    W().Record("HostAiLeaderSetPlayer", {P(manager), S(leader), S(player)});
}
void DBL_THISCALL AiLeaderSetPack(void* manager, const char* leader, const char* pack, int value) {
    W().Record("HostAiLeaderSetPack", {P(manager), S(leader), S(pack), I(value)});
}
void DBL_THISCALL AiCreateHunt(void* manager, const char* hunt, const char* target, int a, int b) {
    W().Record("HostAiCreateHunt", {P(manager), S(hunt), S(target), I(a), I(b)});
}
void DBL_THISCALL AiAssignHunt(void* manager, const char* leader, const char* pack, const char* hunt) {
    W().Record("HostAiAssignHunt", {P(manager), S(leader), S(pack), S(hunt)});
}
int DBL_THISCALL AiEntityIndex(void* manager, const char* name) {
    W().Record("HostAiEntityIndex", {P(manager), S(name)});
    return -1;
}
void DBL_THISCALL AiAddToPack(void* manager, const char* leader, const char* pack, const char* entity) {
    W().Record("HostAiAddToPack", {P(manager), S(leader), S(pack), S(entity)});
}

}  // namespace dbl::impl
