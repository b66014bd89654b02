// A folder's pairs as the plug-in's listing and spawn find them: the entries in the checker's
// order, the MDL entries with their partners, the entries that take no part in a pair, and a
// pair judged in the plug-in's order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/core/read_status.h"
#include "tools/check/models/verdict.h"

namespace qelcheck {

// One direct entry of a folder: its name as bytes (UTF-8 where the system has a choice),
// whether it is a regular file and whether it is a folder (neither: a pipe, a device, ...).
struct DirEntry {
    std::string name;
    bool isRegular = false;
    bool isFolder = false;
    // For an entry that is neither: what stands under the name (Loop, Missing for a dangling
    // link, NotAFile for a pipe, a device or a socket, Outside for a link the installation check
    // does not follow); Ok otherwise.
    ReadStatus other = ReadStatus::Ok;
    bool isLink = false;  // a symbolic link, whatever it leads to
};

// Sorts a folder's entries by name bytes, the order in which the checker lists them.
void SortEntries(std::vector<DirEntry>& entries);

// The places 0 to n-1 in the order of the bytes of name(place), for names that are unique:
// `at` of the k-th key is the place of the k-th name.
struct OrderKey {
    std::uint64_t chunk;  // the sort's working key
    std::size_t at;
};
[[nodiscard]] std::vector<OrderKey> ByteOrder(std::size_t n, const std::function<std::string_view(std::size_t)>& name);

// The number of regular files the plug-in counts as TEX files.
[[nodiscard]] std::uint32_t TexCount(const std::vector<DirEntry>& entries);

// Finds, among sorted entries, the one whose name equals `wanted` ignoring case as Windows' file
// systems do (one upper case per UTF-16 unit, upcase.h), as Windows would open it. An exact match
// wins over case variants; else the smallest name by bytes.
[[nodiscard]] bool FindInSnapshot(const std::vector<DirEntry>& entries, std::string_view wanted, std::string& found);

// One MDL entry of a folder and its partner as the listing finds them.
struct PairNames {
    std::string mdlName;
    std::string wantedTex;  // the partner's name as the plug-in forms it
    bool havePartner = false;
    std::string texName;                                  // the entry found for it, when havePartner
    std::size_t texEntry = static_cast<std::size_t>(-1);  // that entry's place in the entries
};

// The pairs of a folder's sorted entries, in listing order. The partner search goes through an
// index by case-folded name, so a folder of n entries takes time in proportion to n.
[[nodiscard]] std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries);

// The same pairs as places in the entries, planned before any file is read: the index of the
// planning is gone by then, and the reads walk the entries in order. `tex` is kNoPartner for an
// MDL entry without a partner.
struct PairPlaces {
    static constexpr std::uint32_t kNoPartner = 0xFFFFFFFF;
    std::uint32_t mdl;
    std::uint32_t tex;
};
[[nodiscard]] std::vector<PairPlaces> PlanPairPlaces(const std::vector<DirEntry>& entries);

// The names of a planned pair, written into `pair`, whose strings keep their room.
void NamesOf(const std::vector<DirEntry>& entries, PairPlaces places, PairNames& pair);

// The entries of a folder that take no part in a pair but that a model maker may mistake for
// one: a TEX file that no MDL entry pairs with (the plug-in counts it in its TEX count and lists
// nothing for it), and a folder named like an MDL or TEX file (the plug-in skips folders: not
// counted, not listed, not entered). Anything else that is not a folder (a pipe, a device, a
// link that leads nowhere) the plug-in lists and counts like a file.
struct Extra {
    std::string name;
    enum Kind { LoneTex, Folder } kind = LoneTex;
};
[[nodiscard]] std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs);
// The same, told which entries the pairs found as partners (`partner[k]` for the entry at k).
[[nodiscard]] std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<bool>& partner);

// Everything known about one pair after the plug-in's steps.
struct PairOutcome {
    std::string mdlShown;
    std::string texShown;
    bool havePartner = false;
    // The partner's name differs from the name the plug-in opens only in case: found where the
    // folder ignores case, not in a case-sensitive one. `opens` is the name the plug-in opens.
    bool caseOnly = false;
    std::string opens;
    MdlVerdict mdl;
    TexVerdict tex;
    bool texJudged = false;
    const char* message = nullptr;  // the status line's message for a refused pair, else null
    std::string detail;             // which file, and why, for a refused pair
};

// One pair in the plug-in's order: both files are read (by the caller), then the model is judged,
// and the archive only when the model passed.
[[nodiscard]] PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl,
                                    const FileBytes& tex, bool wantWhy);

// The same outcome written into `p`, whose strings keep their room from one pair to the next.
void JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl, const FileBytes& tex,
               bool wantWhy, PairOutcome& p);

}  // namespace qelcheck
