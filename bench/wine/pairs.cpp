#include "bench/wine/pairs.h"

#include <cstring>

#include "assets/qelassets.h"
#include "kit/qelkit.h"
#include "bench/wine/session.h"
#include "double/world_level.h"

namespace qbench {

// ---- Kit images -------------------------------------------------------------------------
// A typical pair: a model of 0.5 MiB (the kit's typical shape with fewer vertices, topped up
// with relocation entries) and a plain archive of 2 MiB (eight textures).
MdlCase TypicalMdl() {
    qelkit::MdlSpec spec = qelkit::TypicalMdlSpec();
    for (qelkit::MeshSpec& mesh : spec.meshes) mesh.vertexCount = 570;
    spec.fillToSize = 0x80000;
    return MakeMdlCase(spec);
}

// A plain archive of exactly `size` bytes: `textures` payloads of equal size, or the most
// relocation entries that fit when `fillWithRelocations`.
TexCase PlainTex(std::uint32_t size, std::uint32_t textures, bool fillWithRelocations) {
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(textures);
    const qelkit::TexImage base = qelkit::BuildTex(spec);
    const std::uint32_t extra = size - static_cast<std::uint32_t>(base.bytes.size());
    if (fillWithRelocations) {
        spec.relocationEntries = base.layout.relocationCount + extra / 8;
        spec.trailingBytes = extra % 8;
    } else {
        for (qelkit::TextureSpec& t : spec.textures) t.payloadSize += extra / textures;
        spec.trailingBytes = extra % textures;
    }
    return {qelkit::BuildTex(spec)};
}

Pair MakePair(const char* label, MdlCase mdl, TexCase tex) {
    Pair p{label, std::move(mdl), std::move(tex), ""};
    qelassets::HumanoidModel model;
    std::memset(&model, 0, sizeof model);
    if (qelassets::ValidateHumanoidMdl(p.mdl.image.bytes.data(), static_cast<std::uint32_t>(p.mdl.image.bytes.size()),
                                       model))
        p.modelName = model.name;
    return p;
}

bool PlacePair(const wchar_t* folder, const wchar_t* stem, const Pair& pair, Placed& placed, bool withTex) {
    placed.dir = HostFolder(folder);
    const std::wstring base = placed.dir + L"\\ModModels\\" + stem;
    placed.mdl = base + L".mdl";
    placed.tex = base + L".tex";
    return WriteWholeFile(placed.mdl, pair.mdl.image.bytes) &&
           (!withTex || WriteWholeFile(placed.tex, pair.tex.image.bytes));
}

// The engine's loads and the creations so far, from the double's level.
bool SpawnedAndLoaded(std::size_t loads, std::size_t creations) {
    return dbl::L().loads.size() == loads && dbl::L().creations.size() == creations;
}

}  // namespace qbench
