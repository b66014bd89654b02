// Spawning from real key presses on a real ModModels folder of kit-made files, in a level
// with a player, its "player(player)" entity, a hunter template and a leader.
#pragma once

#include <algorithm>
#include <filesystem>

#include "tests/wine/fixture.h"
#include "tests/wine/menu_helpers.h"
#include "kit/qelkit.h"
#include "double/world_level.h"

namespace qtest {

// Reports that more than one spawn test expects, for the default pair Wolf at the default health.
constexpr const char* kLoaded = "Loaded ModModels archive, internal model Wolf.";
constexpr const char* kStatic = "Static NPC spawned. HP 100.";
constexpr const char* kNotReady = "NPC limit reached or player not ready.";

inline qelkit::Image KitMdl(const std::string& internalName = "Wolf") {
    qelkit::MdlSpec spec;
    spec.frames = qelkit::MakeFrames(4, qelkit::TreeShape::Binary, 1, internalName);
    return qelkit::BuildMdl(spec).bytes;
}

inline qelkit::Image KitTex() { return qelkit::BuildTex(qelkit::TexSpec{}).bytes; }

inline void WriteImage(const std::wstring& path, const qelkit::Image& image) {
    WriteFileBytes(path, std::string(image.begin(), image.end()));
}

class SpawnTest : public PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        level().AddDefault();
        InstallOrFail();
        std::filesystem::create_directories(std::filesystem::path(ModModels()));
    }

    dbl::Level& level() { return dbl::L(); }

    std::wstring ModelPath(const std::wstring& file) const { return ModModels() + L"\\" + file; }
    std::wstring LogPath() const { return dir + L"\\Quenmarl.log"; }

    // BASE.mdl with the internal name, and BASE.tex.
    void WritePair(const std::wstring& base, const std::string& internalName = "Wolf") {
        WriteImage(ModelPath(base + L".mdl"), KitMdl(internalName));
        WriteImage(ModelPath(base + L".tex"), KitTex());
    }

    // Lists the folder again (opening the menu the first time), as the user would.
    void Rescan() {
        if (!open_) {
            ASSERT_TRUE(OpenMenu()) << "the menu did not open";
            open_ = true;
        } else {
            MoveTo(1);
            TapFrame({VK_RETURN});
        }
        entries_.clear();
        for (const std::wstring& n : SearchOrder(ModModels())) {
            if (n.size() < 5) continue;
            std::wstring ext = n.substr(n.size() - 4);
            std::transform(ext.begin(), ext.end(), ext.begin(), ::towlower);
            if (ext == L".mdl") entries_.push_back(n);
        }
        row_ = entries_.empty() ? 0 : 2;
    }

    // Rescans, selects the entry `file` and presses Enter on it.
    void Spawn(const std::wstring& file) {
        Rescan();
        SpawnListed(file);
    }

    // Presses Enter on the listed entry `file` without a rescan.
    void SpawnListed(const std::wstring& file) {
        const auto it = std::find(entries_.begin(), entries_.end(), file);
        ASSERT_NE(it, entries_.end()) << "not listed: " << dbl::Narrow(file);
        MoveTo(static_cast<std::uint32_t>(it - entries_.begin()) + 2);
        TapFrame({VK_RETURN});
    }

    // Spawns `file` `count` times from one listing.
    void SpawnTimes(const std::wstring& file, int count) {
        Rescan();
        for (int i = 0; i < count; ++i) SpawnListed(file);
    }

    // The player goes away for one frame (a load screen) and the same player comes back: the
    // menu closes, and the next Rescan opens it again.
    void PlayerGoneAndBack() {
        const std::uint32_t player = dbl::Read32(dbl::addr::kPlayer);
        dbl::Write32(dbl::addr::kPlayer, 0);
        dbl::RunFrame();
        dbl::Write32(dbl::addr::kPlayer, player);
        dbl::RunFrame();
        open_ = false;
    }

    void SetHunter(bool hunter) {
        if (!open_) Rescan();
        if (hunter == hunter_) return;
        MoveTo(0);
        TapFrame({VK_LEFT});
        hunter_ = hunter;
    }

    // Debugger output after the install line: the reports, in order.
    std::vector<std::string> Reports() const {
        const auto& d = dbl::W().imports.debug;
        std::vector<std::string> out;
        for (const std::string& line : d)
            if (line != kInstalledMessage) out.push_back(line);
        return out;
    }
    // Reports from index `from` on.
    std::vector<std::string> ReportsFrom(std::size_t from) const {
        const auto all = Reports();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())),
                                        all.end());
    }

    // Files that the plug-in opened, other than its log.
    std::vector<std::wstring> PluginOpens() const {
        std::vector<std::wstring> out;
        for (const std::wstring& p : dbl::W().imports.createFilePaths)
            if (p.find(L"Quenmarl.log") == std::wstring::npos) out.push_back(p);
        return out;
    }

    // The names of the host calls, in order, of the functions whose name starts with `prefix`.
    std::vector<std::string> CallNames(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const dbl::Call& c : dbl::W().calls)
            if (c.fn.rfind(prefix, 0) == 0) out.push_back(c.fn);
        return out;
    }

private:
    void MoveTo(std::uint32_t row) {
        const std::uint32_t m = static_cast<std::uint32_t>(entries_.size()) + 2;
        TapFrames(VK_DOWN, static_cast<int>((row + m - row_) % m));
        row_ = row;
    }

    bool open_ = false;
    bool hunter_ = false;
    std::uint32_t row_ = 0;
    std::vector<std::wstring> entries_;
};

}  // namespace qtest
