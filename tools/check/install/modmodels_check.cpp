// The installation check's fifth part: the ModModels folder beside the executable (or, when it
// is elsewhere, where it is), the menu it gives, and each pair judged as the plug-in would.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "plugin/words.h"
#include "tools/check/install/codepage.h"
#include "tools/check/core/format.h"
#include "tools/check/core/names.h"
#include "tools/check/models/pairs.h"
#include "tools/common/text.h"

namespace qelcheck::install {

namespace {

// The ModModels folders under the game's folder, when none is beside the executable: beside a
// copy of the plug-in first, then anywhere else, without following links.
// Every folder below the game's folder, breadth first with a list of its own (no recursion, so
// a deep tree needs no deep stack); a ModModels folder is found, not entered.
void Walk(const Folder& f, std::vector<std::string>& found) {
    std::vector<std::string> pending{std::string()};
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const std::string rel = pending[next];
        std::vector<DirEntry> entries;
        if (!f.src.List(rel, entries)) continue;
        for (const DirEntry& e : entries) {
            if (!e.isFolder) continue;
            if (EqualIgnoringAsciiCase(e.name, "ModModels")) {
                found.push_back(Join(rel, e.name));
            } else {
                pending.push_back(Join(rel, e.name));
            }
        }
    }
}

std::vector<std::string> FindElsewhere(const Folder& f, const std::vector<std::string>& pluginFolders) {
    std::vector<std::string> found;
    Walk(f, found);
    std::stable_sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        const auto besidePlugin = [&](const std::string& p) {
            return std::find(pluginFolders.begin(), pluginFolders.end(), Parent(p)) != pluginFolders.end();
        };
        return besidePlugin(a) && !besidePlugin(b);
    });
    return found;
}

// A pair's paths as the plug-in forms them before it reads anything: the model path in 260
// wide characters, then both paths in the ANSI code page within 260 bytes. Null when they pass.
const char* PathRefusal(const Folder& f, const PathsFound& found, const std::string& mdlName, std::string& why) {
    const std::u16string dir =
        found.exeWindows.substr(0, found.lastSlash + 1) + qeltext::Utf16OfUtf8(AppendedNames().modModels) + u"\\";
    const std::u16string mdl = dir + qeltext::Utf16OfUtf8(mdlName);
    if (mdl.size() > kMaxPath) {
        why = "the model path is " + Units(mdl.size()) + ", over " + std::to_string(kMaxPath);
        return kModelPathTooLongMessage;
    }
    std::u16string tex = mdl;
    const std::u16string* paths[] = {&mdl, &tex};
    tex.replace(tex.size() - 4, 4, u".tex");
    const unsigned cp = EffectiveCodePage(f.opt.codePage);
    for (const std::u16string* path : paths) {
        std::size_t bytes = 0;
        const char* which = path == &mdl ? "model" : "texture";
        if (!AnsiLength(*path, f.opt.codePage, bytes)) {
            why = std::string("the ") + which + " path has a character that code page " + std::to_string(cp) +
                  " cannot hold exactly";
            return kUnencodablePathMessage;
        }
        if (bytes > kMaxPath) {
            why = std::string("the ") + which + " path is " + std::to_string(bytes) + " bytes in code page " +
                  std::to_string(cp) + ", over " + std::to_string(kMaxPath);
            return kUnencodablePathMessage;
        }
    }
    return nullptr;
}

