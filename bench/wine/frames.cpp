/*
 * Times frames driven through the call site and compares the plug-in's with replays that make the
 * same host calls and imports. MeasureFrames and MeasureListing first record a plug-in frame and
 * check the replay against it, then interleave batches of both and emit the ratios;
 * MeasureOpenFrameScaling compares open frames with the host's own frame instead. The call site
 * and gReplay are shared by the probes, so a probe that needs them must set them before its batch,
 * and the hook is put back after the batches. Reasons for failure gather in `why`, and later steps
 * run only while it is empty.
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

namespace qbench {

namespace {
// Also the number of pairs that MeasureFrames writes, so that its listing fills exactly one page.
constexpr int kEntriesPerPage = 10;
// The lines drawn by an open menu whose page is full: ten for the entries and six others, 16 in
// all. Frames are checked against it, so a change to the menu's layout must be followed here.
constexpr std::uint32_t kLinesOfAFullPage = 5 + kEntriesPerPage + 1;
}  // namespace

// ---- Figures: frames ----------------------------------------------------------------------
void MeasureFrames() {
    // Records the closed frame first and then the open one, since each replay is built from a
    // frame of the menu in that state. Heap allocations are counted last, in runs of their own, so
    // that the counting is apart from the timing.
    const std::string closedFigure = "frame, closed menu: plug-in's frame / bare replay of its calls";
    const std::string openFigure =
        "frame, open menu (10 entries on the page): plug-in's frame / bare replay of its calls and the counts-line format";
    const std::string heapFigure = "heap allocations: InitializeASI, 1000 closed and 1000 open frames";
    std::string why;
    const std::wstring dir = HostFolder(L"frame");
    if (!MakeEmptyPairs(dir + L"\\ModModels", L"Entry", kEntriesPerPage)) why = "cannot write the model folder";
    if (why.empty()) StartSession(dir, why);
    // Kept at once, as the count of the session just started.
    const std::uint32_t installAllocs = gInstallAllocs;
    Replay closedReplay, openReplay;
    // The same driver serves for both traces: CheckedReplay changes where the call site points
    // between them, not how the frame is run.
    const auto run = [] { dbl::RunFrame(); };
    if (why.empty() && !EnsureClosed()) why = "the menu did not close";
    if (why.empty()) CheckedReplay(run, run, closedReplay, why);
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    if (why.empty()) CheckedReplay(run, run, openReplay, why);
    // Guards the figure's claim of ten entries: a shorter page would draw fewer lines, and both
    // sides would be timed on a lighter frame than the name says.
    if (why.empty() && openReplay.lines.size() != kLinesOfAFullPage)
        why = Format("an open frame drew %u lines, not %u", static_cast<unsigned>(openReplay.lines.size()),
                     kLinesOfAFullPage);
    if (!why.empty()) {
        NotMeasured(closedFigure, "<= 1.2", why);
        NotMeasured(openFigure, "<= 1.2", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    const auto frames = [](int reps) {
        for (int i = 0; i < reps; ++i) dbl::RunFrame();
    };
    // The order here fixes the indexes into the results below: 0 and 1 closed, 2 and 3 open, 4 the
    // host alone, 5 the counts line.
    std::vector<Probe> probes = {
        {"plug-in, closed",
         [] {
             // The hook comes before the change of the menu. Another probe's batch may have left
             // the call site on a replay or on the host's function, where the plug-in would get no
             // frame in which to close its menu.
             SetHooked(true);
             EnsureClosed();
             ForgetCalls();
         },
         frames, 0},
        {"replay, closed",
         [&] {
             // ReplayClosedFrame does not read gReplay; the call site alone decides here.
             // ReplayEntry picks that function because a closed frame records no lines.
             gReplay = &closedReplay;
             PointCallSiteAt(ReplayEntry(closedReplay));
         },
         frames, 0},
        {"plug-in, open",
         [] {
             // Hooked first for the same reason as in the closed probe; opening also needs the
             // plug-in to get its frames.
             SetHooked(true);
             EnsureOpen();
             ForgetCalls();
         },
         frames, 0},
        {"replay, open",
         [&] {
             // ReplayFrame reads its lines through this pointer, so it must be set before the
             // first frame of the batch and openReplay must outlive the batches.
             gReplay = &openReplay;
             PointCallSiteAt(reinterpret_cast<void*>(&ReplayFrame));
         },
         frames, 0},
        {"host's own frame", [] { SetHooked(false); }, frames, 0},
        {"counts line", [] {},
         [](int reps) {
             char counts[128];
             for (int i = 0; i < reps; ++i) {
                 static_cast<void>(
                     StringCchPrintfA(counts, 128, "ModModels: %u MDL / %u TEX (%u listed)", 10u, 10u, 10u));
                 // Index 11 is the first digit after "ModModels: ". Reading it into the sink keeps
                 // the formatting from being dropped as unused work.
                 gSink = gSink + static_cast<std::uint8_t>(counts[11]);
             }
         },
         0},
    };
    constexpr int kBatches = 61;
    const auto t = qbench::Interleave(probes, kBatches, 0.004);
    // The batches may end with the call site on the host's own function, and the allocation counts
    // below need the plug-in's frames.
    SetHooked(true);
    // Each ratio takes both times from the same batch, so a drift in the machine's speed between
    // batches largely cancels out.
    const Spread closed = SpreadOf(kBatches, [&](int i) { return t[0][i] / t[1][i]; });
    const Spread open = SpreadOf(kBatches, [&](int i) { return t[2][i] / t[3][i]; });
    const double pc = qbench::Median(t[0]), rc = qbench::Median(t[1]), po = qbench::Median(t[2]),
                 ro = qbench::Median(t[3]), host = qbench::Median(t[4]);
    Note(
        Format("frame: the host's own frame through the call site %s; plug-in closed %s, replay %s; plug-in open "
               "%s, replay %s (of it the counts-line format %s); medians of %d interleaved batches",
               Duration(host).c_str(), Duration(pc).c_str(), Duration(rc).c_str(), Duration(po).c_str(),
               Duration(ro).c_str(), Duration(qbench::Median(t[5])).c_str(), kBatches));
    Note(Format("frame, the plug-in's own work over the replay: closed %s, open %s", Duration(pc - rc).c_str(),
                Duration(po - ro).c_str()));
    if (!NoFaults(why)) {
        NotMeasured(closedFigure, "<= 1.2", why);
        NotMeasured(openFigure, "<= 1.2", why);
        return;
    }
    Emit({closedFigure, RatioValue(closed, pc, rc), "<= 1.2", Met(closed.median <= 1.2)});
    Emit({openFigure, RatioValue(open, po, ro), "<= 1.2", Met(open.median <= 1.2)});
    // Both sides above pay the host double's own frame, which is most of a closed frame. The
    // plug-in's own work per frame (its frame less the replay) over the replay's work without
    // that frame (the replay less the host's own frame), per batch, shows how small a share of
    // the frame is the plug-in's own.
    const auto ownWork = [&](int plugin, int replay) {
        // For example, a plug-in frame of 10.3 us, a replay of 10.0 us and a host frame of 2.0 us
        // give 0.3 / 8.0 = 0.0375. The numerator can come out below zero when the two frames are
        // closer than the noise.
        return SpreadOf(kBatches, [&](int i) { return (t[plugin][i] - t[replay][i]) / (t[replay][i] - t[4][i]); });
    };
    const Spread closedOwn = ownWork(0, 1), openOwn = ownWork(2, 3);
    // A closed frame's replay is the host's frame and four imported calls: its work without the
    // host's frame is a few nanoseconds, below what differences of batches resolve (from run to
    // run it came out between -9 and 148 ns), so this ratio is shown without a goal.
    Emit(
        {"frame, closed menu: the plug-in's own work (its frame less the replay) / the replay's work without the "
         "host's own frame",
         Format("%s (%s / %s; %d batches); the denominator is below what the batches resolve",
                Show(closedOwn, 3).c_str(), Duration(pc - rc).c_str(), Duration(rc - host).c_str(), kBatches),
         "(information)", "-"});
    // The open frame's own work is a few nanoseconds of its microseconds: no plausible slowdown of
    // the plug-in moves this ratio to a goal such as 0.1, so it is shown without one, with the
    // growth it would take.
    const std::string growth =
        openOwn.median > 0 ? Format(
                                 "the plug-in's own work would have to grow %.0fx to reach 0.1, which no plausible "
                                 "slowdown does",
                                 0.1 / openOwn.median)
                           : "the plug-in's own work is below what the batches resolve";
    // With a median of 0.002 the growth reads 50x. A median of zero or less takes the other text,
    // since the division would mean nothing there.
    Emit(
        {"frame, open menu: the plug-in's own work (its frame less the replay) / the replay's work without the "
         "host's own frame",
         Format("%s (%s / %s; %d batches); %s", Show(openOwn, 3).c_str(), Duration(po - ro).c_str(),
                Duration(ro - host).c_str(), kBatches, growth.c_str()),
         "(information)", "-"});

    // Allocations per frame, closed then open.
    SetHooked(true);
    // Closing comes before the snapshot, so that what it may allocate is not counted as part of
    // the plain closed frames.
    EnsureClosed();
    const AllocSnapshot s = Allocs();
    for (int i = 0; i < 1000; ++i) dbl::RunFrame();
    const std::uint32_t closedAllocs = AllocsSince(s);
    // Opening falls between the two counts for the same reason: only frames of a menu that is
    // already open are measured.
    EnsureOpen();
    const AllocSnapshot s2 = Allocs();
    for (int i = 0; i < 1000; ++i) dbl::RunFrame();
    const std::uint32_t openAllocs = AllocsSince(s2);
    // The counts are unsigned and small, so the sum is zero only when each of the three is.
    Emit({heapFigure, Format("%u + %u + %u", installAllocs, closedAllocs, openAllocs), "0",
          Met(installAllocs + closedAllocs + openAllocs == 0)});
}

// Measures the frame that lists the folder again. The baseline is checked twice, by the trace and
// by counting the files with BareSearch, before anything is timed.
void MeasureListing() {
    const std::string figure =
        "frame, rescan of 600 MDL + 600 TEX: plug-in's frame / bare replay of its calls with the bare search loops";
    const std::string heapFigure = "heap allocations: rescan";
    std::string why;
    const std::wstring dir = HostFolder(L"listing");
    const std::wstring modModels = dir + L"\\ModModels";
    // More pairs than the 512 the listing holds, so the plug-in has to search past the point where
    // its list is full.
    if (!MakeEmptyPairs(modModels, L"Listed_model_", 600)) why = "cannot write the model folder";
    if (why.empty()) StartSession(dir, why);
    // On only while the menu opens, so that the capture takes no part in the timed frames.
    gCaptureCounts = true;
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    gCaptureCounts = false;
    const std::string counts = gCountsLine;
    // Shows that the counts go on to 600 while the list stops at 512. A shorter search would make
    // the plug-in look faster than a complete one.
    if (why.empty() && counts != "ModModels: 600 MDL / 600 TEX (512 listed)")
        why = "the listing shows \"" + counts + "\"";
    // Up then Enter in one frame: from the first entry to the rescan row, and a rescan.
    const auto tapped = [] {
        dbl::W().imports.keys.Tap(VK_UP);
        dbl::W().imports.keys.Tap(VK_RETURN);
        dbl::RunFrame();
    };
    Replay replay;
    // The keys are tapped for both traces, as the key polls are compared too. The rescan's two
    // search patterns come out of this recording.
    if (why.empty()) CheckedReplay(tapped, tapped, replay, why);
    if (why.empty() && (replay.patterns[0].empty() || replay.lines.size() != kLinesOfAFullPage))
        why = "the recorded rescan frame did not search twice and draw a full page";
    const std::wstring mdlPattern = replay.patterns[0], texPattern = replay.patterns[1];
    // With the name tests on, the bare loop must find every file written; otherwise the replay
    // would be timed on a search other than the listing's.
    if (why.empty() &&
        (BareSearch(mdlPattern.c_str(), L".mdl", true) != 600 || BareSearch(texPattern.c_str(), L".tex", true) != 600))
        why = "the bare search does not find 600 + 600 files";
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    bool rescanned = true;
    // Used for the replay, which ignores the keys but polls them: the tapping costs time in the
    // plug-in's probe too, so both sides pay for it.
    const auto taps = [](int reps) {
        for (int i = 0; i < reps; ++i) {
            dbl::W().imports.keys.Tap(VK_UP);
            dbl::W().imports.keys.Tap(VK_RETURN);
            dbl::RunFrame();
        }
    };
    std::vector<Probe> probes = {
        {"plug-in, rescan frame",
         [] {
             SetHooked(true);
             ForgetCalls();
         },
         [&rescanned](int reps) {
             // Frame stands to the left of && so that it runs in every repetition. The other way
             // round, the first bad frame would skip the rest and the batch would look fast.
             for (int i = 0; i < reps; ++i) rescanned = Frame({VK_UP, VK_RETURN}) == kLinesOfAFullPage && rescanned;
         },
         4},
        {"replay, rescan frame",
         [&] {
             gReplay = &replay;
             PointCallSiteAt(reinterpret_cast<void*>(&ReplayFrame));
             ForgetCalls();
         },
         taps, 4},
        {"bare searches alone", [] {},
         [&](int reps) {
             // Without name tests the loop counts whatever is found and does not use the
             // extension, so this is the cost of the searches alone.
             for (int i = 0; i < reps; ++i)
                 gSink = gSink + BareSearch(mdlPattern.c_str(), L".mdl", false) +
                         BareSearch(texPattern.c_str(), L".tex", false);
         },
         4},
    };
    constexpr int kBatches = 21;
    const auto t = qbench::Interleave(probes, kBatches, 0.004);
    // The timed batches may end on the replay; the rescans counted below must be the plug-in's.
    SetHooked(true);
    const Spread ratio = SpreadOf(kBatches, [&](int i) { return t[0][i] / t[1][i]; });
    const double mp = qbench::Median(t[0]), mr = qbench::Median(t[1]), mb = qbench::Median(t[2]);
    Note(
        Format("rescan frame: plug-in %s, replay %s, the two bare search loops alone (no name tests, no frame) %s; "
               "plug-in / bare search loops alone %.3f (%d batches)",
               Duration(mp).c_str(), Duration(mr).c_str(), Duration(mb).c_str(), mp / mb, kBatches));
    if (!rescanned) why = "a rescan frame did not draw a full page";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    Emit({figure, RatioValue(ratio, mp, mr), "<= 1.2", Met(ratio.median <= 1.2)});
    // Taken after the timing, so only the ten rescans that follow fall within the count.
    const AllocSnapshot s = Allocs();
    for (int i = 0; i < 10; ++i) Frame({VK_UP, VK_RETURN});
    const std::uint32_t n = AllocsSince(s);
    Emit({heapFigure, Format("%u in 10 rescans", n), "0", Met(n == 0)});
}

// The open frame against the entries listed (0, 10 and 512, a page showing 10): each count in a
// session of its own, the open frame per batch over the host's own frame in the same batches
// (the same work whatever the folder holds), so that sessions run one after the other compare.
void MeasureOpenFrameScaling() {
    // Times an open frame for three folder sizes and judges only the step from 10 to 512, where
    // the page is full in both. The empty folder is shown for information.
    const std::string figure = "frame, open menu, against the entries listed (0 / 10 / 512): growth";
    const std::string goal = "flat from 10 to 512 (within 1.2x)";
    std::string value, why;
    double at10 = 0, at512 = 0;
    for (int entries : {0, 10, 512}) {
        const std::wstring dir = HostFolder((L"frame-" + std::to_wstring(entries)).c_str());
        if (!MakeEmptyPairs(dir + L"\\ModModels", L"Entry", entries)) why = "cannot write the model folder";
        if (why.empty()) StartSession(dir, why);
        if (why.empty() && !EnsureOpen()) why = "the menu did not open";
        // One failed session ends the whole measurement: the growth needs both sizes, so no
        // partial value is emitted.
        if (!why.empty()) break;
        const auto frames = [](int reps) {
            for (int i = 0; i < reps; ++i) dbl::RunFrame();
        };
        std::vector<Probe> probes = {
            {"plug-in, open",
             [] {
                 SetHooked(true);
                 EnsureOpen();
                 ForgetCalls();
             },
             frames, 0},
            {"host's own frame", [] { SetHooked(false); }, frames, 0},
        };
        constexpr int kBatches = 21;
        const auto t = qbench::Interleave(probes, kBatches, 0.004);
        SetHooked(true);
        // Dividing by the host's frame gives a figure without a unit, so a session that ran while
        // the machine was slower can still be compared with the others.
        const Spread r = SpreadOf(kBatches, [&](int i) { return t[0][i] / t[1][i]; });
        if (!NoFaults(why)) break;
        if (entries == 10) at10 = r.median;
        if (entries == 512) at512 = r.median;
        value += Format("%s%d: %s (%.2f [%.2f-%.2f] host frames)", value.empty() ? "" : ", ", entries,
                        Duration(qbench::Median(t[0])).c_str(), r.median, r.low, r.high);
    }
    // The second test also keeps the division below from a zero or negative divisor.
    if (!why.empty() || at10 <= 0) {
        NotMeasured(figure, goal, why.empty() ? "no figure for 10 entries" : why);
        return;
    }
    // For example, 4.0 host frames at 10 entries and 4.4 at 512 give 1.1, which is flat; 5.0 at
    // 512 gives 1.25, which is not met.
    const double growth = at512 / at10;
    Emit({figure, value + Format("; 512 over 10: %.3f", growth), goal, growth <= 1.2 ? "met: flat" : "NOT MET"});
}

}  // namespace qbench
