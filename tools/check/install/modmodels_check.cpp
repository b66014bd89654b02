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

// The ModModels folders that the bounded search found below the game's folder, when none is beside
// the executable: beside a copy of the plug-in first, then the others in the search's order.
std::vector<std::string> FindElsewhere(const PluginFound& plugin) {
    // A path without a slash is a ModModels directly in the game's folder, which the caller has
    // already looked for, so it is left out.
    std::vector<std::string> found;
    for (const std::string& rel : plugin.search.modModels) {
        if (rel.find('/') != std::string::npos) found.push_back(rel);
    }
    // The sort must be stable, since the search's order has to survive within each group. For
    // "mods/ModModels" the parent is "mods", and the path moves forward when that folder holds a
    // copy of the plug-in. The caller uses just the front element.
    std::stable_sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        const auto besidePlugin = [&](const std::string& p) {
            return std::find(plugin.folders.begin(), plugin.folders.end(), Parent(p)) != plugin.folders.end();
        };
        return besidePlugin(a) && !besidePlugin(b);
    });
    return found;
}

// The sub-folders of a ModModels folder that hold MDL files: the models one level too deep.
void FindTooDeep(const Folder& f, const std::string& dir, const std::string& shownDir,
                 const std::vector<DirEntry>& entries, Findings& out) {
    // Counts folders looked into, not entries: the test below reaches the increment for folders
    // alone, so loose files do not use up the limit of 100.
    std::size_t looked = 0;
    for (const DirEntry& e : entries) {
        if (!e.isFolder || ++looked > 100) continue;
        std::vector<DirEntry> deeper;
        // A sub-folder that cannot be listed is passed over without a finding, so the caller may
        // then report that there are no MDL files.
        if (!f.src.List(Join(dir, e.name), deeper)) continue;
        SortEntries(deeper);
        const std::vector<PairNames> pairs = PlanPairs(deeper);
        if (pairs.empty()) continue;
        // Counts the models whose texture partner is present, so the text can tell whole pairs
        // from the bare MDL count.
        const auto complete = static_cast<std::size_t>(
            std::count_if(pairs.begin(), pairs.end(), [](const PairNames& p) { return p.havePartner; }));
        const std::string shown = JoinForDisplay(shownDir, e.name);
        out.Add("ModModels", Level::Fix,
                TextName(shown) + ": " + std::to_string(pairs.size()) + " MDL / " + std::to_string(TexCount(deeper)) +
                    " TEX files (" + std::to_string(complete) + (complete == 1 ? " pair" : " pairs") +
                    ") one level too deep: the plug-in lists only the files directly in " + TextName(shownDir),
                "Move the model pairs from " + TextName(shown) + " up into " + TextName(shownDir) + ".",
                JsonMember("found", shown) + JsonMember("mdl", pairs.size()) + JsonMember("pairs", complete));
    }
}

// A pair's paths as the plug-in forms them before it reads anything: the model path in 260
// wide characters, then both paths in the ANSI code page within 260 bytes. Null when they pass.
const char* PathRefusal(const Folder& f, const PathsFound& found, const std::string& mdlName, std::string& why) {
    // Needs a known executable path and its last backslash, so the caller asks only when pathsOk
    // is set. The substring keeps that backslash, and the folder name and a further one follow it.
    const std::u16string dir =
        found.exeWindows.substr(0, found.lastSlash + 1) + qeltext::Utf16OfUtf8(AppendedNames().modModels) + u"\\";
    const std::u16string mdl = dir + qeltext::Utf16OfUtf8(mdlName);
    // This limit is in UTF-16 units and a path of exactly kMaxPath passes. It is tested before the
    // code page, so a path that fails both ways is refused for its length.
    if (mdl.size() > kMaxPath) {
        why = "the model path is " + Units(mdl.size()) + ", over " + std::to_string(kMaxPath);
        return kModelPathTooLongMessage;
    }
    std::u16string tex = mdl;
    // The array holds addresses, so the texture path changed on the next line is the one the loop
    // sees.
    const std::u16string* paths[] = {&mdl, &tex};
    // Swaps the last four units, which relies on the model name ending in a four-character
    // extension. Both paths keep the same number of units, so the texture needs no length test of
    // its own above.
    tex.replace(tex.size() - 4, 4, u".tex");
    const unsigned cp = EffectiveCodePage(f.opt.codePage);
    // The model comes first, so when both paths fail the reason names the model.
    for (const std::u16string* path : paths) {
        std::size_t bytes = 0;
        const char* which = path == &mdl ? "model" : "texture";
        if (!AnsiLength(*path, f.opt.codePage, bytes)) {
            why = std::string("the ") + which + " path has a character that code page " + std::to_string(cp) +
                  " cannot hold exactly";
            return kUnencodablePathMessage;
        }
        // Bytes can outnumber units: 200 characters that take two bytes each are 400 bytes, so a
        // path within the wide limit can still be refused here.
        if (bytes > kMaxPath) {
            why = std::string("the ") + which + " path is " + std::to_string(bytes) + " bytes in code page " +
                  std::to_string(cp) + ", over " + std::to_string(kMaxPath);
            return kUnencodablePathMessage;
        }
    }
    return nullptr;
}

