// The game-build check's report as the JSON members of the checker's --json line, written
// through the shared JSON strings.
#include <string>
#include <string_view>

#include "tools/check/game/game.h"
#include "tools/common/json.h"
#include "tools/common/text.h"

namespace qelcheck {

std::string GameJsonMembers(const GameReport& r) {
    char sentence[kGameTextMax];
    FormatGameReport(r, sentence, sizeof sentence);
    // The text helper supplies the quotes as well as the escaping, so its callers add none;
    // `number` puts its key in as it stands, which suits the plain literals used here.
    const auto text = [](std::string_view s) { return qeljson::String(s, qeljson::Bytes::Utf8); };
    const auto number = [](const char* key, std::uint64_t n) {
        return std::string(",\"") + key + "\":" + std::to_string(n);
    };
    std::string t = std::string(",\"kind\":\"game\",\"supported\":") + (r.failed == GameCheck::None ? "true" : "false");
    if (r.failed != GameCheck::None) {
        t += ",\"check\":" + text(GameCheckKey(r.failed)) + ",\"problem\":" + text(GameProblemKey(r.problem));
        // These are the problems for which CheckGameImage passes a value to Fail. For the others
        // `found` is a mere 0 and is left out; a new problem with a value must be added here.
        if (r.problem == GameProblem::ValueDiffers || r.problem == GameProblem::NotI386 ||
            r.problem == GameProblem::NotPe32 || r.problem == GameProblem::PeOffsetOutside ||
            r.problem == GameProblem::NoPeSignature || r.problem == GameProblem::OptionalHeaderOutside ||
            r.problem == GameProblem::SectionTableOutside || r.problem == GameProblem::SectionDataOutside) {
            t += number("found", r.found);
        }
        if (r.byteCount > 0) {
            // As "58 6F 72 76", the way the sentence shows them.
            std::string bytes;
            for (std::size_t i = 0; i < r.byteCount; ++i) {
                if (i > 0) bytes += ' ';
                bytes += qeltext::HexDigit(r.bytes[i] >> 4u, qeltext::HexLetters::Upper);
                bytes += qeltext::HexDigit(r.bytes[i], qeltext::HexLetters::Upper);
            }
            t += ",\"bytes\":" + text(bytes);
        }
        if (r.problem == GameProblem::SectionDataOutside ||
            ((r.failed == GameCheck::Marker || r.failed == GameCheck::CallSite) &&
             r.problem != GameProblem::NoSection)) {
            if (r.inHeaders) {
                t += ",\"headers\":true";
            } else {
                char name[9];
                GameSectionName(r, name);
                t += ",\"section\":" + text(name);
            }
            // Locate sets the offset only when it succeeds, so NoFileData has none to give.
            if (r.problem == GameProblem::BytesDiffer) t += number("offset", r.offset);
        }
    }
    // A Format failure returns before stamp and size are read, so they are omitted rather than
    // shown as 0.
    if (r.failed != GameCheck::Format) {
        t += number("stamp", r.stamp) + number("imageSize", r.imageSize) +
             ",\"headerMatches\":" + (r.headerMatches ? "true" : "false");
    }
    // The sentence can contain double quotes, as around a section name, so it needs escaping too.
    return t + ",\"message\":" + text(sentence);
}

}  // namespace qelcheck
