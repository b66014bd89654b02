// Runs Quenmarl.asi in the host double and prints what happened: the install, then a level
// with a player, a hunter template and a leader, where two sample model pairs are spawned
// from key presses, one as a static NPC and one as a hunter.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "double.h"
#include "qelkit.h"
#include "world_level.h"

namespace {

void Write(const std::filesystem::path& path, const qelkit::Image& image) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

// A humanoid model whose root frame (its internal name) is `name`, and a texture archive.
void WriteSamplePair(const std::filesystem::path& folder, const std::string& base) {
    qelkit::MdlSpec spec;
    spec.frames = qelkit::MakeFrames(4, qelkit::TreeShape::Binary, 1, base);
    Write(folder / (base + ".mdl"), qelkit::BuildMdl(spec).bytes);
    Write(folder / (base + ".tex"), qelkit::BuildTex(qelkit::TexSpec{}).bytes);
}

void Press(int vk) {
    dbl::W().imports.keys.Tap(vk);
    dbl::RunFrame();
}

}  // namespace

int main(int argc, char** argv) {
    dbl::ResetWorld();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::filesystem::path gameDir = std::filesystem::path(temp) / L"quenmarl-demo";
    std::error_code ec;
    std::filesystem::remove_all(gameDir, ec);
    std::filesystem::create_directories(gameDir / L"ModModels", ec);
    dbl::W().imports.exePath = (gameDir / L"game.exe").wstring();
    const std::wstring plugin = dbl::PluginPathFromArgs(argc, argv);
    if (!dbl::LoadPlugin(plugin)) {
        for (const auto& f : dbl::W().faults) std::printf("error: %s\n", f.c_str());
        return 1;
    }
    std::printf("loaded %s at %p (preferred base %#x)\n", dbl::Narrow(plugin).c_str(),
                static_cast<void*>(dbl::PluginModule()), static_cast<unsigned>(dbl::PluginPreferredBase()));
    dbl::CallInitializeASI();
    for (const auto& line : dbl::W().imports.debug) std::printf("debugger output: %s", line.c_str());
    const std::uint32_t rel = dbl::Read32(0x5455AF);
    std::printf("call site 0x5455AE now calls %#x\n", static_cast<unsigned>(0x5455B3 + rel));

    // A level and two sample pairs; the listing is sorted, so Fox is row 2 and Wolf row 3.
    dbl::Level& level = dbl::L();
    level.AddDefault();
    level.SetTransform(0.0f, 1.0f, 0.0f, 100.0f, 50.0f, 2.0f);
    WriteSamplePair(gameDir / L"ModModels", "Fox");
    WriteSamplePair(gameDir / L"ModModels", "Wolf");
    const std::size_t before = dbl::W().imports.debug.size();
    Press(VK_F6);      // open: lists the folder, selects Fox
    Press(VK_RETURN);  // static NPC
    Press(VK_UP);
    Press(VK_UP);      // the behaviour row
    Press(VK_LEFT);    // hunter
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_DOWN);    // Wolf
    Press(VK_RETURN);  // hunter NPC
    for (std::size_t i = before; i < dbl::W().imports.debug.size(); ++i)
        std::printf("report: %s\n", dbl::W().imports.debug[i].c_str());

    for (const dbl::Entity& e : level.entities) {
        const dbl::Creation* made = nullptr;
        for (const dbl::Creation& c : level.creations)
            if (c.entity == &e) made = &c;
        std::printf("NPC %s wearing %s at (%g, %g, %g), health %g, %s\n", e.name.c_str(),
                    made ? made->modelName.c_str() : "?", e.position[0], e.position[1], e.position[2], e.Health(),
                    e.pack.empty() ? "static" : ("hunter in " + e.pack).c_str());
    }
    for (const dbl::Pack& p : level.packs)
        std::printf("pack %s of %s, hunt %s, %zu member(s)\n", p.name.c_str(), p.leader.c_str(), p.hunt.c_str(),
                    p.members.size());
    for (const dbl::Hunt& h : level.hunts) std::printf("hunt %s aimed at %s\n", h.name.c_str(), h.target.c_str());
    std::printf("frames driven: %u, host calls recorded: %zu\n", static_cast<unsigned>(dbl::W().frame),
                dbl::W().calls.size());
    for (const auto& f : dbl::W().faults) std::printf("fault: %s\n", f.c_str());

    const bool spawned = level.entities.size() == 2 && level.entities[0].pack.empty() &&
                         !level.entities[1].pack.empty();
    if (!spawned) std::printf("error: expected a static NPC and a hunter\n");
    return dbl::W().faults.empty() && spawned ? 0 : 1;
}
