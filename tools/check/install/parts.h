// The installation check's parts: what every check reads (the folder, its listing, the options),
// the findings they add, what a check hands to the ones after it, the checks themselves (one
// file each) and the small helpers they share. Inside the installation check only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/facts.h"
#include "plugin/words.h"
#include "tools/check/install/install_core.h"
#include "tools/check/install/pe.h"
#include "tools/check/install/search.h"

namespace qelcheck::install {

// The longest path the plug-in builds in its buffers, in UTF-16 units (its ANSI forms are held
// to the same number of bytes).
inline constexpr std::size_t kMaxPath = kPathBufferUnits - 1;

// What the plug-in appends to its folder (the executable's path up to its last backslash), from
// its own names and patterns: the ModModels folder; after that folder, the part of its search
// pattern for models ("\*.mdl") and the way to its log ("\..\Quenmarl.log").
struct Appended {
    std::string modModels;
    std::string pattern;
    std::string log;
    // The longest folder (up to its last backslash) for which the plug-in starts, and for which
    // its menu lists models.
    std::size_t maxGameFolder = 0;
    std::size_t maxListingFolder = 0;
};
[[nodiscard]] const Appended& AppendedNames();

inline constexpr char kPluginName[] = "Quenmarl.asi";

// What every check reads: the game's folder through its source, the options, the folder as the
// user wrote it (or the executable's folder) and its direct entries.
struct Folder {
    InstallSource& src;
    const InstallOptions& opt;
    std::string given;
    std::vector<DirEntry> entries;

    [[nodiscard]] std::string Shown(const std::string& rel) const;
};

// The findings of the checks, in order.
class Findings {
public:
    Findings(const Folder& folder, std::vector<Finding>& out) : folder_(folder), out_(out) {}
    void Add(const char* check, Level level, std::string text, std::string fix = {}, std::string json = {});
    // A finding made whole beforehand (a pair's, weighed once all pairs are judged).
    void Push(Finding finding) { out_.push_back(std::move(finding)); }
    [[nodiscard]] std::size_t Count() const { return out_.size(); }
    // Names an entry of the folder at `dir` that was looked for as a file (or, with `folder`, a
    // folder) but cannot be used as one, and why; `then` ends the line. A link out of the game's
    // folder is not followed: its line says it was not checked, at most a warning, with no fix.
    void NotUsed(const char* check, const std::string& dir, const DirEntry& e, bool folder = false,
                 Level level = Level::Info, const std::string& then = ", so it was not used", std::string fix = {});

private:
    const Folder& folder_;
    std::vector<Finding>& out_;
};

// The executable the later checks judge by: the first supported one, else the first one read.
struct GameFound {
    bool haveExe = false;
    bool foreign = false;  // exeBytes are not the supported build
    std::string exeName;
    std::vector<std::uint8_t> exeBytes;
};

// The executable's path as the game sees it, when it is known.
struct PathsFound {
    std::u16string exeWindows;  // empty when unknown
    std::size_t lastSlash = 0;  // its last backslash
    bool pathsOk = false;       // the plug-in gets as far as the listing
    // How far the plug-in gets at the executable's path: not known (no path), not started,
    // started with a search pattern too long to list anything, started and listing.
    enum class Reach { Unknown, Silent, NoListing, Lists } reach = Reach::Unknown;
};

// The plug-in's copies: the folders that hold one ("" for the game's folder), and the bounded
// search below the game's folder, whose ModModels folders the next check looks at.
struct PluginFound {
    std::vector<std::string> folders;
    SearchResult search;
};

// The project's own programs and plug-in, known by the product name of their version resource.
[[nodiscard]] bool IsProjectProgram(const PeInfo& info);
[[nodiscard]] bool IsProjectPlugin(const PeInfo& info);
// "A", "A and B", "A, B and C".
[[nodiscard]] std::string Listed(const std::vector<std::string>& items);

// 1. Every executable directly in the folder (only `exeGiven` when one was given) through the
// build check.
[[nodiscard]] GameFound CheckGames(const Folder& f, const std::string& exeGiven, Findings& out);
// 2. The lengths that decide whether the plug-in starts, lists and logs.
[[nodiscard]] PathsFound CheckPaths(const Folder& f, const GameFound& game, Findings& out);
// 3. DLLs beside the game under the names of DLLs it imports.
void CheckLoader(const Folder& f, const GameFound& game, Findings& out);
// 4. The plug-in's copies beside the game and in the folders loaders search, and anywhere else the
// bounded search finds one by its name or its content.
[[nodiscard]] PluginFound CheckPlugin(const Folder& f, Findings& out);
// 5. The ModModels folder beside the executable, its listing and each pair's verdict.
void CheckModModels(const Folder& f, const PathsFound& paths, const PluginFound& plugin, Findings& out);
// 6. Quenmarl.log beside the executable, and its copy in the VirtualStore folder.
void CheckLog(const Folder& f, const PathsFound& paths, Findings& out);

// ASCII lower case.
[[nodiscard]] std::string Lower(std::string s);
// "1 unit", "2 units".
[[nodiscard]] std::string Units(std::size_t n);
// The entry named `wanted` ignoring ASCII case (an exact match first, else the smallest name by
// bytes), of the kind asked for, in entries of any order.
[[nodiscard]] const DirEntry* Find(const std::vector<DirEntry>& entries, const std::string& wanted, bool folder);
// The entry named `wanted` ignoring ASCII case that stands there but cannot be used as a file (or,
// with `folder`, as a folder): a link loop, a dangling link, a pipe or a device, a link out of the
// game's folder, or a folder where a file is wanted. A file where a folder is wanted is left to
// the caller. Among several, the smallest name by bytes.
[[nodiscard]] const DirEntry* Unusable(const std::vector<DirEntry>& entries, const std::string& wanted,
                                       bool folder = false);
// Why such an entry cannot be used: "a folder, not a file", "a symbolic link that leads nowhere", ...
[[nodiscard]] std::string WhyUnusable(const DirEntry& e, bool folder = false);
// A JSON member after others: ,"key":"text" or ,"key":n.
[[nodiscard]] std::string JsonMember(const char* key, const std::string& text);
[[nodiscard]] std::string JsonMember(const char* key, std::uint64_t n);
// A member of the folder at `rel`.
[[nodiscard]] std::string Join(const std::string& rel, const std::string& name);
// A relative path with the system's separator, for display.
[[nodiscard]] std::string Native(std::string rel);
// The folder of a relative path ("" for the game's folder).
[[nodiscard]] std::string Parent(const std::string& rel);

}  // namespace qelcheck::install