// Lists one ModModels folder as the menu would show it, then judges the listed pairs and adds
// their findings. With `beside` false the folder is not where the plug-in looks, so the two tests
// of how far it gets are skipped and the listing shows what a move would give.
void ListModels(const Folder& f, const PathsFound& paths, const std::string& dir, const std::string& shownDir,
                bool beside, Findings& out) {
    if (beside && paths.reach == PathsFound::Reach::Silent) {
        out.Add("menu", Level::Info, "none: the plug-in does not start at this path (see the paths lines)");
        return;
    }
    std::vector<DirEntry> entries;
    if (!f.src.List(dir, entries)) {
        out.Add("ModModels", Level::Fix, TextName(shownDir) + ": cannot list the folder",
                "Make the ModModels folder readable.");
        return;
    }
    // The pairs are planned and shown in name order.
    SortEntries(entries);
    std::vector<PairNames> pairs = PlanPairs(entries);
    if (beside && paths.reach == PathsFound::Reach::NoListing) {
        // The search pattern does not fit: the plug-in's listing finds nothing.
        const std::string counts = CountsLine(0, 0, 0);
        out.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
        out.Add("menu", Level::Info,
                "the folder holds " + std::to_string(pairs.size()) + " MDL / " + std::to_string(TexCount(entries)) +
                    " TEX files, which the menu cannot list at this path",
                {}, JsonMember("mdl", pairs.size()) + JsonMember("tex", TexCount(entries)));
        return;
    }
    // Pairs past kMaxEntries count in the menu's total but get no entry and are not judged below.
    const auto listed = static_cast<std::uint32_t>(std::min<std::size_t>(pairs.size(), kMaxEntries));
    const std::string counts = CountsLine(static_cast<std::uint32_t>(pairs.size()), TexCount(entries), listed);
    out.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
    for (std::size_t i = 0; i < listed; ++i) {
        out.Add("menu", Level::Info, "entry " + std::to_string(i + 1) + ": \"" + MenuLabel(pairs[i].mdlName) + "\"", {},
                JsonMember("label", MenuLabel(pairs[i].mdlName)));
    }
    if (pairs.empty()) {
        // FindTooDeep returns nothing, so a changed count is how its success is known. The general
        // "no MDL files" advice is given only when it added no finding of its own.
        const std::size_t before = out.Count();
        FindTooDeep(f, dir, shownDir, entries, out);
        if (out.Count() == before) {
            out.Add("ModModels", Level::Fix, TextName(shownDir) + ": no MDL files, so the menu lists nothing to spawn",
                    "Put model pairs (NAME.mdl and NAME.tex) directly in the ModModels folder beside the game.");
        }
        return;
    }
    const unsigned cp = EffectiveCodePage(f.opt.codePage);
    // Without a usable path PathRefusal is not run, so there is no conversion to explain.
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
    // Each listed pair's findings, weighed once all are known: a refused pair is a warning while
    // another listed pair can spawn, and something to fix when none can.
    std::vector<Finding> pairFindings;
    // Runs parallel to pairFindings: whatever pushes to one must push to the other, because the
    // last loop reads both by the same index. A pair with several lines has several entries in
    // each.
    std::vector<bool> refused;
    bool anySpawns = false;
    // Pairs that could not be judged. While there are any, it cannot be said that no listed pair
    // spawns.
    std::size_t unchecked = 0;
    const Options opt{f.opt.json, f.opt.why};
    for (std::size_t i = 0; i < listed; ++i) {
        PairNames& names = pairs[i];
        std::string why;
        // When the paths are not usable the message is null and the pair goes straight on to its
        // contents. A refused path ends the pair here, before its files are read, in the order the
        // plug-in follows.
        if (const char* message = paths.pathsOk ? PathRefusal(f, paths, names.mdlName, why) : nullptr) {
            const std::string shown = JoinForDisplay(shownDir, names.mdlName);
            pairFindings.push_back({"pair", Level::Fix, TextName(shown) + ": rejected: " + message + " (" + why + ")",
                                    "Rename " + names.mdlName +
                                        " (or move the game to a shorter folder): the game would answer \"" + message +
                                        "\"",
                                    JsonMember("path", shown) + ",\"pairOk\":false" + JsonMember("message", message) +
                                        JsonMember("codePage", cp),
                                    1});
            refused.push_back(true);
            continue;
        }
        std::vector<std::uint8_t> mdlBytes;
        std::vector<std::uint8_t> texBytes;
        FileBytes mdl;
        FileBytes tex;
        mdl.read = f.src.ReadPair(Join(dir, names.mdlName), mdlBytes);
        // A model without a partner is not read for a texture; the Missing status carries that on
        // to the judgement.
        tex.read = names.havePartner ? f.src.ReadPair(Join(dir, names.texName), texBytes) : ReadStatus::Missing;
        // The pointers are taken after both reads, since filling a vector can move its storage.
        // They point into this round's buffers and must not outlive it.
        mdl.data = mdlBytes.data();
        mdl.size = mdlBytes.size();
        tex.data = texBytes.data();
        tex.size = texBytes.size();
        if (mdl.read == ReadStatus::Outside || tex.read == ReadStatus::Outside) {
            // A link out of the game's folder is not followed: the pair is neither refused nor
            // known to spawn.
            const std::string& name = mdl.read == ReadStatus::Outside ? names.mdlName : names.texName;
            const std::string shown = JoinForDisplay(shownDir, name);
            pairFindings.push_back(
                {"pair",
                 Level::Warn,
                 TextName(shown) + ": " + ReadStatusText(ReadStatus::Outside) + ", so the pair was not checked",
                 {},
                 JsonMember("path", shown) + JsonMember("read", ReadStatusKey(ReadStatus::Outside)),
                 1});
            // Not marked as refused, so the weighing below leaves this finding a warning with a
            // count of one.
            refused.push_back(false);
            ++unchecked;
            continue;
        }
        const PairOutcome pair = JudgePair(shownDir, names, mdl, tex, f.opt.why);
        std::string lines;
        std::string ignored;
        // The status decides whether the pair spawns; the text comes back in `lines` and is cut
        // into findings further down.
        const Status status = FormatPair(pair, opt, lines, ignored);
        const bool ok = status == kAcceptable;
        anySpawns = anySpawns || ok;
        // Splits the pair's warnings so that none is counted twice: a total of 3 with the case
        // warning among them gives 1 here and 2 for the texture. A refused pair gets zero for
        // both.
        const int caseWarnings = ok && pair.caseOnly ? 1 : 0;
        const int texWarnings = ok ? PairWarnings(pair) - caseWarnings : 0;
        const std::string reason = f.opt.why && !pair.detail.empty()
                                       ? " (" + pair.detail + ")."
                                       : " (quenmarl-check --why on the ModModels folder names the reason).";
        // A pair without a message has an empty fix. Otherwise the same fix text goes on every
        // line of the pair.
        const std::string fix =
            pair.message == nullptr
                ? std::string()
                : "Mend the pair " + names.mdlName + ": the game would answer \"" + pair.message + "\"" + reason;
        // The folder check's own lines, one finding each: in text the pair's line and then its
        // warnings; in JSON the model's object (with the case warning) and the archive's.
        std::size_t start = 0;
        // Cuts at newlines; a final newline makes no extra finding, and a last line without one is
        // still taken.
        for (int index = 0; start < lines.size(); ++index) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            int warnings = 0;
            if (f.opt.json) {
                // In JSON one object stands for several warnings, so it carries their number. In
                // text each line after the first is itself one warning.
                warnings = index == 0 ? caseWarnings : texWarnings;
            } else if (index > 0) {
                warnings = 1;
            }
            const Level level = !ok ? Level::Fix : warnings > 0 ? Level::Warn : Level::Ok;
            // The last member is the warning count. A refused pair counts once however many lines
            // it has: three lines give 1, 0 and 0.
            pairFindings.push_back({"pair", level, f.opt.json ? std::string() : line, fix,
                                    f.opt.json ? ",\"result\":" + line : std::string(),
                                    ok           ? warnings
                                    : index == 0 ? 1
                                                 : 0});
            refused.push_back(!ok);
        }
    }
    // This has to wait until every pair is judged, since a later pair may be the one that spawns.
    // With one refused pair among three and the others good, its lines become warnings and keep
    // their count of 1. With all refused they stay at Fix and their count is cleared, so they are
    // not counted as warnings too.
    for (std::size_t i = 0; i < pairFindings.size(); ++i) {
        if (refused[i] && anySpawns) pairFindings[i].level = Level::Warn;
        if (refused[i] && !anySpawns) pairFindings[i].warnings = 0;
        // The finding is moved out, so its level and count must be settled before this.
        out.Push(std::move(pairFindings[i]));
    }
    // A summary for the case where every listed pair was judged and refused; one unchecked pair is
    // enough to hold it back.
    if (!anySpawns && listed > 0 && unchecked == 0) {
        out.Add("ModModels", Level::Fix,
                "no listed pair can spawn: the menu lists " + std::to_string(listed) +
                    (listed == 1 ? " pair, and it is refused" : " pairs, and each is refused"),
                "Mend the pairs in ModModels: every pair the menu lists is refused (the pair lines say why).");
    }
    if (pairs.size() > kMaxEntries) {
        out.Add("ModModels", Level::Warn,
                std::to_string(pairs.size()) + " MDL files: the menu lists only the first " +
                    std::to_string(kMaxEntries) + " that the system returns");
    }
}

}  // namespace

