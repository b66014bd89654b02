// The file checks on the command line: each model file, archive and ModModels folder read with
// the plug-in's limits, judged and written in the order given.
#include "tools/check/models/models_cli.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>

#include "tools/check/core/core.h"
#include "tools/check/core/files.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

// What a pair with a mapped file says when a file of it is cut short while it is judged.
constexpr char kCutShortText[] =
    "a file of this pair became shorter while it was checked; nothing after it was checked";

// Writes what the core produced and hands its severity on.
Status Emit(Status status, const std::string& out, const std::string& err, std::ostream& outStream,
            std::ostream& errStream) {
    outStream << out;
    // Only a line to say: each write to the error stream first sends the output out.
    if (!err.empty()) errStream << err;
    return status;
}

Status CheckFile(const std::string& given, bool mdl, const Options& opt, std::ostream& out, std::ostream& err) {
    ReadBuffer buffer;
    FileBytes file;
    file.read = ReadWholeFile(fs::u8path(given).c_str(), buffer, file.size);
    file.data = file.size != 0 ? buffer.Data() : nullptr;
    std::string o;
    std::string e;
    const Status status = mdl ? CheckMdlFile(given, file, opt, o, e) : CheckTexFile(given, file, opt, o, e);
    return Emit(status, o, e, out, err);
}

