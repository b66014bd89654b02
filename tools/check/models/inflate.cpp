// Inflating a compressed archive within its size field's value, and the words for what went wrong.
#include "tools/check/models/inflate.h"

#include <zlib.h>

#include "tools/check/core/bytes.h"
#include "tools/check/core/large_buffer.h"
#include "tools/common/json.h"

namespace qelcheck {

const char* const kEngineMayRefuse = "the game's engine may refuse this archive";

namespace {

constexpr std::size_t kStreamStart = 8;

// zlib counts in 32-bit units on a 32-bit build; a file of the reader's size and an output of the
// bound both fit, so one call takes the whole stream.
struct Stream {
    z_stream z{};
    bool open = false;
    ~Stream() {
        if (open) inflateEnd(&z);
    }
};

}  // namespace

InflateReport InflateArchive(const std::uint8_t* data, std::size_t size) {
    InflateReport r;
    r.sizeField = Le32(data + 4);
    // At most the size field's value plus one byte: one byte more than the field allows is enough
    // to tell a stream that is too long, and nothing beyond it is ever inflated or held.
    const std::size_t bound = static_cast<std::size_t>(r.sizeField) + 1;
    // One buffer, kept for the next archive and grown to the largest bound seen (at most
    // 67,108,865 bytes): a folder of large archives then pays for fresh pages only once.
    static LargeBytes buffer;
    static std::size_t capacity = 0;
    if (capacity < bound) {
        buffer.reset();
        capacity = 0;
        buffer = AllocateLarge(bound);
        if (buffer) capacity = bound;
    }
    std::uint8_t* const out = buffer.get();
    Stream s;
    if (out == nullptr || inflateInit(&s.z) != Z_OK) {
        r.outcome = InflateReport::NoMemory;
        return r;
    }
    s.open = true;
    s.z.next_in = const_cast<Bytef*>(data + kStreamStart);
    s.z.avail_in = static_cast<uInt>(size - kStreamStart);
    s.z.next_out = out;
    s.z.avail_out = static_cast<uInt>(bound);
    int ret = Z_OK;
    // One call normally runs until the input or the output is used up; the loop only guards
    // against an early return with both left.
    do {
        ret = inflate(&s.z, Z_NO_FLUSH);
    } while (ret == Z_OK && s.z.avail_in > 0 && s.z.avail_out > 0);
    r.inflated = s.z.total_out;
    const std::uint64_t taken = s.z.total_in;
    if (ret == Z_STREAM_END) {
        r.trailing = s.z.avail_in;
        if (r.inflated > r.sizeField) {
            r.outcome = InflateReport::TooLong;
        } else if (r.inflated != r.sizeField) {
            r.outcome = InflateReport::WrongSize;
        } else if (qelassets::ValidatePlainTextureArchive(out, r.sizeField, &r.why) != 1) {
            r.outcome = InflateReport::Breaks;
        }
        return r;
    }
    if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT || ret == Z_STREAM_ERROR || ret == Z_MEM_ERROR) {
        r.outcome = InflateReport::Damaged;
        // zlib takes bytes in as it needs their bits, so the last one taken holds the fault.
        r.damagedAt = kStreamStart + (taken > 0 ? taken - 1 : 0);
        return r;
    }
    r.outcome = s.z.avail_out == 0 ? InflateReport::TooLong : InflateReport::EndsEarly;
    return r;
}

bool InflateFailed(const InflateReport& r) { return r.outcome != InflateReport::Ok; }

int InflateWarnings(const InflateReport& r) { return (InflateFailed(r) ? 1 : 0) + (r.trailing > 0 ? 1 : 0); }

std::string InflateFailureText(const InflateReport& r) {
    const std::string m = std::to_string(r.sizeField);
    switch (r.outcome) {
        case InflateReport::Ok:
            return {};
        case InflateReport::EndsEarly:
            return "the zlib stream ends early after " + std::to_string(r.inflated) + " inflated bytes";
        case InflateReport::Damaged:
            return "the stream is damaged at compressed byte " + std::to_string(r.damagedAt);
        case InflateReport::TooLong:
            return "inflates to more than the size field's " + m + " bytes";
        case InflateReport::WrongSize:
            return "inflates to " + std::to_string(r.inflated) + " bytes, the size field says " + m;
        case InflateReport::NoMemory:
            return "cannot be inflated here: no memory for its " +
                   std::to_string(static_cast<std::uint64_t>(r.sizeField) + 1) + " bytes";
        case InflateReport::Breaks:
            return std::string("the inflated archive breaks rule ") + (r.why.rule ? r.why.rule : "unnamed") +
                   " (field " + (r.why.field ? r.why.field : "unknown") + " at offset " + std::to_string(r.why.offset) +
                   ")";
    }
    return {};
}

std::string InflateTrailingText(const InflateReport& r) {
    if (r.trailing == 0) return {};
    return std::to_string(r.trailing) + (r.trailing == 1 ? " byte follows" : " bytes follow") +
           " the end of the zlib stream";
}

std::string InflateJson(const InflateReport& r) {
    std::string json = ",\"inflated\":{\"ok\":";
    json += InflateFailed(r) ? "false" : "true";
    json += ",\"size\":" + std::to_string(r.inflated) + ",\"trailing\":" + std::to_string(r.trailing);
    if (InflateFailed(r)) {
        json += ",\"why\":" + qeljson::String(InflateFailureText(r), qeljson::Bytes::Utf8);
    }
    return json + "}";
}

std::string InflateSentence(const InflateReport& r) {
    std::string s;
    if (InflateFailed(r)) {
        s = "Inflated, it fails: " + InflateFailureText(r) + "; " + kEngineMayRefuse + ".";
    } else {
        s = "Inflated, it holds a plain archive of " + std::to_string(r.inflated) + " bytes that passes every rule.";
    }
    if (r.trailing > 0) s += " " + InflateTrailingText(r) + ".";
    return s;
}

}  // namespace qelcheck
