// Writes the files that the browser test drops on the page, made with the asset kit:
//
//   DIR/ModModels/  a folder with a pair for every outcome a pair can have (acceptable plain and
//                   compressed, each way a read fails, model refusals from the header, the frame
//                   tree, the mesh list and a mesh record, archive refusals of both forms), names
//                   that the menu's labels change, and entries the listing skips;
//   DIR/Crowd/      513 MDL files, one more than the menu lists; DIR/Bare/ no MDL file;
//   DIR/Cases/      pairs whose names differ in case beyond ASCII;
//   DIR/loose/      files to drop one by one: models and archives, a file of another kind, a
//                   0-byte file and one above the reader's limit; the supported game build's
//                   executable and another build's;
//   DIR/Game/       a game folder for the installation check: the supported build and another
//                   executable, a DLL named like one the game imports, two copies of the plug-in,
//                   ModModels with a good pair and a lone model, and a log;
//   DIR/Bare-game/  a game folder without a loader, whose ModModels lies beside the plug-in in
//                   scripts/;
//   DIR/kit-NAME/   each kit-made game folder whose case a page can see (no path length, no
//                   Wine prefix), and DIR/kit-cases.txt, one line "NAME LEVEL" for each.
//
//   web-fixture DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/game_exe.h"
#include "kit/game_folder.h"
#include "kit/plugin_dll.h"
#include "kit/qelkit.h"

namespace fs = std::filesystem;

namespace {

bool gOk = true;

void Write(const fs::path& path, const qelkit::Image& bytes) {
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "web-fixture: cannot create %s\n", path.string().c_str());
        gOk = false;
        return;
    }
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !wrote) {
        std::fprintf(stderr, "web-fixture: cannot write %s\n", path.string().c_str());
        gOk = false;
    }
}

// A file of `size` zero bytes without writing them (sparse where the file system allows).
void WriteSized(const fs::path& path, std::uintmax_t size) {
    Write(path, {});
    std::error_code ec;
    fs::resize_file(path, size, ec);
    if (ec) {
        std::fprintf(stderr, "web-fixture: cannot size %s\n", path.string().c_str());
        gOk = false;
    }
}

qelkit::Image GoodMdl(const std::string& root = "Wolf") {
    qelkit::MdlSpec spec;
    spec.frames = qelkit::MakeFrames(4, qelkit::TreeShape::Binary, 1, root);
    return qelkit::BuildMdl(spec).bytes;
}

qelkit::Image GoodTex() { return qelkit::BuildTex(qelkit::TexSpec{}).bytes; }

