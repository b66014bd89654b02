// Writes a kit-made game folder for the installation check of the .exe under Wine: a supported
// game.exe that imports DINPUT8.dll, a DLL of that name beside it, and ModModels with one pair.
// The plug-in is left to the caller (the test copies the built Quenmarl.asi in).
//
//   install-fixture FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "kit/game_exe.h"
#include "kit/qelkit.h"

namespace fs = std::filesystem;

namespace {

bool Write(const fs::path& p, const qelkit::Image& b) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return out.good();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: install-fixture FOLDER\n");
        return 2;
    }
    const fs::path dir = fs::u8path(argv[1]);
    qelkit::GameExeSpec spec;
    spec.imports = {"KERNEL32.dll", "DINPUT8.dll"};
    const bool ok = Write(dir / "game.exe", qelkit::BuildGameExe(spec).bytes) &&
                    Write(dir / "dinput8.dll", qelkit::Image(64, 0)) &&
                    Write(dir / "ModModels" / "Wolf.mdl", qelkit::BuildMdl(qelkit::MdlSpec{}).bytes) &&
                    Write(dir / "ModModels" / "Wolf.tex", qelkit::BuildTex(qelkit::TexSpec{}).bytes);
    return ok ? 0 : 1;
}
