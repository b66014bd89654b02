// Structural validators for the model (MDL) and texture archive (TEX) files.
// Pure functions over a caller's bytes: no allocation, no I/O, no global state,
// no exceptions, no platform header. Every bound is tested before the read.
#pragma once

#include <cstdint>

namespace qelassets {

struct HumanoidModel {
    char name[40];            // root frame's name field, copied whole
    std::uint32_t meshCount;  // entries in the model's mesh list, 1 to 64
};

// Where a rejection came from. Filled only by the overloads that take one;
// the plug-in uses the plain overloads and never pays for the text.
struct Rejection {
    const char* rule = nullptr;   // the rule that failed, one short English phrase
    const char* field = nullptr;  // the field that broke it
    std::uint32_t offset = 0;     // byte offset of that field in the file
};

[[nodiscard]] bool ValidateHumanoidMdl(const std::uint8_t* data, std::uint32_t size, HumanoidModel& out);
[[nodiscard]] bool ValidateHumanoidMdl(const std::uint8_t* data, std::uint32_t size, HumanoidModel& out,
                                       Rejection* why);

// 0: rejected, 1: plain archive, 2: compressed archive (header only).
[[nodiscard]] std::int32_t ValidateTextureArchive(const std::uint8_t* data, std::uint32_t size);
[[nodiscard]] std::int32_t ValidateTextureArchive(const std::uint8_t* data, std::uint32_t size, Rejection* why);
// The plain-archive rules alone, whatever the image starts with: 1 or 0. For a tool that inflates
// a compressed archive and judges what comes out; the plug-in never calls it.
[[nodiscard]] std::int32_t ValidatePlainTextureArchive(const std::uint8_t* data, std::uint32_t size, Rejection* why);

namespace detail {

// A bounded view: every read that Mesh makes lies below `size`.
struct Archive {
    const std::uint8_t* data;
    std::uint32_t size;
};

[[nodiscard]] bool Mesh(Archive archive, std::uint32_t meshOffset, bool& skinned);
[[nodiscard]] bool Mesh(Archive archive, std::uint32_t meshOffset, bool& skinned, Rejection* why);

}  // namespace detail
}  // namespace qelassets
