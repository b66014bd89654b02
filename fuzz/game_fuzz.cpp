// libFuzzer target for the game-build check (quenmarl-check --game, and --install on each
// executable): any bytes give a report whose fields stay in their buffers and point into the
// file, a sentence of printable ASCII within its fixed size (and cut, never overrun, in a smaller
// buffer), and JSON members of printable ASCII that parse and say what the report says. The input is
// copied to a buffer of exactly its size, so that ASan sees a read one byte past it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/check/game/game.h"

namespace {

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "game check: %s\n", what);
        std::abort();
    }
}

bool Printable(const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    }
    return true;
}

constexpr char kCanary = 0x5A;
constexpr std::size_t kGuard = 16;

// Writes with `format` into `capacity` bytes followed by a guard; returns the text.
template <typename Format>
std::string Written(Format format, const qelcheck::GameReport& r, std::size_t capacity, const char* what) {
    std::vector<char> buffer(capacity + kGuard, kCanary);
    const std::size_t n = format(r, buffer.data(), capacity);
    Require(n < capacity, what);
    Require(buffer[n] == '\0' && std::strlen(buffer.data()) == n, what);
    for (std::size_t i = capacity; i < buffer.size(); ++i) Require(buffer[i] == kCanary, what);
    Require(Printable(buffer.data(), n), what);
    return std::string(buffer.data(), n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> copy(data, data + size);
    const qelcheck::GameReport r = qelcheck::CheckGameImage(copy.data(), copy.size());
    Require(r.fileSize == size, "the report holds the file's size");
    Require(r.failed <= qelcheck::GameCheck::None, "the failed check is one of the checks");
    Require(r.problem <= qelcheck::GameProblem::BytesDiffer, "the problem is one of the problems");
    Require(r.failed != qelcheck::GameCheck::None || r.problem == qelcheck::GameProblem::None,
            "the supported build has no problem");
    Require(r.byteCount <= sizeof r.bytes, "the bytes found fit their field");
    Require(r.byteCount == 0 || (r.offset <= size && r.byteCount <= size - r.offset),
            "the bytes found lie in the file");
    Require(std::memchr(r.section, '\0', sizeof r.section) != nullptr, "the section name ends in its field");

    const std::string sentence =
        Written(qelcheck::FormatGameReport, r, qelcheck::kGameTextMax, "the sentence fits its buffer, printable");
    Require(!sentence.empty(), "the sentence says something");
    Require((r.failed == qelcheck::GameCheck::None) == (sentence == "supported build"),
            "only the supported build is called so");
    const std::string json = qelcheck::GameJsonMembers(r);
    Require(Printable(json.data(), json.size()), "the JSON is printable");

    // A smaller buffer gets the start of the same text, terminated, and nothing past it.
    const std::size_t capacity = 1 + (size > 0 ? data[size - 1] : 0) % (sentence.size() + 1);
    const std::string cut = Written(qelcheck::FormatGameReport, r, capacity, "a cut sentence stays in its buffer");
    Require(cut == sentence.substr(0, capacity - 1), "a cut sentence is the sentence's start");

    const nlohmann::json line = nlohmann::json::parse("{\"path\":\"x\"" + json + "}", nullptr, false);
    Require(!line.is_discarded() && line.is_object(), "the JSON members parse");
    Require(line.value("kind", "") == "game", "the JSON is a game's");
    Require(line.contains("supported") && line["supported"].is_boolean() &&
                line["supported"].get<bool>() == (r.failed == qelcheck::GameCheck::None),
            "the JSON says whether the build is supported");
    Require(line.value("message", "") == sentence, "the JSON's message is the sentence");
    return 0;
}
