// The host game's functions and data, called and read at the fixed addresses of the one
// supported build (addresses.h); the fields of its records are in records.h. Plain functions
// are cdecl; "on X" functions are member functions (thiscall) on X.
#pragma once

#include <cstdint>

#include "addresses.h"
#include "records.h"

#define QUENMARL_THISCALL __attribute__((thiscall))

template <typename Fn>
inline Fn HostFn(std::uintptr_t address) {
    return reinterpret_cast<Fn>(address);
}

template <typename T>
inline T& HostData(std::uintptr_t address) {
    return *reinterpret_cast<T*>(address);
}

// Data items, read and written in place.
inline std::uint8_t*& HostPlayer() { return HostData<std::uint8_t*>(hostaddr::Player); }
inline std::uint8_t*& HostTemplateList() { return HostData<std::uint8_t*>(hostaddr::TemplateList); }
inline std::uint32_t& HostLoadContext() { return HostData<std::uint32_t>(hostaddr::LoadContext); }
inline void*& HostAiRoster() { return HostData<void*>(hostaddr::AiRoster); }
inline void* HostPackRegistry() { return reinterpret_cast<void*>(hostaddr::PackRegistry); }
inline std::uint32_t* HostPackSlots() { return reinterpret_cast<std::uint32_t*>(hostaddr::PackSlots); }
inline void* HostAiManager() { return reinterpret_cast<void*>(hostaddr::AiManager); }
inline std::uint8_t& HostAiCount() { return HostData<std::uint8_t>(hostaddr::AiCount); }

// Functions.
inline void HostFrameFunction(void* frame) {
    HostFn<void(QUENMARL_THISCALL*)(void*)>(hostaddr::FrameFunction)(frame);
}
// The colour of the next text line: four integers from 0 to 255, in the order given; which of
// them the host reads as which channel is the host's.
inline void HostSetTextColour(int colour1, int colour2, int colour3, int colour4) {
    HostFn<void (*)(int, int, int, int)>(hostaddr::SetTextColour)(colour1, colour2, colour3, colour4);
}
// One text line at x, y with a horizontal and a vertical scale, then two further integers whose
// meaning is the host's.
inline void HostDrawText(const char* text, float x, float y, float scaleX, float scaleY, int further1, int further2) {
    HostFn<void (*)(const char*, float, float, float, float, int, int)>(hostaddr::DrawText)(text, x, y, scaleX, scaleY,
                                                                                         further1, further2);
}
inline std::uint8_t* HostFindTemplateByName(const char* name) {
    return HostFn<std::uint8_t* (*)(const char*)>(hostaddr::FindTemplateByName)(name);
}
inline std::uint32_t HostLoadModelPair(void* loadBlock, const char* texPath, const char* mdlPath) {
    return HostFn<std::uint32_t(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::LoadModelPair)(
        loadBlock, texPath, mdlPath);
}
inline void HostModelPairAfterLoad(void* loadBlock) {
    HostFn<void(QUENMARL_THISCALL*)(void*)>(hostaddr::ModelPairAfterLoad)(loadBlock);
}
inline std::uint32_t* HostModelPairFindModel(void* loadBlock, const char* name) {
    return HostFn<std::uint32_t*(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::ModelPairFindModel)(loadBlock,
                                                                                                      name);
}
inline void HostSetLoadContext(std::uint32_t word) {
    HostFn<void (*)(std::uint32_t)>(hostaddr::SetLoadContext)(word);
}
inline std::uint8_t* HostCreateEntity(const char* name, std::uint32_t word, float* position) {
    return HostFn<std::uint8_t* (*)(const char*, std::uint32_t, float*)>(hostaddr::CreateEntity)(name, word, position);
}
// The entity's virtual operation 25, a member function with one int.
inline void HostEntityVirtualOp25(std::uint8_t* entity, int value) {
    using Fn = void(QUENMARL_THISCALL*)(void*, int);
    Fn* table = reinterpret_cast<Fn*>(HostPointer(entity, hostrec::EntityTable));
    table[hostaddr::EntityVirtualOp](entity, value);
}
inline std::uint8_t* HostFindEntityByName(const char* name) {
    return HostFn<std::uint8_t* (*)(const char*)>(hostaddr::FindEntityByName)(name);
}
inline void HostRegisterEntity(std::uint8_t* entity) {
    HostFn<void (*)(std::uint8_t*)>(hostaddr::RegisterEntity)(entity);
}
// The roster and pack registry answer with a byte: only AL is set.
inline std::uint8_t HostAiRosterIndex(void* roster, const char* name) {
    return HostFn<std::uint8_t(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::AiRosterIndex)(roster, name);
}
inline void* HostLeaderPackAt(void* leader, int index) {
    return HostFn<void*(QUENMARL_THISCALL*)(void*, int)>(hostaddr::LeaderPackAt)(leader, index);
}
inline std::uint8_t HostPackRegistryIndex(const char* name) {
    return HostFn<std::uint8_t(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::PackRegistryIndex)(
        HostPackRegistry(), name);
}
inline void* HostAiFindHunt(const char* name) {
    return HostFn<void*(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::AiFindHunt)(HostAiManager(), name);
}
inline void HostAiCreatePack(const char* leader, const char* pack) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::AiCreatePack)(HostAiManager(), leader,
                                                                                            pack);
}
inline void HostAiLeaderSetPlayer(const char* leader, const char* player) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::AiLeaderSetPlayer)(HostAiManager(),
                                                                                                 leader, player);
}
inline void HostAiLeaderSetPack(const char* leader, const char* pack, int value) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, int)>(hostaddr::AiLeaderSetPack)(
        HostAiManager(), leader, pack, value);
}
inline void HostAiCreateHunt(const char* hunt, const char* target, int a, int b) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, int, int)>(hostaddr::AiCreateHunt)(
        HostAiManager(), hunt, target, a, b);
}
inline void HostAiAssignHunt(const char* leader, const char* pack, const char* hunt) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, const char*)>(hostaddr::AiAssignHunt)(
        HostAiManager(), leader, pack, hunt);
}
inline int HostAiEntityIndex(const char* name) {
    return HostFn<int(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::AiEntityIndex)(HostAiManager(), name);
}
inline void HostAiAddToPack(const char* leader, const char* pack, const char* entity) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, const char*)>(hostaddr::AiAddToPack)(
        HostAiManager(), leader, pack, entity);
}

