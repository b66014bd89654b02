// double-bench: the plug-in's figures in the host double under Wine. Every time figure sets the
// plug-in's work beside a baseline that does only the work the plug-in is required to do, both
// timed side by side in interleaved batches of the same run:
//   frames      the plug-in's whole frame against a bare replay that makes the same imported
//               and host calls with the same arguments, precomputed (and formats the counts line);
//   spawns      against bare reads of the pair and the reports' bare output, and, for a cached
//               spawn, the same host calls;
//   validation  as a share of reading the pair;
// and the footprint: file size, static data against the state the plug-in must hold, heap
// allocations.
//
//   double-bench --plugin=PATH   prints "@row" lines (figure, value, goal, met) and "@note" lines
//
// The harness (harness.h: clock, batches, rows; session.h: a plug-in in a fresh host; trace.h:
// what a piece of work asked of the host; bare.h: the bare work of the baselines; pairs.h: the
// kit's pairs) serves one file per group of figures: frames.cpp, spawns.cpp, failures.cpp,
// validation.cpp, footprint.cpp.

#include <windows.h>

#include <string>

#include "bench/wine/figures.h"
#include "bench/wine/harness.h"
#include "bench/wine/pairs.h"
#include "plugin/facts.h"
#include "bench/wine/session.h"

using namespace qbench;

int main(int argc, char** argv) {
    gPlugin = dbl::PluginPathFromArgs(argc, argv);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    gRoot = std::wstring(temp) + L"quenmarl-bench";
    MakeFolder(gRoot);
    dbl::Boot();

    Pair typical = MakePair("typical pair (0.5 + 2 MiB)", TypicalMdl(), PlainTex(0x200000, 8, false));
    Pair worst = MakePair("worst-case pair (32 + 32 MiB)", MakeMdlCase(qelkit::WorstCaseMdlSpec()),
                          PlainTex(kMaxFileBufferSize, 4096, true));
    worst.floorAboveGoal = true;
    Note(Format(
        "typical pair: MDL %u bytes, TEX %u bytes (plain, 8 textures); worst-case pair: MDL %u bytes, TEX %u "
        "bytes (plain, 4096 textures, the rest relocation entries)",
        static_cast<unsigned>(typical.mdl.image.bytes.size()), static_cast<unsigned>(typical.tex.image.bytes.size()),
        static_cast<unsigned>(worst.mdl.image.bytes.size()), static_cast<unsigned>(worst.tex.image.bytes.size())));

    // The validation shares first: the first spawns name the validation time when it stops them.
    for (Pair* pair : {&typical, &worst}) {
        Placed files;
        std::string why;
        if (!PlacePair(pair == &typical ? L"typical" : L"worst", L"Pair", *pair, files)) why = "cannot write the pair";
        // A session gives the plug-in's imports to the bare reads.
        if (why.empty()) StartSession(files.dir, why);
        if (why.empty())
            MeasureValidationShare(*pair, files);
        else
            NotMeasured(std::string("validation, ") + pair->label + ": share of reading the pair", "<= 1%", why);
    }
    MeasureFootprint();
    MeasureFrames();
    MeasureListing();
    MeasureOpenFrameScaling();
    MeasureFirstSpawn(typical, L"typical", 21, true);
    MeasureFirstSpawn(worst, L"worst", 11, false);
    MeasureCachedSpawn(typical);
    MeasureFailures(typical);
    if (!gOtherAllocatorsImported.empty()) {
        std::string names;
        for (const std::string& n : gOtherAllocatorsImported) names += (names.empty() ? "" : ", ") + n;
        Note("allocators imported besides HeapAlloc (counted in the heap figures): " + names);
    }
    return 0;
}
