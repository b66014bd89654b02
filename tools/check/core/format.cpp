// The output lines of the file checks and the game check, in text and JSON, and the severity of each.
#include "tools/check/core/format.h"

#include <string_view>

#include "tools/check/core/names.h"
#include "plugin/facts.h"

namespace qelcheck {
namespace {

// Opens with a comma because the callers append it to an object that already has members. A rule
// or field that is a null pointer becomes JSON null, not an empty string, so with both missing and
// offset 0 the text is ,"why":{"rule":null,"field":null,"offset":0}.
std::string WhyJson(const qelassets::Rejection& why) {
    std::string json = ",\"why\":{\"rule\":";
    json += why.rule != nullptr ? JsonString(why.rule) : "null";
    json += ",\"field\":";
    json += why.field != nullptr ? JsonString(why.field) : "null";
    json += ",\"offset\":" + std::to_string(why.offset) + "}";
    return json;
}

// Only 2 gives "compressed" and every other value gives "plain", 0 included, so the caller has to
// rule out a refused archive (result 0) first, as TexJsonFields does.
const char* FormKey(std::int32_t result) { return result == 2 ? "compressed" : "plain"; }

// Fields shared by every MDL object: verdict, name and count, or read failure and reason.
std::string MdlJsonFields(const MdlVerdict& v) {
    std::string json = ",\"kind\":\"mdl\",\"ok\":";
    json += v.ok ? "true" : "false";
    // The read status is tested before the verdict, so a file that was not read gets the "read"
    // member and no name, mesh count or reason, whatever else the verdict holds.
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.ok) {
        json += ",\"name\":" + JsonString(ModelName(v.model)) + ",\"meshCount\":" + std::to_string(v.model.meshCount);
    } else if (v.haveWhy) {
        // A refusal without recorded reasons adds nothing here; the object then ends at
        // "ok":false.
        json += WhyJson(v.why);
    }
    return json;
}

// The same order of tests as for a model, but the verdict goes out as its number, and 0 means
// refused. The inflate members follow the form only when the inflater ran, so an archive that was
// not inflated shows the form alone.
std::string TexJsonFields(const TexVerdict& v) {
    std::string json = ",\"kind\":\"tex\",\"result\":" + std::to_string(v.result);
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.result != 0) {
        json += std::string(",\"form\":\"") + FormKey(v.result) + "\"";
        if (v.inflateRan) json += InflateJson(v.inflate);
    } else if (v.haveWhy) {
        json += WhyJson(v.why);
    }
    return json;
}

// The warning lines of an archive, each after the archive's path as shown.
std::string WarningLines(const std::string& shown, const TexVerdict& v) {
    std::string lines;
    for (const std::string& w : WarningTexts(v)) lines += shown + ": warning: " + w + "\n";
    return lines;
}

// This number feeds the tally and --strict, while the printed lines come from WarningTexts. A new
// kind of archive warning has to reach both, or the counts and the lines drift apart.
int Warnings(const TexVerdict& v) { return v.inflateRan ? InflateWarnings(v.inflate) : 0; }

// The case warning's text around the name the plug-in opens.
constexpr std::string_view kCaseOnlyHead = "the plug-in opens ";
constexpr std::string_view kCaseOnlyTail =
    ", which differs from this name only in case: the pair works only where the folder ignores case "
    "(Windows folders do unless marked case-sensitive; Wine finds names without regard to case on any file "
    "system)";

// FormatPair writes the same sentence piece by piece into its output from the same two constants.
// Change the wording in the constants, and keep the order head, name, tail in both places.
std::string CaseText(const PairOutcome& p) {
    std::string text(kCaseOnlyHead);
    AppendTextName(text, p.opens);
    text += kCaseOnlyTail;
    return text;
}

// Adds one file or pair to exactly one of the two counts, and its warnings separately, so an
// acceptable pair with 2 warnings still counts as acceptable. Without a tally it does nothing.
void Count(const Options& opt, bool ok, int warnings) {
    if (opt.tally == nullptr) return;
    ++(ok ? opt.tally->acceptable : opt.tally->refused);
    opt.tally->warnings += warnings;
}

}  // namespace

// Gives none, one or two texts: a failed inflate and bytes after the stream are tested
// independently, so one archive can have both, the failure first.
std::vector<std::string> WarningTexts(const TexVerdict& v) {
    std::vector<std::string> texts;
    if (!v.inflateRan) return texts;
    if (InflateFailed(v.inflate)) texts.push_back(InflateFailureText(v.inflate) + "; " + kEngineMayRefuse);
    if (v.inflate.trailing > 0) texts.push_back(InflateTrailingText(v.inflate));
    return texts;
}

