#include "check.h"

#include "game_cli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

// The plug-in's own messages for a pair that cannot be read and one that is refused.
constexpr const char* kUnreadablePairMessage = "Put matching MDL and TEX files with the same base name in ModModels.";
constexpr const char* kRejectedPairMessage = "Use a single humanoid PC model with a compatible PC TEX archive.";

// The plug-in's menu holds at most this many entries.
constexpr std::size_t kMaxEntries = 512;

constexpr const char* kUsage =
    "Usage: quenmarl-check [--json] [--why] PATH...\n"
    "       quenmarl-check [--json] --game GAME-EXE\n"
    "       quenmarl-check --version\n"
    "\n"
    "Checks model (.mdl) and texture archive (.tex) files with the validators the\n"
    "plug-in uses, and ModModels folders the way the plug-in reads them.\n"
    "\n"
    "  PATH ending in .mdl or .tex (any case)  validated as that kind of file.\n"
    "  PATH naming a folder                    checked as a ModModels folder: every\n"
    "      MDL file directly in it (sub-folders are not entered), paired with the\n"
    "      TEX file of the same base name (found without regard to case), with the\n"
    "      outcome the plug-in would report: a missing, empty or oversized file,\n"
    "      a rejected pair, or acceptable. Files are read with the plug-in's limits:\n"
    "      empty files and files above 33554432 bytes are unreadable.\n"
    "\n"
    "  --game GAME-EXE  checks the game's executable file: is it the one build\n"
    "      that Quenmarl.asi supports? Prints \"supported build\" or the first check\n"
    "      that fails (format, image base, title marker, build stamp, image size,\n"
    "      frame call) with what the file holds; exit 0 supported, 1 not.\n"
    "\n"
    "Options:\n"
    "  --json   one JSON object per line and file: \"path\" (as given), \"kind\"\n"
    "           (\"mdl\" or \"tex\"); for mdl \"ok\" and, when ok, \"name\" and\n"
    "           \"meshCount\"; for tex \"result\" (0 rejected, 1 plain, 2 compressed).\n"
    "           In a folder, the MDL object also holds \"partner\", \"pairOk\" and,\n"
    "           for a refused pair, \"message\".\n"
    "  --why    for a rejected file, the first rule that failed, its field and the\n"
    "           field's byte offset, from the same validator call as the verdict.\n"
    "  --version  prints the version.\n"
    "  --help   this text.\n"
    "\n"
    "Text output: one line per file or pair, acceptable (with the model's internal\n"
    "name and mesh count, or the archive's form) or rejected.\n"
    "\n"
    "Exit status: 0 when everything is acceptable, 1 when something is rejected,\n"
    "2 for a usage or I/O error.\n";

struct Options {
    bool json = false;
    bool why = false;
};

// Severity of a run: the exit status is the highest one seen.
enum Status { kAcceptable = 0, kRejected = 1, kError = 2 };

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// File names are taken as the bytes the system gives (UTF-8 on Windows).
std::string NameOf(const fs::path& p) {
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

// The path of a folder's member as the user would write it after the folder they gave.
std::string JoinForDisplay(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
#ifdef _WIN32
    if (last == '/' || last == '\\' || last == ':') {
        return folder + name;
    }
    return folder + "\\" + name;
#else
    if (last == '/') {
        return folder + name;
    }
    return folder + "/" + name;
#endif
}

struct DirEntry {
    std::string name;
    bool isRegular = false;
};

// One snapshot of a folder's direct entries, so listing and partner look-ups see the same contents.
bool Snapshot(const fs::path& dir, std::vector<DirEntry>& entries) {
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return false;
        }
        DirEntry entry;
        entry.name = NameOf(it->path());
        std::error_code typeEc;
        entry.isRegular = it->is_regular_file(typeEc) && !typeEc;
        entries.push_back(std::move(entry));
    }
    if (ec) {
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return true;
}

void MdlNames(const std::vector<DirEntry>& entries, std::vector<std::string>& names) {
    names.clear();
    for (const DirEntry& entry : entries) {
        if (entry.isRegular && HasExtension(entry.name, ".mdl")) {
            names.push_back(entry.name);
        }
    }
}

bool FindInSnapshot(const std::vector<DirEntry>& entries, std::string_view wanted, std::string& found) {
    found.clear();
    bool any = false;
    // Entries are sorted, so the first case variant is the smallest by bytes.
    for (const DirEntry& entry : entries) {
        if (entry.name == wanted) {
            found = entry.name;
            return true;
        }
        if (!any && EqualIgnoringAsciiCase(entry.name, wanted)) {
            found = entry.name;
            any = true;
        }
    }
    return any;
}

