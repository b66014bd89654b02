// The helpers that the installation check's parts share: names, JSON members, relative paths, and
// the findings as they are added.
#include "tools/check/install/parts.h"

#include <algorithm>

#include "tools/check/core/names.h"

namespace qelcheck::install {

// Display only: the result has the user's folder in front and the system's separators, so it must
// not go back to the source as a path.
std::string Folder::Shown(const std::string& rel) const { return TextName(JoinForDisplay(given, Native(rel))); }

// Counts one warning for a Warn finding and none for the other levels. Findings that need another
// count are built whole and go through Push.
void Findings::Add(const char* check, Level level, std::string text, std::string fix, std::string json) {
    out_.push_back({check, level, std::move(text), std::move(fix), std::move(json), level == Level::Warn ? 1 : 0});
}

bool IsProjectProgram(const PeInfo& info) { return info.isPe && !info.dll && info.product == QUENMARL_PRODUCT; }

bool IsProjectPlugin(const PeInfo& info) {
    // In the PE format 0x14C is the 32-bit x86 machine and 0x10B the PE32 header, so a 64-bit DLL
    // with the same product name is not taken for the plug-in.
    return info.isPe && info.dll && info.machine == 0x14C && info.magic == 0x10B && info.product == QUENMARL_PRODUCT &&
           std::find(info.exports.begin(), info.exports.end(), "InitializeASI") != info.exports.end();
}

std::string Listed(const std::vector<std::string>& items) {
    std::string all;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) all += i + 1 == items.size() ? " and " : ", ";
        all += items[i];
    }
    return all;
}

void Findings::NotUsed(const char* check, const std::string& dir, const DirEntry& e, bool folder, Level level,
                       const std::string& then, std::string fix) {
    const std::string rel = Join(dir, e.name);
    const bool outside = e.other == ReadStatus::Outside;
    // This has to come before the next line: a link outside drops from Fix to Warn, and a fix text
    // is kept only for findings still at Fix.
    if (outside && level == Level::Fix) level = Level::Warn;
    if (outside || level != Level::Fix) fix.clear();
    Add(check, level, folder_.Shown(rel) + ": " + WhyUnusable(e, folder) + (outside ? ", so it was not checked" : then),
        std::move(fix),
        JsonMember("file", Native(rel)) +
            JsonMember("read", ReadStatusKey(e.isFolder ? ReadStatus::NotAFile : e.other)));
}

namespace {

// An ASCII text of the plug-in's wide names; each "%ls" after the first (the folder) is
// `argument`.
std::string Narrow(const wchar_t* text, const wchar_t* argument = nullptr) {
    std::string out;
    bool first = true;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        if (p[0] == L'%' && p[1] == L'l' && p[2] == L's') {
            // The first "%ls" stands for the folder and leaves nothing behind. A format of
            // "%ls\*%ls" with ".mdl" gives "\*.mdl".
            if (!first && argument != nullptr) out += Narrow(argument);
            first = false;
            // Together with the loop's own step this passes the three characters of "%ls".
            p += 2;
            continue;
        }
        out += static_cast<char>(*p);
    }
    return out;
}

}  // namespace

const Appended& AppendedNames() {
    // Built once, on the first call, and shared from then on; callers get a reference that stays
    // valid.
    static const Appended names = [] {
        Appended a;
        a.modModels = Narrow(kModModelsFolder);
        a.pattern = Narrow(kSearchPatternFormat, kMdlExtension);
        a.log = Narrow(kLogPathFormat);
        a.maxGameFolder = kMaxPath - 1 - a.modModels.size();
        // Shorter than the limit above by the search pattern. A folder between the two lengths
        // lets the plug-in start while its listing finds nothing, which is the NoListing case.
        a.maxListingFolder = a.maxGameFolder - a.pattern.size();
        return a;
    }();
    return names;
}

// Changes A to Z alone, so the bytes of other UTF-8 characters and the length stay as they were.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

std::string Units(std::size_t n) { return std::to_string(n) + (n == 1 ? " unit" : " units"); }

// Among "Modmodels" and "MODMODELS" with "ModModels" wanted, the second wins, because capitals
// sort first by bytes. The pointer leads into `entries` and lasts only while that vector is
// unchanged; null means no match.
const DirEntry* Find(const std::vector<DirEntry>& entries, const std::string& wanted, bool folder) {
    const DirEntry* best = nullptr;
    for (const DirEntry& e : entries) {
        // A game's folder can hold a great many entries: the length is compared first, in line.
        if (e.name.size() == wanted.size() && (folder ? e.isFolder : e.isRegular) &&
            EqualIgnoringAsciiCase(e.name, wanted)) {
            if (e.name == wanted) return &e;
            if (best == nullptr || e.name < best->name) best = &e;
        }
    }
    return best;
}

// Unlike Find, an exact spelling has no preference here. Callers ask Find first, so this explains
// why a name that is present was not accepted.
const DirEntry* Unusable(const std::vector<DirEntry>& entries, const std::string& wanted, bool folder) {
    const DirEntry* first = nullptr;
    for (const DirEntry& e : entries) {
        const bool neither = !e.isRegular && !e.isFolder && e.other != ReadStatus::Ok;
        if (e.name.size() == wanted.size() && (neither || (e.isFolder && !folder)) &&
            EqualIgnoringAsciiCase(e.name, wanted) && (first == nullptr || e.name < first->name)) {
            first = &e;
        }
    }
    return first;
}

std::string WhyUnusable(const DirEntry& e, bool folder) {
    if (e.isFolder) return "a folder, not a file";
    if (e.other == ReadStatus::NotAFile) return folder ? "not a folder" : "not a file";
    // Must precede the general text, since a dangling link has the same Missing status as a file
    // that is not there.
    if (e.other == ReadStatus::Missing && e.isLink) return "a symbolic link that leads nowhere";
    return ReadStatusText(e.other);
}

// Begins with a comma, so the result can only follow an earlier member of the object.
std::string JsonMember(const char* key, const std::string& text) {
    return std::string(",\"") + key + "\":" + JsonString(text);
}

std::string JsonMember(const char* key, std::uint64_t n) {
    return std::string(",\"") + key + "\":" + std::to_string(n);
}

std::string Join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

std::string Native(std::string rel) {
#ifdef _WIN32
    std::replace(rel.begin(), rel.end(), '/', '\\');
#endif
    return rel;
}

// Looks for forward slashes, so it needs a path that has not been through Native. "a/b/ModModels"
// gives "a/b", and a bare name gives the empty string that stands for the game's folder.
std::string Parent(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

}  // namespace qelcheck::install
