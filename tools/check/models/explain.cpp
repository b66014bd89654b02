// The status lines and the sentences for model makers, from the validators' verdicts.
#include "tools/check/models/explain.h"

#include <cstdint>

#include "tools/check/core/names.h"
#include "tools/check/core/read_status.h"
#include "tools/common/text.h"

namespace qelcheck {

namespace {

// Why the reader refused a file, in a sentence.
std::string ReadSentence(const std::string& what, const std::string& shown, ReadStatus read) {
    // No default label: each status returns its own sentence, and only Ok, or a value outside the
    // list, reaches the return after the switch. `what` is put in mid-sentence, so it has to be a
    // lower-case noun that fits after "no", "a" and "The".
    switch (read) {
        case ReadStatus::Missing:
            return "There is no " + what + " named " + shown + " (the game finds it whatever the case of its letters).";
        case ReadStatus::NotAFile:
            return shown + " is a folder, not a " + what + ".";
        case ReadStatus::Empty:
            return "The " + what + " " + shown + " is empty (0 bytes); the game does not read empty files.";
        case ReadStatus::TooLarge:
            return "The " + what + " " + shown +
                   " is larger than 33554432 bytes (32 MiB), the most the game reads of one file.";
        case ReadStatus::Loop:
            return "The name " + shown + " leads through a loop of symbolic links: there is no " + what + " to read.";
        case ReadStatus::NameTooLong:
            return "The name " + shown + " is too long for the system to open.";
        case ReadStatus::Permission:
            return "The " + what + " " + shown + " may not be read (permission denied).";
        case ReadStatus::Failed:
            return "The " + what + " " + shown + " could not be read.";
        case ReadStatus::Outside:
            return "The name " + shown +
                   " is a symbolic link that leads out of the game's folder; it was not followed.";
        // The callers here ask for a sentence only when the status is not Ok, so this case just
        // keeps the switch complete.
        case ReadStatus::Ok:
            break;
    }
    return "The " + what + " " + shown + " was read.";
}

std::string ModelSentence(const qelassets::HumanoidModel& model) {
    return "Internal model name " + JsonString(ModelName(model)) + ", " + std::to_string(model.meshCount) +
           (model.meshCount == 1 ? " mesh." : " meshes.");
}

// Only 2 is told apart; everything else reads as plain. A refused archive (0) must therefore be
// sorted out before the call, as both callers do.
std::string FormSentence(std::int32_t result) {
    return result == 2 ? "A compressed texture archive (its header is sound; the game unpacks the rest)."
                       : "A plain texture archive.";
}

}  // namespace

// The message alone decides: the model and the archive's result are looked at only when it is
// null.
std::string PairStatusLine(const PairOutcome& p) {
    if (p.message != nullptr) {
        return p.message;
    }
    return "acceptable: " + ModelText(p.mdl.model) + "; " + FormText(p.tex.result);
}

// The steps follow the game's order: read both files, check the model, then check the archive. The
// first step that fails ends the list, so a later fault is not mentioned until the earlier one is
// mended.
std::vector<std::string> ExplainPair(const PairOutcome& p) {
    std::vector<std::string> s;
    if (p.mdl.read != ReadStatus::Ok) {
        s.push_back(ReadSentence("model file", p.mdlShown, p.mdl.read));
        s.push_back("The game reads both files before it checks either, so nothing was checked.");
        return s;
    }
    // This stands before the look at `mdl.ok`, so an unreadable archive hides the model's verdict,
    // even a bad one.
    if (p.tex.read != ReadStatus::Ok) {
        s.push_back(ReadSentence("texture archive", p.texShown, p.tex.read));
        s.push_back("The game reads both files before it checks either, so the model was not checked.");
        return s;
    }
    if (!p.mdl.ok) {
        if (p.mdl.haveWhy) {
            s.push_back(ExplainRejection("model file", p.mdl.why));
        } else {
            s.push_back("The model file is refused.");
        }
        s.push_back("The texture archive was not checked: the game checks it only after the model passed.");
        return s;
    }
    s.push_back("The model file passed. " + ModelSentence(p.mdl.model));
    if (p.tex.result == 0) {
        s.push_back(p.tex.haveWhy ? ExplainRejection("texture archive", p.tex.why)
                                  : std::string("The texture archive is refused."));
        return s;
    }
    // From here the result is not 0, which FormSentence relies on.
    s.push_back(FormSentence(p.tex.result));
    // A failed inflation adds its sentence but does not end the list: the closing line still
    // follows, because the pair is accepted on the archive's header alone.
    if (p.tex.inflateRan) s.push_back(InflateSentence(p.tex.inflate));
    s.push_back("The menu would hand this pair to the game's engine.");
    return s;
}

// IsIoError picks the prefix for a file that was not read: "error: " for a fault of reading,
// "rejected: " for the other statuses. A file that was read and then refused gets the bare word,
// and ExplainFile gives the reason.
std::string FileStatusLine(const MdlVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return std::string(IsIoError(v.read) ? "error: " : "rejected: ") + ReadStatusText(v.read);
    }
    return v.ok ? "acceptable: " + ModelText(v.model) : std::string("rejected");
}

// The inflation report plays no part here: a compressed archive whose stream turns out damaged
// still counts as acceptable.
std::string FileStatusLine(const TexVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return std::string(IsIoError(v.read) ? "error: " : "rejected: ") + ReadStatusText(v.read);
    }
    return v.result != 0 ? std::string("acceptable: ") + FormText(v.result) : std::string("rejected");
}

std::vector<std::string> ExplainFile(const std::string& given, const MdlVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return {ReadSentence("model file", given, v.read)};
    }
    if (!v.ok) {
        return {v.haveWhy ? ExplainRejection("model file", v.why) : std::string("The model file is refused.")};
    }
    return {"The model file passed. " + ModelSentence(v.model)};
}

// One sentence, or two when the archive was also inflated.
std::vector<std::string> ExplainFile(const std::string& given, const TexVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return {ReadSentence("texture archive", given, v.read)};
    }
    if (v.result == 0) {
        return {v.haveWhy ? ExplainRejection("texture archive", v.why)
                          : std::string("The texture archive is refused.")};
    }
    if (v.inflateRan) return {FormSentence(v.result), InflateSentence(v.inflate)};
    return {FormSentence(v.result)};
}

// A missing rule or field name is replaced by a word, since adding a null pointer to a string is
// undefined.
std::string ExplainRejection(const char* fileKind, const qelassets::Rejection& why) {
    std::string text = "The ";
    text += fileKind;
    text += " fails the check \"";
    text += why.rule != nullptr ? why.rule : "unnamed";
    text += "\". Look at the field \"";
    text += why.field != nullptr ? why.field : "unknown";
    text += "\" at byte offset " + std::to_string(why.offset);
    std::string hex;
    std::uint32_t v = why.offset;
    // The digits come out lowest first, so each goes in at the front: offset 300 gives C, then 2,
    // then 1, and reads 0x12C. The test stands at the end so that offset 0 still gets one digit,
    // 0x0.
    do {
        hex.insert(hex.begin(), qeltext::HexDigit(v, qeltext::HexLetters::Upper));
        v >>= 4;
    } while (v != 0);
    text += " (0x" + hex + ") from the start of the file.";
    return text;
}

}  // namespace qelcheck
