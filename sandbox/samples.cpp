// Writes the sandbox's sample ModModels folder with the asset kit: good pairs, a model without
// its archive, a pair that the validators refuse and a good pair that the sandbox's engine is
// told to fail on. Each file is checked with the plug-in's validators before it is written, so
// a change in the kit or the validators cannot silently turn a sample into another case.
//
//   quenmarl-samples DIR

#include <cstdio>
#include <string>

#include "assets/qelassets.h"
#include "kit/qelkit.h"

namespace {

bool WriteFile(const std::string& path, const qelkit::Image& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "quenmarl-samples: cannot create %s\n", path.c_str());
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

qelkit::Image Model(const std::string& rootName, std::uint32_t frames, qelkit::TreeShape shape,
                    std::uint32_t pelvisIndex) {
    qelkit::MdlSpec spec;
    spec.frames = qelkit::MakeFrames(frames, shape, pelvisIndex, rootName);
    return qelkit::BuildMdl(spec).bytes;
}

qelkit::Image Archive(std::uint32_t textures, bool compressed) {
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(textures);
    qelkit::Image plain = qelkit::BuildTex(spec).bytes;
    return compressed ? qelkit::BuildCompressedTex(plain) : plain;
}

bool ModelValid(const qelkit::Image& mdl) {
    qelassets::HumanoidModel out{};
    return qelassets::ValidateHumanoidMdl(mdl.data(), static_cast<std::uint32_t>(mdl.size()), out);
}

bool ArchiveValid(const qelkit::Image& tex) {
    return qelassets::ValidateTextureArchive(tex.data(), static_cast<std::uint32_t>(tex.size())) != 0;
}

struct Sample {
    const char* name;  // base name of the files
    qelkit::Image mdl;
    qelkit::Image tex;  // empty: no archive is written
    bool valid;         // whether the pair is meant to pass validation
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quenmarl-samples DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const Sample samples[] = {
        {"Wolf", Model("Wolf", 4, qelkit::TreeShape::Binary, 1), Archive(2, false), true},
        {"Ranger", Model("Ranger", 12, qelkit::TreeShape::Chain, 3), Archive(3, true), true},
        {"Marauder", Model("Marauder", 8, qelkit::TreeShape::Wide, 2), Archive(1, false), true},
        // The engine of the sandbox fails on this pair (quenmarl-sandbox --engine-fails).
        {"Stubborn", Model("Stubborn", 4, qelkit::TreeShape::Binary, 1), Archive(2, false), true},
        // No archive beside it.
        {"Lonely", Model("Lonely", 4, qelkit::TreeShape::Binary, 1), {}, true},
        // No frame named Bip01_Pelvis: not a humanoid model.
        {"Cracked", Model("Cracked", 4, qelkit::TreeShape::Binary, 99), Archive(2, false), false},
    };
    for (const Sample& s : samples) {
        const bool valid = ModelValid(s.mdl) && (s.tex.empty() || ArchiveValid(s.tex));
        if (valid != s.valid) {
            std::fprintf(stderr, "quenmarl-samples: %s is %s by the validators, expected otherwise\n", s.name,
                         valid ? "accepted" : "rejected");
            return 1;
        }
        if (!WriteFile(dir + "/" + s.name + ".mdl", s.mdl)) return 1;
        if (!s.tex.empty() && !WriteFile(dir + "/" + s.name + ".tex", s.tex)) return 1;
    }
    return 0;
}