// A pair with a message is refused, and a refused pair has no warnings: its archive's warnings are
// dropped here even if the archive was judged.
std::vector<std::string> PairWarningTexts(const PairOutcome& p) {
    std::vector<std::string> texts;
    if (p.message != nullptr) return texts;
    if (p.texJudged) texts = WarningTexts(p.tex);
    if (p.caseOnly) texts.push_back(CaseText(p));
    return texts;
}

// Counts without building the texts, under the same conditions as PairWarningTexts: one warning
// from the archive plus a name that differs only in case gives 2, and a refused pair gives 0.
int PairWarnings(const PairOutcome& p) {
    if (p.message != nullptr) return 0;
    return (p.texJudged ? Warnings(p.tex) : 0) + (p.caseOnly ? 1 : 0);
}

std::string StrictLine(int warnings) {
    return "--strict: " + std::to_string(warnings) + (warnings == 1 ? " warning counts" : " warnings count") +
           " as refusals";
}

// Ok means there is no read failure to report, so the "read" member is left out and the error
// words alone say what is wrong. NotAModelJson relies on that.
std::string OtherJson(const std::string& given, ReadStatus read, const std::string& error) {
    std::string json = "{" + JsonName("path", given) + ",\"kind\":\"other\"";
    if (read != ReadStatus::Ok) json += ",\"read\":" + JsonString(ReadStatusKey(read));
    return json + ",\"error\":" + JsonString(error) + "}\n";
}

// For a listed folder the MDL count is the fixed text 0, not a value passed in, so call this with
// `listed` true only for a folder without MDL entries.
std::string FolderJson(const std::string& given, bool listed) {
    if (!listed) {
        return "{" + JsonName("path", given) +
               ",\"kind\":\"folder\",\"read\":\"unreadable\",\"error\":\"cannot list the folder\"}\n";
    }
    return "{" + JsonName("path", given) + ",\"kind\":\"folder\",\"mdlCount\":0}\n";
}

namespace {

// The words for an executable that the game check could not read, within its limit.
std::string GameReadText(ReadStatus read) {
    // The statuses named first have wording of their own, which gets the game file's size limit in
    // place of the model files' limit. There is no default label, so a compiler that checks
    // switches over enums can point out a status added later; until it is placed, it gets the
    // general words below.
    switch (read) {
        case ReadStatus::Missing:
        case ReadStatus::NotAFile:
        case ReadStatus::TooLarge:
        case ReadStatus::Loop:
        case ReadStatus::NameTooLong:
        case ReadStatus::Permission:
        case ReadStatus::Outside:
            return ReadStatusText(read, kMaxGameFileSize);
        case ReadStatus::Ok:
        case ReadStatus::Empty:
        case ReadStatus::Failed:
            break;
    }
    return "cannot be read";
}

}  // namespace

std::string GameReadNote(const std::string& given, ReadStatus read) {
    return "quenmarl-check: " + TextName(given) + ": " + GameReadText(read) + "\n";
}

// Takes its error words from the same function as GameReadNote, so the JSON object and the error
// line agree.
std::string GameReadJson(const std::string& given, ReadStatus read) {
    return "{" + JsonName("path", given) + ",\"kind\":\"game\",\"read\":" + JsonString(ReadStatusKey(read)) +
           ",\"error\":" + JsonString(GameReadText(read)) + "}\n";
}

std::string GameLine(const std::string& given, const GameReport& report, bool json) {
    // The sentence is built in a fixed buffer whose size is passed along, and only the text form
    // uses it. The JSON form joins the report's members directly to the path, so they have to
    // bring their own leading comma.
    char sentence[kGameTextMax];
    FormatGameReport(report, sentence, sizeof sentence);
    if (json) return "{" + JsonName("path", given) + GameJsonMembers(report) + "}\n";
    return TextName(given) + ": " + sentence + "\n";
}

namespace {
constexpr const char* kNotAModel = "not a folder and not named .mdl or .tex";
}  // namespace

std::string NotAModelNote(const std::string& given) {
    return "quenmarl-check: " + TextName(given) + ": " + kNotAModel + "\n";
}

std::string NotAModelJson(const std::string& given) { return OtherJson(given, ReadStatus::Ok, kNotAModel); }

