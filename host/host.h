// The host game's functions and data at their fixed addresses in the one supported build;
// the fields of its records are in records.h. Plain functions are cdecl; "on X" functions are
// member functions (thiscall) on X.
#pragma once

#include <cstdint>

#include "records.h"

#define QUENMARL_THISCALL __attribute__((thiscall))

namespace hostaddr {
// Build fingerprint and the frame call site.
constexpr std::uintptr_t ImageBase = 0x400000;
constexpr std::uintptr_t TitleMarker = 0x63BC93;
constexpr char TitleMarkerText[4] = {'Q', 'o', 'r', 'v'};  // the four bytes at TitleMarker
constexpr std::uint32_t TimeDateStamp = 0x4992F67C;
constexpr std::uint32_t SizeOfImage = 0x3D9000;
constexpr std::uintptr_t FrameCallSite = 0x5455AE;
constexpr std::uint32_t FrameCallDisplacement = 0xFFF9BB9D;  // the call at the site reaches FrameFunction

// Functions.
constexpr std::uintptr_t FrameFunction = 0x4E1150;
constexpr std::uintptr_t SetTextColour = 0x53F490;
constexpr std::uintptr_t DrawText = 0x5443A0;
constexpr std::uintptr_t FindTemplateByName = 0x4E9130;
constexpr std::uintptr_t LoadModelPair = 0x5BC3D0;
constexpr std::uintptr_t ModelPairAfterLoad = 0x5BC270;
constexpr std::uintptr_t ModelPairFindModel = 0x5BC2B0;
constexpr std::uintptr_t SetLoadContext = 0x5CA4C0;
constexpr std::uintptr_t CreateEntity = 0x4E1920;
constexpr std::uintptr_t FindEntityByName = 0x4EC530;
constexpr std::uintptr_t RegisterEntity = 0x4ED0D0;
constexpr std::uintptr_t AiRosterIndex = 0x41D890;
constexpr std::uintptr_t LeaderPackAt = 0x41DFB0;
constexpr std::uintptr_t PackRegistryIndex = 0x42C200;
constexpr std::uintptr_t AiFindHunt = 0x42F930;
constexpr std::uintptr_t AiCreatePack = 0x42E180;
constexpr std::uintptr_t AiLeaderSetPlayer = 0x42E2E0;
constexpr std::uintptr_t AiLeaderSetPack = 0x42E510;
constexpr std::uintptr_t AiCreateHunt = 0x430AA0;
constexpr std::uintptr_t AiAssignHunt = 0x4309A0;
constexpr std::uintptr_t AiEntityIndex = 0x42E0C0;
constexpr std::uintptr_t AiAddToPack = 0x42E220;

// Data.
constexpr std::uintptr_t Player = 0x789490;
constexpr std::uintptr_t TemplateList = 0x757608;
constexpr std::uintptr_t LoadContext = 0x7897B0;
constexpr std::uintptr_t AiRoster = 0x6E5FF0;
constexpr std::uintptr_t PackRegistry = 0x6E5968;
constexpr std::uintptr_t PackSlots = 0x6E5C78;
constexpr std::uint32_t PackSlotCount = 32;  // words at PackSlots; a zero word is a free slot
constexpr std::uintptr_t AiManager = 0x6E5F78;
constexpr std::uintptr_t AiCount = 0x6E61B4;

// Index of the entity's virtual operation that the spawn calls with 0.
constexpr unsigned EntityVirtualOp = 25;
}  // namespace hostaddr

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
inline void HostSetTextColour(int a, int b, int c, int d) {
    HostFn<void (*)(int, int, int, int)>(hostaddr::SetTextColour)(a, b, c, d);
}
inline void HostDrawText(const char* text, float x, float y, float sx, float sy, int i0, int i1) {
    HostFn<void (*)(const char*, float, float, float, float, int, int)>(hostaddr::DrawText)(text, x, y, sx, sy, i0, i1);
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