const char* ReadStatusKey(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "ok";
        case ReadStatus::Missing:
            return "missing";
        case ReadStatus::NotAFile:
            return "not a file";
        case ReadStatus::Empty:
            return "empty";
        case ReadStatus::TooLarge:
            return "too large";
        case ReadStatus::Failed:
            return "unreadable";
    }
    return "unreadable";
}

std::string WhyText(const qelassets::Rejection& why) {
    std::string text = why.rule != nullptr ? why.rule : "no rule given";
    text += " (field ";
    text += why.field != nullptr ? why.field : "unknown";
    text += " at offset " + std::to_string(why.offset) + ")";
    return text;
}

std::string WhyJson(const qelassets::Rejection& why) {
    std::string json = ",\"why\":{\"rule\":";
    json += why.rule != nullptr ? JsonString(why.rule) : "null";
    json += ",\"field\":";
    json += why.field != nullptr ? JsonString(why.field) : "null";
    json += ",\"offset\":" + std::to_string(why.offset) + "}";
    return json;
}

std::string ModelText(const qelassets::HumanoidModel& model) {
    return "model " + JsonString(ModelName(model)) + ", " + std::to_string(model.meshCount) +
           (model.meshCount == 1 ? " mesh" : " meshes");
}

const char* FormText(std::int32_t result) {
    return result == 2 ? "compressed archive" : "plain archive";
}

const char* FormKey(std::int32_t result) {
    return result == 2 ? "compressed" : "plain";
}

bool IsIoError(ReadStatus status) {
    return status == ReadStatus::Missing || status == ReadStatus::Failed;
}

// Fields shared by every MDL object: verdict, name and count, or read failure and reason.
std::string MdlJsonFields(const MdlVerdict& v) {
    std::string json = ",\"kind\":\"mdl\",\"ok\":";
    json += v.ok ? "true" : "false";
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.ok) {
        json += ",\"name\":" + JsonString(ModelName(v.model)) + ",\"meshCount\":" + std::to_string(v.model.meshCount);
    } else if (v.haveWhy) {
        json += WhyJson(v.why);
    }
    return json;
}

std::string TexJsonFields(const TexVerdict& v) {
    std::string json = ",\"kind\":\"tex\",\"result\":" + std::to_string(v.result);
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.result != 0) {
        json += std::string(",\"form\":\"") + FormKey(v.result) + "\"";
    } else if (v.haveWhy) {
        json += WhyJson(v.why);
    }
    return json;
}

Status CheckMdlFile(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    MdlVerdict v;
    v.read = ReadWholeFile(fs::u8path(given), bytes);
    if (v.read == ReadStatus::Ok) {
        v = JudgeMdl(bytes, opt.why);
    }
    if (opt.json) {
        out << "{\"path\":" << JsonString(given) << MdlJsonFields(v) << "}\n";
    } else if (v.read != ReadStatus::Ok) {
        out << given << ": " << (IsIoError(v.read) ? "error: " : "rejected: ") << ReadStatusText(v.read) << "\n";
    } else if (v.ok) {
        out << given << ": acceptable: " << ModelText(v.model) << "\n";
    } else {
        out << given << ": rejected" << (v.haveWhy ? ": " + WhyText(v.why) : std::string()) << "\n";
    }
    if (IsIoError(v.read)) {
        err << "quenmarl-check: " << given << ": " << ReadStatusText(v.read) << "\n";
        return kError;
    }
    return v.ok ? kAcceptable : kRejected;
}

Status CheckTexFile(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    TexVerdict v;
    v.read = ReadWholeFile(fs::u8path(given), bytes);
    if (v.read == ReadStatus::Ok) {
        v = JudgeTex(bytes, opt.why);
    }
    if (opt.json) {
        out << "{\"path\":" << JsonString(given) << TexJsonFields(v) << "}\n";
    } else if (v.read != ReadStatus::Ok) {
        out << given << ": " << (IsIoError(v.read) ? "error: " : "rejected: ") << ReadStatusText(v.read) << "\n";
    } else if (v.result != 0) {
        out << given << ": acceptable: " << FormText(v.result) << "\n";
    } else {
        out << given << ": rejected" << (v.haveWhy ? ": " + WhyText(v.why) : std::string()) << "\n";
    }
    if (IsIoError(v.read)) {
        err << "quenmarl-check: " << given << ": " << ReadStatusText(v.read) << "\n";
        return kError;
    }
    return v.result != 0 ? kAcceptable : kRejected;
}

