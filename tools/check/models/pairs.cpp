// A folder's entries in the checker's order, its pairs and extra entries, and a pair judged in the
// plug-in's order.
#include "tools/check/models/pairs.h"

#include <algorithm>
#include <unordered_map>

#include "tools/check/core/names.h"
#include "plugin/words.h"
#include "tools/check/core/upcase.h"

namespace qelcheck {

void SortEntries(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

std::uint32_t TexCount(const std::vector<DirEntry>& entries) {
    std::uint32_t n = 0;
    for (const DirEntry& entry : entries) {
        if (!entry.isFolder && HasExtension(entry.name, ".tex")) {
            ++n;
        }
    }
    return n;
}

bool FindInSnapshot(const std::vector<DirEntry>& entries, std::string_view wanted, std::string& found) {
    found.clear();
    bool any = false;
    // Entries are sorted, so the first case variant is the smallest by bytes.
    for (const DirEntry& entry : entries) {
        if (entry.name == wanted) {
            found = entry.name;
            return true;
        }
        if (!any && EqualIgnoringCase(entry.name, wanted)) {
            found = entry.name;
            any = true;
        }
    }
    return any;
}

namespace {

// Every regular file by case-folded name, each list in the entries' (sorted) order.
std::unordered_map<std::string, std::vector<std::size_t>> IndexByFoldedName(const std::vector<DirEntry>& entries) {
    std::unordered_map<std::string, std::vector<std::size_t>> index;
    index.reserve(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) index[FoldName(entries[k].name)].push_back(k);
    return index;
}

// As FindInSnapshot, through the index: the exact name, else the first (smallest) case variant.
bool FindInIndex(const std::unordered_map<std::string, std::vector<std::size_t>>& index,
                 const std::vector<DirEntry>& entries, const std::string& wanted, std::size_t& found) {
    const auto it = index.find(FoldName(wanted));
    if (it == index.end()) return false;
    found = it->second.front();
    for (const std::size_t k : it->second) {
        if (entries[k].name == wanted) {
            found = k;
            break;
        }
    }
    return true;
}

}  // namespace

std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries) {
    const auto index = IndexByFoldedName(entries);
    std::vector<PairNames> pairs;
    for (const DirEntry& entry : entries) {
        // The plug-in skips only folders: a pipe or a device named x.mdl is an entry too, which
        // then cannot be read.
        if (entry.isFolder || !HasExtension(entry.name, ".mdl")) continue;
        PairNames pair;
        pair.mdlName = entry.name;
        pair.wantedTex = PartnerName(entry.name);
        std::size_t k = 0;
        pair.havePartner = FindInIndex(index, entries, pair.wantedTex, k);
        if (pair.havePartner) pair.texName = entries[k].name;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs) {
    std::unordered_map<std::string, bool> partners;
    partners.reserve(pairs.size());
    for (const PairNames& p : pairs)
        if (p.havePartner) partners[p.texName] = true;
    std::vector<Extra> extras;
    for (const DirEntry& e : entries) {
        const bool mdl = HasExtension(e.name, ".mdl"), tex = HasExtension(e.name, ".tex");
        if ((!mdl && !tex) || partners.count(e.name)) continue;
        if (e.isFolder) {
            extras.push_back({e.name, Extra::Folder});
        } else if (tex) {
            extras.push_back({e.name, Extra::LoneTex});
        }
    }
    return extras;
}

PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl, const FileBytes& tex,
                      bool wantWhy) {
    return JudgePair(
        folder, names, mdl, [&tex] { return tex; }, wantWhy);
}

PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl,
                      const std::function<FileBytes()>& readTex, bool wantWhy) {
    PairOutcome p;
    p.mdlShown = JoinForDisplay(folder, names.mdlName);
    p.havePartner = names.havePartner;
    p.caseOnly = names.havePartner && names.texName != names.wantedTex;
    p.opens = names.wantedTex;
    p.texShown = JoinForDisplay(folder, names.havePartner ? names.texName : names.wantedTex);
    p.mdl.read = mdl.read;
    // The model is judged while its bytes are there; the verdict counts only when both files
    // could be read, as the plug-in judges nothing before it holds both.
    MdlVerdict model;
    const bool judgeModel = mdl.read == ReadStatus::Ok && names.havePartner;
    if (judgeModel) model = JudgeMdl(mdl.data, mdl.size, wantWhy);
    const FileBytes tex = names.havePartner ? readTex() : FileBytes{};
    p.tex.read = names.havePartner ? tex.read : ReadStatus::Missing;

    if (p.mdl.read != ReadStatus::Ok || p.tex.read != ReadStatus::Ok) {
        p.message = kUnreadablePairMessage;
        p.detail = p.mdl.read != ReadStatus::Ok
                       ? std::string("MDL file: ") + ReadStatusText(p.mdl.read)
                       : "TEX file " + TextName(p.texShown) + ": " + ReadStatusText(p.tex.read);
        return p;
    }
    p.mdl = model;
    if (!p.mdl.ok) {
        p.message = kRejectedPairMessage;
        p.detail = "MDL file: " + (p.mdl.haveWhy ? WhyText(p.mdl.why) : std::string("refused; ") + kWhyHint);
        return p;
    }
    p.tex = JudgeTex(tex.data, tex.size, wantWhy);
    p.texJudged = true;
    if (p.tex.result == 0) {
        p.message = kRejectedPairMessage;
        p.detail = "TEX file: " + (p.tex.haveWhy ? WhyText(p.tex.why) : std::string("refused; ") + kWhyHint);
    }
    return p;
}

}  // namespace qelcheck
