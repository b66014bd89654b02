// quenmarl-sandbox: the real Quenmarl.asi at work in the host double, without the game.
// Interactive in a terminal, or driven by a script with a JSON-lines transcript; see
// docs/sandbox.md. The options are read in options.cpp, the modes run in console.cpp,
// serve_mode.cpp and script_mode.cpp; this file joins them: the inputs, the session, the outputs.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sandbox/console.h"
#include "double/double.h"
#include "sandbox/modes.h"
#include "sandbox/options.h"
#include "sandbox/screen.h"
#include "sandbox/session.h"
#include "sandbox/transcript.h"

namespace {

namespace fs = std::filesystem;
using sandbox::FrameRecord;

std::string Narrow(const std::wstring& w) { return dbl::Narrow(w); }

// Reads at most `most` bytes and one more, so that a caller sees a file that is too large
// without reading all of it (a device such as /dev/zero never ends).
bool ReadAll(const std::wstring& path, std::string& out, std::size_t most) {
    out.clear();
    char buf[4096];
    auto room = [&] { return std::min(sizeof buf, most + 1 - out.size()); };
    if (path == L"-") {
        std::size_t n;
        while (out.size() <= most && (n = std::fread(buf, 1, room(), stdin)) > 0) out.append(buf, n);
        return !std::ferror(stdin);
    }
    std::ifstream f{fs::path(path), std::ios::binary};
    if (!f) return false;
    while (out.size() <= most) {
        f.read(buf, static_cast<std::streamsize>(room()));
        if (f.gcount() <= 0) break;
        out.append(buf, static_cast<std::size_t>(f.gcount()));
    }
    return !f.bad();
}

bool WriteAll(const std::wstring& path, const std::string& bytes) {
    std::ofstream f{fs::path(path), std::ios::binary | std::ios::trunc};
    f << bytes;
    // The flush brings out errors that buffering would hide, such as a full disk. If the file
    // could not be opened, the stream is still in its failed state here, so that case returns
    // false too.
    return static_cast<bool>(f.flush());
}

// The script and the level file, read and applied to the options. Returns 0, else the exit status.
int ReadInputs(sandbox::Options& o, sandbox::Script& script) {
    // A script is read whole; a level file is bounded by its reader.
    constexpr std::size_t kMaxScriptBytes = std::size_t(64) << 20;
    if (!o.script.empty()) {
        std::string text, error;
        if (!ReadAll(o.script, text, kMaxScriptBytes)) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot read the script %s\n", Narrow(o.scriptTyped).c_str());
            return 1;
        }
        if (text.size() > kMaxScriptBytes) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: a script holds at most %zu bytes\n",
                         Narrow(o.scriptTyped).c_str(), kMaxScriptBytes);
            return 2;
        }
        if (!sandbox::ParseScript(text, script, error)) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: %s\n", Narrow(o.scriptTyped).c_str(), error.c_str());
            return 2;
        }
    }
    if (!o.levelFile.empty()) {
        std::string text, error;
        if (!ReadAll(o.levelFile, text, sandbox::kMaxLevelBytes)) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot read the level file %s\n", Narrow(o.levelTyped).c_str());
            return 1;
        }
        if (!sandbox::ParseLevel(text, o.level, error)) {
            std::fprintf(stderr, "quenmarl-sandbox: %s: %s\n", Narrow(o.levelTyped).c_str(), error.c_str());
            return 2;
        }
    }
    // The shorthands apply after the level file.
    if (o.noTemplate) o.level.NoTemplate();
    if (o.noLeader) o.level.leader = false;
    if (o.noPlayerEntity) o.level.playerEntity = false;
    if (o.health) o.level.SetHealth(o.healthValue);
    for (const std::string& name : o.engineFails) o.level.AddEngineFail(name);
    return 0;
}