// One pair in the plug-in's order: both files are read, then the model is judged, and the
// archive only when the model passed.
Status CheckPair(const std::string& folder, const fs::path& dir, const std::vector<DirEntry>& entries,
                 const std::string& mdlName, const Options& opt, std::ostream& out, std::ostream& err) {
    const std::string mdlShown = JoinForDisplay(folder, mdlName);
    const std::string wanted = PartnerName(mdlName);
    std::string texName;
    bool havePartner = FindInSnapshot(entries, wanted, texName);
#ifdef _WIN32
    // Windows also folds the case of letters beyond ASCII: let it open the name, as the plug-in does.
    std::error_code ec;
    if (!havePartner && fs::exists(dir / fs::u8path(wanted), ec)) {
        texName = wanted;
        havePartner = true;
    }
#endif
    const std::string texShown = JoinForDisplay(folder, havePartner ? texName : wanted);

    std::vector<std::uint8_t> mdlBytes;
    std::vector<std::uint8_t> texBytes;
    MdlVerdict mdl;
    TexVerdict tex;
    mdl.read = ReadWholeFile(dir / fs::u8path(mdlName), mdlBytes);
    tex.read = havePartner ? ReadWholeFile(dir / fs::u8path(texName), texBytes) : ReadStatus::Missing;

    bool texJudged = false;
    const char* message = nullptr;
    std::string detail;
    if (mdl.read != ReadStatus::Ok || tex.read != ReadStatus::Ok) {
        message = kUnreadablePairMessage;
        detail = mdl.read != ReadStatus::Ok ? std::string("MDL file: ") + ReadStatusText(mdl.read)
                                            : "TEX file " + texShown + ": " + ReadStatusText(tex.read);
    } else {
        mdl = JudgeMdl(mdlBytes, opt.why);
        if (!mdl.ok) {
            message = kRejectedPairMessage;
            detail = "MDL file rejected" + (mdl.haveWhy ? ": " + WhyText(mdl.why) : std::string());
        } else {
            tex = JudgeTex(texBytes, opt.why);
            texJudged = true;
            if (tex.result == 0) {
                message = kRejectedPairMessage;
                detail = "TEX file rejected" + (tex.haveWhy ? ": " + WhyText(tex.why) : std::string());
            }
        }
    }

    if (opt.json) {
        out << "{\"path\":" << JsonString(mdlShown) << MdlJsonFields(mdl);
        // A readable model goes unjudged when its partner could not be read, as in the plug-in.
        if (mdl.read == ReadStatus::Ok && tex.read != ReadStatus::Ok) {
            out << ",\"judged\":false";
        }
        out << ",\"partner\":";
        out << (havePartner ? JsonString(texShown) : std::string("null"));
        if (havePartner && tex.read != ReadStatus::Ok) {
            out << ",\"partnerRead\":" << JsonString(ReadStatusKey(tex.read));
        }
        out << ",\"pairOk\":" << (message == nullptr ? "true" : "false");
        if (message != nullptr) {
            out << ",\"message\":" << JsonString(message);
        }
        out << "}\n";
        if (texJudged) {
            out << "{\"path\":" << JsonString(texShown) << TexJsonFields(tex) << ",\"mdl\":" << JsonString(mdlShown)
                << "}\n";
        }
    } else if (message == nullptr) {
        out << mdlShown << " + " << texShown << ": acceptable: " << ModelText(mdl.model) << "; " << FormText(tex.result)
            << "\n";
    } else {
        out << mdlShown << (havePartner ? " + " + texShown : std::string()) << ": rejected: " << message << " ("
            << detail << ")\n";
    }

    if (mdl.read == ReadStatus::Failed || tex.read == ReadStatus::Failed) {
        err << "quenmarl-check: " << (mdl.read == ReadStatus::Failed ? mdlShown : texShown) << ": "
            << ReadStatusText(ReadStatus::Failed) << "\n";
        return kError;
    }
    return message == nullptr ? kAcceptable : kRejected;
}

Status CheckFolder(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    const fs::path dir = fs::u8path(given);
    std::vector<DirEntry> entries;
    if (!Snapshot(dir, entries)) {
        err << "quenmarl-check: " << given << ": cannot list the folder\n";
        return kError;
    }
    std::vector<std::string> mdlNames;
    MdlNames(entries, mdlNames);
    if (mdlNames.empty()) {
        (opt.json ? err : out) << given << ": no MDL files\n";
        return kAcceptable;
    }
    if (mdlNames.size() > kMaxEntries) {
        err << "quenmarl-check: " << given << ": " << mdlNames.size()
            << " MDL files; the plug-in's menu lists only the first 512 that the system returns\n";
    }
    Status worst = kAcceptable;
    for (const std::string& name : mdlNames) {
        worst = std::max(worst, CheckPair(given, dir, entries, name, opt, out, err));
    }
    return worst;
}

Status CheckPath(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(given), ec);
    // A folder is a folder whatever its name says, the way the plug-in never opens one as a file.
    if (!ec && fs::is_directory(st)) {
        return CheckFolder(given, opt, out, err);
    }
    if (HasExtension(given, ".mdl")) {
        return CheckMdlFile(given, opt, out, err);
    }
    if (HasExtension(given, ".tex")) {
        return CheckTexFile(given, opt, out, err);
    }
    if (ec || !fs::exists(st)) {
        err << "quenmarl-check: " << given << ": no such file or folder\n";
    } else {
        err << "quenmarl-check: " << given << ": not a folder and not named .mdl or .tex\n";
    }
    return kError;
}

}  // namespace