namespace {

// The line of a file given by itself. A file that could not be found or read is reported once:
// in JSON as its object, in text as an error line.
Status FormatFile(const std::string& given, ReadStatus read, bool ok, const std::string& acceptable, bool haveWhy,
                  const qelassets::Rejection& why, const std::string& json, const Options& opt, std::string& out,
                  std::string& err) {
    const std::string shown = TextName(given);
    // A file with an I/O error enters neither count, since nothing was learned about it. Any other
    // status but Ok counts as a refusal. The warnings are given as 0 because this function does
    // not know them; FormatTexFile adds them afterwards.
    if (!IsIoError(read)) Count(opt, ok && read == ReadStatus::Ok, 0);
    if (opt.json) {
        out += "{" + JsonName("path", given) + json + "}\n";
        // The words for a person stay on standard error.
        if (IsIoError(read)) err += "quenmarl-check: " + shown + ": " + ReadStatusText(read) + "\n";
    } else if (IsIoError(read)) {
        err += "quenmarl-check: " + shown + ": " + ReadStatusText(read) + "\n";
    } else if (read != ReadStatus::Ok) {
        // A read status that is not an I/O error is a finding about the file itself, so it goes to
        // the normal output as a rejection and not to the error stream.
        out += shown + ": rejected: " + ReadStatusText(read) + "\n";
    } else if (ok) {
        out += shown + ": acceptable: " + acceptable + "\n";
    } else {
        // When no reason was collected, the line carries the hint text in its place.
        out += shown + ": rejected: " + (haveWhy ? WhyText(why) : std::string(kWhyHint)) + "\n";
    }
    // Tested before `ok`, so an I/O error gives the run's highest severity, whatever the verdict
    // says.
    if (IsIoError(read)) {
        return kError;
    }
    return ok ? kAcceptable : kRejected;
}

}  // namespace

Status FormatMdlFile(const std::string& given, const MdlVerdict& v, const Options& opt, std::string& out,
                     std::string& err) {
    // The model's text is built only for an acceptable file; a refused one passes an empty string,
    // which FormatFile never prints.
    return FormatFile(given, v.read, v.ok, v.ok ? ModelText(v.model) : std::string(), v.haveWhy, v.why,
                      MdlJsonFields(v), opt, out, err);
}

Status FormatTexFile(const std::string& given, const TexVerdict& v, const Options& opt, std::string& out,
                     std::string& err) {
    Status status =
        FormatFile(given, v.read, v.result != 0, FormText(v.result), v.haveWhy, v.why, TexJsonFields(v), opt, out, err);
    // Comes after FormatFile so that the warning lines stand below the file's own line. In JSON
    // the archive's object carries the inflate result instead.
    if (!opt.json) out += WarningLines(TextName(given), v);
    // FormatFile has already counted the file, and only an acceptable one adds its warnings. This
    // has to stay above the --strict step, which turns the status into a rejection and would make
    // the test fail.
    if (status == kAcceptable && opt.tally != nullptr) opt.tally->warnings += Warnings(v);
    // Only the returned status changes. The tally still holds the file as acceptable, which is how
    // a caller can tell that --strict alone decided the exit status.
    if (opt.strict && Warnings(v) > 0 && status == kAcceptable) status = kRejected;
    return status;
}

Status CheckMdlFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err) {
    return FormatMdlFile(given, JudgeMdlFile(file, opt.why), opt, out, err);
}

Status CheckTexFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err) {
    return FormatTexFile(given, JudgeTexFile(file, opt.why), opt, out, err);
}

// Returns no severity and leaves the tally alone, so extra entries never change the exit status.
// "counted" in the JSON speaks of the plug-in's menu, not of the tally. Each kind other than
// LoneTex gets the folder wording.
void FormatExtra(const std::string& given, const Extra& extra, const Options& opt, std::string& out) {
    const std::string path = JoinForDisplay(given, extra.name);
    if (opt.json) {
        out += "{" + JsonName("path", path) +
               (extra.kind == Extra::LoneTex ? ",\"kind\":\"tex\",\"mdl\":null,\"counted\":true}\n"
                                             : ",\"kind\":\"folder\",\"counted\":false}\n");
        return;
    }
    out += TextName(path) +
           (extra.kind == Extra::LoneTex
                ? ": TEX file without an MDL file: the menu counts it among the TEX files and lists nothing for it\n"
                : ": a folder, not a file: the plug-in skips it (not counted, not listed, not entered)\n");
}

