/*
 * Walks the game's folder breadth first and sorts what it meets into files named like the plug-in,
 * other .asi and .dll modules, and ModModels folders. It judges by name only and opens no file. A
 * queue of folders drives the walk, and limits on entries, depth and modules bound it; what they
 * leave out is recorded in the result so that the caller can report it.
 */
#include "tools/check/install/search.h"

#include <algorithm>
#include <string_view>

#include "tools/check/core/names.h"

namespace qelcheck::install {
namespace {

bool StartsWith(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() && EqualIgnoringAsciiCase(name.substr(0, prefix.size()), prefix);
}

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && EqualIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

bool IsModule(std::string_view name) { return EndsWith(name, ".asi") || EndsWith(name, ".dll"); }

std::string Join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

}  // namespace

bool NamedLikeThePlugin(const std::string& name) {
    // The prefix is 13 characters, so something must follow its last dot: Quenmarl.asi.bak
    // matches, "Quenmarl.asi." does not.
    if (StartsWith(name, "Quenmarl.asi.") && name.size() > 13) return true;
    return StartsWith(name, "Quenmarl") && IsModule(name);
}

SearchResult SearchGameFolder(InstallSource& source, const std::vector<DirEntry>& root, const SearchLimits& limits) {
    SearchResult r;
    struct Pending {
        std::string rel;
        std::size_t depth;
    };
    std::vector<Pending> pending{{std::string(), 0}};
    std::vector<DirEntry> listed;
    // The entries of a folder that the search keeps, taken in name order.
    std::vector<const DirEntry*> kept;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        // A copy, because the push_back below can reallocate `pending` and leave a reference
        // dangling.
        const Pending folder = pending[next];
        // Tested before a folder is listed: with a limit of 100 and 99 counted, a folder of 500 is
        // still taken, and the next one stops the walk.
        if (r.entries >= limits.entries) {
            for (std::size_t i = next; i < pending.size(); ++i) r.notSearched.push_back(pending[i].rel);
            break;
        }
        if (next != 0 && !source.List(folder.rel, listed)) {
            r.unlistable.push_back(folder.rel);
            continue;
        }
        const std::vector<DirEntry>& entries = next == 0 ? root : listed;
        // A folder is taken whole or not at all; its entries past the bound are still looked at.
        r.entries += entries.size();
        // These pointers go into `entries` and die when the next List call refills `listed`.
        kept.clear();
        for (const DirEntry& e : entries) {
            if (e.isFolder || (e.isRegular && (NamedLikeThePlugin(e.name) || IsModule(e.name)))) kept.push_back(&e);
        }
        // Makes the result independent of the listing's order, which decides which modules fit
        // under the cap.
        std::sort(kept.begin(), kept.end(), [](const DirEntry* a, const DirEntry* b) { return a->name < b->name; });
        for (const DirEntry* k : kept) {
            const DirEntry& e = *k;
            const std::string rel = Join(folder.rel, e.name);
            if (e.isFolder) {
                if (EqualIgnoringAsciiCase(e.name, "ModModels")) r.modModels.push_back(rel);
                // The root has depth 0, so a limit of 2 lists folders one and two levels down and
                // counts those at three.
                if (folder.depth < limits.depth) {
                    pending.push_back({rel, folder.depth + 1});
                } else {
                    ++r.deeper;
                }
                continue;
            }
            if (NamedLikeThePlugin(e.name)) {
                r.named.push_back(rel);
            } else if (IsModule(e.name)) {
                if (r.modules.size() < limits.modules) {
                    r.modules.push_back(rel);
                } else {
                    r.modulesCut = true;
                }
            }
        }
    }
    return r;
}

}  // namespace qelcheck::install
