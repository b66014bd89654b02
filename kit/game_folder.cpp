/*
 * Writes test install folders to disk, one per named case. Each known case starts from the same
 * base, then adds, replaces or leaves out files, which the kit's builders make in memory. The
 * table holds the expected verdict and the place the caller must arrange, while the writer looks
 * at the name alone, so a new case needs a row in the one and a branch in the other. The first
 * failed write ends the case with false.
 */
#include "kit/game_folder.h"

#include <fstream>

#include "kit/game_exe.h"
#include "kit/plugin_dll.h"
#include "kit/qelkit.h"

namespace fs = std::filesystem;

namespace qelkit {
namespace {

// Parent folders are made first, so `rel` (read as UTF-8) may lie several levels deep. The folder
// error is not tested: when the folder is missing, the stream fails to open and good() gives
// false. An existing file is replaced.
bool Put(const fs::path& folder, const std::string& rel, const Image& bytes) {
    const fs::path p = folder / fs::u8path(rel);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

Image Text(const std::string& s) { return Image(s.begin(), s.end()); }

Image Plugin(std::uint16_t minor = 1) {
    PluginDllSpec spec;
    spec.version[0] = 1;
    spec.version[1] = minor;
    return BuildPluginDll(spec);
}

Image Game() {
    GameExeSpec spec;
    // The loader in Base takes its file name from the second import, which is what ties that DLL
    // to this game.
    spec.imports = {"KERNEL32.dll", "DINPUT8.dll"};
    return BuildGameExe(spec).bytes;
}

Image Mdl() { return BuildMdl(MdlSpec{}).bytes; }
Image Tex() { return BuildTex(TexSpec{}).bytes; }

// A supported game.exe with a loader beside it; the plug-in and ModModels as the case wants.
bool Base(const fs::path& d, bool plugin = true, bool models = true) {
    bool ok = Put(d, "game.exe", Game()) && Put(d, "dinput8.dll", BuildPluginDll(LoaderDllSpec()));
    if (plugin) ok = ok && Put(d, "Quenmarl.asi", Plugin());
    if (models) ok = ok && Put(d, "ModModels/Wolf.mdl", Mdl()) && Put(d, "ModModels/Wolf.tex", Tex());
    return ok;
}

}  // namespace

const std::vector<GameFolderCase>& GameFolderCases() {
    // Built on the first call and kept, so the returned reference stays valid for later callers.
    static const std::vector<GameFolderCase> cases = {
        {"ready", 0, nullptr, 0, "ready"},
        {"own-tools", 0, nullptr, 0, "ready"},
        {"plugin-in-modmodels", 0, nullptr, 1, "fix"},
        {"plugin-second-download", 0, nullptr, 0, "warnings"},
        {"plugin-in-release-folder", 0, nullptr, 1, "fix"},
        {"plugin-by-content", 0, nullptr, 1, "fix"},
        {"nested-modmodels", 0, nullptr, 1, "fix"},
        {"path-243", 243, nullptr, 1, "fix"},  // lists, but the pair's own path is too long
        {"path-244", 244, nullptr, 1, "fix"},
        {"path-249", 249, nullptr, 1, "fix"},
        {"path-250", 250, nullptr, 1, "fix"},
        {"path-260", 260, nullptr, 1, "fix"},
        {"bad-pair", 0, nullptr, 0, "warnings"},
        {"two-versions", 0, nullptr, 0, "warnings"},
        {"case-partner", 0, nullptr, 0, "warnings"},
        {"debugger-log", 0, nullptr, 0, "ready"},
        {"foreign-build", 0, nullptr, 1, "fix"},
        {"wine-prefix", 0, "Games/Game", 0, "ready"},
    };
    return cases;
}

bool WriteGameFolder(const std::string& name, const fs::path& d) {
    std::error_code ec;
    fs::create_directories(d, ec);
    // These cases differ only in where the folder lies, so they share the same files; the caller
    // has already padded or placed `d` from the row's units or inPrefix.
    if (name == "ready" || name == "wine-prefix" || name.rfind("path-", 0) == 0) return Base(d);
    if (name == "own-tools") {
        return Base(d) && Put(d, "quenmarl-check.exe", BuildPluginDll(ProjectProgramSpec("quenmarl-check"))) &&
               Put(d, "quenmarl-sandbox.exe", BuildPluginDll(ProjectProgramSpec("quenmarl-sandbox")));
    }
    if (name == "plugin-in-modmodels") return Base(d, false) && Put(d, "ModModels/Quenmarl.asi", Plugin());
    if (name == "plugin-second-download") return Base(d, false) && Put(d, "Quenmarl (1).asi", Plugin());
    if (name == "plugin-in-release-folder") {
        return Base(d, false) && Put(d, "Quenmarl-1.1.0/Quenmarl.asi", Plugin()) &&
               Put(d, "Quenmarl-1.1.0/README.txt", Text("the release\r\n"));
    }
    // The plug-in under a name of the player's own, found by its version resource.
    if (name == "plugin-by-content") return Base(d, false) && Put(d, "old/qm.asi", Plugin());
    if (name == "nested-modmodels") {
        // Base leaves out its own pair, so the outer ModModels holds nothing but the inner folder.
        bool ok = Base(d, true, false);
        for (const char* model : {"Ash", "Birch", "Cedar", "Elm", "Oak"}) {
            ok = ok && Put(d, std::string("ModModels/ModModels/") + model + ".mdl", Mdl()) &&
                 Put(d, std::string("ModModels/ModModels/") + model + ".tex", Tex());
        }
        return ok;
    }
    if (name == "bad-pair") {
        Image cracked = Mdl();
        Put32(cracked, 4, 2);  // a version the validator refuses
        return Base(d) && Put(d, "ModModels/Cracked.mdl", cracked) && Put(d, "ModModels/Cracked.tex", Tex());
    }
    if (name == "two-versions") return Base(d) && Put(d, "plugins/Quenmarl.asi", Plugin(2));
    if (name == "case-partner") {
        // Base must not write its Wolf.tex here: where the file system tells case apart, the model
        // would then have an exact partner as well.
        return Base(d, true, false) && Put(d, "ModModels/Wolf.mdl", Mdl()) && Put(d, "ModModels/Wolf.TEX", Tex());
    }
    if (name == "debugger-log") {
        return Base(d) && Put(d, "Quenmarl.log",
                              Text("Static NPC spawned. HP 100.\r\n[Quenmarl] Unsupported frame "
                                   "hook.\r\n"));
    }
    if (name == "foreign-build") {
        // Another build, whose import table is not where the supported build has it.
        GameExeSpec spec;
        spec.timeDateStamp = 0x5A000000;
        // The second Put overwrites the game.exe that Base wrote; loader, plug-in and models stay.
        return Base(d) && Put(d, "game.exe", BuildGameExe(spec).bytes);
    }
    return false;
}

}  // namespace qelkit