// Tries the cases in order and stops at the first that fits: a folder beside the game, a file
// under its name, an unusable entry, a folder found deeper by the search, and none at all. The
// file case must come before Unusable, which does not report a plain file when a folder is wanted.
void CheckModModels(const Folder& f, const PathsFound& paths, const PluginFound& plugin, Findings& out) {
    const DirEntry* beside = Find(f.entries, "ModModels", true);
    if (beside != nullptr) {
        const std::string shown = JoinForDisplay(f.given, beside->name);
        out.Add("ModModels", Level::Ok, TextName(shown) + ": beside the game, where the plug-in looks for it");
        ListModels(f, paths, beside->name, shown, true, out);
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
    const DirEntry* no = Unusable(f.entries, "ModModels", true);
    const std::vector<std::string> elsewhere = FindElsewhere(plugin);
    // An unusable entry settles the matter when the search found no other folder, or when it leads
    // outside the game's folder. In the latter case NotUsed lowers the level to a warning and
    // drops the fix.
    if (no != nullptr && (elsewhere.empty() || no->other == ReadStatus::Outside)) {
        // What stands under the name is what the plug-in opens; a link out of the folder is not
        // followed, so what it lists is not known here.
        out.NotUsed("ModModels", std::string(), *no, true, Level::Fix, ", so the plug-in lists nothing from it",
                    "Replace " + no->name + " beside the game by a folder named ModModels with the model pairs in it.");
        return;
    }
    // Here another folder was found, so the unusable entry is just mentioned and the finding about
    // moving that folder gives the fix.
    if (no != nullptr) out.NotUsed("ModModels", std::string(), *no, true);
    if (elsewhere.empty()) {
        out.Add("ModModels", Level::Fix, "no ModModels folder beside the game: the menu opens but lists no model",
                "Make a folder named ModModels beside the game's executable and put model pairs in it.");
        return;
    }
    // For display only. The listing at the end gets the search's own path with its forward
    // slashes.
    const std::string at = Native(elsewhere.front());
    const std::string must = JoinForDisplay(f.given, "ModModels");
    out.Add("ModModels", Level::Fix,
            TextName(JoinForDisplay(f.given, at)) +
                ": a ModModels folder, but not beside the game: the plug-in looks "
                "only in " +
                TextName(must) + ", so the menu lists nothing; the listing below is what it shows once moved",
            "Move the ModModels folder from " + at + " to beside the game's executable (" + must + ").",
            JsonMember("found", at) + JsonMember("expected", must));
    // The false skips the tests of the plug-in's reach, and the pairs are still measured at the
    // paths they would have beside the game.
    ListModels(f, paths, elsewhere.front(), JoinForDisplay(f.given, at), false, out);
}

}  // namespace qelcheck::install
