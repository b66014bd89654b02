// The addresses of the supported build: its fingerprint, the frame call site, and the host's
// functions and data items. Portable (standard library only), so the tools that check a game
// file read the same values as the plug-in.
#pragma once

#include <cstdint>

namespace hostaddr {
// Build fingerprint and the frame call site.
constexpr std::uintptr_t kImageBase = 0x400000;
constexpr std::uintptr_t kTitleMarker = 0x63BC93;
constexpr char kTitleMarkerText[4] = {'Q', 'o', 'r', 'v'};  // the four bytes at kTitleMarker
constexpr std::uint32_t kTimeDateStamp = 0x4992F67C;
constexpr std::uint32_t kSizeOfImage = 0x3D9000;
constexpr std::uintptr_t kFrameCallSite = 0x5455AE;
constexpr std::uint32_t kFrameCallDisplacement = 0xFFF9BB9D;  // the call at the site reaches kFrameFunction

// Functions.
constexpr std::uintptr_t kFrameFunction = 0x4E1150;
constexpr std::uintptr_t kSetTextColour = 0x53F490;
constexpr std::uintptr_t kDrawText = 0x5443A0;
constexpr std::uintptr_t kFindTemplateByName = 0x4E9130;
constexpr std::uintptr_t kLoadModelPair = 0x5BC3D0;
constexpr std::uintptr_t kModelPairAfterLoad = 0x5BC270;
constexpr std::uintptr_t kModelPairFindModel = 0x5BC2B0;
constexpr std::uintptr_t kSetLoadContext = 0x5CA4C0;
constexpr std::uintptr_t kCreateEntity = 0x4E1920;
constexpr std::uintptr_t kFindEntityByName = 0x4EC530;
constexpr std::uintptr_t kRegisterEntity = 0x4ED0D0;
constexpr std::uintptr_t kAiRosterIndex = 0x41D890;
constexpr std::uintptr_t kLeaderPackAt = 0x41DFB0;
constexpr std::uintptr_t kPackRegistryIndex = 0x42C200;
constexpr std::uintptr_t kAiFindHunt = 0x42F930;
constexpr std::uintptr_t kAiCreatePack = 0x42E180;
constexpr std::uintptr_t kAiLeaderSetPlayer = 0x42E2E0;
constexpr std::uintptr_t kAiLeaderSetPack = 0x42E510;
constexpr std::uintptr_t kAiCreateHunt = 0x430AA0;
constexpr std::uintptr_t kAiAssignHunt = 0x4309A0;
constexpr std::uintptr_t kAiEntityIndex = 0x42E0C0;
constexpr std::uintptr_t kAiAddToPack = 0x42E220;

// Data.
constexpr std::uintptr_t kPlayer = 0x789490;
constexpr std::uintptr_t kTemplateList = 0x757608;
constexpr std::uintptr_t kLoadContext = 0x7897B0;
constexpr std::uintptr_t kAiRoster = 0x6E5FF0;
constexpr std::uintptr_t kPackRegistry = 0x6E5968;
constexpr std::uintptr_t kPackSlots = 0x6E5C78;
constexpr std::uint32_t kPackSlotCount = 32;  // words at kPackSlots; a zero word is a free slot
constexpr std::uintptr_t kAiManager = 0x6E5F78;
constexpr std::uintptr_t kAiCount = 0x6E61B4;
}  // namespace hostaddr
