// Arithmetic of a 5-byte relative call (opcode E8, then a signed 32-bit displacement
// counted from the next instruction). Pure functions, so a test checks them directly.
#pragma once

#include <cstdint>

constexpr std::uint32_t kCallInstructionLength = 5;

// Where the call at `site` with displacement `rel` lands.
constexpr std::uint32_t CallTarget(std::uint32_t site, std::uint32_t rel) {
    return site + kCallInstructionLength + rel;  // modulo 2^32
}

// The displacement that makes the call at `site` land on `target`.
constexpr std::uint32_t CallDisplacement(std::uint32_t site, std::uint32_t target) {
    return target - (site + kCallInstructionLength);  // modulo 2^32
}
