/*
 * Times Enter presses that end in a failure report and sets them against the least work such a
 * report needs. MeasureFailures describes a case as a Failure; MeasureFailure runs its set-up,
 * proves the report with one Enter, then alternates the failing frame, a plain open frame and the
 * bare work, and emits a ratio with the goal 1.2. The set-up must leave the session where Enter
 * goes on failing in the same way. Plug-in and bare work share the double's list of debugger
 * lines, which the checks read. The engine's load failure does not repeat, so it is sampled over
 * fresh sessions at the end.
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

// ---- Figures: failure reports -------------------------------------------------------------
// A failure that repeats on every Enter once set up: its Enter frame less an open frame and
// less the host's work, over one bare report and the file work the failure requires first.
namespace {

// One failure case, filled in by position, so the order of the fields matters to the initialisers
// below.
struct Failure {
    // Compared whole with the last debugger line, so it must match the plug-in's text to the
    // letter; any difference makes the figure unmeasured.
    std::string message;
    std::string required;  // what the baseline adds to the bare report, for the figure's name
    // Writes the files, starts the session and brings the menu to an Enter that fails.
    std::function<bool(const std::wstring& dir, std::string& why)> setUp;
    // Null when the report needs no work before it. It runs in every timed repetition of the bare
    // side and is given no folder, so it must capture the paths it uses.
    std::function<void()> requiredWork;
    std::wstring hostFolder;  // when set, the host folder in place of one under the bench's folder
    bool logged = true;       // false where the log's path does not fit either: the report is its debugger line
};

// Proves the failure once, times it, and proves it again for each timed Enter, so that a figure is
// emitted only when every frame made the expected report. Whatever goes wrong ends in a
// NotMeasured row with the reason, under the same figure name.
void MeasureFailure(const wchar_t* folder, const Failure& f) {
    const std::string figure =
        "failure report \"" + f.message + "\": plug-in's work / " + "the entry's name test and " +
        (f.logged ? "one bare report" : "its bare status line and debugger line (the log's path does not fit either)") +
        (f.required.empty() ? "" : " and " + f.required);
    std::string why;
    const std::wstring dir = f.hostFolder.empty() ? HostFolder(folder) : f.hostFolder;
    // A set-up may return false without a reason, as when its closing count check fails; the
    // general text then stands in, and a reason already given is kept.
    if (!f.setUp(dir, why) && why.empty()) why = "the set-up failed";
    // One Enter outside the timing shows that the set-up worked. Zero from Frame is taken to mean
    // that no menu was drawn.
    if (why.empty() && Frame({VK_RETURN}) == 0) why = "the menu is closed";
    // The test for an empty list comes first because back() on an empty vector is undefined; the
    // message on the next line guards against the same thing.
    if (why.empty() && (dbl::W().imports.debug.empty() || dbl::W().imports.debug.back() != f.message))
        why = "the Enter reported \"" + (dbl::W().imports.debug.empty() ? "" : dbl::W().imports.debug.back()) + "\"";
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    constexpr int kReps = 50;
    bool repeated = true;
    // The host's seconds summed over the repetitions of one batch. The probe's first function sets
    // it back to zero; without that, later batches would carry the sum of the earlier ones and too
    // much would be subtracted.
    double host = 0;
    std::vector<double> hostPerRep;
    // The bare report goes to the plug-in's log (to a log it can write where the host folder is
    // given); its debugger line is dropped again, so that each Enter's own line can be checked.
    const std::wstring log = f.hostFolder.empty() ? LogPath(dir) : LogPath(HostFolder(folder));
    std::vector<Probe> probes = {
        {"plug-in, failing Enter",
         [&] {
             ForgetCalls();
             host = 0;
         },
         [&](int) {
             // gHostSeconds is a running total, so the host's share of this frame is the
             // difference between its values before and after.
             const double h0 = gHostSeconds;
             const std::size_t lines = dbl::W().imports.debug.size();
             Frame({VK_RETURN});
             host += gHostSeconds - h0;
             const auto& d = dbl::W().imports.debug;
             // The list must have grown by exactly one line, and that line must be the message.
             // Once false, the flag stays false, so one bad Enter among all the batches is enough
             // to reject the figure.
             repeated = repeated && d.size() == lines + 1 && d.back() == f.message;
         },
         0},
        {"plug-in, open frame", [] {}, [](int) { dbl::RunFrame(); }, 0},
        {"bare work", [] {},
         [&](int) {
             // Only the last four characters are compared, so the fixed name serves for failures
             // whose entry is called something else: in Pair.mdl, of eight characters, the test
             // starts at index 4.
             BareEntryTest(L"Pair.mdl");
             if (f.requiredWork) f.requiredWork();
             if (f.logged) {
                 BareReport(log, f.message);
             } else {
                 // The same copy and debugger call as in BareReport, without the open, writes and
                 // close of a log. The copy is cut to 159 characters and a terminator.
                 char status[160];
                 StringCchCopyA(status, sizeof status, f.message.c_str());
                 gSys.debugOutput(status);
             }
             // The line is there to drop on both paths: BareReport outputs it before it opens the
             // log, so even a failed open leaves one to remove.
             dbl::W().imports.debug.pop_back();
         },
         0},
    };
    constexpr int kBatches = 31;
    int round = 0;
    const auto t = qbench::Alternate(probes, kBatches, kReps, [&] {
        // With 50 repetitions a batch, rounds 50, 100 and so on up to 1550 each close a batch,
        // which gives 31 values. The size check below catches a callback that runs more or less
        // often than once a round.
        if (++round % kReps == 0) hostPerRep.push_back(host / kReps);
    });
    if (!repeated) why = "an Enter did not make exactly that one report";
    if (hostPerRep.size() != static_cast<std::size_t>(kBatches)) why = "the host's share was not taken for every batch";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    // Worked out per batch, so that a slow spell of the machine weighs on both sides of the
    // division. For example, an Enter of 30 us with 5 us of host work, an open frame of 13 us and
    // bare work of 10 us give (30 - 5 - 13) / 10 = 1.2, which just meets the goal.
    const Spread ratio = SpreadOf(kBatches, [&](int i) { return (t[0][i] - hostPerRep[i] - t[1][i]) / t[2][i]; });
    // These medians are only for display. The goal is judged on the median of the per-batch
    // ratios, which need not equal the quotient of the medians.
    const double mf = qbench::Median(t[0]), mh = qbench::Median(hostPerRep), mo = qbench::Median(t[1]),
                 mb = qbench::Median(t[2]);
    Emit({figure, RatioValue(ratio, mf - mh - mo, mb), "<= 1.2", Met(ratio.median <= 1.2)});
}

// Starts a session on `dir` and opens its menu. The callers write the model files first, so that
// they are in the folder when the session starts. False comes with a reason in `why`.
bool OpenOnFirstEntry(const std::wstring& dir, std::string& why) {
    if (!StartSession(dir, why)) return false;
    if (!EnsureOpen()) why = "the menu did not open";
    return why.empty();
}

}  // namespace

// Runs the repeatable failures one after the other, each in a folder and session of its own, then
// the engine's load failure. The set-ups capture locals by reference, which holds because
// MeasureFailure calls them before it returns.
void MeasureFailures(const Pair& typical) {
    // The result is whether `why` is empty, not whether this write worked, so a reason left by an
    // earlier step also gives false and stops the chain.
    const auto write = [](const std::wstring& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
        if (!WriteWholeFile(path, bytes)) why = "cannot write " + dbl::Narrow(path);
        return why.empty();
    };
    const auto pairIn = [&](const std::wstring& dir, const wchar_t* stem, std::string& why) {
        const std::wstring base = dir + L"\\ModModels\\" + stem;
        return write(base + L".mdl", typical.mdl.image.bytes, why) &&
               write(base + L".tex", typical.tex.image.bytes, why);
    };

    MeasureFailure(L"fail-template", {"No active hunter template was found in this level.",
                                      "",
                                      [&](const std::wstring& dir, std::string& why) {
                                          if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                          // Cleared only after the menu is open, and not put back,
                                          // so every later Enter meets a level without templates.
                                          dbl::L().ClearTemplates();
                                          return true;
                                      },
                                      nullptr,
                                      {}});
    MeasureFailure(L"fail-limit", {"NPC limit reached or player not ready.",
                                   "",
                                   [&](const std::wstring& dir, std::string& why) {
                                       if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                       // Twelve spawns of the same pair use up the limit: the
                                       // counts must then be 1 and 12, as the pair is loaded once.
                                       // The proving Enter in MeasureFailure is the thirteenth.
                                       for (int i = 0; i < 12; ++i) Frame({VK_RETURN});
                                       return SpawnedAndLoaded(1, 12);
                                   },
                                   nullptr,
                                   {}});
    MeasureFailure(L"fail-failed", {"This pair failed to load. Restart the game to retry it.",
                                    "",
                                    [&](const std::wstring& dir, std::string& why) {
                                        if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                        // The fault must be set before the first Enter. That Enter
                                        // spends the one load the pair gets, with its own report;
                                        // the ones after it find the pair marked as failed and
                                        // give the message measured here.
                                        dbl::L().engine.fault = dbl::LoadFault::ZeroResult;
                                        Frame({VK_RETURN});
                                        return SpawnedAndLoaded(1, 0);
                                    },
                                    nullptr,
                                    {}});
    MeasureFailure(L"fail-full", {"Model cache is full. Restart the game to clear it.",
                                  "the twelve comparisons with the cache's keys",
                                  [&](const std::wstring& dir, std::string& why) {
                                      for (int i = 0; i < 13; ++i) {
                                          wchar_t stem[16];
                                          // Two digits keep the order of the names equal to that
                                          // of the numbers (Pair02 before Pair10) and match the
                                          // keys that the baseline compares.
                                          StringCchPrintfW(stem, 16, L"Pair%02d", i);
                                          if (!pairIn(dir, stem, why)) return false;
                                      }
                                      if (!OpenOnFirstEntry(dir, why)) return false;
                                      // Twelve failed loads claim the twelve slots; the thirteenth entry finds none.
                                      dbl::L().engine.fault = dbl::LoadFault::ZeroResult;
                                      // Down is taken before Enter within a frame: entries 0 to 11, then on to 12.
                                      Frame({VK_RETURN});
                                      // One Enter on entry 0 and these eleven make the twelve
                                      // failed loads that the check below expects, with nothing
                                      // created.
                                      for (int i = 0; i < 11; ++i) Frame({VK_RETURN, VK_DOWN});
                                      Frame({VK_DOWN});
                                      return SpawnedAndLoaded(12, 0);
                                  },
                                  [] {
                                      // The entry is looked for among the claimed slots before the cache is found full.
                                      static const wchar_t* const keys[12] = {
                                          L"Pair00.mdl", L"Pair01.mdl", L"Pair02.mdl", L"Pair03.mdl",
                                          L"Pair04.mdl", L"Pair05.mdl", L"Pair06.mdl", L"Pair07.mdl",
                                          L"Pair08.mdl", L"Pair09.mdl", L"Pair10.mdl", L"Pair11.mdl"};
                                      // No key equals Pair12.mdl, so the loop runs through all
                                      // twelve comparisons, as a search that finds nothing must.
                                      for (const wchar_t* key : keys) BareKeyTest(key, L"Pair12.mdl");
                                  },
                                  {}});
    MeasureFailure(L"fail-encoding", {"File path is unsupported by the game's local encoding.",
                                      "",
                                      [&](const std::wstring& dir, std::string& why) {
                                          // The name holds a Cyrillic letter. The case depends on
                                          // a local encoding without that letter; with one that
                                          // has it, the Enter would not give this message and the
                                          // figure would be reported as not measured.
                                          return pairIn(dir, L"Model\x0416", why) && OpenOnFirstEntry(dir, why);
                                      },
                                      nullptr,
                                      {}});
    // Must be the folder that MeasureFailure takes from HostFolder for the same name. BareRead
    // returns 0 for a file it cannot open and the result is dropped here, so a mismatch would make
    // the baseline cheaper without any error.
    const std::wstring missingDir = gRoot + L"\\fail-missing";
    MeasureFailure(L"fail-missing", {"Put matching MDL and TEX files with the same base name in ModModels.",
                                     "the bare read of the MDL and the failed open of the TEX",
                                     [&](const std::wstring& dir, std::string& why) {
                                         return write(dir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                                                OpenOnFirstEntry(dir, why);
                                     },
                                     [missingDir] {
                                         BareRead(missingDir + L"\\ModModels\\Pair.mdl");
                                         BareFailedOpen(missingDir + L"\\ModModels\\Pair.tex");
                                     },
                                     {}});
    // Tied to the folder name in the call below in the same way as missingDir.
    const std::wstring invalidDir = gRoot + L"\\fail-invalid";
    MeasureFailure(L"fail-invalid", {"Use a single humanoid PC model with a compatible PC TEX archive.",
                                     "two bare reads of the pair",
                                     [&](const std::wstring& dir, std::string& why) {
                                         // A model file in place of the archive: the model passes, the archive does not.
                                         return write(dir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                                                write(dir + L"\\ModModels\\Pair.tex", typical.mdl.image.bytes, why) &&
                                                OpenOnFirstEntry(dir, why);
                                     },
                                     [invalidDir] {
                                         BareRead(invalidDir + L"\\ModModels\\Pair.mdl");
                                         BareRead(invalidDir + L"\\ModModels\\Pair.tex");
                                     },
                                     {}});
    MeasureFailure(L"fail-refused", {"The engine refused to create this NPC.",
                                     "",
                                     [&](const std::wstring& dir, std::string& why) {
                                         if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                         dbl::L().create.refuse = true;
                                         // This Enter pays for the pair's only load outside the
                                         // timing, so the timed ones measure the refusal alone.
                                         // The check expects one load and one attempt to create.
                                         Frame({VK_RETURN});
                                         return SpawnedAndLoaded(1, 1);
                                     },
                                     nullptr,
                                     {}});

    // A host folder of 243 characters: the ModModels path (253) leaves room for the search
    // pattern, but not for the path of an entry's file nor for the log's path, so this report
    // has no log line to write. Made through the long-path prefix, as the folder is that deep.
    std::wstring deep = gRoot + L"\\";
    // Pads with the letter d up to 243 characters: a root of 40 with its backslash makes 41, so
    // 202 are added. The subtraction is unsigned, so the root with its backslash must not be
    // longer than 243.
    deep += std::wstring(243 - deep.size(), L'd');
    // The plug-in finds both paths too long by formatting them: the model's, then the log's.
    const std::wstring deepModels = deep + L"\\ModModels";
    const auto formatDeepPaths = [deepModels] {
        wchar_t path[260];
        // Both formats overflow the 260 characters: the model's path needs 253 + 9 = 262 and the
        // log's 253 + 16 = 269, before the terminator. Each FAILED adds 1 to the sink, which keeps
        // the results in use.
        gSink = gSink + FAILED(StringCchPrintfW(path, 260, L"%ls\\%ls", deepModels.c_str(), L"Pair.mdl")) +
                FAILED(StringCchPrintfW(path, 260, L"%ls\\..\\Quenmarl.log", deepModels.c_str()));
    };
    MeasureFailure(L"fail-deep",
                   {"The model path is too long.", "the two formats that find the model's and the log's paths too long",
                    [&](const std::wstring& dir, std::string& why) {
                        // The prefix serves only to make the folders and write the file. The
                        // session is given the plain path, whose length is what the plug-in has to
                        // find too long.
                        const std::wstring longDir = L"\\\\?\\" + dir;
                        if (!MakeFolder(longDir) || !MakeFolder(longDir + L"\\ModModels")) {
                            why = "cannot make the deep folder";
                            return false;
                        }
                        return write(longDir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                               OpenOnFirstEntry(dir, why);
                    },
                    formatDeepPaths, deep, false});

    Note(
        "failure report \"Select the MDL entry to spawn its character.\": no figure, as no listed entry "
        "reaches it (the listing takes only names that end in .mdl)");

    // A failed engine load happens once per pair and process: one sample per fresh plug-in.
    const std::string message = "The engine could not load this model pair.";
    const std::string figure =
        "failure report \"" + message +
        "\": plug-in's work / the entry's name test, one bare report and two bare reads of the pair";
    Placed p;
    std::string why;
    if (!PlacePair(L"fail-engine", L"Pair", typical, p)) why = "cannot write the pair";
    SessionSamples s;
    // Asks for 21 sessions, each with the load fault set, as a pair that has failed once gives a
    // different report from then on.
    if (why.empty()) s = SampleSessions(p, 21, dbl::LoadFault::ZeroResult, {message}, 0);
    if (why.empty()) why = s.why;
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    // Taken from the samples that came back, not from the number asked for. The idle and bare
    // samples are read at the same index, so they must be as many.
    const int n = static_cast<int>(s.enter.size());
    const Spread ratio = SpreadOf(n, [&](int i) { return (s.enter[i] - s.idle[i]) / s.bare[i]; });
    Emit({figure, RatioValue(ratio, qbench::Median(s.enter) - qbench::Median(s.idle), qbench::Median(s.bare)), "<= 1.2",
          Met(ratio.median <= 1.2)});
}

}  // namespace qbench
