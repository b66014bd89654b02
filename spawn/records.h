// Field access in host records by byte offset. The host's records are plain memory of the
// host's own layout, so every field is copied in and out rather than viewed through a type.
#pragma once

#include <cstring>

static std::uint32_t HostWord(const std::uint8_t* record, std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

static std::int32_t HostInt(const std::uint8_t* record, std::uint32_t offset) {
    std::int32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

static float HostFloat(const std::uint8_t* record, std::uint32_t offset) {
    float value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

static std::uint8_t* HostPointer(const std::uint8_t* record, std::uint32_t offset) {
    std::uint8_t* value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

static void SetHostWord(std::uint8_t* record, std::uint32_t offset, std::uint32_t value) {
    std::memcpy(record + offset, &value, sizeof value);
}

static void SetHostPointer(std::uint8_t* record, std::uint32_t offset, const void* value) {
    std::memcpy(record + offset, &value, sizeof value);
}
