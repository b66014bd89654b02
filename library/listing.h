// The ModModels listing: the entries of the menu and the counts of the last listing.
#pragma once

#include <cstdint>

#include "../plugin/facts.h"

// Rows below gEntryCount are valid; rows above may hold older entries.
static wchar_t gEntryFiles[MaxEntries][260];  // file name with extension, without the folder
static char gEntryLabels[MaxEntries][96];     // printable first 95 characters of the name
static std::uint32_t gEntryCount;
static std::uint32_t gMdlCount;  // every MDL file seen, listed or not
static std::uint32_t gTexCount;

// One pass over the ModModels folder for `extension`: counts every matching file in `counter`
// and, with `list`, makes it an entry while fewer than MaxEntries exist.
static void Scan(const wchar_t* extension, std::uint32_t& counter, bool list);
