// Names as the checker reads and shows them: the endings and partners the plug-in looks for,
// names escaped for the text output and for JSON, and the menu's labels and counts line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "assets/qelassets.h"

namespace qelcheck {

// True when `name` ends in `ext` (".mdl" or ".tex") ignoring ASCII case, with a base of at least one character.
[[nodiscard]] bool HasExtension(std::string_view name, std::string_view ext);

[[nodiscard]] bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// The TEX partner's name as the plug-in forms it: the last four characters replaced by ".tex".
[[nodiscard]] std::string PartnerName(std::string_view mdlName);
// The same name written into `out`, which keeps its room.
void PartnerName(std::string_view mdlName, std::string& out);

// What a path given by itself is checked as, by its name alone (a folder is told apart by the caller).
enum class FileKind { Mdl, Tex, Other };
[[nodiscard]] FileKind KindOf(std::string_view name);

// True for a name ending in .exe (any case): a game executable, for the game-build check.
[[nodiscard]] bool IsExecutableName(std::string_view name);

// The path of a folder's member as the user would write it after the folder they gave.
[[nodiscard]] std::string JoinForDisplay(const std::string& folder, const std::string& name);
// The same path written into `out`, which keeps its room.
void JoinForDisplay(const std::string& folder, std::string_view name, std::string& out);

// JSON string literal (with its quotes) for a text: valid UTF-8 stays as that text and every byte
// that is not part of valid UTF-8 becomes U+FFFD, so the result is valid JSON, also for a strict
// parser, whatever the input holds.
[[nodiscard]] std::string JsonString(std::string_view bytes);

// A JSON member for a name: "key":"text", the text as JsonString gives it; when the name is not
// valid UTF-8 also "keyBytes":"..." with the name's exact bytes in base64 (RFC 4648, padded).
[[nodiscard]] std::string JsonName(const char* key, std::string_view name);

// A name for the text output, escaped visibly so that it stays on its line and cannot drive the
// terminal: control bytes, DEL, the C1 controls, the layout controls (qeltext::IsLayoutControl:
// the bidirectional controls and the line and paragraph separators) and bytes that are not valid
// UTF-8 become \xHH, a backslash in a name becomes \\ (except on Windows, where it is the
// separator); other valid UTF-8 stays as it is.
[[nodiscard]] std::string TextName(std::string_view bytes);
// TextName's text put after what `out` holds, with no string of its own.
void AppendTextName(std::string& out, std::string_view bytes);

// The internal model name: the name field up to its NUL, at most 40 bytes.
[[nodiscard]] std::string_view ModelNameBytes(const qelassets::HumanoidModel& model);
[[nodiscard]] std::string ModelName(const qelassets::HumanoidModel& model);

// The menu's label for a file name given as UTF-8: one byte per UTF-16 unit of the name (the
// plug-in's wide characters), the unit itself when it is 32 to 125, else '?', at most 95 bytes.
// A byte that is not part of valid UTF-8 counts as one unit.
[[nodiscard]] std::string MenuLabel(std::string_view utf8Name);

// The menu's counts line for a listing.
[[nodiscard]] std::string CountsLine(std::uint32_t mdlCount, std::uint32_t texCount, std::uint32_t listed);

}  // namespace qelcheck
