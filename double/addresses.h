// The supported build as the host double simulates it: its fingerprint, the frame call site
// and the host data items at their fixed addresses.
#pragma once

#include <cstdint>

namespace dbl {

// The supported build as the double knows it: its fingerprint, the frame call site and the
// host data items at their fixed addresses (the host functions' addresses are in the stub
// table, stubs.cpp). The plug-in states the same facts in host/addresses.h, on its own;
// tests/wine/layout_test.cpp holds the two statements equal.
namespace addr {
constexpr std::uintptr_t kImageBase = 0x400000;
constexpr std::uintptr_t kTitleMarker = 0x63BC93;
constexpr char kTitleMarkerText[4] = {'Q', 'o', 'r', 'v'};
constexpr std::uint32_t kTimeDateStamp = 0x4992F67C, kSizeOfImage = 0x3D9000;
constexpr std::uintptr_t kFrameCallSite = 0x5455AE;
constexpr std::uint32_t kFrameCallDisplacement = 0xFFF9BB9D;  // call 0x4E1150, the host's frame function
constexpr std::uintptr_t kPlayer = 0x789490, kTemplateList = 0x757608, kLoadContext = 0x7897B0, kAiRoster = 0x6E5FF0,
                         kPackRegistry = 0x6E5968, kPackSlots = 0x6E5C78, kAiManager = 0x6E5F78, kAiCount = 0x6E61B4;
constexpr std::uint32_t kPackSlotCount = 32;
}  // namespace addr

}  // namespace dbl