Status CheckFolder(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    const fs::path dir = fs::u8path(given);
    std::vector<DirEntry> entries;
    if (!ListFolder(dir, entries)) {
        err << "quenmarl-check: " << TextName(given) << ": cannot list the folder\n";
        if (opt.json) out << FolderJson(given, false);
        return kError;
    }
    const std::vector<PairPlaces> places = PlanPairPlaces(entries);
    const std::size_t pairCount = places.size();
    // The folder's own counts for its summary, added to the run's at the end.
    Tally folder;
    const auto summary = [&] {
        const auto listed = static_cast<std::uint32_t>(std::min<std::size_t>(pairCount, kMaxEntries));
        out << SummaryLine(given, folder, CountsLine(static_cast<std::uint32_t>(pairCount), TexCount(entries), listed),
                           opt.json);
        if (opt.tally != nullptr) {
            opt.tally->pairs += folder.pairs;
            opt.tally->acceptable += folder.acceptable;
            opt.tally->refused += folder.refused;
            opt.tally->warnings += folder.warnings;
        }
    };
    // The entries that take no part in a pair, written after the pairs.
    const auto extraLines = [&](const std::vector<bool>& partner) {
        std::string lines;
        for (const Extra& extra : PlanExtras(entries, partner)) FormatExtra(given, extra, opt, lines);
        return lines;
    };
    std::vector<bool> partner(entries.size(), false);
    if (pairCount == 0) {
        (opt.json ? err : out) << NoMdlFilesNote(given);
        if (opt.json) out << FolderJson(given, true);
        out << extraLines(partner);
        summary();
        return kAcceptable;
    }
    Options pairOpt = opt;
    pairOpt.tally = &folder;
    if (pairCount > kMaxEntries) {
        err << TooManyNote(given, pairCount);
    }
    Status worst = kAcceptable;
    // The members' paths are the folder's path and a name: the folder's part is made once, in
    // the system's form, and each name is put after it in the same string.
    fs::path::string_type path = (dir / "x").native();
    path.pop_back();
    const std::size_t folderPart = path.size();
    const auto member = [&path, folderPart](const std::string& name) {
        path.resize(folderPart);
#ifdef _WIN32
        const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
        path.resize(folderPart + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), &path[folderPart], n);
#else
        path += name;
#endif
        return path.c_str();
    };
    // Pairs are read ahead of their judging: the files of up to kAheadPairs pairs go one after
    // the other into one block, and those pairs are then judged and written in order, so that the
    // system's reading and the checker's judging each run in stretches instead of taking turns
    // pair by pair (each would evict the other from the processor's caches every time). A file
    // larger than what is left of the block goes to a LargeFile (mapped natively when it is
    // large, else read into a buffer of its own) and its pair ends the stretch, so at most one
    // pair's two large files are held.
    constexpr std::size_t kAheadPairs = 64;
    constexpr std::size_t kAheadBytes = std::size_t{64} << 10;
    struct Ahead {
        PairNames names;
        FileBytes mdl, tex;
    };
    std::vector<Ahead> ahead(std::min(kAheadPairs, places.size()));
    std::size_t held = 0;
    RoomBlock block(kAheadBytes);
    bool spilled = false;  // a file of the last pair took no room of the block
    const std::function<std::uint8_t*(std::size_t)> room = [&](std::size_t n) {
        std::uint8_t* at = block.Take(n);
        spilled = spilled || at == nullptr;
        return at;
    };
    LargeFile largeMdl, largeTex;
    const auto read = [&](const std::string& name, LargeFile& large) {
        FileBytes file;
        (void)ReadWholeFile(member(name), room, large, file);
        return file;
    };
    std::string o;
    std::string e;
    PairOutcome pair;
    // The lines of a stretch go out together; a line for the error stream sends those before it
    // out first.
    const auto write = [&] {
        e.clear();
        worst = std::max(worst, FormatPair(pair, pairOpt, o, e));
        if (!e.empty()) {
            out << o;
            o.clear();
            err << e;
        }
    };
    const auto judgeHeld = [&] {
        for (std::size_t k = 0; k < held; ++k) {
            const Ahead& a = ahead[k];
            std::optional<CutShortGuard> guard;
            if (k + 1 == held && (largeMdl.Mapped() || largeTex.Mapped())) {
                // Only the last pair of a stretch can hold a mapped file; the lines before it go
                // out first, in case the file is cut short while it is judged.
                out << o << std::flush;
                o.clear();
                guard.emplace("quenmarl-check: " + TextName(JoinForDisplay(given, a.names.mdlName)) + " + " +
                              TextName(JoinForDisplay(given, a.names.texName)) + ": " + kCutShortText + "\n");
            }
            JudgePair(given, a.names, a.mdl, a.tex, opt.why, pair);
            guard.reset();
            write();
        }
        out << o;
        o.clear();
        held = 0;
        block.Clear();
        spilled = false;
        largeMdl.Release();
        largeTex.Release();
    };
    for (const PairPlaces& at : places) {
        Ahead& next = ahead[held];
        PairNames& names = next.names;
        NamesOf(entries, at, names);
#ifdef _WIN32
        // The index folds with the file systems' table; the volume's own table may still differ
        // (an older Windows wrote an older one), so a name beyond ASCII that the index misses is
        // also asked of the system, which opens it as the plug-in would. Only such a name: asking
        // for every name that is not there costs a scan of the folder each under Wine.
        std::error_code ec;
        const bool beyondAscii = std::any_of(names.wantedTex.begin(), names.wantedTex.end(),
                                             [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (!names.havePartner && beyondAscii && fs::exists(dir / fs::u8path(names.wantedTex), ec)) {
            names.texName = names.wantedTex;
            names.havePartner = true;
        }
#endif
        if (names.havePartner && names.texEntry < partner.size()) partner[names.texEntry] = true;
        next.mdl = read(names.mdlName, largeMdl);
        next.tex = names.havePartner ? read(names.texName, largeTex) : FileBytes{};
        ++held;
        if (spilled || held == ahead.size()) judgeHeld();
    }
    judgeHeld();
    out << extraLines(partner);
    summary();
    return worst;
}

Status CheckPath(const std::string& given, const Options& opt, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    const fs::file_status st = fs::status(fs::u8path(given), ec);
    // A folder is a folder whatever its name says, the way the plug-in never opens one as a file.
    if (!ec && fs::is_directory(st)) {
        return CheckFolder(given, opt, out, err);
    }
    const FileKind kind = KindOf(given);
    if (kind != FileKind::Other) {
        return CheckFile(given, kind == FileKind::Mdl, opt, out, err);
    }
    if (ec || !fs::exists(st)) {
        // Why it cannot be found, in the reader's words (a loop, a name too long, no access).
        bool isFolder = false;
        ReadStatus why = StatusOfName(fs::u8path(given), isFolder);
        if (why == ReadStatus::Ok) why = ReadStatus::Missing;
        const std::string text = why == ReadStatus::Missing ? "no such file or folder" : ReadStatusText(why);
        err << "quenmarl-check: " << TextName(given) << ": " << text << "\n";
        if (opt.json) out << OtherJson(given, why, text);
    } else {
        err << NotAModelNote(given);
        if (opt.json) out << NotAModelJson(given);
    }
    return kError;
}

}  // namespace

int RunModelChecks(const std::vector<std::string>& paths, const Options& options, std::ostream& out,
                   std::ostream& err) {
    Status worst = kAcceptable;
    Tally tally;
    Options opt = options;
    opt.tally = &tally;
    for (const std::string& path : paths) {
        worst = std::max(worst, CheckPath(path, opt, out, err));
    }
    // Exit status 1 that only the warnings made.
    if (opt.strict && worst == kRejected && tally.refused == 0 && tally.warnings > 0) {
        (opt.json ? err : out) << (opt.json ? "quenmarl-check: " : "") << StrictLine(tally.warnings) << "\n";
    }
    return worst;
}

}  // namespace qelcheck
