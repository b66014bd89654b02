/*
 * Turns script text into one ScriptFrame per line, and translates key names to keys and back.
 * ParseScript cuts the text at line feeds, sets aside what follows '#' as the frame's comment, and
 * passes each blank-separated token to ParseToken, which either fills in the frame or gives a
 * reason for refusing. The first refused token ends the parse. Nothing is kept between calls; the
 * lookups share one constant key table.
 */
#include "sandbox/script.h"

#include <algorithm>

namespace sandbox {
namespace {

struct KeyRow {
    const char* name;
    Key key;
};
// KeyByName and KeyName both search this table, so a Key without a row here cannot be named in a
// script and prints as "?".
constexpr KeyRow kKeys[] = {
    {"F6", Key::F6}, {"ESC", Key::Esc},     {"ENTER", Key::Enter}, {"LEFT", Key::Left},
    {"UP", Key::Up}, {"RIGHT", Key::Right}, {"DOWN", Key::Down},
};

// '\r' counts as a blank, so a script with CRLF line ends gives the same tokens as one with LF.
// '\n' is absent because ParseScript has already split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

void AddOnce(std::vector<Key>& keys, Key k) {
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
}

bool ParseToken(const std::string& token, ScriptFrame& frame, std::string& why) {
    Key key;
    // A bare key name is tried first and means held; "tap:UP" is no key name, so it goes on to the
    // split at the colon.
    if (KeyByName(token, key)) {
        AddOnce(frame.held, key);
        return true;
    }
    const std::size_t colon = token.find(':');
    if (colon == std::string::npos) {
        why = "unknown token";
        return false;
    }
    const std::string head = token.substr(0, colon);
    const std::string value = token.substr(colon + 1);
    if (head == "tap") {
        if (!KeyByName(value, key)) {
            why = "unknown key in tap";
            return false;
        }
        AddOnce(frame.taps, key);
        return true;
    }
    // Two player or front tokens on one line would contradict each other.
    if (head == "player") {
        PlayerAction a;
        if (value == "none")
            a = PlayerAction::None;
        else if (value == "new")
            a = PlayerAction::New;
        else if (value == "back")
            a = PlayerAction::Back;
        else {
            why = "player takes none, new or back";
            return false;
        }
        // Keep is the default and no token yields it, so any other value means that an earlier
        // token set the field. Even the same token twice is refused.
        if (frame.player != PlayerAction::Keep) {
            why = "second player token on one line";
            return false;
        }
        frame.player = a;
        return true;
    }
    if (head == "front") {
        FrontAction a;
        if (value == "host")
            a = FrontAction::Host;
        else if (value == "other")
            a = FrontAction::Other;
        else if (value == "none")
            a = FrontAction::None;
        else {
            why = "front takes host, other or none";
            return false;
        }
        if (frame.front != FrontAction::Keep) {
            why = "second front token on one line";
            return false;
        }
        frame.front = a;
        return true;
    }
    why = "unknown token";
    return false;
}

}  // namespace

bool KeyByName(const std::string& name, Key& key) {
    for (const KeyRow& row : kKeys)
        if (name == row.name) {
            key = row.key;
            return true;
        }
    return false;
}

const char* KeyName(Key key) {
    for (const KeyRow& row : kKeys)
        if (row.key == key) return row.name;
    return "?";
}

bool ParseScript(const std::string& text, Script& script, std::string& error) {
    script.frames.clear();
    // "UP\n\nDOWN" gives three frames, the middle one without input: blank and comment-only lines
    // still take a frame.
    std::size_t pos = 0;
    std::uint32_t lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;

        ScriptFrame frame;
        frame.line = lineNo;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) {
            frame.comment = Trim(line.substr(hash + 1));
            line.resize(hash);
        }
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsSpace(line[i])) ++i;
            std::size_t j = i;
            while (j < line.size() && !IsSpace(line[j])) ++j;
            if (j > i) {
                const std::string token = line.substr(i, j - i);
                std::string why;
                if (!ParseToken(token, frame, why)) {
                    // The frames of the earlier lines stay in `script` after a failure, so the
                    // result must be checked before they are used.
                    error = "line " + std::to_string(lineNo) + ": " + why + ": '" + token + "'";
                    return false;
                }
            }
            i = j;
        }
        script.frames.push_back(std::move(frame));
    }
    return true;
}

}  // namespace sandbox
