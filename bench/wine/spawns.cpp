/*
 * Times the plug-in's spawns against bare baselines and emits each result as a ratio beside its
 * heap allocations. A first spawn takes its samples from SampleSessions, one fresh session each; a
 * cached spawn stays in one session and interleaves its probes there. In both, `why` carries the
 * first failure forward: later steps run only while it is empty, and otherwise the figures are
 * emitted as not measured. The cached path first proves by trace that its bare host calls match
 * the plug-in's, and only then times them.
 */
#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/wine/bare.h"
#include "bench/wine/figures.h"
#include "bench/wine/harness.h"
#include "bench/wine/pairs.h"
#include "bench/wine/session.h"
#include "bench/wine/trace.h"
#include "double/world_level.h"

namespace qbench {

// ---- Figures: spawns ----------------------------------------------------------------------
void MeasureFirstSpawn(const Pair& pair, const wchar_t* folder, int sessions, bool withHeap) {
    // Both figure names are built before anything can fail, so a failed run reports under the same
    // names as a measured one.
    const std::string figure =
        std::string("spawn, first, ") + pair.label +
        ": plug-in's work / the entry's name test, two bare reads and the two reports' bare output";
    const std::string heapFirst = "heap allocations: first spawn (sizes)";
    Placed p;
    std::string why;
    if (!PlacePair(folder, L"Pair", pair, p)) why = "cannot write the pair";
    if (why.empty() && pair.modelName.empty()) why = "the kit's model is not accepted";
    const std::vector<std::string> reports = {"Loaded ModModels archive, internal model " + pair.modelName + ".",
                                              "Static NPC spawned. HP 100."};
    SessionSamples s;
    if (why.empty()) s = SampleSessions(p, sessions, dbl::LoadFault::None, reports, 1);
    if (why.empty()) why = s.why;
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        if (withHeap) NotMeasured(heapFirst, "2", why);
        return;
    }
    const int n = static_cast<int>(s.enter.size());
    // Each session is its own pair: its open frame comes off its own Enter frame before the
    // division. With Enter 5 ms, open 1 ms and bare 4 ms the ratio is 1.0. The verdict rests on
    // the median of these ratios, not on the ratio of the medians below.
    const Spread ratio = SpreadOf(n, [&](int i) { return (s.enter[i] - s.idle[i]) / s.bare[i]; });
    const double me = qbench::Median(s.enter), mi = qbench::Median(s.idle), mb = qbench::Median(s.bare);
    Note(
        Format("spawn, first, %s: Enter frame %s without the host's work (%s, of which the engine's load %s), open "
               "frame %s, two bare reads and two bare reports %s (%d sessions)",
               pair.label, Duration(me).c_str(), Duration(qbench::Median(s.host)).c_str(),
               Duration(qbench::Median(s.engine)).c_str(), Duration(mi).c_str(), Duration(mb).c_str(), n));
    std::string met = Met(ratio.median <= 1.2);
    // Validating the pair is required work that the bare baseline does not do.
    const double above = me - mi - mb;
    // Explains a miss only when validation is over half of the excess. With medians of 9 ms Enter,
    // 1 ms open and 4 ms bare, the excess is 4 ms, so validation must exceed 2 ms.
    // MeasureValidationShare fills pair.validation, so it has to run before this function.
    if (ratio.median > 1.2 && pair.validation > 0.5 * above)
        met +=
            ": most of the work above the baseline is the required validation of the pair (see its share of reading)";
    Emit({figure,
          RatioValue(ratio, me - mi, mb) +
              (pair.validation > 0 ? Format("; validating the pair alone %s", Duration(pair.validation).c_str()) : ""),
          "<= 1.2", met});
    if (withHeap) {
        // The order counts: the MDL block must come before the TEX block. The size test comes
        // first because it guards the two indexed reads.
        const bool sizesRight = s.sizes.size() == 2 && s.sizes[0] == pair.mdl.image.bytes.size() &&
                                s.sizes[1] == pair.tex.image.bytes.size();
        std::string sizes;
        for (SIZE_T z : s.sizes) sizes += (sizes.empty() ? "" : ", ") + std::to_string(z);
        Emit({heapFirst, Format("%u (%s)", s.allocs, sizes.c_str()), "2 (MDL, TEX sizes)",
              Met(s.allocs == 2 && sizesRight)});
    }
}

