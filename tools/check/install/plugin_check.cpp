// The installation check's fourth part: the plug-in's copies beside the game and in the folders
// loaders search, each read as a Windows module, and the copies a player put elsewhere or under
// another name, found by the bounded search by their name or their version resource.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "tools/check/core/names.h"
#include "tools/check/install/pe.h"

namespace qelcheck::install {

namespace {

// The sub-folders of the game's folder where loaders commonly look for plug-ins.
constexpr const char* kPluginFolders[] = {"scripts", "plugins"};

// One file taken for the plug-in. `rel` is its path below the game's folder with '/' between the
// parts, and `dir` is the folder part, empty for the game's own folder. The constructor sets only
// the place; JudgeCopy fills `usable` and `info` later.
struct Copy {
    Copy(std::string r, std::string d, bool l) : rel(std::move(r)), dir(std::move(d)), loaded(l) {}
    std::string rel;
    std::string dir;
    bool loaded = false;  // where a loader loads it: an .asi module beside the game or in scripts, plugins
    // Stays false for a copy that cannot be read or that fails one of JudgeCopy's tests.
    bool usable = false;
    PeInfo info;
};

// The game's folder, or its scripts or plugins folder (in any case).
bool LoaderFolder(const std::string& dir) {
    // The whole relative path is compared, not its last part: "Scripts" matches, "mods/scripts"
    // does not.
    return dir.empty() || std::any_of(std::begin(kPluginFolders), std::end(kPluginFolders),
                                      [&](const char* f) { return EqualIgnoringAsciiCase(dir, f); });
}

bool AsiName(const std::string& rel) {
    // The length test keeps the subtraction from wrapping on a short path, and refuses a path that
    // is nothing but ".asi".
    return rel.size() > 4 && EqualIgnoringAsciiCase(rel.substr(rel.size() - 4), ".asi");
}

std::string BaseName(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

std::string VersionText(const PeInfo& info) {
    return std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
           std::to_string(info.version[2]) + "." + std::to_string(info.version[3]);
}

// Reads and judges one copy; its finding says what it is and, for a copy no loader loads, where it
// must go. `anyLoaded` tells whether some copy is where a loader loads it.
void JudgeCopy(const Folder& f, Copy& copy, bool anyLoaded, Findings& out) {
    std::vector<std::uint8_t> bytes;
    const ReadStatus read = f.src.Read(copy.rel, kMaxGameFileSize, bytes);
    const std::string shown = f.Shown(copy.rel);
    const std::string json = JsonMember("file", Native(copy.rel)) + ",\"loaded\":" + (copy.loaded ? "true" : "false");
    const std::string must = JoinForDisplay(f.given, kPluginName);
    // A stray copy matters only when no copy is where a loader loads it: then it is a Fix,
    // otherwise a note.
    const Level misplaced = anyLoaded ? Level::Info : Level::Fix;
    // Returning here leaves `info` empty and `usable` false, which keeps the copy out of the
    // version comparison in SeveralCopies.
    if (read != ReadStatus::Ok) {
        out.Add("plug-in", copy.loaded ? Level::Fix : misplaced,
                shown + ": cannot be read (" + ReadStatusText(read, kMaxGameFileSize) + ")",
                "Copy Quenmarl.asi again from the release zip: " + Native(copy.rel) + " cannot be read.",
                json + JsonMember("read", ReadStatusKey(read)));
        return;
    }
    copy.info = ReadPe(bytes.data(), bytes.size());
    const PeInfo& info = copy.info;
    const std::string version = info.haveVersion ? "version " + VersionText(info) : "no version resource";
    std::string wrong;
    // The first test that fails names the fault, so the order counts. Nothing else is meaningful
    // unless isPe holds. ReadPe reads exports only from a PE32 file, so a 64-bit module would
    // otherwise be blamed for a missing export. A file cut short may have lost its export table,
    // so that is told before the export is looked for.
    if (!info.isPe) {
        wrong = "not a Windows module at all";
    } else if (info.machine != 0x14C || info.magic != 0x10B) {
        wrong = "not a 32-bit module (the game is 32-bit)";
    } else if (info.cutShort) {
        wrong = "cut short: the file ends after " + std::to_string(bytes.size()) +
                " bytes, before the data its "
                "header declares";
    } else if (!info.dll) {
        wrong = "not a DLL";
    } else if (std::find(info.exports.begin(), info.exports.end(), "InitializeASI") == info.exports.end()) {
        wrong = "it does not export InitializeASI, so a loader has nothing to call";
    }
    copy.usable = wrong.empty();
    const std::string full = json + JsonMember("version", info.haveVersion ? VersionText(info) : std::string()) +
                             ",\"usable\":" + (wrong.empty() ? "true" : "false");
    if (!wrong.empty()) {
        out.Add("plug-in", copy.loaded ? Level::Fix : misplaced,
                shown + ": " + version + "; " + wrong + ": a damaged or wrong download",
                "Download the release again and copy its Quenmarl.asi: " + Native(copy.rel) +
                    " is damaged or not "
                    "the plug-in.",
                full);
        return;
    }
    const std::string name = BaseName(copy.rel);
    // A loaded copy under another name is a warning, not a fault, because it depends on the loader
    // whether it is picked up.
    if (copy.loaded) {
        const bool renamed = !EqualIgnoringAsciiCase(name, kPluginName);
        out.Add("plug-in", renamed ? Level::Warn : Level::Ok,
                shown + ": " + version + ", a 32-bit DLL that exports InitializeASI" +
                    (renamed ? ", named " + TextName(name) +
                                   ": a loader that loads every .asi module loads it, one that looks for "
                                   "Quenmarl.asi does not; rename it Quenmarl.asi"
                             : std::string()),
                {}, full);
        return;
    }
    // The plug-in, but where no loader loads it.
    const std::string where = !LoaderFolder(copy.dir)
                                  ? "in a folder no loader looks in (loaders look beside the game's executable, some "
                                    "in its scripts or plugins folder)"
                                  : "named " + TextName(name) + ", which no loader loads (loaders load .asi modules)";
    // A copy in a loader's folder that is still not loaded fails only by its name, so the advice
    // is to rename it; elsewhere it is to move it. Quenmarl.asi.bak in scripts gets "Rename",
    // old/Quenmarl.asi gets "Move".
    out.Add(
        "plug-in", misplaced,
        shown + ": " + version + ", the plug-in, but " + where +
            (anyLoaded ? ": another copy, never loaded; delete it to keep one" : ": it must go to " + TextName(must)),
        (LoaderFolder(copy.dir) ? "Rename " : "Move ") + Native(copy.rel) + " to " + must +
            " (beside the game's executable, or where your plug-in loader looks for plug-ins).",
        full + JsonMember("expected", must));
}

// What the bounded search left out.
void SearchBounds(const SearchResult& r, Findings& out) {
    if (!r.notSearched.empty()) {
        std::vector<std::string> names;
        // Names at most three folders and counts the rest: five folders left out give three names
        // and "2 more".
        for (std::size_t i = 0; i < r.notSearched.size() && i < 3; ++i) {
            names.push_back(TextName(Native(r.notSearched[i])));
        }
        if (r.notSearched.size() > 3) names.push_back(std::to_string(r.notSearched.size() - 3) + " more");
        // r.entries can be larger than the limit beside it, because the search counts a folder
        // whole once it has begun it. The limits quoted here and below are the defaults, which is
        // right while CheckPlugin passes none of its own.
        out.Add("plug-in", Level::Info,
                "the search below the game's folder stopped after " + std::to_string(r.entries) +
                    " entries (it reads at most " + std::to_string(SearchLimits{}.entries) +
                    "): not searched: " + Listed(names),
                {}, JsonMember("entries", r.entries) + JsonMember("notSearched", r.notSearched.size()));
    }
    // Counts the folders met just past the depth limit; whatever lies inside them is unknown and
    // not in the number.
    if (r.deeper > 0) {
        out.Add("plug-in", Level::Info,
                "the search does not enter folders more than " + std::to_string(SearchLimits{}.depth) +
                    " levels below the game's folder: " + std::to_string(r.deeper) +
                    (r.deeper == 1 ? " folder was" : " folders were") + " not searched",
                {}, JsonMember("deeper", r.deeper));
    }
    if (r.modulesCut) {
        const std::string most = std::to_string(SearchLimits{}.modules);
        out.Add("plug-in", Level::Info,
                "more than " + most + " .asi and .dll files below the game's folder: only the first " + most +
                    " were looked at for the plug-in under another name");
    }
}

// Two copies that a loader loads: the first one installs; the second finds the frame call already
// redirected and stays silent.
void SeveralCopies(const std::vector<Copy>& copies, Findings& out) {
    // Pointers into `copies`, which stays unchanged while they are in use.
    std::vector<const Copy*> loaded;
    for (const Copy& copy : copies) {
        if (copy.loaded) loaded.push_back(&copy);
    }
    if (loaded.size() < 2) return;
    const auto older = [](const Copy* a, const Copy* b) {
        return std::lexicographical_compare(a->info.version, a->info.version + 4, b->info.version, b->info.version + 4);
    };
    // Relies on `usable` and `info`, so JudgeCopy must have run on each copy first. Damaged copies
    // and those without a version still count in the number reported, but cannot be called older
    // or newer.
    std::vector<const Copy*> versioned;
    for (const Copy* copy : loaded) {
        if (copy->usable && copy->info.haveVersion) versioned.push_back(copy);
    }
    const std::string text = std::to_string(loaded.size()) + " copies of Quenmarl.asi";
    if (versioned.size() >= 2) {
        const Copy* oldest = *std::min_element(versioned.begin(), versioned.end(), older);
        const Copy* newest = *std::max_element(versioned.begin(), versioned.end(), older);
        // False when the versions are all equal; the general warning below then applies.
        if (older(oldest, newest)) {
            std::string hook = kUnsupportedHookMessage;
            // The message is quoted inside a sentence, so its final newline must go.
            if (!hook.empty() && hook.back() == '\n') hook.pop_back();
            out.Add("plug-in", Level::Warn,
                    text + " of different versions: " + TextName(Native(oldest->rel)) + " is the older (" +
                        VersionText(oldest->info) + "), " + TextName(Native(newest->rel)) + " the newer (" +
                        VersionText(newest->info) +
                        "); whichever copy is loaded first installs, the other finds the frame call already "
                        "redirected, sends \"" +
                        hook +
                        "\" to the debugger and stays silent; this check cannot know a loader's order: keep one "
                        "copy, the newer",
                    {},
                    JsonMember("copies", loaded.size()) + JsonMember("older", Native(oldest->rel)) +
                        JsonMember("newer", Native(newest->rel)));
            return;
        }
    }
    out.Add("plug-in", Level::Warn,
            text +
                ": a loader may load more than one (the first installs, the others stay silent); keep "
                "only the one beside the game (or where your loader looks)",
            {}, JsonMember("copies", loaded.size()));
}

}  // namespace

// Collects the copies in three passes (the places loaders look, the search's hits by name, the
// other modules by content), then judges them. No finding about a copy is made until the list is
// complete, since its level and wording depend on whether another copy is loaded.
PluginFound CheckPlugin(const Folder& f, Findings& out) {
    PluginFound found;
    std::vector<Copy> copies;
    // Entries under the plug-in's name where a loader looks that are no file: what is wrong when
    // there is no copy, only noted beside one.
    std::vector<std::pair<std::string, DirEntry>> unusable;
    if (const DirEntry* e = Find(f.entries, kPluginName, false)) {
        copies.emplace_back(e->name, std::string(), true);
    } else if (const DirEntry* no = Unusable(f.entries, kPluginName)) {
        unusable.emplace_back(std::string(), *no);
    }
    for (const char* sub : kPluginFolders) {
        const DirEntry* dir = Find(f.entries, sub, true);
        if (dir == nullptr) {
            // A missing scripts or plugins folder is normal and gives no finding; only an entry of
            // that name that cannot serve as the folder is noted.
            if (const DirEntry* no = Unusable(f.entries, sub)) out.NotUsed("plug-in", std::string(), *no);
            continue;
        }
        std::vector<DirEntry> inner;
        // A folder that cannot be listed does not end the check: the other folders and the search
        // still run.
        if (!f.src.List(dir->name, inner)) {
            out.Add("plug-in", Level::Info, f.Shown(dir->name) + ": cannot list the folder, so it was not searched");
            continue;
        }
        if (const DirEntry* e = Find(inner, kPluginName, false)) {
            // Uses the folder's name as the listing spells it, so that the path equals the one the
            // search builds and known() can match it exactly.
            copies.emplace_back(Join(dir->name, e->name), dir->name, true);
        } else if (const DirEntry* no = Unusable(inner, kPluginName)) {
            unusable.emplace_back(dir->name, *no);
        }
    }
    // Copies elsewhere or under other names: by name, then among the other modules by content.
    found.search = SearchGameFolder(f.src, f.entries);
    const auto known = [&](const std::string& rel) {
        return std::any_of(copies.begin(), copies.end(), [&](const Copy& k) { return k.rel == rel; });
    };
    // Decides `loaded` from the path alone: plugins/Quenmarl2.asi is loaded, while
    // plugins/Quenmarl.asi.bak and old/Quenmarl.asi are not.
    const auto place = [](const std::string& rel) {
        Copy copy(rel, Parent(rel), false);
        copy.loaded = LoaderFolder(copy.dir) && AsiName(rel);
        return copy;
    };
    // The search starts from the same root entries, so it meets the copies found above again;
    // without known() they would be listed twice and trigger the warning about several copies.
    for (const std::string& rel : found.search.named) {
        if (!known(rel)) copies.push_back(place(rel));
    }
    // These paths need no known() test, because SearchGameFolder puts a file in `named` or in
    // `modules`, not in both. Each file is read whole to get at its version resource, and one that
    // cannot be read is passed over without a finding, as nothing ties it to the plug-in.
    for (const std::string& rel : found.search.modules) {
        std::vector<std::uint8_t> bytes;
        if (f.src.Read(rel, kMaxGameFileSize, bytes) != ReadStatus::Ok) continue;
        if (IsProjectPlugin(ReadPe(bytes.data(), bytes.size()))) copies.push_back(place(rel));
    }
    // Must come after the last copy is added and before the first JudgeCopy call, which takes it
    // to set the level of misplaced copies.
    const bool anyLoaded = std::any_of(copies.begin(), copies.end(), [](const Copy& k) { return k.loaded; });
    // The copies a loader loads first, then the others.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.loaded && !b.loaded; });
    // Any copy at all, even a misplaced one, lowers these entries to a note, since that copy's own
    // finding then says what to do.
    for (const auto& [dir, e] : unusable) {
        out.NotUsed("plug-in", dir, e, false, copies.empty() ? Level::Fix : Level::Info,
                    copies.empty() ? ", so no loader can load it" : ", so it was not used",
                    "Put the file Quenmarl.asi from the release zip in place of " + Native(Join(dir, e.name)) + ".");
    }
    // With an unusable entry present, the loop above has already reported a Fix, so this one would
    // only repeat it.
    if (copies.empty() && unusable.empty()) {
        out.Add("plug-in", Level::Fix,
                "no Quenmarl.asi beside the game nor in its scripts or plugins folder, nor anywhere the search "
                "below reached: nothing can load it",
                "Copy Quenmarl.asi beside the game's executable (or where your plug-in loader looks for plug-ins).");
    }
    // Taken by reference because JudgeCopy stores its verdict in the copy and SeveralCopies reads
    // it afterwards. `folders` gets one entry for each copy, so a folder can appear twice, and the
    // game's own folder appears as an empty string.
    for (Copy& copy : copies) {
        found.folders.push_back(copy.dir);
        JudgeCopy(f, copy, anyLoaded, out);
    }
    SearchBounds(found.search, out);
    SeveralCopies(copies, out);
    return found;
}

}  // namespace qelcheck::install
