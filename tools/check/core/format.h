// The checker's lines: a file's, a pair's and a folder's lines in text or JSON, the error lines
// and notes, and the severity that decides the exit status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/check/game/game.h"
#include "tools/check/models/pairs.h"
#include "tools/check/core/read_status.h"
#include "tools/check/models/verdict.h"

namespace qelcheck {

// Severity of a run: the exit status is the highest one seen.
enum Status { kAcceptable = 0, kRejected = 1, kError = 2 };

// What a run found, for the folder's summary line and for telling when --strict alone decided
// the exit status.
struct Tally {
    int pairs = 0;
    int acceptable = 0;  // pairs and files, warnings aside
    int refused = 0;     // pairs and files refused on their own (not by --strict)
    int warnings = 0;
};

struct Options {
    bool json = false;
    bool why = false;
    bool strict = false;     // every warning counts as a refusal
    Tally* tally = nullptr;  // counted into when set
};

// The warnings of an acceptable pair: its archive's (the engine may refuse the inflated content,
// bytes after the stream) and a partner that differs from the name the plug-in opens only in case.
[[nodiscard]] int PairWarnings(const PairOutcome& pair);

// The last line of a run whose exit status is 1 only because --strict counted `warnings`
// warnings as refusals.
[[nodiscard]] std::string StrictLine(int warnings);

// The one JSON line of an operand that is not a model file, a folder or an executable (`read`
// not Ok when it could not be found or read); `error` is the words of its error line.
// The warnings on an archive whose inflated content the engine may refuse, or that has bytes after
// its stream: the words of the text output's warning lines.
[[nodiscard]] std::vector<std::string> WarningTexts(const TexVerdict& v);

// The warnings on an acceptable pair, in the words of its warning lines: its archive's, then a
// partner found only without regard to case.
[[nodiscard]] std::vector<std::string> PairWarningTexts(const PairOutcome& p);

[[nodiscard]] std::string OtherJson(const std::string& given, ReadStatus read, const std::string& error);

// The one JSON line of a folder that cannot be listed (`listed` false) or has no MDL entry.
[[nodiscard]] std::string FolderJson(const std::string& given, bool listed);

// The one JSON line of an executable that the game-build check could not read.
[[nodiscard]] std::string GameReadJson(const std::string& given, ReadStatus read);

// The error line for an executable that the game-build check could not read (`read` not Ok).
[[nodiscard]] std::string GameReadNote(const std::string& given, ReadStatus read);

// The checker's line for a game-build report: the JSON object, or the path and the sentence.
[[nodiscard]] std::string GameLine(const std::string& given, const GameReport& report, bool json);

// The error line for a path that is neither a folder nor named .mdl or .tex.
[[nodiscard]] std::string NotAModelNote(const std::string& given);
// Its one JSON line.
[[nodiscard]] std::string NotAModelJson(const std::string& given);

// Appends the file's line to `out` and any error line to `err`; returns its severity.
Status FormatMdlFile(const std::string& given, const MdlVerdict& v, const Options& opt, std::string& out,
                     std::string& err);
Status FormatTexFile(const std::string& given, const TexVerdict& v, const Options& opt, std::string& out,
                     std::string& err);

// Judge and format in one step.
Status CheckMdlFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err);
Status CheckTexFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err);

// Appends the line of one extra entry of the folder `given`.
void FormatExtra(const std::string& given, const Extra& extra, const Options& opt, std::string& out);

// Appends the pair's lines (text or JSON) and any error line; returns its severity.
Status FormatPair(const PairOutcome& pair, const Options& opt, std::string& out, std::string& err);

// A folder check's last line: its counts and the menu's counts line (`counts`), in text or as one
// JSON object of kind "summary".
[[nodiscard]] std::string SummaryLine(const std::string& given, const Tally& tally, const std::string& counts,
                                      bool json);

// What the checker says for a folder that has no MDL entries, and for one with more than the menu lists.
[[nodiscard]] std::string NoMdlFilesNote(const std::string& given);
[[nodiscard]] std::string TooManyNote(const std::string& given, std::size_t mdlCount);

}  // namespace qelcheck