ReadStatus ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        return ec && ec != std::errc::no_such_file_or_directory ? ReadStatus::Failed : ReadStatus::Missing;
    }
    if (!fs::is_regular_file(st)) {
        return ReadStatus::NotAFile;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        return ReadStatus::Failed;
    }
    if (size == 0) {
        return ReadStatus::Empty;
    }
    // Refused before any allocation, as the plug-in does.
    if (size > kMaxFileSize) {
        return ReadStatus::TooLarge;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return ReadStatus::Failed;
    }
    bytes.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A file that shrank after the size query is a failed read, not a shorter image.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        bytes.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

const char* ReadStatusText(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return "read";
        case ReadStatus::Missing:
            return "no such file";
        case ReadStatus::NotAFile:
            return "not a file";
        case ReadStatus::Empty:
            return "empty file";
        case ReadStatus::TooLarge:
            return "larger than 33554432 bytes";
        case ReadStatus::Failed:
            return "cannot be read";
    }
    return "cannot be read";
}

bool HasExtension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() && EqualIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
}

bool ListModModels(const fs::path& dir, std::vector<std::string>& names) {
    std::vector<DirEntry> entries;
    names.clear();
    if (!Snapshot(dir, entries)) {
        return false;
    }
    MdlNames(entries, names);
    return true;
}

std::string PartnerName(std::string_view mdlName) {
    if (mdlName.size() < 4) {
        return std::string(mdlName);
    }
    return std::string(mdlName.substr(0, mdlName.size() - 4)) + ".tex";
}

bool FindIgnoringCase(const fs::path& dir, std::string_view wanted, std::string& found) {
    std::vector<DirEntry> entries;
    found.clear();
    if (!Snapshot(dir, entries)) {
        return false;
    }
    return FindInSnapshot(entries, wanted, found);
}

std::string JsonString(std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string json;
    json.reserve(bytes.size() + 2);
    json += '"';
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '"' || b == '\\') {
            json += '\\';
            json += c;
        } else if (b >= 32 && b <= 126) {
            json += c;
        } else {
            json += "\\u00";
            json += kHex[b >> 4];
            json += kHex[b & 15];
        }
    }
    json += '"';
    return json;
}

std::string ModelName(const qelassets::HumanoidModel& model) {
    std::size_t n = 0;
    while (n < sizeof model.name && model.name[n] != '\0') {
        ++n;
    }
    return std::string(model.name, n);
}

MdlVerdict JudgeMdl(const std::vector<std::uint8_t>& bytes, bool wantWhy) {
    MdlVerdict v;
    v.read = ReadStatus::Ok;
    // The reader's limit keeps every image below 2^32 bytes.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if (wantWhy) {
        v.ok = qelassets::ValidateHumanoidMdl(bytes.data(), size, v.model, &v.why);
        v.haveWhy = !v.ok;
    } else {
        v.ok = qelassets::ValidateHumanoidMdl(bytes.data(), size, v.model);
    }
    return v;
}

TexVerdict JudgeTex(const std::vector<std::uint8_t>& bytes, bool wantWhy) {
    TexVerdict v;
    v.read = ReadStatus::Ok;
    const auto size = static_cast<std::uint32_t>(bytes.size());
    if (wantWhy) {
        v.result = qelassets::ValidateTextureArchive(bytes.data(), size, &v.why);
        v.haveWhy = v.result == 0;
    } else {
        v.result = qelassets::ValidateTextureArchive(bytes.data(), size);
    }
    return v;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (int status = 0; RunGameOrVersion(args, out, err, status)) {
        return status;
    }
    Options opt;
    std::vector<std::string> paths;
    bool optionsDone = false;
    for (const std::string& arg : args) {
        if (!optionsDone && arg == "--") {
            optionsDone = true;
        } else if (!optionsDone && (arg == "--help" || arg == "-h")) {
            out << kUsage;
            return kAcceptable;
        } else if (!optionsDone && arg == "--json") {
            opt.json = true;
        } else if (!optionsDone && arg == "--why") {
            opt.why = true;
        } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
            err << "quenmarl-check: unknown option " << arg << "\n" << kUsage;
            return kError;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        err << "quenmarl-check: no PATH given\n" << kUsage;
        return kError;
    }
    Status worst = kAcceptable;
    for (const std::string& path : paths) {
        worst = std::max(worst, CheckPath(path, opt, out, err));
    }
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        return kError;
    }
    return worst;
}

}  // namespace qelcheck
