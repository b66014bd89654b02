// The host game's functions and data, called and read at the fixed addresses of the one
// supported build (addresses.h); the fields of its records are in records.h. Plain functions
// are cdecl; "on X" functions are member functions (thiscall) on X.
#pragma once

#include <cstdint>

#include "host/addresses.h"
#include "host/records.h"

// On 32-bit x86 this convention passes the first argument in ECX and lets the callee remove the
// rest from the stack. Function types that carry it therefore spell out the object as their first
// parameter. Leaving it off would put the object on the stack and unbalance it.
#define QUENMARL_THISCALL __attribute__((thiscall))

// Nothing checks the cast: Fn must match the host function in arguments, return type and calling
// convention. The address is used as it stands, so it is right only while the image sits at
// hostaddr::ImageBase; FrameFunction, 0x4E1150, is 0xE1150 past the base 0x400000.
template <typename Fn>
inline Fn HostFn(std::uintptr_t address) {
    return reinterpret_cast<Fn>(address);
}

// Gives a reference into the host's memory, not a copy, so assigning through it changes the host's
// own data. T decides how many bytes are read or written.
template <typename T>
inline T& HostData(std::uintptr_t address) {
    return *reinterpret_cast<T*>(address);
}

// Data items, read and written in place.
inline std::uint8_t*& HostPlayer() { return HostData<std::uint8_t*>(hostaddr::kPlayer); }
inline std::uint8_t*& HostTemplateList() { return HostData<std::uint8_t*>(hostaddr::kTemplateList); }
inline std::uint32_t& HostLoadContext() { return HostData<std::uint32_t>(hostaddr::kLoadContext); }
inline void*& HostAiRoster() { return HostData<void*>(hostaddr::kAiRoster); }
inline void* HostPackRegistry() { return reinterpret_cast<void*>(hostaddr::kPackRegistry); }
inline std::uint32_t* HostPackSlots() { return reinterpret_cast<std::uint32_t*>(hostaddr::kPackSlots); }
inline void* HostAiManager() { return reinterpret_cast<void*>(hostaddr::kAiManager); }
inline std::uint8_t& HostAiCount() { return HostData<std::uint8_t>(hostaddr::kAiCount); }

// Functions.
inline void HostFrameFunction(void* frame) { HostFn<void(QUENMARL_THISCALL*)(void*)>(hostaddr::kFrameFunction)(frame); }
// The colour of the next text line: four integers from 0 to 255, in the order given; which of
// them the host reads as which channel is the host's.
inline void HostSetTextColour(int colour1, int colour2, int colour3, int colour4) {
    HostFn<void (*)(int, int, int, int)>(hostaddr::kSetTextColour)(colour1, colour2, colour3, colour4);
}
// One text line at x, y with a horizontal and a vertical scale, then two further integers whose
// meaning is the host's.
inline void HostDrawText(const char* text, float x, float y, float scaleX, float scaleY, int further1, int further2) {
    HostFn<void (*)(const char*, float, float, float, float, int, int)>(hostaddr::kDrawText)(text, x, y, scaleX, scaleY,
                                                                                             further1, further2);
}
inline std::uint8_t* HostFindTemplateByName(const char* name) {
    return HostFn<std::uint8_t* (*)(const char*)>(hostaddr::kFindTemplateByName)(name);
}
inline std::uint32_t HostLoadModelPair(void* loadBlock, const char* texPath, const char* mdlPath) {
    return HostFn<std::uint32_t(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::kLoadModelPair)(
        loadBlock, texPath, mdlPath);
}
inline void HostModelPairAfterLoad(void* loadBlock) {
    HostFn<void(QUENMARL_THISCALL*)(void*)>(hostaddr::kModelPairAfterLoad)(loadBlock);
}
inline std::uint32_t* HostModelPairFindModel(void* loadBlock, const char* name) {
    return HostFn<std::uint32_t*(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::kModelPairFindModel)(loadBlock,
                                                                                                         name);
}
inline void HostSetLoadContext(std::uint32_t word) { HostFn<void (*)(std::uint32_t)>(hostaddr::kSetLoadContext)(word); }
inline std::uint8_t* HostCreateEntity(const char* name, std::uint32_t word, float* position) {
    return HostFn<std::uint8_t* (*)(const char*, std::uint32_t, float*)>(hostaddr::kCreateEntity)(name, word, position);
}
// The entity's virtual operation 25, a member function with one int.
inline void HostEntityVirtualOp25(std::uint8_t* entity, int value) {
    using Fn = void(QUENMARL_THISCALL*)(void*, int);
    Fn* table = reinterpret_cast<Fn*>(HostPointer(entity, hostrec::kEntityTable));
    table[hostrec::kEntityVirtualOp](entity, value);
}
inline std::uint8_t* HostFindEntityByName(const char* name) {
    return HostFn<std::uint8_t* (*)(const char*)>(hostaddr::kFindEntityByName)(name);
}
inline void HostRegisterEntity(std::uint8_t* entity) {
    HostFn<void (*)(std::uint8_t*)>(hostaddr::kRegisterEntity)(entity);
}
// The roster and pack registry answer with a byte: only AL is set.
inline std::uint8_t HostAiRosterIndex(void* roster, const char* name) {
    return HostFn<std::uint8_t(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::kAiRosterIndex)(roster, name);
}
inline void* HostLeaderPackAt(void* leader, int index) {
    return HostFn<void*(QUENMARL_THISCALL*)(void*, int)>(hostaddr::kLeaderPackAt)(leader, index);
}
inline std::uint8_t HostPackRegistryIndex(const char* name) {
    return HostFn<std::uint8_t(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::kPackRegistryIndex)(
        HostPackRegistry(), name);
}
inline void* HostAiFindHunt(const char* name) {
    return HostFn<void*(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::kAiFindHunt)(HostAiManager(), name);
}
inline void HostAiCreatePack(const char* leader, const char* pack) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::kAiCreatePack)(HostAiManager(), leader,
                                                                                               pack);
}
inline void HostAiLeaderSetPlayer(const char* leader, const char* player) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*)>(hostaddr::kAiLeaderSetPlayer)(HostAiManager(),
                                                                                                    leader, player);
}
inline void HostAiLeaderSetPack(const char* leader, const char* pack, int value) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, int)>(hostaddr::kAiLeaderSetPack)(
        HostAiManager(), leader, pack, value);
}
inline void HostAiCreateHunt(const char* hunt, const char* target, int a, int b) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, int, int)>(hostaddr::kAiCreateHunt)(
        HostAiManager(), hunt, target, a, b);
}
inline void HostAiAssignHunt(const char* leader, const char* pack, const char* hunt) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, const char*)>(hostaddr::kAiAssignHunt)(
        HostAiManager(), leader, pack, hunt);
}
inline int HostAiEntityIndex(const char* name) {
    return HostFn<int(QUENMARL_THISCALL*)(void*, const char*)>(hostaddr::kAiEntityIndex)(HostAiManager(), name);
}
inline void HostAiAddToPack(const char* leader, const char* pack, const char* entity) {
    HostFn<void(QUENMARL_THISCALL*)(void*, const char*, const char*, const char*)>(hostaddr::kAiAddToPack)(
        HostAiManager(), leader, pack, entity);
}
