// The addresses of the supported build: its fingerprint, the frame call site, and the host's
// functions and data items. Portable (standard library only), so the tools that check a game
// file read the same values as the plug-in.
#pragma once

#include <cstdint>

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
