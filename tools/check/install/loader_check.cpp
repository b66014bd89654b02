// The installation check's third part: a plug-in loader beside the game, under the name of a
// DLL the executable imports and that Windows does not always take from its own folder.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "tools/check/install/pe.h"

namespace qelcheck::install {

namespace {

// DLL names that Windows maps from its own folder whatever lies beside a program (the
// KnownDLLs list of current Windows versions, lower case).
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",      "difxapi.dll", "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "kernelbase.dll", "msctf.dll",   "msvcrt.dll",
    "normaliz.dll", "nsi.dll",      "ntdll.dll",    "ole32.dll",    "oleaut32.dll",   "psapi.dll",   "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",    "user32.dll",  "wldap32.dll",
    "wow64.dll",    "wow64cpu.dll", "wow64win.dll", "ws2_32.dll"};

// The table holds lower-case names with their extension, so the name is lowered first and then
// compared whole: KERNEL32.dll matches kernel32.dll, while kernel32 without .dll would not.
bool IsKnownDll(const std::string& name) {
    const std::string lower = Lower(name);
    return std::any_of(std::begin(kKnownDlls), std::end(kKnownDlls), [&](const char* k) { return lower == k; });
}

}  // namespace

// Goes through the executable's imports, looks for each name among the folder's entries and
// reports every match at once, while three counters remember what was seen. The closing lines are
// then chosen from those counters, so the order of the tests after the loop decides which summary
// the user reads.
void CheckLoader(const Folder& f, const GameFound& game, Findings& out) {
    // CheckGames has already reported why there is no image, so this adds only an Info line and
    // leaves the verdict to the game findings.
    if (!game.haveExe) {
        out.Add("loader", Level::Info, "not checked: no executable whose imports could be read");
        return;
    }
    // These bytes may belong to an unsupported build: CheckGames hands over the first readable
    // executable when none is supported.
    const PeInfo info = ReadPe(game.exeBytes.data(), game.exeBytes.size());
    int usable = 0;
    // Counts every matched name, so found is usable plus broken plus the KnownDLLs matches. With a
    // good d3d9.dll and a stray kernel32.dll, both imported, found is 2, usable 1 and broken 0.
    int found = 0;
    int broken = 0;  // named like an import outside KnownDLLs, but no DLL the game can load
    for (const std::string& import : info.imports) {
        const DirEntry* e = Find(f.entries, import, false);
        if (e == nullptr) {
            const DirEntry* no = Unusable(f.entries, import);
            // An unusable entry under a KnownDLLs name does no harm, since Windows takes its own
            // copy anyway, so it is passed over and not counted.
            if (no == nullptr || IsKnownDll(import)) continue;
            ++found;
            ++broken;
            out.NotUsed(
                "loader", std::string(), *no, false, Level::Fix,
                " (named like " + import + ", a DLL the game imports): the game cannot load it",
                "Put the plug-in loader's DLL in place of " + no->name + " beside the game: the game cannot load it.");
            continue;
        }
        ++found;
        const std::string json = JsonMember("file", e->name) + JsonMember("imported", import);
        // Tested before the file is read, because its content makes no difference. The match stays
        // in found but in neither usable nor broken, so alone it still ends in the missing-loader
        // finding.
        if (IsKnownDll(import)) {
            out.Add("loader", Level::Warn,
                    f.Shown(e->name) + ": beside the game under the name of a DLL it imports, but " + Lower(import) +
                        " is on the system's KnownDLLs list: Windows always takes its own copy, never this one",
                    {}, json + ",\"knownDll\":true");
            continue;
        }
        // Windows maps only a 32-bit DLL into the game's process; anything else under the name
        // stops the game from starting.
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = f.src.Read(e->name, kMaxGameFileSize, bytes);
        std::string wrong;
        // An empty file was read without trouble, so it goes on to the header test and is judged
        // by its kind.
        if (read != ReadStatus::Ok && read != ReadStatus::Empty) {
            wrong = "cannot be read (" + ReadStatusText(read, kMaxGameFileSize) + ")";
        } else {
            const PeInfo dll = ReadPe(bytes.data(), bytes.size());
            // 0x14C is the x86 machine type and 0x10B the PE32 optional header; a 64-bit DLL has
            // 0x8664 and 0x20B and is refused here.
            if (!dll.isPe || !dll.dll || dll.machine != 0x14C || dll.magic != 0x10B) {
                wrong = "not a 32-bit DLL";
            } else if (dll.cutShort) {
                wrong = "cut short";
            }
        }
        if (!wrong.empty()) {
            // One such file is something to fix even when another import has a usable DLL, because
            // a failed import keeps the whole process from starting.
            ++broken;
            out.Add(
                "loader", Level::Fix,
                f.Shown(e->name) + ": beside the game under the name of a DLL it imports (" + import + "), but " +
                    wrong + ": the game cannot load it",
                "Put the plug-in loader's DLL in place of " + e->name + " beside the game: the game cannot load it.",
                json + ",\"knownDll\":false,\"usable\":false");
            continue;
        }
        // Usable means only that the headers fit the game's process; what the DLL does once loaded
        // is not examined.
        ++usable;
        out.Add("loader", Level::Ok,
                f.Shown(e->name) + ": beside the game under the name of a DLL it imports (" + import +
                    "): the usual way a plug-in loader is loaded" +
                    (f.src.ForWine() ? "; under Wine it is used only when that DLL is set to native (winecfg, or "
                                       "WINEDLLOVERRIDES)"
                                     : ""),
                {}, json + ",\"knownDll\":false");
    }
    // No return here: the loader verdict below still follows for an unsupported build.
    if (game.foreign) {
        // A loader loads the plug-in into any executable; the plug-in then checks the build.
        out.Add("loader", Level::Info,
                f.Shown(game.exeName) +
                    " is not the supported build: a plug-in loader still loads Quenmarl.asi into it, but the "
                    "plug-in then stays inactive and silent (no menu, no log)");
    }
    if (usable > 0) {
        out.Add("loader", Level::Info,
                "whether it loads .asi modules, this check cannot tell; a loader can also come in other ways "
                "(a launcher, another DLL loaded later) that it cannot see");
        return;
    }
    // Each broken file already has its own finding with advice, so a missing-loader finding would
    // only repeat it.
    if (broken > 0) return;
    // Without a readable import table, finding no match proves nothing, so this must come before
    // the claim that no loader is there.
    if (!info.importsRead) {
        out.Add("loader", game.foreign ? Level::Info : Level::Fix,
                "not known: the import table of " + f.Shown(game.exeName) +
                    " could not be read, so the DLLs a loader could stand in for are not known",
                "Use an unchanged executable of the supported build: its import table could not be read.");
        return;
    }
    // Reached only with usable and broken both 0, so a found above 0 here means KnownDLLs matches
    // alone. The number printed is the whole import count.
    const std::string seen = info.imports.empty()
                                 ? std::string("its import table names no DLL")
                                 : "no DLL beside it is named like one of its " + std::to_string(info.imports.size()) +
                                       " imported DLL" + (info.imports.size() == 1 ? "" : "s") + " outside KnownDLLs";
    out.Add("loader", Level::Fix,
            std::string(found > 0 ? "no usable plug-in loader found beside the game"
                                  : "no plug-in loader found beside the game") +
                " (" + seen +
                "): the game does not load .asi modules by itself, so Quenmarl.asi is never "
                "loaded; a loader brought in another way would not show here",
            "Install a plug-in loader for the game: it does not load Quenmarl.asi by itself, and no loader was "
            "found beside its executable.",
            JsonMember("imports", info.imports.size()));
}

}  // namespace qelcheck::install
