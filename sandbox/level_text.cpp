// Places in a level file's text, and the text of its messages.
#include "sandbox/level_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sandbox {
namespace {

// Appends the code point as UTF-8.
void PutUtf8(std::string& out, std::uint32_t c) {
    // The size of the code point picks one to four bytes: the lead byte holds the top bits, and
    // each byte after it holds six more under 0x80. U+00E9 becomes 0xC0 | 3 = 0xC3, then 0x80 |
    // 0x29 = 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6), out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12), out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18), out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string JoinPath(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
}

// One pass with an explicit stack, so nesting uses the heap and not the call stack. A single path
// string serves the whole walk: it grows at a key or an element and is cut back to the enclosing
// frame's pathLength.
void WalkValues(const std::string& t, const ValueVisit& visit) {
    struct Frame {
        bool object;
        std::size_t pathLength;  // the path of the array or object itself
        std::size_t index;
        // Tells a key from a string value: set after '{' and after a comma in an object, cleared
        // once the key is read.
        bool expectKey;
    };
    std::vector<Frame> stack;
    std::string path;
    std::size_t i = t.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0, lineStart = 0, line = 1;
    auto hex4 = [&](std::size_t at, std::uint32_t& v) {
        v = 0;
        for (std::size_t k = at; k < at + 4; ++k) {
            if (k >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[k]))) return false;
            const char c = t[k];
            // The isxdigit test above leaves only digits and letters here; | 0x20 lowers the case,
            // so 'F' gives 'f' - 'a' + 10 = 15.
            v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    };
    // The string at t[i] ('"'), decoded; false when it does not end.
    auto readString = [&](std::string& out) {
        // Steps over the opening quote first and, on success, leaves i just past the closing one.
        for (++i; i < t.size(); ++i) {
            const char c = t[i];
            if (c == '"') return ++i, true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (++i >= t.size()) return false;
            const char e = t[i];
            std::uint32_t u = 0;
            switch (e) {
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!hex4(i + 1, u)) return false;
                    // Leaves i on the last hex digit; the loop's own ++i then moves past it.
                    i += 4;
                    if (u >= 0xD800 && u < 0xDC00) {
                        std::uint32_t low = 0;
                        if (i + 2 >= t.size() || t[i + 1] != '\\' || t[i + 2] != 'u' || !hex4(i + 3, low)) return false;
                        i += 6;
                        // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                        // U+1F600.
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    }
                    PutUtf8(out, u);
                    break;
                default:
                    out += e;
            }
        }
        return false;
    };
    // Must run before i moves, since the place is taken from it. An array element gets its index
    // here; an object member's path was already set when its key was read.
    auto startValue = [&] {
        if (!stack.empty() && !stack.back().object) {
            path.resize(stack.back().pathLength);
            path += "[" + std::to_string(stack.back().index) + "]";
        }
        return visit(path, stack.size(), Place{line, i - lineStart + 1}, i);
    };
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n') {
            ++line, lineStart = ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == ':') {
            ++i;
        } else if (c == '"' && !stack.empty() && stack.back().expectKey) {
            std::string key;
            if (!readString(key)) return;
            // Drops the previous member's key, so "a.b" goes back to "a" before "c" makes it
            // "a.c".
            path.resize(stack.back().pathLength);
            path = JoinPath(path, key);
            stack.back().expectKey = false;
        } else if (c == '"') {
            if (startValue()) return;
            std::string ignored;
            if (!readString(ignored)) return;
        } else if (c == '{' || c == '[') {
            if (startValue()) return;
            // Pushed after startValue, when path is already that of this array or object; its size
            // is what members and the closing bracket cut back to.
            stack.push_back(Frame{c == '{', path.size(), 0, c == '{'});
            ++i;
        } else if (c == '}' || c == ']') {
            if (stack.empty()) return;
            path.resize(stack.back().pathLength);
            stack.pop_back();
            ++i;
        } else if (c == ',') {
            if (stack.empty()) return;
            if (stack.back().object)
                stack.back().expectKey = true;
            else
                ++stack.back().index;
            ++i;
        } else if (c == '-' || c == '+' || c == '.' || std::isalnum(static_cast<unsigned char>(c))) {
            // Numbers, true, false and null are all skipped as one run of such characters, without
            // checking their spelling.
            if (startValue()) return;
            while (i < t.size() &&
                   (t[i] == '-' || t[i] == '+' || t[i] == '.' || std::isalnum(static_cast<unsigned char>(t[i]))))
                ++i;
        } else {
            return;
        }
    }
}

Place PlaceOf(const std::string& text, std::string where) {
    for (;;) {
        bool found = false;
        Place place;
        WalkValues(text, [&](const std::string& path, std::size_t, Place p, std::size_t) {
            // Returns false even on a match, so that a later duplicate overwrites the place.
            if (path == where) found = true, place = p;
            return false;
        });
        if (found || where.empty()) return place;
        const std::size_t cut = where.find_last_of(".[");
        where.resize(cut == std::string::npos ? 0 : cut);
    }
}

std::string Printable(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0 marks bytes that cannot start a multi-byte character,
        // such as 0x80 to 0xC1.
        std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool whole = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (whole && n >= 3) {
            // No overlong form, no surrogate, nothing beyond U+10FFFF.
            const unsigned char d = static_cast<unsigned char>(s[i + 1]);
            whole = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) && !(c == 0xF0 && d < 0x90) &&
                    !(c == 0xF4 && d >= 0x90);
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c), ++i;
        } else if (whole) {
            out.append(s, i, n), i += n;
        } else {
            char buf[5];
            // Four characters and the terminating NUL fill buf exactly. Just one byte is consumed,
            // so the next is judged afresh: E2 82 41 prints as \xE2\x82A.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf, ++i;
        }
    }
    return out;
}

std::string Shown(const std::string& s, std::size_t most) {
    std::string p = Printable(s);
    if (p.size() <= most) return p;
    // The limit counts printed bytes, and the "..." comes on top of it. p is longer than most
    // here, so p[cut] exists.
    std::size_t cut = most;
    while (cut > 0 && (static_cast<unsigned char>(p[cut]) & 0xC0) == 0x80) --cut;
    // A \xNN is four bytes long, so a cut falls inside it when its backslash lies one to three
    // bytes back. With most = 5, abc\xFF is cut at 3 and shown as "abc...".
    for (std::size_t back = 1; back <= 3 && back <= cut; ++back) {
        if (p.compare(cut - back, 2, "\\x") == 0) {
            cut -= back;
            break;
        }
    }
    return p.substr(0, cut) + "...";
}

}  // namespace sandbox
