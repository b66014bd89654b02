// The host records that the plug-in reads and writes: the byte offset of every field it uses
// (and the slot of the entity's table that it calls), and the accessors that every access goes
// through. The host's records are plain memory of the host's own layout, so each field is
// copied in and out rather than viewed through a type.
// The host double states the same layout on its own; a build-time check holds the two equal.
#pragma once

#include <cstdint>
#include <cstring>

namespace hostrec {
// Template record.
constexpr std::uint32_t kTemplateType = 4;        // signed 32-bit; 31 for a usable template
constexpr std::uint32_t kTemplateWord = 12;       // a word handed to HostCreateEntity
constexpr std::uint32_t kTemplateModel = 32;      // the template's model word
constexpr std::uint32_t kTemplateHeadName = 416;  // pointer to the head name, or null
constexpr std::uint32_t kTemplateHeadWord = 420;  // the word that goes with the head name

// Node of the template list.
constexpr std::uint32_t kNodeRecord = 0;  // pointer to a template record, or null
constexpr std::uint32_t kNodeNext = 8;    // pointer to the next node, null at the end

// Player record: a pointer to a cell whose first word points to the transform record.
constexpr std::uint32_t kPlayerTransformCell = 184;
constexpr std::uint32_t kCellTransform = 0;

// Transform record: the facing row and the position row, floats x, y, z each.
constexpr std::uint32_t kTransformFacingX = 96;
constexpr std::uint32_t kTransformFacingY = 100;
constexpr std::uint32_t kTransformPositionX = 112;
constexpr std::uint32_t kTransformPositionY = 116;
constexpr std::uint32_t kTransformPositionZ = 120;

// Entity record and its motion-state record.
constexpr std::uint32_t kEntityTable = 0;           // pointer to its table of virtual operations
constexpr unsigned kEntityVirtualOp = 25;           // the slot of that table that the spawn calls with 0
constexpr std::uint32_t kEntityMotion = 120;        // pointer to the motion-state record, or null
constexpr std::uint32_t kEntityHealth = 124;        // float
constexpr std::uint32_t kEntityMotionField = 1168;  // zeroed by the motion-state set-up
constexpr std::uint32_t kEntityMotionFieldSize = 8;
constexpr std::uint32_t kMotionWord = 44;  // signed 32-bit, set to 1

// AI: the roster object, its entry X, record A and the leader's record B.
constexpr std::uint32_t kRosterEntries = 12;  // the first of kRosterEntryCount entry pointers
constexpr std::uint32_t kRosterEntryCount = 48;
constexpr std::uint32_t kEntryRecordA = 28;
constexpr std::uint32_t kRecordALeader = 28;
constexpr std::uint32_t kRecordAWord = 208;      // must be 0
constexpr std::uint32_t kLeaderPackCount = 344;  // unsigned byte
}  // namespace hostrec

inline std::uint8_t HostByte(const std::uint8_t* record, std::uint32_t offset) { return record[offset]; }

inline std::uint32_t HostWord(const std::uint8_t* record, std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline std::int32_t HostInt(const std::uint8_t* record, std::uint32_t offset) {
    std::int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline float HostFloat(const std::uint8_t* record, std::uint32_t offset) {
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline std::uint8_t* HostPointer(const std::uint8_t* record, std::uint32_t offset) {
    std::uint8_t* value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

inline void SetHostWord(std::uint8_t* record, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}

inline void SetHostPointer(std::uint8_t* record, std::uint32_t offset, const void* value) {
    std::memcpy(record + offset, &value, sizeof value);
}

inline void ClearHostBytes(std::uint8_t* record, std::uint32_t offset, std::uint32_t count) {
    std::memset(record + offset, 0, count);
}