qelkit::Image WithField(qelkit::Image image, std::uint32_t offset, std::uint32_t value) {
    qelkit::Put32(image, offset, value);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: web-fixture DIR\n");
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path mm = root / "ModModels";
    const fs::path loose = root / "loose";
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(mm);
    fs::create_directories(loose);

    const qelkit::Image tex = GoodTex();
    const qelkit::TexImage texImage = qelkit::BuildTex(qelkit::TexSpec{});

    // Acceptable: a plain archive; a compressed one under a partner name of another case; a model
    // of exactly the reader's limit.
    Write(mm / "Wolf.mdl", GoodMdl("Wolf"));
    Write(mm / "Wolf.tex", tex);
    Write(mm / "Ranger.MDL", GoodMdl("Ranger"));
    Write(mm / "RANGER.TEX", qelkit::BuildCompressedTex(tex));
    const qelkit::Image worst = qelkit::BuildMdl(qelkit::WorstCaseMdlSpec()).bytes;
    Write(mm / "Giant.mdl", worst);
    Write(mm / "Giant.tex", tex);

    // Unreadable pairs: no partner, an empty partner, an empty model, a partner above the limit,
    // a folder where the partner should be.
    Write(mm / "Lonely.mdl", GoodMdl("Lonely"));
    Write(mm / "Hollow.mdl", GoodMdl("Hollow"));
    Write(mm / "Hollow.tex", {});
    Write(mm / "Blank.mdl", {});
    Write(mm / "Blank.tex", tex);
    Write(mm / "Heavy.mdl", GoodMdl("Heavy"));
    WriteSized(mm / "Heavy.tex", 33554433);
    Write(mm / "Shelf.mdl", GoodMdl("Shelf"));
    // Not empty, so that a folder picker, which sees folders only through their files, sees it too.
    fs::create_directory(mm / "Shelf.tex");
    Write(mm / "Shelf.tex" / "keep.txt", qelkit::Image{'x'});

    // Models the validator refuses, each at another place of the file.
    Write(mm / "Magic.mdl", WithField(GoodMdl(), 0, 0x44434241));
    Write(mm / "Magic.tex", tex);
    Write(mm / "Version.mdl", WithField(GoodMdl(), 4, 2));
    Write(mm / "Version.tex", tex);
    Write(mm / "Stub.mdl", qelkit::Image{'P', 'M', 'L'});
    Write(mm / "Stub.tex", tex);
    {
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(4, qelkit::TreeShape::Binary, 99, "Cracked");
        Write(mm / "Cracked.mdl", qelkit::BuildMdl(spec).bytes);
        Write(mm / "Cracked.tex", tex);
    }
    {
        qelkit::MdlSpec spec;
        spec.meshes = {qelkit::MeshSpec{qelkit::kFormat24}};
        Write(mm / "Flat.mdl", qelkit::BuildMdl(spec).bytes);
        Write(mm / "Flat.tex", tex);
    }
    {
        qelkit::MdlSpec spec;
        qelkit::MeshSpec mesh;
        mesh.format = qelkit::kFormatSkinned60;
        mesh.stride = 52;
        spec.meshes = {mesh};
        Write(mm / "Stride.mdl", qelkit::BuildMdl(spec).bytes);
        Write(mm / "Stride.tex", tex);
    }

    // Archives the validator refuses: a payload that is no DDS image, no textures, a compressed
    // archive with a broken zlib header.
    {
        qelkit::Image paint = texImage.bytes;
        qelkit::PutText(paint, texImage.layout.payloads[0], "XDS ");
        Write(mm / "Paint.mdl", GoodMdl("Paint"));
        Write(mm / "Paint.tex", paint);
    }
    Write(mm / "Empty.mdl", GoodMdl("Empty"));
    Write(mm / "Empty.tex", WithField(tex, 32, 0));
    {
        qelkit::Image packed = qelkit::BuildCompressedTex(tex);
        qelkit::Put8(packed, 9, static_cast<std::uint8_t>(packed[9] + 1));  // check value no longer a multiple of 31
        Write(mm / "Packed.mdl", GoodMdl("Packed"));
        Write(mm / "Packed.tex", packed);
    }

    // Names the menu's label changes: a tilde, an accented letter, one beyond 95 characters.
    Write(mm / "Wolf~2.mdl", GoodMdl("Wolf2"));
    Write(mm / "Wolf~2.tex", tex);
    Write(mm / "Caf\xc3\xa9.mdl", GoodMdl("Cafe"));
    Write(mm / "Caf\xc3\xa9.tex", tex);
    const std::string longName = "Long" + std::string(96, 'g');
    Write(mm / (longName + ".mdl"), GoodMdl("Long"));
    Write(mm / (longName + ".tex"), tex);

    // Not listed: a sub-folder named like a model (and what it holds), a bare extension, other
    // names; an archive without a model is counted only.
    fs::create_directory(mm / "pack.mdl");
    Write(mm / "pack.mdl" / "Inner.mdl", GoodMdl());
    Write(mm / ".mdl", GoodMdl());
    Write(mm / "Wolf.mdl.bak", GoodMdl());
    Write(mm / "readme.txt", qelkit::Image{'h', 'i', '\n'});
    Write(mm / "Orphan.tex", tex);

    // More MDL files than the menu lists, none with an archive; and a folder with no MDL file.
    const fs::path crowd = root / "Crowd";
    fs::create_directories(crowd);
    for (int i = 0; i < 513; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%03d.mdl", i);
        Write(crowd / name, qelkit::Image{'P', 'M', 'L', 'C'});
    }
    fs::create_directories(root / "Bare");
    Write(root / "Bare" / "Orphan.tex", tex);

    // Partners that differ in case beyond ASCII: found as Windows' file systems find them (É/é,
    // Ж/ж, Σ/σ), and one that is not (the final sigma is its own upper case).
    const fs::path cases = root / "Cases";
    fs::create_directories(cases);
    Write(cases / "\xc3\x89\x62\xc3\xa8ne.mdl", GoodMdl("Ebene"));
    Write(cases / "\xc3\xa9\x62\xc3\xa8ne.tex", tex);
    Write(cases / "\xd0\x96\xd1\x83\xd0\xba.mdl", GoodMdl("Zhuk"));
    Write(cases / "\xd0\xb6\xd1\x83\xd0\xba.tex", tex);
    Write(cases / "\xce\xa3\xce\xbf.mdl", GoodMdl("Sigma"));
    Write(cases / "\xcf\x83\xce\xbf.tex", tex);
    Write(cases / "\xce\xa3.mdl", GoodMdl("Final"));
    Write(cases / "\xcf\x82.tex", tex);
    // Fullwidth letters pair; no mapping to two letters, no dotless i, no normalisation.
    Write(cases / "\xef\xbc\xa1.mdl", GoodMdl("Wide"));
    Write(cases / "\xef\xbd\x81.tex", tex);
    Write(cases /
              "Stra\xc3\x9f"
              "e.mdl",
          GoodMdl("Street"));
    Write(cases / "STRASSE.tex", tex);
    Write(cases / "\xc4\xb1.mdl", GoodMdl("Dotless"));
    Write(cases / "I.tex", tex);
    Write(cases / "Caf\xc3\xa9.mdl", GoodMdl("Cafe"));
    Write(cases / "Cafe\xcc\x81.tex", tex);

    // Loose files.
    Write(loose / "good.mdl", GoodMdl("Wolf"));
    Write(loose / "old.MDL", WithField(GoodMdl(), 4, 2));
    Write(loose / "plain.tex", tex);
    Write(loose / "packed.TEX", qelkit::BuildCompressedTex(tex));
    {
        qelkit::Image paint = texImage.bytes;
        qelkit::PutText(paint, texImage.layout.payloads[0], "XDS ");
        Write(loose / "paint.tex", paint);
    }
    // Compressed archives that the plug-in accepts and the engine may refuse, once inflated: cut
    // short, with a wrong check value, with content that breaks a rule; and a sound one with bytes
    // after its stream.
    {
        const qelkit::Image packed = qelkit::BuildCompressedTex(tex);
        Write(loose / "cut.tex", qelkit::Image(packed.begin(), packed.begin() + 300));
        qelkit::Image crushed = packed;
        crushed.back() ^= 0x01;
        Write(loose / "crushed.tex", crushed);
        Write(loose / "inner.tex", qelkit::BuildCompressedTex(WithField(tex, 4, 2)));
        qelkit::Image tail = packed;
        tail.insert(tail.end(), {0, 0});
        Write(loose / "tail.tex", tail);
    }
    Write(loose / "notes.txt", qelkit::Image{'h', 'i', '\n'});
    Write(loose / "zero.mdl", {});
    WriteSized(loose / "huge.tex", 33554433);
    Write(loose / "Game.exe", qelkit::BuildGameExe().bytes);
    // Above the game check's 256 MiB: refused unread, with an error line.
    WriteSized(loose / "Vast.exe", (256u << 20) + 1);
    {
        qelkit::GameExeSpec other;
        other.timeDateStamp = 0x4A1B2C3D;
        Write(loose / "Other.EXE", qelkit::BuildGameExe(other).bytes);
    }

    {
        const fs::path game = root / "Game";
        fs::create_directories(game / "ModModels");
        fs::create_directories(game / "plugins");
        qelkit::GameExeSpec spec;
        spec.imports = {"KERNEL32.dll", "DINPUT8.dll"};
        Write(game / "game.exe", qelkit::BuildGameExe(spec).bytes);
        qelkit::GameExeSpec other = spec;
        other.timeDateStamp = 0x4A1B2C3D;
        Write(game / "Launcher.exe", qelkit::BuildGameExe(other).bytes);
        Write(game / "dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()));
        Write(game / "Quenmarl.asi", qelkit::BuildPluginDll());
        qelkit::PluginDllSpec newer;
        newer.version[2] = 1;
        Write(game / "plugins" / "Quenmarl.asi", qelkit::BuildPluginDll(newer));
        Write(game / "ModModels" / "Wolf.mdl", GoodMdl("Wolf"));
        Write(game / "ModModels" / "Wolf.tex", tex);
        Write(game / "ModModels" / "Lone.mdl", GoodMdl("Lone"));
        const std::string log = "Loaded ModModels archive, internal model Wolf.\r\nStatic NPC spawned. HP 100.\r\n";
        Write(game / "Quenmarl.log", qelkit::Image(log.begin(), log.end()));

        const fs::path bare = root / "Bare-game";
        fs::create_directories(bare / "scripts" / "ModModels");
        Write(bare / "game.exe", qelkit::BuildGameExe(spec).bytes);
        Write(bare / "scripts" / "Quenmarl.asi", qelkit::BuildPluginDll());
        Write(bare / "scripts" / "ModModels" / "Wolf.mdl", GoodMdl("Wolf"));
        Write(bare / "scripts" / "ModModels" / "Wolf.tex", tex);
    }

    std::ofstream kitCases(root / "kit-cases.txt");
    for (const qelkit::GameFolderCase& c : qelkit::GameFolderCases()) {
        if (c.units != 0 || c.inPrefix != nullptr) continue;
        if (!qelkit::WriteGameFolder(c.name, root / (std::string("kit-") + c.name))) gOk = false;
        kitCases << c.name << ' ' << c.level << '\n';
    }
    if (!kitCases.good()) gOk = false;

    return gOk ? 0 : 1;
}