void ListModels(const Folder& f, const PathsFound& paths, const std::string& dir, const std::string& shownDir,
                Findings& out) {
    std::vector<DirEntry> entries;
    {
        std::vector<DirEntry> listed;
        if (!f.src.List(dir, listed)) {
            out.Add("ModModels", Level::Fix, TextName(shownDir) + ": cannot list the folder",
                    "Make the ModModels folder readable.");
            return;
        }
        entries = std::move(listed);
    }
    std::vector<PairNames> pairs = PlanPairs(entries);
    const auto listed = static_cast<std::uint32_t>(std::min<std::size_t>(pairs.size(), kMaxEntries));
    const std::string counts = CountsLine(static_cast<std::uint32_t>(pairs.size()), TexCount(entries), listed);
    out.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
    for (std::size_t i = 0; i < listed; ++i) {
        out.Add("menu", Level::Info, "entry " + std::to_string(i + 1) + ": \"" + MenuLabel(pairs[i].mdlName) + "\"", {},
                JsonMember("label", MenuLabel(pairs[i].mdlName)));
    }
    if (pairs.empty()) {
        out.Add("ModModels", Level::Fix, TextName(shownDir) + ": no MDL files, so the menu lists nothing to spawn",
                "Put model pairs (NAME.mdl and NAME.tex) directly in the ModModels folder beside the game.");
        return;
    }
    const unsigned cp = EffectiveCodePage(f.opt.codePage);
    if (paths.pathsOk) {
#ifdef _WIN32
        const std::string source = f.opt.codePage == 0 ? "the system's ANSI code page" : "named with --codepage";
#else
        const std::string source =
            f.opt.codePage == 0 ? "the default; name the player's with --codepage" : "named with --codepage";
#endif
        out.Add("ModModels", Level::Info,
                "each pair's paths are measured in UTF-16 units and converted as the game converts them, with code "
                "page " +
                    std::to_string(cp) + " (" + source + ")",
                {}, JsonMember("codePage", cp));
    }
    const Options opt{f.opt.json, f.opt.why};
    for (std::size_t i = 0; i < listed; ++i) {
        PairNames& names = pairs[i];
        std::string why;
        if (const char* message = paths.pathsOk ? PathRefusal(f, paths, names.mdlName, why) : nullptr) {
            const std::string shown = JoinForDisplay(shownDir, names.mdlName);
            out.Add("pair", Level::Fix, TextName(shown) + ": rejected: " + message + " (" + why + ")",
                    "Rename " + names.mdlName + " (or move the game to a shorter folder): the game would answer \"" +
                        message + "\"",
                    JsonMember("path", shown) + ",\"pairOk\":false" + JsonMember("message", message) +
                        JsonMember("codePage", cp));
            continue;
        }
        std::vector<std::uint8_t> mdlBytes;
        std::vector<std::uint8_t> texBytes;
        FileBytes mdl;
        FileBytes tex;
        mdl.read = f.src.ReadPair(Join(dir, names.mdlName), mdlBytes);
        tex.read = names.havePartner ? f.src.ReadPair(Join(dir, names.texName), texBytes) : ReadStatus::Missing;
        mdl.data = mdlBytes.data();
        mdl.size = mdlBytes.size();
        tex.data = texBytes.data();
        tex.size = texBytes.size();
        const PairOutcome pair = JudgePair(shownDir, names, mdl, tex, f.opt.why);
        std::string lines;
        std::string ignored;
        const Status status = FormatPair(pair, opt, lines, ignored);
        // The folder check's own lines, one finding each.
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            const Level level = status == kAcceptable ? Level::Ok : Level::Fix;
            const std::string reason = f.opt.why && !pair.detail.empty()
                                           ? " (" + pair.detail + ")."
                                           : " (quenmarl-check --why on the ModModels folder names the reason).";
            const std::string fix =
                pair.message == nullptr
                    ? std::string()
                    : "Mend the pair " + names.mdlName + ": the game would answer \"" + pair.message + "\"" + reason;
            if (f.opt.json) {
                out.Add("pair", level, {}, fix, ",\"result\":" + line);
            } else {
                out.Add("pair", level, line, fix);
            }
        }
    }
    if (pairs.size() > kMaxEntries) {
        out.Add("ModModels", Level::Warn,
                std::to_string(pairs.size()) + " MDL files: the menu lists only the first " +
                    std::to_string(kMaxEntries) + " that the system returns");
    }
}

}  // namespace

void CheckModModels(const Folder& f, const PathsFound& paths, const std::vector<std::string>& pluginFolders,
                    Findings& out) {
    const DirEntry* beside = Find(f.entries, "ModModels", true);
    if (beside != nullptr) {
        const std::string shown = JoinForDisplay(f.given, beside->name);
        out.Add("ModModels", Level::Ok, TextName(shown) + ": beside the game, where the plug-in looks for it");
        ListModels(f, paths, beside->name, shown, out);
        return;
    }
    if (const DirEntry* file = Find(f.entries, "ModModels", false)) {
        out.Add("ModModels", Level::Fix,
                f.Shown(file->name) + ": a file, not a folder: the plug-in lists nothing from it",
                "Replace the file " + file->name +
                    " beside the game by a folder named ModModels with the model "
                    "pairs in it.");
        return;
    }
    if (const DirEntry* no = Unusable(f.entries, "ModModels")) out.NotUsed("ModModels", std::string(), *no);
    const std::vector<std::string> elsewhere = FindElsewhere(f, pluginFolders);
    if (elsewhere.empty()) {
        out.Add("ModModels", Level::Fix, "no ModModels folder beside the game: the menu opens but lists no model",
                "Make a folder named ModModels beside the game's executable and put model pairs in it.");
        return;
    }
    const std::string at = Native(elsewhere.front());
    const std::string must = JoinForDisplay(f.given, "ModModels");
    out.Add("ModModels", Level::Fix,
            TextName(JoinForDisplay(f.given, at)) +
                ": a ModModels folder, but not beside the game: the plug-in looks "
                "only in " +
                TextName(must) + ", so the menu lists nothing; the listing below is what it shows once moved",
            "Move the ModModels folder from " + at + " to beside the game's executable (" + must + ").",
            JsonMember("found", at) + JsonMember("expected", must));
    ListModels(f, paths, elsewhere.front(), JoinForDisplay(f.given, at), out);
}

}  // namespace qelcheck::install
