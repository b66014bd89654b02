#include "tools/check/install/search.h"

#include "tools/check/core/names.h"

namespace qelcheck::install {
namespace {

bool StartsWith(const std::string& name, const char* prefix) {
    const std::string p = prefix;
    return name.size() >= p.size() && EqualIgnoringAsciiCase(name.substr(0, p.size()), p);
}

bool EndsWith(const std::string& name, const char* suffix) {
    const std::string s = suffix;
    return name.size() >= s.size() && EqualIgnoringAsciiCase(name.substr(name.size() - s.size()), s);
}

bool IsModule(const std::string& name) { return EndsWith(name, ".asi") || EndsWith(name, ".dll"); }

std::string Join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

}  // namespace

bool NamedLikeThePlugin(const std::string& name) {
    if (StartsWith(name, "Quenmarl.asi.") && name.size() > 13) return true;
    return StartsWith(name, "Quenmarl") && IsModule(name);
}

SearchResult SearchGameFolder(InstallSource& source, const SearchLimits& limits) {
    SearchResult r;
    struct Pending {
        std::string rel;
        std::size_t depth;
    };
    std::vector<Pending> pending{{std::string(), 0}};
    std::vector<DirEntry> entries;
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const Pending folder = pending[next];
        if (r.entries >= limits.entries) {
            for (std::size_t i = next; i < pending.size(); ++i) r.notSearched.push_back(pending[i].rel);
            break;
        }
        if (!source.List(folder.rel, entries)) {
            r.unlistable.push_back(folder.rel);
            continue;
        }
        // A folder is taken whole or not at all; its entries past the bound are still looked at.
        r.entries += entries.size();
        for (const DirEntry& e : entries) {
            const std::string rel = Join(folder.rel, e.name);
            if (e.isFolder) {
                if (EqualIgnoringAsciiCase(e.name, "ModModels")) r.modModels.push_back(rel);
                if (folder.depth < limits.depth) {
                    pending.push_back({rel, folder.depth + 1});
                } else {
                    ++r.deeper;
                }
                continue;
            }
            if (!e.isRegular) continue;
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
