// A folder's entries in the checker's order, its pairs and extra entries, and a pair judged in the
// plug-in's order.
#include "tools/check/models/pairs.h"

#include <algorithm>
#include <string_view>

#include "tools/check/core/names.h"
#include "plugin/words.h"
#include "tools/check/core/upcase.h"

namespace qelcheck {

void SortEntries(std::vector<DirEntry>& entries) {
    // Sorting views of the names moves three words per step instead of whole entries; each entry
    // is then moved once, to its place. Names are unique, so the order is fully determined.
    struct Key {
        std::string_view name;
        std::size_t at;
    };
    std::vector<Key> keys(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) keys[k] = {entries[k].name, k};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
    // Place k takes the entry that was at keys[k].at: each cycle of the permutation is followed
    // once, in place, and a place that is done is marked as its own.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keys[i].at == i) continue;
        DirEntry held = std::move(entries[i]);
        for (std::size_t j = i;;) {
            const std::size_t from = keys[j].at;
            keys[j].at = j;
            if (from == i) {
                entries[j] = std::move(held);
                break;
            }
            entries[j] = std::move(entries[from]);
            j = from;
        }
    }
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

// Every entry by the hash of its case-folded name, in a table of open addressing: no key is
// built and nothing is allocated per entry.
class FoldedIndex {
public:
    explicit FoldedIndex(const std::vector<DirEntry>& entries) : entries_(entries), hashes_(entries.size()) {
        std::size_t size = 16;
        while (size < 2 * entries.size()) size *= 2;
        slots_.assign(size, kEmpty);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            hashes_[k] = FoldedHash(entries[k].name);
            std::size_t at = hashes_[k] & (size - 1);
            while (slots_[at] != kEmpty) at = (at + 1) & (size - 1);
            slots_[at] = k;
        }
    }

    // As FindInSnapshot: the exact name, else the first (smallest) case variant.
    bool Find(const std::string& wanted, std::size_t& found) const {
        const std::uint64_t h = FoldedHash(wanted);
        const std::size_t mask = slots_.size() - 1;
        bool any = false;
        for (std::size_t at = h & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
            const std::size_t k = slots_[at];
            if (hashes_[k] != h) continue;
            if (entries_[k].name == wanted) {
                found = k;
                return true;
            }
            if ((!any || k < found) && EqualIgnoringCase(entries_[k].name, wanted)) {
                found = k;
                any = true;
            }
        }
        return any;
    }

private:
    static constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
    const std::vector<DirEntry>& entries_;
    std::vector<std::uint64_t> hashes_;
    std::vector<std::size_t> slots_;
};

}  // namespace

std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries) {
    const FoldedIndex index(entries);
    std::vector<PairNames> pairs;
    // Counted first: a vector grown by doubling would touch about twice the memory.
    pairs.reserve(static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const DirEntry& e) {
        return !e.isFolder && HasExtension(e.name, ".mdl");
    })));
    for (const DirEntry& entry : entries) {
        // The plug-in skips only folders: a pipe or a device named x.mdl is an entry too, which
        // then cannot be read.
        if (entry.isFolder || !HasExtension(entry.name, ".mdl")) continue;
        PairNames pair;
        pair.mdlName = entry.name;
        pair.wantedTex = PartnerName(entry.name);
        std::size_t k = 0;
        pair.havePartner = index.Find(pair.wantedTex, k);
        if (pair.havePartner) {
            pair.texName = entries[k].name;
            pair.texEntry = k;
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs) {
    // A folder's names are unique: an entry is a partner when a pair found it at its place.
    std::vector<bool> partner(entries.size(), false);
    for (const PairNames& p : pairs)
        if (p.havePartner && p.texEntry < entries.size()) partner[p.texEntry] = true;
    std::vector<Extra> extras;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const DirEntry& e = entries[k];
        const bool mdl = HasExtension(e.name, ".mdl"), tex = HasExtension(e.name, ".tex");
        if ((!mdl && !tex) || partner[k]) continue;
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
