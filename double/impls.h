// The double's implementations of the host functions, in the host's conventions.
// Each records its call in W().calls; the world parts give them their behaviour.
#pragma once

#include <cstdint>

#include "double/stubs.h"

namespace dbl::impl {

// Frame (host_frame.cpp).
void DBL_THISCALL FrameFunction(void* frame);

// Text (host_text.cpp).
void SetTextColour(int colour1, int colour2, int colour3, int colour4);
void DrawLine(const char* text, float x, float y, float scaleX, float scaleY, int further1, int further2);

// Templates, model pairs, entities, AI (host_world.cpp).
std::uint8_t* FindTemplateByName(const char* name);
std::uint32_t DBL_THISCALL LoadModelPair(void* block, const char* texPath, const char* mdlPath);
void DBL_THISCALL ModelPairAfterLoad(void* block);
std::uint32_t* DBL_THISCALL ModelPairFindModel(void* block, const char* name);
void SetLoadContext(std::uint32_t word);
std::uint8_t* CreateEntity(const char* name, std::uint32_t word, float* position);
void DBL_THISCALL EntityVirtualOp25(void* entity, int value);
void DBL_THISCALL EntityVirtualOther(void* entity, int value);  // every other slot of the table
std::uint8_t* FindEntityByName(const char* name);
void RegisterEntity(std::uint8_t* entity);
std::uint32_t DBL_THISCALL AiRosterIndex(void* roster, const char* name);
void* DBL_THISCALL LeaderPackAt(void* leader, int index);
std::uint32_t DBL_THISCALL PackRegistryIndex(void* registry, const char* name);
void* DBL_THISCALL AiFindHunt(void* manager, const char* name);
void DBL_THISCALL AiCreatePack(void* manager, const char* leader, const char* pack);
void DBL_THISCALL AiLeaderSetPlayer(void* manager, const char* leader, const char* player);
void DBL_THISCALL AiLeaderSetPack(void* manager, const char* leader, const char* pack, int value);
void DBL_THISCALL AiCreateHunt(void* manager, const char* hunt, const char* target, int a, int b);
void DBL_THISCALL AiAssignHunt(void* manager, const char* leader, const char* pack, const char* hunt);
int DBL_THISCALL AiEntityIndex(void* manager, const char* name);
void DBL_THISCALL AiAddToPack(void* manager, const char* leader, const char* pack, const char* entity);

}  // namespace dbl::impl
