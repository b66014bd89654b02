// The installation check's first part: every executable in the game's folder through the
// game-build check, and the one the later parts judge by.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "tools/check/game/game.h"
#include "tools/check/core/names.h"
#include "tools/check/install/pe.h"

namespace qelcheck::install {

GameFound CheckGames(const Folder& f, const std::string& exeGiven, Findings& out) {
    GameFound game;
    std::vector<std::string> names;
    if (!exeGiven.empty()) {
        names.push_back(exeGiven);
    } else {
        for (const DirEntry& e : f.entries) {
            // An entry that is no file (a link loop, a pipe) is named with the reader's words.
            if ((e.isRegular || (!e.isFolder && e.other != ReadStatus::Ok)) && IsExecutableName(e.name)) {
                names.push_back(e.name);
            }
        }
        std::sort(names.begin(), names.end());
    }
    bool supported = false;
    bool judged = false;
    int unchecked = 0;
    std::string firstRead;
    std::vector<std::uint8_t> firstBytes;
    std::vector<std::string> own;
    for (const std::string& name : names) {
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = f.src.Read(name, kMaxGameFileSize, bytes);
        // The project's own programs beside the game are no game to judge.
        if (read == ReadStatus::Ok && IsProjectProgram(ReadPe(bytes.data(), bytes.size()))) {
            own.push_back(TextName(name));
            continue;
        }
        judged = true;
        if (read != ReadStatus::Ok) {
            // A link out of the folder is not followed, so what the game would run is not known.
            if (read == ReadStatus::Outside) ++unchecked;
            out.Add("game", Level::Info,
                    f.Shown(name) + ": cannot be read (" + ReadStatusText(read, kMaxGameFileSize) +
                        "), so it was not checked",
                    {}, JsonMember("file", name) + JsonMember("read", ReadStatusKey(read)));
            continue;
        }
        const GameReport r = CheckGameImage(bytes.data(), bytes.size());
        char sentence[kGameTextMax];
        FormatGameReport(r, sentence, sizeof sentence);
        const bool ok = r.failed == GameCheck::None;
        const std::string json = JsonMember("file", name) + ",\"supported\":" + (ok ? "true" : "false") +
                                 JsonMember("build", std::string(sentence));
        if (ok) {
            out.Add(
                "game", supported ? Level::Info : Level::Ok,
                f.Shown(name) + ": supported build" +
                    (supported ? " (another copy; the checks below use the first)" : ": the plug-in can start here"),
                {}, json);
            if (!supported) {
                supported = true;
                game.haveExe = true;
                game.exeName = name;
                game.exeBytes = std::move(bytes);
            }
        } else {
            // The sentence says what the file is instead ("not the supported build: ...", "not a Windows
            // executable: ...", "the file differs from the supported build ...").
            out.Add("game", Level::Info, f.Shown(name) + ": " + sentence, {}, json);
            if (firstRead.empty()) {
                firstRead = name;
                firstBytes = std::move(bytes);
            }
        }
    }
    if (!own.empty()) {
        out.Add("game", Level::Info,
                Listed(own) + (own.size() == 1 ? ": this project's own program" : ": this project's own programs") +
                    " (by the version resource), not the game: skipped");
    }
    if (!judged) {
        // Folders under an executable's name are named, so that the line after is not taken for
        // a missing file.
        if (exeGiven.empty()) {
            std::vector<const DirEntry*> folders;
            for (const DirEntry& e : f.entries) {
                if (e.isFolder && IsExecutableName(e.name)) folders.push_back(&e);
            }
            std::sort(folders.begin(), folders.end(),
                      [](const DirEntry* a, const DirEntry* b) { return a->name < b->name; });
            for (const DirEntry* e : folders) out.NotUsed("game", std::string(), *e);
        }
        if (f.opt.here) {
            out.Add("game", Level::Fix,
                    "quenmarl-check.exe stands in " + TextName(f.given) +
                        ", which holds no game executable: it checks the folder it stands in only when that is the "
                        "game's folder",
                    "Put quenmarl-check.exe in the game's folder (beside the game's .exe) and start it again, or "
                    "drag the game's folder onto quenmarl-check.exe.");
        } else {
            out.Add("game", Level::Fix,
                    "no " + std::string(own.empty() ? "" : "game ") + ".exe file directly in " + TextName(f.given) +
                        ": this is not the game's folder",
                    "Give the game's folder (the one that holds its .exe) or the game's .exe itself.");
        }
        return game;
    }
    if (!supported) {
        game.foreign = true;
        if (unchecked > 0) {
            out.Add("game", Level::Warn,
                    "whether the game is the supported build is not known: " +
                        std::string(unchecked == 1 ? "an executable here leads" : "executables here lead") +
                        " out of the game's folder, and links out of it are not followed");
        } else {
            out.Add("game", Level::Fix,
                    "none of the executables is the build the plug-in supports: on any other build it stays inactive "
                    "and silent (no menu, no log)",
                    "Use the supported build of the game; the plug-in does nothing on any other (see the game lines).");
        }
        if (!firstRead.empty()) {
            game.haveExe = true;
            game.exeName = firstRead;
            game.exeBytes = std::move(firstBytes);
        }
    }
    return game;
}

}  // namespace qelcheck::install
