// Writes the game-build check's seed corpus from the kit: the supported build, the same file with
// each thing the check looks at changed, and a plug-in module (a DLL, not a game).
//
//   qelfuzz-game-seeds DIR
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "fuzz/seed_files.h"
#include "kit/game_exe.h"
#include "kit/plugin_dll.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    using Change = std::function<void(qelkit::GameExeSpec&)>;
    const Change changes[] = {
        [](qelkit::GameExeSpec&) {},
        [](qelkit::GameExeSpec& s) { s.machine = 0x8664; },
        [](qelkit::GameExeSpec& s) { s.optionalMagic = 0x20B; },
        [](qelkit::GameExeSpec& s) { s.imageBase = 0x10000000; },
        [](qelkit::GameExeSpec& s) { s.timeDateStamp = 0x12345678; },
        [](qelkit::GameExeSpec& s) { s.sizeOfImage = 0x1000; },
        [](qelkit::GameExeSpec& s) { s.marker = "Xorv"; },
        [](qelkit::GameExeSpec& s) {
            s.callSite = {0xE8, 0, 0, 0, 0};
        },
        [](qelkit::GameExeSpec& s) { s.markerInFile = false; },
        [](qelkit::GameExeSpec& s) { s.callSiteInFile = false; },
        [](qelkit::GameExeSpec& s) { s.peOffset = 0x40; },
        [](qelkit::GameExeSpec& s) {
            s.imports = {"KERNEL32.dll", "DINPUT8.dll"};
        },
    };
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const Change& change : changes) {
        qelkit::GameExeSpec spec;
        change(spec);
        seeds.push_back(qelkit::BuildGameExe(spec).bytes);
    }
    seeds.push_back(qelkit::BuildPluginDll());
    return WriteSeedFiles(dir, seeds);
}
