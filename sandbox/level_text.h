// A level file's text as its messages see it: the key path, line and column of a value, and the
// file's bytes made printable for a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace sandbox {

struct Place {
    std::size_t line = 1, column = 1;
};

// "where.key", or "key" at the top.
std::string JoinPath(const std::string& where, const std::string& key);

// Called at the first byte of each value, text[at], with its key path ("changes[0].ai.count"),
// the number of arrays and objects around it and its place; true stops the walk.
using ValueVisit = std::function<bool(const std::string& path, std::size_t depth, Place place, std::size_t at)>;
// Walks the values of a JSON text in order. The text has been read by the JSON parser up to the
// place looked for, so the walk only follows it: at anything it does not expect it stops.
void WalkValues(const std::string& text, const ValueVisit& visit);

// The place of the value at `where`, or of the nearest enclosing value the text holds (a key
// that is missing is reported at its object). A key given twice counts where it was last given,
// as the parser keeps the last.
Place PlaceOf(const std::string& text, std::string where);

// The bytes as a terminal shows them: printable ASCII and whole UTF-8 characters as they are,
// every other byte (a NUL, a control, a stray or cut UTF-8 byte) as \xNN.
std::string Printable(const std::string& s);
// Printable(s) cut after `most` bytes (never inside a character or a \xNN), "..." marking a cut.
std::string Shown(const std::string& s, std::size_t most);

}  // namespace sandbox
