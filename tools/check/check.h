// quenmarl-check: validates MDL and TEX files, and ModModels folders the way
// the plug-in lists, reads and validates them, without the game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "qelassets.h"

namespace qelcheck {

// The plug-in's reader refuses empty files and files above this size.
constexpr std::uint64_t kMaxFileSize = 33554432;

enum class ReadStatus {
    Ok,
    Missing,     // no such file
    NotAFile,    // a folder or another non-file stands under that name
    Empty,       // zero bytes
    TooLarge,    // above kMaxFileSize
    Failed,      // it exists but could not be opened or read whole: an I/O error
};

// Reads a whole file with the plug-in's limits; on anything but Ok `bytes` is empty.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes);

// Short text for a read outcome other than Ok ("missing", "empty file", ...).
[[nodiscard]] const char* ReadStatusText(ReadStatus status);

// True when `name` ends in `ext` (".mdl" or ".tex") ignoring ASCII case, with a base of at least one character.
[[nodiscard]] bool HasExtension(std::string_view name, std::string_view ext);

// File names of the MDL files directly in `dir` as the plug-in lists them, sorted by bytes.
// Returns false when the folder cannot be listed.
[[nodiscard]] bool ListModModels(const std::filesystem::path& dir, std::vector<std::string>& names);

// The TEX partner's name as the plug-in forms it: the last four characters replaced by ".tex".
[[nodiscard]] std::string PartnerName(std::string_view mdlName);

// Finds the entry of `dir` whose name equals `wanted` ignoring ASCII case, as Windows would open it.
// An exact match wins over case variants, which only a case-sensitive file system can hold.
// Returns false when there is none; `found` then is empty.
[[nodiscard]] bool FindIgnoringCase(const std::filesystem::path& dir, std::string_view wanted, std::string& found);

// JSON string literal (with its quotes) for any bytes: printable ASCII stays, `"` and `\` and every
// other byte are escaped, bytes as \u00XX, so the result is valid JSON whatever the input holds.
[[nodiscard]] std::string JsonString(std::string_view bytes);

// The internal model name: the name field up to its NUL, at most 40 bytes.
[[nodiscard]] std::string ModelName(const qelassets::HumanoidModel& model);

struct MdlVerdict {
    ReadStatus read = ReadStatus::Missing;
    bool ok = false;
    qelassets::HumanoidModel model{};
    qelassets::Rejection why{};
    bool haveWhy = false;  // the validator ran through its why overload and rejected
};

struct TexVerdict {
    ReadStatus read = ReadStatus::Missing;
    std::int32_t result = 0;
    qelassets::Rejection why{};
    bool haveWhy = false;
};

// With `wantWhy` the verdict comes from the why overload alone, so the reason and the verdict
// cannot disagree; without it the plain overload that the plug-in calls decides.
[[nodiscard]] MdlVerdict JudgeMdl(const std::vector<std::uint8_t>& bytes, bool wantWhy);
[[nodiscard]] TexVerdict JudgeTex(const std::vector<std::uint8_t>& bytes, bool wantWhy);

// Runs the tool on its arguments (without the program name); returns the exit status:
// 0 all acceptable, 1 something rejected, 2 usage or I/O error.
[[nodiscard]] int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qelcheck