Status FormatPair(const PairOutcome& p, const Options& opt, std::string& out, std::string& /*err*/) {
    if (opt.json) {
        out += "{" + JsonName("path", p.mdlShown) + MdlJsonFields(p.mdl);
        // A readable model goes unjudged when its partner could not be read, as in the plug-in.
        if (p.mdl.read == ReadStatus::Ok && p.tex.read != ReadStatus::Ok) {
            out += ",\"judged\":false";
        }
        // A model without a partner gets "partner":null and no "partnerRead", so a missing partner
        // and an unreadable one can be told apart.
        out += p.havePartner ? "," + JsonName("partner", p.texShown) : std::string(",\"partner\":null");
        if (p.havePartner && p.tex.read != ReadStatus::Ok) {
            out += ",\"partnerRead\":" + JsonString(ReadStatusKey(p.tex.read));
        }
        if (p.message == nullptr && p.caseOnly) out += ",\"caseOnly\":true," + JsonName("opens", p.opens);
        out += std::string(",\"pairOk\":") + (p.message == nullptr ? "true" : "false");
        if (p.message != nullptr) {
            out += ",\"message\":" + JsonString(p.message);
        }
        out += "}\n";
        // A judged archive gets a second object on its own line, whose "mdl" member names the
        // model it belongs to. One pair therefore makes one or two JSON lines.
        if (p.texJudged) {
            out +=
                "{" + JsonName("path", p.texShown) + TexJsonFields(p.tex) + "," + JsonName("mdl", p.mdlShown) + "}\n";
        }
    } else if (p.message == nullptr) {
        AppendTextName(out, p.mdlShown);
        out += " + ";
        // Marks where the archive's name begins in the output, so that the warning lines can
        // repeat it without formatting it again. These are offsets and not pointers, because later
        // appends may move the string's storage.
        const std::size_t texAt = out.size();
        AppendTextName(out, p.texShown);
        const std::size_t texEnd = out.size();
        out += ": acceptable: ";
        AppendModelText(out, p.mdl.model);
        out += "; ";
        out += FormText(p.tex.result);
        out += "\n";
        // Only an inflated archive has warning lines.
        if (p.tex.inflateRan) out += WarningLines(out.substr(texAt, texEnd - texAt), p.tex);
        // The offsets are still right here, since everything since then was only added at the end.
        // Appending a part of the string to itself is allowed for std::string.
        if (p.caseOnly) {
            // The case warning after the archive's name as the line above shows it.
            out.append(out, texAt, texEnd - texAt);
            out += ": warning: ";
            out += kCaseOnlyHead;
            AppendTextName(out, p.opens);
            out += kCaseOnlyTail;
            out += "\n";
        }
    } else {
        // A refused pair shows the partner's name only if there is one, then the message, then the
        // detail in brackets.
        out += TextName(p.mdlShown) + (p.havePartner ? " + " + TextName(p.texShown) : std::string()) +
               ": rejected: " + p.message + " (" + p.detail + ")\n";
    }

    // A file that is there but cannot be read is an error of the run; a name that leads to no
    // file (a dangling link, a loop of links, a pipe) is the pair's refusal, as for the game,
    // already in its line.
    const auto runError = [](ReadStatus read) {
        return IsIoError(read) && read != ReadStatus::Missing && read != ReadStatus::Loop;
    };
    const bool mdlError = runError(p.mdl.read);
    // The archive's read status means something only when there is a partner, so without one it
    // cannot turn a refusal into an error.
    const bool texError = p.havePartner && runError(p.tex.read);
    if (opt.tally != nullptr) ++opt.tally->pairs;
    // Unlike a file given by itself, a pair is counted even when one of its files could not be
    // read. The counts are taken before --strict is applied, so a pair that only --strict rejects
    // stays among the acceptable ones.
    Count(opt, p.message == nullptr, PairWarnings(p));
    if (mdlError || texError) {
        return kError;
    }
    // A refused pair has 0 warnings, so this changes the result of acceptable pairs only. An error
    // of the run has already returned above and keeps its higher severity.
    if (opt.strict && PairWarnings(p) > 0) {
        return kRejected;
    }
    return p.message == nullptr ? kAcceptable : kRejected;
}

std::string SummaryLine(const std::string& given, const Tally& t, const std::string& counts, bool json) {
    if (json) {
        return "{" + JsonName("path", given) + ",\"kind\":\"summary\",\"pairs\":" + std::to_string(t.pairs) +
               ",\"acceptable\":" + std::to_string(t.acceptable) + ",\"refused\":" + std::to_string(t.refused) +
               ",\"warnings\":" + std::to_string(t.warnings) + ",\"counts\":" + JsonString(counts) + "}\n";
    }
    // Only exactly 1 takes the singular, so 0 reads " pairs". The words bring their own leading
    // space: 1 pair, 1 acceptable, 0 refused and 2 warnings give "1 pair, 1 acceptable, 0 refused,
    // 2 warnings".
    const auto n = [](int k, const char* one, const char* many) { return std::to_string(k) + (k == 1 ? one : many); };
    return TextName(given) + ": " + n(t.pairs, " pair", " pairs") + ", " + std::to_string(t.acceptable) +
           " acceptable, " + std::to_string(t.refused) + " refused, " + n(t.warnings, " warning", " warnings") +
           "; menu: \"" + counts + "\"\n";
}

// Has no program name in front, unlike the error notes.
std::string NoMdlFilesNote(const std::string& given) { return TextName(given) + ": no MDL files\n"; }

// Does not compare the count with the limit; the caller decides when a folder has too many.
std::string TooManyNote(const std::string& given, std::size_t mdlCount) {
    return "quenmarl-check: " + TextName(given) + ": " + std::to_string(mdlCount) +
           " MDL files; the plug-in's menu lists only the first " + std::to_string(kMaxEntries) +
           " that the system returns\n";
}

}  // namespace qelcheck
