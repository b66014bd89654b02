// The installation check's fourth part: the plug-in's copies beside the game and in the
// folders loaders search, each read as a Windows module.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "tools/check/install/pe.h"

namespace qelcheck::install {

namespace {

// The sub-folders of the game's folder where loaders commonly look for plug-ins.
constexpr const char* kPluginFolders[] = {"scripts", "plugins"};

}  // namespace

std::vector<std::string> CheckPlugin(const Folder& f, Findings& out) {
    std::vector<std::string> pluginFolders;
    struct Copy {
        std::string rel;
        std::string dir;
    };
    std::vector<Copy> copies;
    if (const DirEntry* e = Find(f.entries, kPluginName, false)) {
        copies.push_back({e->name, std::string()});
    } else if (const DirEntry* no = Unusable(f.entries, kPluginName)) {
        out.NotUsed("plug-in", std::string(), *no);
    }
    for (const char* sub : kPluginFolders) {
        const DirEntry* dir = Find(f.entries, sub, true);
        if (dir == nullptr) {
            if (const DirEntry* no = Unusable(f.entries, sub)) out.NotUsed("plug-in", std::string(), *no);
            continue;
        }
        std::vector<DirEntry> inner;
        if (!f.src.List(dir->name, inner)) {
            out.Add("plug-in", Level::Info, f.Shown(dir->name) + ": cannot list the folder, so it was not searched");
            continue;
        }
        if (const DirEntry* e = Find(inner, kPluginName, false)) {
            copies.push_back({Join(dir->name, e->name), dir->name});
        } else if (const DirEntry* no = Unusable(inner, kPluginName)) {
            out.NotUsed("plug-in", dir->name, *no);
        }
    }
    if (copies.empty()) {
        out.Add("plug-in", Level::Fix,
                "no Quenmarl.asi beside the game nor in its scripts or plugins folder: nothing can load it",
                "Copy Quenmarl.asi beside the game's executable (or where your plug-in loader looks for plug-ins).");
        return pluginFolders;
    }
    for (const Copy& copy : copies) {
        pluginFolders.push_back(copy.dir);
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = f.src.Read(copy.rel, kMaxGameFileSize, bytes);
        const std::string shown = f.Shown(copy.rel);
        const std::string json = JsonMember("file", Native(copy.rel));
        if (read != ReadStatus::Ok) {
            out.Add("plug-in", Level::Fix, shown + ": cannot be read (" + ReadStatusText(read, kMaxGameFileSize) + ")",
                    "Copy Quenmarl.asi again from the release zip: " + Native(copy.rel) + " cannot be read.",
                    json + JsonMember("read", ReadStatusKey(read)));
            continue;
        }
        const PeInfo info = ReadPe(bytes.data(), bytes.size());
        std::string version = "no version resource";
        if (info.haveVersion) {
            version = "version " + std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
                      std::to_string(info.version[2]) + "." + std::to_string(info.version[3]);
        }
        std::string wrong;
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
        const std::string full = json + JsonMember("version", info.haveVersion ? version.substr(8) : std::string()) +
                                 ",\"usable\":" + (wrong.empty() ? "true" : "false");
        if (!wrong.empty()) {
            out.Add("plug-in", Level::Fix, shown + ": " + version + "; " + wrong + ": a damaged or wrong download",
                    "Download the release again and copy its Quenmarl.asi: " + Native(copy.rel) +
                        " is damaged or not "
                        "the plug-in.",
                    full);
        } else {
            out.Add("plug-in", Level::Ok, shown + ": " + version + ", a 32-bit DLL that exports InitializeASI", {},
                    full);
        }
    }
    if (copies.size() > 1) {
        out.Add("plug-in", Level::Warn,
                std::to_string(copies.size()) +
                    " copies of Quenmarl.asi: a loader may load more than one; keep "
                    "only the one beside the game (or where your loader looks)",
                {}, JsonMember("copies", copies.size()));
    }
    return pluginFolders;
}

}  // namespace qelcheck::install
