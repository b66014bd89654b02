// The host records that the plug-in reads and writes: the byte offset of every field it uses,
// and the accessors that every access goes through. The host's records are plain memory of the
// host's own layout, so each field is copied in and out rather than viewed through a type.
// The host double states the same layout on its own; a build-time check holds the two equal.
#pragma once

#include <cstdint>
#include <cstring>

namespace hostrec {
// Template record.
constexpr std::uint32_t TemplateType = 4;        // signed 32-bit; 31 for a usable template
constexpr std::uint32_t TemplateWord = 12;       // a word handed to HostCreateEntity
constexpr std::uint32_t TemplateModel = 32;      // the template's model word
constexpr std::uint32_t TemplateHeadName = 416;  // pointer to the head name, or null
constexpr std::uint32_t TemplateHeadWord = 420;  // the word that goes with the head name

// Node of the template list.
constexpr std::uint32_t NodeRecord = 0;  // pointer to a template record, or null
constexpr std::uint32_t NodeNext = 8;    // pointer to the next node, null at the end

// Player record: a pointer to a cell whose first word points to the transform record.
constexpr std::uint32_t PlayerTransformCell = 184;
constexpr std::uint32_t CellTransform = 0;

// Transform record: the facing row and the position row, floats x, y, z each.
constexpr std::uint32_t TransformFacingX = 96;
constexpr std::uint32_t TransformFacingY = 100;
constexpr std::uint32_t TransformPositionX = 112;
constexpr std::uint32_t TransformPositionY = 116;
constexpr std::uint32_t TransformPositionZ = 120;

// Entity record and its motion-state record.
constexpr std::uint32_t EntityTable = 0;         // pointer to its table of virtual operations
constexpr std::uint32_t EntityMotion = 120;      // pointer to the motion-state record, or null
constexpr std::uint32_t EntityHealth = 124;      // float
constexpr std::uint32_t EntityMotionField = 1168;  // zeroed by the motion-state set-up
constexpr std::uint32_t EntityMotionFieldSize = 8;
constexpr std::uint32_t MotionWord = 44;          // signed 32-bit, set to 1

// AI: the roster object, its entry X, record A and the leader's record B.
constexpr std::uint32_t RosterEntries = 12;  // the first of RosterEntryCount entry pointers
constexpr std::uint32_t RosterEntryCount = 48;
constexpr std::uint32_t EntryRecordA = 28;
constexpr std::uint32_t RecordALeader = 28;
constexpr std::uint32_t RecordAWord = 208;       // must be 0
constexpr std::uint32_t LeaderPackCount = 344;   // unsigned byte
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
