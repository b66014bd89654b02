// Writes the PE reader's seed corpus from the kit: the game executable with and without imports,
// and the plug-in module with its exports and version resource, as the installation check meets them.
//
//   qelfuzz-pe-seeds DIR
#include <cstdio>
#include <filesystem>

#include "fuzz/seed_files.h"
#include "kit/game_exe.h"
#include "kit/plugin_dll.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path dir = argv[1];
    qelkit::GameExeSpec importing;
    importing.imports = {"KERNEL32.dll", "DINPUT8.dll", "USER32.dll"};
    qelkit::PluginDllSpec many;
    many.exports = {"Alpha", "Beta", "InitializeASI"};
    const std::vector<std::vector<std::uint8_t>> seeds = {qelkit::BuildGameExe().bytes,
                                                          qelkit::BuildGameExe(importing).bytes,
                                                          qelkit::BuildPluginDll(), qelkit::BuildPluginDll(many)};
    return WriteSeedFiles(dir, seeds);
}