namespace {

// The host calls of a cached spawn, made bare with the arguments of a recorded one.
struct HostCalls {
    // An owned copy, so it doesn't depend on the double's list of creations while more entities
    // are made.
    std::string entityName;
    std::uint32_t word = 0;
    float position[4] = {};
};

// Search, creation, then the virtual call: Difference compares calls by position, so this order
// must stay the plug-in's. The search result goes into gSink so that the call's result counts as
// used.
void BareHostCalls(const HostCalls& h) {
    static const auto find = HostEntry<std::uint8_t* (*)(const char*)>("HostFindTemplateByName");
    static const auto create = HostEntry<std::uint8_t* (*)(const char*, std::uint32_t, float*)>("HostCreateEntity");
    gSink = gSink + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(find("asy_bodAwhedH")));
    // The creation takes a non-const pointer, so it gets a local copy and the recorded position
    // stays the same for every repetition.
    float position[4] = {h.position[0], h.position[1], h.position[2], h.position[3]};
    std::uint8_t* const entity = create(h.entityName.c_str(), h.word, position);
    if (entity == nullptr) return;
    // The entity's first word points to its function table; the entry is called with the entity as
    // `this` and 0 as its argument.
    void* const* table = *reinterpret_cast<void* const* const*>(entity);
    reinterpret_cast<void(DBL_THISCALL*)(void*, int)>(table[dbl::rec::kEntityVirtualOp])(entity, 0);
}

}  // namespace

