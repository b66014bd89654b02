// A compressed texture archive looked at beyond its header: the zlib stream from byte 8 inflated
// (with zlib itself, at most the size field's value plus one byte, into memory of that bound)
// and what comes out judged by the plain-archive rules. The plug-in accepts such an archive on its
// header alone and hands it to the game's engine, which inflates it; this tells a model maker
// what the engine will find. Portable: the command-line tool and the web page share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/qelassets.h"

namespace qelcheck {

struct InflateReport {
    enum Outcome {
        Ok,         // the stream ends cleanly and inflates to a plain archive of the size field's length
        EndsEarly,  // the input ends before the stream does
        Damaged,    // zlib found an invalid code, block or check value
        TooLong,    // the output reached the size field's value plus one byte
        WrongSize,  // the stream ends cleanly after fewer bytes than the size field says
        Breaks,     // the inflated bytes break a plain-archive rule (`why`)
        NoMemory,   // memory of the bound could not be had: nothing was inflated
    } outcome = Ok;
    std::uint64_t inflated = 0;   // bytes inflated before the stream ended or the inflating stopped
    std::uint32_t sizeField = 0;  // the size field at offset 4
    std::uint64_t damagedAt = 0;  // Damaged: file offset of the last compressed byte zlib took in
    std::uint64_t trailing = 0;   // bytes of the file after the stream's end
    qelassets::Rejection why{};   // Breaks: the plain-archive rule that failed
};

// Inflates the zlib stream of an image that ValidateTextureArchive judged compressed (result 2:
// at least 14 bytes, magic, a size field of 44 to 67,108,864 and a sound stream header).
[[nodiscard]] InflateReport InflateArchive(const std::uint8_t* data, std::size_t size);

// True when the report holds something the game's engine may refuse (trailing bytes alone do not).
[[nodiscard]] bool InflateFailed(const InflateReport& report);

// The number of warnings a report gives: a failure, and bytes after the stream's end.
[[nodiscard]] int InflateWarnings(const InflateReport& report);

// The failure in words, empty when there is none: "the zlib stream ends early after 300 inflated bytes".
[[nodiscard]] std::string InflateFailureText(const InflateReport& report);

// The trailing bytes in words, empty when there are none: "2 bytes follow the end of the zlib stream".
[[nodiscard]] std::string InflateTrailingText(const InflateReport& report);

// The JSON member for --json, starting with a comma:
// ,"inflated":{"ok":true,"size":N,"trailing":T} or ,"inflated":{"ok":false,"size":N,"trailing":T,"why":"..."}.
[[nodiscard]] std::string InflateJson(const InflateReport& report);

// The sentence for --why.
[[nodiscard]] std::string InflateSentence(const InflateReport& report);

// What a pair or file with a failure says beside its verdict.
extern const char* const kEngineMayRefuse;

}  // namespace qelcheck