// The folder that stands for the host executable's: in the temporary folder, removed at the end.
struct GameDir {
    std::wstring path;
    GameDir() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        path = std::wstring(temp) + L"quenmarl-sandbox-" + std::to_wstring(GetCurrentProcessId());
    }
    ~GameDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    sandbox::Options o;
    if (const int rc = sandbox::ParseOptions(argc, argv, o)) return rc < 0 ? 0 : rc;
    sandbox::Script script;
    if (const int rc = ReadInputs(o, script)) return rc;
    const std::string modelsShown = Narrow(o.modelsTyped), pluginShown = Narrow(o.pluginTyped);

    std::string error;
    if (!sandbox::CheckPluginFile(o.plugin, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: the plug-in %s %s\n", pluginShown.c_str(), error.c_str());
        return 1;
    }
    GameDir gameDir;
    if (!sandbox::MakeGameDir(o.models, gameDir.path, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: --models %s: %s\n", modelsShown.c_str(), error.c_str());
        return 1;
    }
    sandbox::Session session;
    if (!session.Start(o.plugin, gameDir.path, o.models, o.level, error)) {
        std::fprintf(stderr, "quenmarl-sandbox: the plug-in %s: %s\n", pluginShown.c_str(), error.c_str());
        return 1;
    }
    std::ofstream transcript;
    if (!o.transcript.empty()) {
        transcript.open(fs::path(o.transcript), std::ios::binary | std::ios::trunc);
        if (!transcript) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot create %s\n", Narrow(o.transcriptTyped).c_str());
            return 1;
        }
    }

    // Every frame of every mode: into the transcript, the last menu kept for the picture.
    std::vector<std::string> faults;
    std::vector<sandbox::DrawnLine> lastDraw;
    std::size_t framesRun = 0;
    sandbox::Roles roles = session.TranscriptRoles();
    auto onFrame = [&](const sandbox::ScriptFrame&, const FrameRecord& r) {
        if (transcript.is_open()) transcript << sandbox::FrameJson(r, &roles) << '\n';
        lastDraw = r.draw;
        ++framesRun;
        for (auto& f : session.TakeFaults()) faults.push_back("frame " + std::to_string(r.frame) + ": " + f);
    };
    int rc = 0;
    if (o.serveCols > 0) {
        rc = sandbox::Serve(session, o.serveCols, o.serveRows, onFrame);
    } else if (o.script.empty()) {
        rc = sandbox::RunConsole(session, onFrame, sandbox::kLogLines);
    } else {
        sandbox::ScriptRun run;
        run.show = o.show;
        run.ansi =
            o.colour == sandbox::Options::Always || (o.colour == sandbox::Options::Auto && sandbox::StdoutIsTerminal());
        run.cols = o.width >= 0 ? o.width : sandbox::ConsoleColumns();
        run.modelsShown = modelsShown;
        rc = sandbox::RunScript(session, script, run, onFrame);
    }

    if (transcript.is_open()) {
        transcript << sandbox::LogJson(session.Log()) << '\n';
        if (!transcript.flush()) {
            std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.transcriptTyped).c_str());
            rc = 1;
        }
    }
    if (!o.screenshot.empty() && !WriteAll(o.screenshot, sandbox::RenderSvg(lastDraw))) {
        std::fprintf(stderr, "quenmarl-sandbox: cannot write %s\n", Narrow(o.screenshotTyped).c_str());
        rc = 1;
    }
    for (const auto& f : session.TakeFaults()) faults.push_back(f);
    for (const auto& f : faults) std::fprintf(stderr, "quenmarl-sandbox: the double saw: %s\n", f.c_str());
    // A scripted run without --show prints nothing else: say what it did and where it went.
    if (!o.script.empty() && !o.show && rc == 0) {
        std::string where;
        if (!o.transcript.empty()) where += "; the transcript is in " + Narrow(o.transcriptTyped);
        if (!o.screenshot.empty()) where += "; the last menu is in " + Narrow(o.screenshotTyped);
        if (where.empty())
            where = "; nothing was kept: add --show to see each step, --transcript FILE or --screenshot FILE.svg";
        std::fprintf(stderr, "quenmarl-sandbox: ran %zu frames of %s%s\n", framesRun, Narrow(o.scriptTyped).c_str(),
                     where.c_str());
    }
    std::fflush(stdout);
    return faults.empty() ? rc : 1;
}
