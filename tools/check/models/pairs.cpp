// A folder's entries in the checker's order, its pairs and extra entries, and a pair judged in the
// plug-in's order.
#include "tools/check/models/pairs.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tools/check/core/names.h"
#include "plugin/words.h"
#include "tools/check/core/upcase.h"

namespace qelcheck {

namespace {

// Seven bytes of a name from `depth`, big-endian, above a tag of how many bytes are left there
// (eight standing for "more than seven"): as integers these chunks order names sharing their
// first `depth` bytes as their bytes do, a name before every longer name it begins. Names that
// share many bytes (model0001.mdl, model0002.mdl, ...) are then told apart by comparing integers,
// not by comparing their common beginnings over and over.
std::uint64_t Chunk(std::string_view name, std::size_t depth) {
    std::uint64_t chunk = 0;
    const std::size_t left = name.size() - depth;
    for (std::size_t k = 0; k < 7; ++k) {
        chunk = (chunk << 8) | (k < left ? static_cast<unsigned char>(name[depth + k]) : 0u);
    }
    return (chunk << 8) | (left > 7 ? 8u : left);
}

// Sorts keys by chunk, a byte at a time from the lowest (a stable radix sort through `scratch`),
// skipping each byte that all keys share; a few keys are sorted by comparison.
void SortByChunk(OrderKey* keys, OrderKey* scratch, std::size_t n) {
    if (n < 64) {
        std::sort(keys, keys + n, [](const OrderKey& a, const OrderKey& b) { return a.chunk < b.chunk; });
        return;
    }
    std::size_t counts[8][256] = {};
    for (std::size_t k = 0; k < n; ++k)
        for (unsigned b = 0; b < 8; ++b) ++counts[b][(keys[k].chunk >> (8 * b)) & 0xFF];
    OrderKey* from = keys;
    OrderKey* to = scratch;
    for (unsigned b = 0; b < 8; ++b) {
        std::size_t* count = counts[b];
        if (count[(keys[0].chunk >> (8 * b)) & 0xFF] == n) continue;
        std::size_t at = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            const std::size_t c = count[v];
            count[v] = at;
            at += c;
        }
        for (std::size_t k = 0; k < n; ++k) to[count[(from[k].chunk >> (8 * b)) & 0xFF]++] = from[k];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + n, keys);
}

}  // namespace

std::vector<OrderKey> ByteOrder(std::size_t n, const std::function<std::string_view(std::size_t)>& name) {
    std::vector<OrderKey> keys(n);
    std::vector<OrderKey> scratch(n);
    for (std::size_t k = 0; k < n; ++k) keys[k] = {Chunk(name(k), 0), k};
    // Runs of keys with equal chunks that go on beyond them, each sorted by its next chunk.
    struct Run {
        std::size_t begin, end, depth;
    };
    std::vector<Run> runs{{0, n, 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        if (run.depth > 0) {
            for (std::size_t k = run.begin; k < run.end; ++k) keys[k].chunk = Chunk(name(keys[k].at), run.depth);
        }
        SortByChunk(keys.data() + run.begin, scratch.data(), run.end - run.begin);
        for (std::size_t i = run.begin; i < run.end;) {
            std::size_t j = i + 1;
            while (j < run.end && keys[j].chunk == keys[i].chunk) ++j;
            if (j - i > 1 && (keys[i].chunk & 0xFF) == 8) runs.push_back({i, j, run.depth + 7});
            i = j;
        }
    }
    return keys;
}

void SortEntries(std::vector<DirEntry>& entries) {
    // Sorting chunks of the names moves two words per step instead of whole entries; each entry
    // is then moved once, to its place. Names are unique, so the order is fully determined.
    std::vector<OrderKey> keys =
        ByteOrder(entries.size(), [&entries](std::size_t k) { return std::string_view(entries[k].name); });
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

// The entries named .tex (in any case) by the hash of their case-folded names, in a table of open
// addressing at most half full: no key is built and nothing is allocated per entry. A partner's
// name ends in .tex, and so does every name that folds to it, since no unit beyond ASCII has an
// ASCII upper case.
class FoldedIndex {
public:
    explicit FoldedIndex(const std::vector<DirEntry>& entries) : entries_(entries), hashes_(entries.size()) {
        const auto tex = [](const DirEntry& e) { return HasExtension(e.name, ".tex"); };
        const auto count = static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), tex));
        std::size_t size = 16;
        while (size < 2 * count) size *= 2;
        slots_.assign(size, kEmpty);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (!tex(entries[k])) continue;
            hashes_[k] = static_cast<std::uint32_t>(FoldedHash(entries[k].name));
            std::size_t at = hashes_[k] & (size - 1);
            while (slots_[at] != kEmpty) at = (at + 1) & (size - 1);
            slots_[at] = static_cast<std::uint32_t>(k);
        }
    }

    // As FindInSnapshot: the exact name, else the first (smallest) case variant.
    bool Find(std::string_view wanted, std::size_t& found) const {
        const auto h = static_cast<std::uint32_t>(FoldedHash(wanted));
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
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    const std::vector<DirEntry>& entries_;
    std::vector<std::uint32_t> hashes_;  // each entry's FoldedHash, cut to 32 bits
    std::vector<std::uint32_t> slots_;
};

