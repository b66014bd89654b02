// Names: endings and partners, escaping for text and JSON, and the menu's labels.
#include "tools/check/core/names.h"

#include "tools/check/core/bytes.h"

#include "plugin/words.h"
#include "tools/check/core/plugin_words.h"
#include "tools/common/json.h"
#include "tools/common/text.h"

namespace qelcheck {
namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes with U+FFFD in place of each byte that is not part of valid UTF-8.
std::string Utf8Replaced(std::string_view bytes, bool& replaced) {
    std::string text;
    text.reserve(bytes.size());
    replaced = false;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(bytes, i, cp);
        if (n == 0) {
            text += "\xef\xbf\xbd";
            replaced = true;
            ++i;
        } else {
            text.append(bytes.substr(i, n));
            i += n;
        }
    }
    return text;
}

std::string Base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

}  // namespace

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

// ASCII folding is exact here: in the file systems' table no unit beyond ASCII has an ASCII upper
// case, so a name ends in ".mdl" for the system exactly when its last four bytes fold to it.
bool HasExtension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() && EqualIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
}

std::string PartnerName(std::string_view mdlName) {
    std::string name;
    PartnerName(mdlName, name);
    return name;
}

void PartnerName(std::string_view mdlName, std::string& out) {
    if (mdlName.size() < 4) {
        out.assign(mdlName);
        return;
    }
    out.assign(mdlName.substr(0, mdlName.size() - 4));
    out += ".tex";
}

std::string JoinForDisplay(const std::string& folder, const std::string& name) {
    std::string joined;
    JoinForDisplay(folder, name, joined);
    return joined;
}

void JoinForDisplay(const std::string& folder, std::string_view name, std::string& out) {
    out.assign(folder);
    if (folder.empty()) {
        out.append(name);
        return;
    }
    const char last = folder.back();
#ifdef _WIN32
    if (last != '/' && last != '\\' && last != ':') {
        // The separator the user wrote: a folder given with slashes only gets a slash.
        const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
        out += slashes ? '/' : '\\';
    }
#else
    if (last != '/') out += '/';
#endif
    out.append(name);
}

std::string JsonString(std::string_view bytes) {
    bool replaced = false;
    return qeljson::String(Utf8Replaced(bytes, replaced), qeljson::Bytes::Utf8);
}

std::string JsonName(const char* key, std::string_view name) {
    bool replaced = false;
    std::string json =
        "\"" + std::string(key) + "\":" + qeljson::String(Utf8Replaced(name, replaced), qeljson::Bytes::Utf8);
    if (replaced) json += ",\"" + std::string(key) + "Bytes\":\"" + Base64(name) + "\"";
    return json;
}

std::string TextName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendTextName(out, bytes);
    return out;
}

namespace {

// The end of the run of printable ASCII other than the backslash that starts at `i`, eight bytes
// at a time while eight are left.
std::size_t PlainRunEnd(std::string_view bytes, std::size_t i) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const auto zeroByte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHigh; };
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t w = Le64(reinterpret_cast<const std::uint8_t*>(bytes.data() + i));
        // A byte from 0x80, below 0x20 (0x20 or more subtracted from it borrows into its high
        // bit), DEL or a backslash.
        const std::uint64_t other = (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) | zeroByte(w ^ (0x7F * kOnes)) |
                                    zeroByte(w ^ ('\\' * kOnes));
        if (other != 0) break;
    }
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] < 0x7F && bytes[i] != '\\') ++i;
    return i;
}

}  // namespace

void AppendTextName(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // A run of printable ASCII other than the backslash stays as it is, in one append.
        const std::size_t run = PlainRunEnd(bytes, i);
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(bytes, i, cp);
        const bool control = n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || qeltext::IsLayoutControl(cp);
        if (control) {
            // A C1 or layout control is escaped byte by byte, like a byte that is not UTF-8.
            const std::size_t k = n == 0 ? 1 : n;
            for (std::size_t j = 0; j < k; ++j) {
                const auto b = static_cast<unsigned char>(bytes[i + j]);
                out += "\\x";
                out += qeltext::HexDigit(b >> 4u, qeltext::HexLetters::Lower);
                out += qeltext::HexDigit(b, qeltext::HexLetters::Lower);
            }
            i += k;
            continue;
        }
#ifndef _WIN32
        if (cp == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
#endif
        out.append(bytes.substr(i, n));
        i += n;
    }
}

std::string_view ModelNameBytes(const qelassets::HumanoidModel& model) {
    std::size_t n = 0;
    while (n < sizeof model.name && model.name[n] != '\0') {
        ++n;
    }
    return std::string_view(model.name, n);
}

std::string ModelName(const qelassets::HumanoidModel& model) { return std::string(ModelNameBytes(model)); }

std::string MenuLabel(std::string_view utf8Name) {
    constexpr std::size_t kMaxLabel = 95;
    std::string label;
    std::size_t i = 0;
    while (i < utf8Name.size() && label.size() < kMaxLabel) {
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(utf8Name, i, cp);
        // A code point above U+FFFF takes two UTF-16 units, a surrogate pair.
        const int units = n == 4 ? 2 : 1;
        if (n == 1) {
            const auto c = static_cast<unsigned char>(utf8Name[i]);
            label += (c >= 32 && c <= 125) ? static_cast<char>(c) : '?';
        } else {
            // Every unit beyond 125 becomes one '?', each half of a surrogate pair included.
            for (int u = 0; u < units && label.size() < kMaxLabel; ++u) {
                label += '?';
            }
        }
        i += n == 0 ? 1 : n;
    }
    return label;
}

std::string CountsLine(std::uint32_t mdlCount, std::uint32_t texCount, std::uint32_t listed) {
    return FillFormat(kCountsLineFormat, {std::to_string(mdlCount), std::to_string(texCount), std::to_string(listed)});
}

FileKind KindOf(std::string_view name) {
    if (HasExtension(name, ".mdl")) {
        return FileKind::Mdl;
    }
    if (HasExtension(name, ".tex")) {
        return FileKind::Tex;
    }
    return FileKind::Other;
}

bool IsExecutableName(std::string_view name) { return HasExtension(name, ".exe"); }

}  // namespace qelcheck
