// A file's verdict from the validators, and its short phrases.
#include "tools/check/models/verdict.h"

#include <charconv>

#include "tools/check/core/names.h"

namespace qelcheck {

// A refused model comes back with read Ok and ok false, so a caller has to test read before ok to
// tell a refusal from a file that was never judged.
MdlVerdict JudgeMdl(const std::uint8_t* data, std::size_t size, bool wantWhy) {
    MdlVerdict v;
    v.read = ReadStatus::Ok;
    // The reader's limit keeps every image below 2^32 bytes.
    const auto size32 = static_cast<std::uint32_t>(size);
    if (wantWhy) {
        v.ok = qelassets::ValidateHumanoidMdl(data, size32, v.model, &v.why);
        v.haveWhy = !v.ok;
    } else {
        v.ok = qelassets::ValidateHumanoidMdl(data, size32, v.model);
    }
    return v;
}

TexVerdict JudgeTex(const std::uint8_t* data, std::size_t size, bool wantWhy) {
    TexVerdict v;
    v.read = ReadStatus::Ok;
    const auto size32 = static_cast<std::uint32_t>(size);
    if (wantWhy) {
        v.result = qelassets::ValidateTextureArchive(data, size32, &v.why);
        v.haveWhy = v.result == 0;
    } else {
        v.result = qelassets::ValidateTextureArchive(data, size32);
    }
    // Result 0 (refused) and the plain form skip inflation and leave inflateRan false. The report
    // never changes result, so JudgePair, which tests only for 0, accepts an archive whatever
    // inflation finds.
    if (v.result == 2) {
        v.inflate = InflateArchive(data, size);
        v.inflateRan = true;
    }
    return v;
}

MdlVerdict JudgeMdlFile(const FileBytes& file, bool wantWhy) {
    if (file.read != ReadStatus::Ok) {
        MdlVerdict v;
        v.read = file.read;
        return v;
    }
    return JudgeMdl(file.data, file.size, wantWhy);
}

TexVerdict JudgeTexFile(const FileBytes& file, bool wantWhy) {
    // Returning here keeps the data of an unread file away from the validator; result stays 0 with
    // haveWhy false.
    if (file.read != ReadStatus::Ok) {
        TexVerdict v;
        v.read = file.read;
        return v;
    }
    return JudgeTex(file.data, file.size, wantWhy);
}

std::string WhyText(const qelassets::Rejection& why) {
    // Building a std::string from a null pointer is undefined, hence the substitutes; an empty
    // field adds no parenthesis.
    const std::string rule = why.rule != nullptr ? why.rule : "no rule given";
    const std::string field = why.field != nullptr ? why.field : "";
    std::string text = rule;
    // This is a case-sensitive substring test: field "mesh" would be left out beside the rule
    // "mesh list empty".
    if (!field.empty() && rule.find(field) == std::string::npos) text += " (field " + field + ")";
    return text + ", at offset " + std::to_string(why.offset);
}

std::string ModelText(const qelassets::HumanoidModel& model) {
    std::string text;
    AppendModelText(text, model);
    return text;
}

void AppendModelText(std::string& out, const qelassets::HumanoidModel& model) {
    out += "model \"";
    AppendTextName(out, ModelNameBytes(model));
    out += "\", ";
    char count[16];
    // to_chars writes no terminating null, so the end pointer it returns bounds the append: 12
    // adds two characters.
    out.append(count, std::to_chars(count, count + sizeof count, model.meshCount).ptr);
    out += model.meshCount == 1 ? " mesh" : " meshes";
}

// Everything but 2 reads as plain, even a refused 0, so callers must rule out refusal first.
const char* FormText(std::int32_t result) { return result == 2 ? "compressed archive" : "plain archive"; }

}  // namespace qelcheck