bool IsMdlEntry(const DirEntry& e) {
    // The plug-in skips only folders: a pipe or a device named x.mdl is an entry too, which then
    // cannot be read.
    return !e.isFolder && HasExtension(e.name, ".mdl");
}

}  // namespace

std::vector<PairPlaces> PlanPairPlaces(const std::vector<DirEntry>& entries) {
    const FoldedIndex index(entries);
    std::vector<PairPlaces> places;
    places.reserve(static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), IsMdlEntry)));
    std::string wanted;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (!IsMdlEntry(entries[k])) continue;
        PartnerName(entries[k].name, wanted);
        std::size_t found = 0;
        const bool have = index.Find(wanted, found);
        places.push_back(
            {static_cast<std::uint32_t>(k), have ? static_cast<std::uint32_t>(found) : PairPlaces::kNoPartner});
    }
    return places;
}

void NamesOf(const std::vector<DirEntry>& entries, PairPlaces places, PairNames& pair) {
    pair.mdlName = entries[places.mdl].name;
    PartnerName(pair.mdlName, pair.wantedTex);
    pair.havePartner = places.tex != PairPlaces::kNoPartner;
    if (pair.havePartner) {
        pair.texName = entries[places.tex].name;
        pair.texEntry = places.tex;
    } else {
        pair.texName.clear();
        pair.texEntry = static_cast<std::size_t>(-1);
    }
}

std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries) {
    const std::vector<PairPlaces> places = PlanPairPlaces(entries);
    std::vector<PairNames> pairs(places.size());
    for (std::size_t k = 0; k < places.size(); ++k) NamesOf(entries, places[k], pairs[k]);
    return pairs;
}

std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs) {
    // A folder's names are unique: an entry is a partner when a pair found it at its place.
    std::vector<bool> partner(entries.size(), false);
    for (const PairNames& p : pairs)
        if (p.havePartner && p.texEntry < entries.size()) partner[p.texEntry] = true;
    return PlanExtras(entries, partner);
}

std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<bool>& partner) {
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
    PairOutcome p;
    JudgePair(folder, names, mdl, tex, wantWhy, p);
    return p;
}

void JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl, const FileBytes& given,
               bool wantWhy, PairOutcome& p) {
    JoinForDisplay(folder, names.mdlName, p.mdlShown);
    p.havePartner = names.havePartner;
    p.caseOnly = names.havePartner && names.texName != names.wantedTex;
    p.opens = names.wantedTex;
    JoinForDisplay(folder, names.havePartner ? names.texName : names.wantedTex, p.texShown);
    p.texJudged = false;
    p.message = nullptr;
    p.detail.clear();
    // Each verdict is written once on the way that is taken (they are large, and a verdict written
    // twice costs more than the rest of this function).
    const auto unjudged = [](ReadStatus read) {
        MdlVerdict v;
        v.read = read;
        return v;
    };
    // The model's verdict counts only when both files could be read, as the plug-in judges
    // nothing before it holds both; without a partner there is no archive to hold.
    const bool judgeModel = mdl.read == ReadStatus::Ok && names.havePartner;
    p.mdl = judgeModel ? JudgeMdl(mdl.data, mdl.size, wantWhy) : unjudged(mdl.read);
    const FileBytes tex = names.havePartner ? given : FileBytes{};
    const ReadStatus texRead = names.havePartner ? tex.read : ReadStatus::Missing;

    if (p.mdl.read != ReadStatus::Ok || texRead != ReadStatus::Ok) {
        if (judgeModel) p.mdl = unjudged(mdl.read);
        p.tex = TexVerdict{};
        p.tex.read = texRead;
        p.message = kUnreadablePairMessage;
        p.detail = p.mdl.read != ReadStatus::Ok
                       ? std::string("MDL file: ") + ReadStatusText(p.mdl.read)
                       : "TEX file " + TextName(p.texShown) + ": " + ReadStatusText(p.tex.read);
        return;
    }
    if (!p.mdl.ok) {
        p.tex = TexVerdict{};
        p.tex.read = texRead;
        p.message = kRejectedPairMessage;
        p.detail = "MDL file: " + (p.mdl.haveWhy ? WhyText(p.mdl.why) : std::string("refused; ") + kWhyHint);
        return;
    }
    p.tex = JudgeTex(tex.data, tex.size, wantWhy);
    p.texJudged = true;
    if (p.tex.result == 0) {
        p.message = kRejectedPairMessage;
        p.detail = "TEX file: " + (p.tex.haveWhy ? WhyText(p.tex.why) : std::string("refused; ") + kWhyHint);
    }
}

}  // namespace qelcheck