// The first Enter loads the pair and fills the cache, so every later Enter in this session
// measures a cached spawn.
void MeasureCachedSpawn(const Pair& pair) {
    const std::string figure =
        std::string("spawn, cached, ") + pair.label +
        ": plug-in's work / the entry's name test and cache comparison, its report's bare output and its host calls";
    const std::string heapOther = "heap allocations: cached spawn, spawn stopped by the NPC limit";
    Placed p;
    std::string why;
    if (!PlacePair(L"cached", L"Pair", pair, p)) why = "cannot write the pair";
    if (why.empty()) StartSession(p.dir, why);
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    if (why.empty()) Frame({VK_RETURN});
    if (why.empty() && !SpawnedAndLoaded(1, 1)) why = "the first spawn did not load the pair and create one NPC";
    // The bare side makes the same host calls, so the host's work stays in both times instead of
    // being timed apart. Each way out of the function after this sets the flag again.
    gTimeHost = false;
    // One cached spawn, recorded, gives the host calls' arguments; the bare calls are checked against it.
    const auto hostCallsOf = [](const Trace& t) {
        // Drops the calls that belong to drawing a frame, since the bare side runs none. Only
        // `calls` is filled, so key polls, searches, paths and debugger lines stay empty on both
        // sides and aren't compared.
        Trace h;
        for (const dbl::Call& c : t.calls)
            if (c.fn != "HostFrameFunction" && c.fn != "HostSetTextColour" && c.fn != "HostDrawText")
                h.calls.push_back(c);
        return h;
    };
    HostCalls host;
    const std::string report = "Static NPC spawned. HP 100.";
    if (why.empty()) {
        const Trace plugin = hostCallsOf(TraceOf([] { Frame({VK_RETURN}); }));
        // Two creations: the spawn that filled the cache and the recorded one.
        if (dbl::L().creations.size() != 2) {
            why = "a cached spawn did not create an NPC";
        } else {
            const dbl::Creation& c = dbl::L().creations.back();
            host.entityName = c.name;
            host.word = c.word;
            std::memcpy(host.position, c.position, sizeof host.position);
            const Trace bare = hostCallsOf(TraceOf([&] { BareHostCalls(host); }));
            const std::string d = Difference(plugin, bare);
            if (!d.empty()) why = "the bare host calls are not the plug-in's: " + d;
        }
    }
    if (!why.empty()) {
        gTimeHost = true;
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapOther, "0", why);
        return;
    }

    // A new player record is a level change: the plug-in's count of NPCs in the level starts
    // again, so a batch can make more spawns than the level's limit of twelve.
    constexpr int kCachedReps = 30, kPerLevel = 10;
    // One spawn that creates nothing voids the whole figure, because a stopped spawn would be
    // timed as if it were a full one.
    bool allSpawned = true;
    int round = 0;
    const std::wstring log = LogPath(p.dir);
    std::vector<Probe> probes = {
        {"plug-in, cached spawn",
         [] {
             // The frame without keys lets the plug-in meet the new player record before the first
             // Enter asks for a spawn.
             dbl::L().AddPlayer();
             Frame();
             ForgetCalls();
         },
         [&allSpawned](int) {
             const std::size_t before = dbl::L().creations.size();
             Frame({VK_RETURN});
             allSpawned = allSpawned && dbl::L().creations.size() == before + 1;
         },
         0},
        {"plug-in, open frame", [] {}, [](int) { dbl::RunFrame(); }, 0},
        {"bare report and host calls", [] {},
         [&](int) {
             // The entry's name test and its one comparison with the cache's only key.
             BareEntryTest(L"Pair.mdl");
             BareKeyTest(L"Pair.mdl", L"Pair.mdl");
             BareHostCalls(host);
             BareReport(log, report);
         },
         0},
        {"bare report", [] {}, [&](int) { BareReport(log, report); }, 0},
    };
    constexpr int kBatches = 31;
    const auto t = qbench::Alternate(probes, kBatches, kCachedReps, [&round] {
        // `round` is not reset between batches; the player changes at counts 10, 20, 30 and so on,
        // which stays below the limit of twelve.
        if (++round % kPerLevel == 0) dbl::L().AddPlayer();
    });
    gTimeHost = true;
    // The indices follow the order of `probes`. With 12, 2 and 8 microseconds the ratio is 10 / 8
    // = 1.25, which misses 1.2.
    const Spread ratio = SpreadOf(kBatches, [&](int i) { return (t[0][i] - t[1][i]) / t[2][i]; });
    const double mc = qbench::Median(t[0]), mo = qbench::Median(t[1]), mb = qbench::Median(t[2]),
                 mr = qbench::Median(t[3]);
    Note(
        Format("spawn, cached, %s: Enter frame %s, open frame %s, bare report and host calls %s, bare report "
               "alone %s (%d batches of %d spawns)",
               pair.label, Duration(mc).c_str(), Duration(mo).c_str(), Duration(mb).c_str(), Duration(mr).c_str(),
               kBatches, kCachedReps));
    if (!allSpawned) why = "a cached spawn created no NPC";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapOther, "0", why);
        return;
    }
    Emit({figure, RatioValue(ratio, mc - mo, mb), "<= 1.2", Met(ratio.median <= 1.2)});

    // Allocations: one cached spawn, then spawns up to the level's limit and one stopped by it.
    dbl::L().AddPlayer();
    // This frame takes in the new player before the snapshot, so its work is not counted as the
    // spawn's.
    Frame();
    const AllocSnapshot s = Allocs();
    Frame({VK_RETURN});
    const std::uint32_t cachedAllocs = AllocsSince(s);
    // One spawn above and eleven here make twelve, so the next Enter is the one the limit stops.
    // The second snapshot keeps these eleven out of its count.
    for (int i = 0; i < 11; ++i) Frame({VK_RETURN});
    const AllocSnapshot s2 = Allocs();
    Frame({VK_RETURN});
    const std::uint32_t stoppedAllocs = AllocsSince(s2);
    Emit({heapOther, Format("%u + %u", cachedAllocs, stoppedAllocs), "0", Met(cachedAllocs + stoppedAllocs == 0)});
}

}  // namespace qbench
