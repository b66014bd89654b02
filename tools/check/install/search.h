// The installation check's bounded search of a game folder for what a player put in the wrong
// place: copies of the plug-in under another name or in another folder, and ModModels folders
// anywhere. It lists at most three levels below the game's folder and 10,000 entries in all, and
// follows no link out of the folder (the source does not offer one); what the bounds left out is
// reported, never guessed at.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/check/install/install_core.h"

namespace qelcheck::install {

struct SearchLimits {
    std::size_t depth = 3;        // levels of folders below the game's folder that are listed
    std::size_t entries = 10000;  // entries seen in all
    std::size_t modules = 200;    // .asi and .dll files kept for a look at their content
};

struct SearchResult {
    std::vector<std::string> named;        // files named like the plug-in (relative paths, '/')
    std::vector<std::string> modules;      // other .asi and .dll files, in the order met
    std::vector<std::string> modModels;    // folders named ModModels in any case, the game's own too
    std::size_t entries = 0;               // entries seen
    bool modulesCut = false;               // more .asi and .dll files than the limit were met
    std::vector<std::string> notSearched;  // folders left unlisted by the entries' bound
    std::size_t deeper = 0;                // folders below the deepest level listed, not entered
    std::vector<std::string> unlistable;   // folders that could not be listed
};

// True for the names a copy of the plug-in gets from a browser, an unpacker or a rename:
// Quenmarl*.asi (Quenmarl.asi itself too), Quenmarl.asi.* and Quenmarl*.dll, without regard to
// ASCII case.
[[nodiscard]] bool NamedLikeThePlugin(const std::string& name);

// Breadth first from the game's folder, whose entries `root` are already listed, in name order
// within each folder.
[[nodiscard]] SearchResult SearchGameFolder(InstallSource& source, const std::vector<DirEntry>& root,
                                            const SearchLimits& limits = {});

}  // namespace qelcheck::install
