/*
 * Reads the JSON text of a level file into LevelOptions. ParseLevel turns away text that is too
 * large or holds a NUL, parses the rest under a depth limit and gives the tree to ParseTop, which
 * checks keys, types and ranges with small helpers, one function for each larger section. A helper
 * that refuses a value throws Bad with the key path of that value. ParseLevel catches it and
 * searches the text again for the line and column, so the helpers need to know nothing but paths.
 */
#include "sandbox/level.h"
#include "sandbox/level_text.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

namespace sandbox {
namespace {

using nlohmann::json;

constexpr int kMaxDepth = 16;
// The first and third of these bound one array each. kMaxListNodes bounds both the elements of the
// template list and the nodes they stand for once `times` is counted.
constexpr std::size_t kMaxTemplates = 1024;
constexpr std::size_t kMaxListNodes = 100000;
constexpr std::size_t kMaxChanges = 1024;
// Holds for each array of names by itself: one change may carry three full arrays, for
// removePacks, disownPacks and removeHunts.
constexpr std::size_t kMaxNames = 1024;

// A level file error: the place in the file (a key path, "" for the whole level) and what is
// wrong there. ParseLevel adds the line and column of that place.
struct Bad {
    std::string where, what;  // strings, not a C string: a key or value may hold a NUL
};

// Arrays and objects nested deeper than this stop the reading (the format itself needs at most
// five; a template list node may nest more).
struct TooDeep {};

// Leaves by exception, so code after a failed check never runs, and OneOf can end in this call
// without returning a value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Bad{where, what}; }

std::string Quote(const std::string& s) { return "\"" + Shown(s, 60) + "\""; }

// Refuses keys that the object does not know, so that a typing error is not silently ignored.
void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    // Callers rely on this test too: after OnlyKeys they use contains and [] without asking again
    // whether the value is an object. On a const json, [] needs the key to exist, hence the
    // contains before each read.
    if (!j.is_object()) Fail(where, "must be an object");
    const std::set<std::string> known(keys.begin(), keys.end());
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) Fail(JoinPath(where, it.key()), "unknown key");
}

// Refuses an array longer than `most`: every count a level asks for is bounded.
void AtMost(const json& j, const std::string& where, std::size_t most, const char* what) {
    // Exactly `most` elements still pass. Callers check for an array first, because size() gives 1
    // for a plain number or string.
    if (j.size() > most)
        Fail(where, "holds " + std::to_string(j.size()) + " " + what + "; at most " + std::to_string(most));
}

bool Bool(const json& j, const std::string& where) {
    // No conversion from other types: 0, 1 and "true" are all refused.
    if (!j.is_boolean()) Fail(where, "must be true or false");
    return j.get<bool>();
}

float Float(const json& j, const std::string& where) {
    if (!j.is_number()) Fail(where, "must be a number");
    const double v = j.get<double>();
    // A number such as 1e39 fits a double but not a float, and the cast below would then be
    // undefined. The negated comparison would refuse a NaN as well. Integers pass as numbers, so 5
    // becomes 5.0.
    if (!(std::fabs(v) <= FLT_MAX)) Fail(where, "must be a number that a float holds (at most 3.4e38 either way)");
    return static_cast<float>(v);
}

std::string String(const json& j, const std::string& where) {
    if (!j.is_string()) Fail(where, "must be a string");
    return j.get<std::string>();
}

// An integer in [lo, hi], given as a JSON integer or as a string "0x..." in hexadecimal.
long long Integer(const json& j, const std::string& where, long long lo, long long hi) {
    // Built up front because two of the checks below use it. Callers must pass a `hi` that is not
    // negative, since it is also compared as an unsigned value.
    const std::string range = "must lie between " + std::to_string(lo) + " and " + std::to_string(hi);
    long long v = 0;
    // The parser stores integers without a minus sign as unsigned, and is_number_integer is true
    // for those too, so this branch has to come first. The next one then sees the negative
    // numbers. A value such as 1.0 is a float to the parser and is refused.
    if (j.is_number_unsigned()) {
        // Compared unsigned: read as signed, 18446744073709551615 would be -1.
        if (j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) Fail(where, range);
        v = static_cast<long long>(j.get<std::uint64_t>());
    } else if (j.is_number_integer()) {
        v = j.get<long long>();
    } else if (j.is_string() && j.get<std::string>().rfind("0x", 0) == 0 && j.get<std::string>().size() > 2) {
        const std::string s = j.get<std::string>();
        // Starts after the "0x". An upper-case "0X", a sign or a bare "0x" does not get here and
        // is refused as no integer.
        for (std::size_t k = 2; k < s.size(); ++k) {
            const char c = s[k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            // Tested before the multiplication, so v cannot overflow however many digits follow.
            // With hi = 255 the limit is 15: "0xFF" goes 0, 15, 255 and passes, while a third
            // digit finds v = 255 above 15 and fails. Leading zeros do no harm.
            if (d < 0 || v > (hi >> 4)) Fail(where, "is not a hexadecimal number in range: " + Quote(s));
            v = v * 16 + d;
        }
    } else {
        Fail(where, "must be an integer (or a string \"0x...\")");
    }
    // Still needed after the branches, which leave `lo` unchecked. The digit test is also coarse
    // when hi does not end in a hexadecimal F: with hi = 100000 it lets through up to 6250 * 16 +
    // 15 = 100015.
    if (v < lo || v > hi) Fail(where, range);
    return v;
}

std::uint32_t Word(const json& j, const std::string& where) {
    // The full unsigned range, so -1 is refused; all bits set is written 4294967295 or
    // "0xFFFFFFFF".
    return static_cast<std::uint32_t>(Integer(j, where, 0, 0xFFFFFFFFll));
}

void Vector3(const json& j, const std::string& where, float out[3]) {
    if (!j.is_array() || j.size() != 3) Fail(where, "must be an array of three numbers");
    // The index goes into the path, so a bad second number is reported at, for example,
    // player.facing[1].
    for (std::size_t k = 0; k < 3; ++k) out[k] = Float(j[k], where + "[" + std::to_string(k) + "]");
}

// A spelling in the file and its enum value as an int, so that OneOf serves different enums; the
// caller casts the result back.
struct Named {
    const char* name;
    int value;
};

int OneOf(const json& j, const std::string& where, std::initializer_list<Named> names) {
    const std::string s = String(j, where);
    std::string all;
    for (const Named& n : names) {
        if (s == n.name) return n.value;
        // The spellings are collected while searching, so the message can list them in order if
        // none matches. The comparison is exact, case included.
        all += std::string(all.empty() ? "" : ", ") + n.name;
    }
    Fail(where, "must be one of " + all + ", not " + Quote(s));
}

// Sets a switch and notes that the level file set it.
template <typename T, typename V>
void Set(bool& set, T& field, V value) {
    // The value is an argument and so is checked before this body runs: one that is refused throws
    // and leaves the flag as it was.
    set = true;
    field = static_cast<T>(value);
}

void ParseCreate(const json& j, const std::string& where, Switches& s) {
    // Used for the starting state and for each change. A key that is left out leaves its set flag
    // alone, so a change touches only what it names.
    OnlyKeys(j, where, {"refuse", "motionState", "health", "names"});
    if (j.contains("refuse")) Set(s.setRefuse, s.refuse, Bool(j["refuse"], where + ".refuse"));
    if (j.contains("motionState")) Set(s.setMotionState, s.motionState, Bool(j["motionState"], where + ".motionState"));
    if (j.contains("health")) Set(s.setHealth, s.health, Float(j["health"], where + ".health"));
    if (j.contains("names")) {
        s.setNames = true;
        s.names =
            static_cast<dbl::NameLookup>(OneOf(j["names"], where + ".names",
                                               {{"immediate", static_cast<int>(dbl::NameLookup::Immediate)},
                                                {"afterRegister", static_cast<int>(dbl::NameLookup::AfterRegister)},
                                                {"never", static_cast<int>(dbl::NameLookup::Never)},
                                                {"otherEntity", static_cast<int>(dbl::NameLookup::OtherEntity)}}));
    }
}

void ParseEngine(const json& j, const std::string& where, Switches& s) {
    OnlyKeys(j, where, {"fault", "failNames"});
    if (j.contains("fault")) {
        s.setFault = true;
        using F = dbl::LoadFault;
        s.fault = static_cast<F>(OneOf(j["fault"], where + ".fault",
                                       {{"none", static_cast<int>(F::None)},
                                        {"zeroResult", static_cast<int>(F::ZeroResult)},
                                        {"word0", static_cast<int>(F::Word0)},
                                        {"word1", static_cast<int>(F::Word1)},
                                        {"word2", static_cast<int>(F::Word2)},
                                        {"word3", static_cast<int>(F::Word3)},
                                        {"noModel", static_cast<int>(F::NoModel)},
                                        {"zeroCell", static_cast<int>(F::ZeroCell)}}));
    }
    if (j.contains("failNames")) {
        const json& names = j["failNames"];
        if (!names.is_array()) Fail(where + ".failNames", "must be an array of MDL file names");
        AtMost(names, where + ".failNames", kMaxNames, "names");
        s.setFailNames = true;
        // The file's array replaces the names gathered so far, those from AddEngineFail included.
        // An empty array is a valid setting: with the flag set, ApplySwitches then empties the
        // engine's list.
        s.failNames.clear();
        for (std::size_t k = 0; k < names.size(); ++k)
            s.failNames.push_back(EngineFailName(String(names[k], where + ".failNames[" + std::to_string(k) + "]")));
    }
}

void ParseAi(const json& j, const std::string& where, Switches& s) {
    // Two keys are spelled unlike their fields: "count" sets aiCount and "packSlotsFull" sets
    // fillPackSlots. A new key has to be added both to this list and to the reads below, or it is
    // refused as unknown.
    OnlyKeys(j, where,
             {"rosterIndex", "registryIndex", "packCreateFails", "packNotLeaders", "huntCreateFails",
              "entityIndexFails", "count", "packSlotsFull"});
    if (j.contains("rosterIndex"))
        Set(s.setRosterIndex, s.rosterIndex,
            static_cast<int>(Integer(j["rosterIndex"], where + ".rosterIndex", -1, 255)));
    if (j.contains("registryIndex"))
        Set(s.setRegistryIndex, s.registryIndex,
            static_cast<int>(Integer(j["registryIndex"], where + ".registryIndex", -1, 255)));
    if (j.contains("packCreateFails"))
        Set(s.setPackCreateFails, s.packCreateFails, Bool(j["packCreateFails"], where + ".packCreateFails"));
    if (j.contains("packNotLeaders"))
        Set(s.setPackNotLeaders, s.packNotLeaders, Bool(j["packNotLeaders"], where + ".packNotLeaders"));
    if (j.contains("huntCreateFails"))
        Set(s.setHuntCreateFails, s.huntCreateFails, Bool(j["huntCreateFails"], where + ".huntCreateFails"));
    if (j.contains("entityIndexFails"))
        Set(s.setEntityIndexFails, s.entityIndexFails, Bool(j["entityIndexFails"], where + ".entityIndexFails"));
    if (j.contains("count"))
        Set(s.setAiCount, s.aiCount, static_cast<std::uint8_t>(Integer(j["count"], where + ".count", 0, 255)));
    // There is no set flag here: in a change, false means the same as leaving the key out.
    if (j.contains("packSlotsFull")) s.fillPackSlots = Bool(j["packSlotsFull"], where + ".packSlotsFull");
}

dbl::TemplateSpec ParseTemplate(const json& j, const std::string& where) {
    OnlyKeys(j, where, {"name", "findableByName", "inList", "type", "word", "model", "headName", "headWord"});
    // Starts from the defaults of TemplateSpec, so an empty object is a valid template. Names are
    // not compared with each other; where two are equal, BuildLevel resolves a list node to the
    // first.
    dbl::TemplateSpec t;
    if (j.contains("name")) t.name = String(j["name"], where + ".name");
    if (j.contains("findableByName")) t.findableByName = Bool(j["findableByName"], where + ".findableByName");
    if (j.contains("inList")) t.inList = Bool(j["inList"], where + ".inList");
    if (j.contains("type"))
        t.type = static_cast<std::int32_t>(Integer(j["type"], where + ".type", INT32_MIN, INT32_MAX));
    if (j.contains("word")) t.word = Word(j["word"], where + ".word");
    if (j.contains("model")) t.model = Word(j["model"], where + ".model");
    if (j.contains("headName")) {
        // Null and a missing key differ: null says that there is no head name, while a missing key
        // keeps the default.
        t.hasHeadName = !j["headName"].is_null();
        if (t.hasHeadName) t.headName = String(j["headName"], where + ".headName");
    }
    if (j.contains("headWord")) t.headWord = Word(j["headWord"], where + ".headWord");
    return t;
}

ListNode ParseNode(const json& j, const std::string& where) {
    ListNode n;
    if (j.is_null()) {
        n.null = true;
    } else if (j.is_string()) {
        n.templateName = j.get<std::string>();
    } else if (j.is_object()) {
        OnlyKeys(j, where, {"node", "times"});
        if (!j.contains("node")) Fail(where + ".node", "is missing: a template's name, or null");
        // The inner node is taken over whole, its count included. A `times` beside it then
        // replaces that count and does not multiply it: 3 inside and 2 outside gives 2. The
        // recursion ends because the parser has already limited the nesting.
        n = ParseNode(j["node"], where + ".node");
        if (j.contains("times"))
            n.times = static_cast<std::uint32_t>(Integer(j["times"], where + ".times", 0, kMaxListNodes));
    } else {
        Fail(where, "must be a template's name, null, or {\"node\": ..., \"times\": N}");
    }
    return n;
}

// true (every one) or an array of names.
void Names(const json& j, const std::string& where, bool& all, std::vector<std::string>& names) {
    if (j.is_boolean()) {
        // False is accepted as well and selects nothing, like an empty array.
        all = j.get<bool>();
        return;
    }
    if (!j.is_array()) Fail(where, "must be true or an array of names");
    AtMost(j, where, kMaxNames, "names");
    for (std::size_t k = 0; k < j.size(); ++k) names.push_back(String(j[k], where + "[" + std::to_string(k) + "]"));
}

void ParseTop(const json& j, LevelOptions& level) {
    // The sections are read in the order of this function, not of the file. A section that is left
    // out keeps the values `level` came with.
    OnlyKeys(j, "",
             {"comment", "player", "playerEntity", "templates", "templateList", "leader", "create", "engine", "ai",
              "loadContext", "ansiCodePage", "changes"});
    // The text is dropped; the call is made only for its type check.
    if (j.contains("comment")) String(j["comment"], "comment");
    if (j.contains("player")) {
        const json& p = j["player"];
        // Null stands for a level without a player, and then there are no inner keys to read. An
        // object, even an empty one, means there is one.
        level.player = !p.is_null();
        if (level.player) {
            OnlyKeys(p, "player", {"facing", "position", "cell", "transform"});
            if (p.contains("facing")) Vector3(p["facing"], "player.facing", level.facing);
            if (p.contains("position")) Vector3(p["position"], "player.position", level.position);
            if (p.contains("cell")) level.playerCell = Bool(p["cell"], "player.cell");
            if (p.contains("transform")) level.playerTransform = Bool(p["transform"], "player.transform");
        }
    }
    if (j.contains("playerEntity")) level.playerEntity = Bool(j["playerEntity"], "playerEntity");
    if (j.contains("templates")) {
        const json& t = j["templates"];
        if (!t.is_array()) Fail("templates", "must be an array of templates");
        AtMost(t, "templates", kMaxTemplates, "templates");
        // Replaces the default template too, so an empty array gives a level with none.
        level.templates.clear();
        for (std::size_t k = 0; k < t.size(); ++k)
            level.templates.push_back(ParseTemplate(t[k], "templates[" + std::to_string(k) + "]"));
    }
    // Has to follow the templates, since each name is looked up among them. If the file gives no
    // templates, the names are checked against those already in `level`.
    if (j.contains("templateList")) {
        const json& l = j["templateList"];
        if (!l.is_array()) Fail("templateList", "must be an array of nodes");
        AtMost(l, "templateList", kMaxListNodes, "nodes");
        // Set for an empty array as well: the list is then empty even when templates ask to be in
        // it.
        level.explicitList = true;
        level.list.clear();
        std::uint64_t nodes = 0;
        for (std::size_t k = 0; k < l.size(); ++k) {
            const std::string where = "templateList[" + std::to_string(k) + "]";
            ListNode n = ParseNode(l[k], where);
            // A null node carries no name to look up.
            if (!n.null) {
                bool known = false;
                for (const auto& t : level.templates) known = known || t.name == n.templateName;
                if (!known) Fail(where, "names no template of \"templates\": " + Quote(n.templateName));
            }
            // Each node is a block of the double's memory and a step of every walk of the list.
            nodes += n.times;
            // Bounds the sum, which the array check above cannot see: two nodes of 60000 each are
            // only two elements, but the second brings the total to 120000 and is refused. The sum
            // cannot overflow, because it is checked at each step and one node adds at most
            // 100000.
            if (nodes > kMaxListNodes)
                Fail(where, "brings the list to " + std::to_string(nodes) + " nodes; at most " +
                                std::to_string(kMaxListNodes) + " in all");
            level.list.push_back(n);
        }
    }
    if (j.contains("leader")) {
        const json& l = j["leader"];
        // As with the player, null means none and an object means one, with defaults for the keys
        // left out.
        level.leader = !l.is_null();
        if (level.leader) {
            OnlyKeys(l, "leader", {"index", "entry", "recordA", "recordB", "busy", "packCount"});
            if (l.contains("index")) level.leaderIndex = static_cast<int>(Integer(l["index"], "leader.index", 0, 255));
            if (l.contains("entry")) level.rosterEntry = Bool(l["entry"], "leader.entry");
            if (l.contains("recordA")) level.recordA = Bool(l["recordA"], "leader.recordA");
            if (l.contains("recordB")) level.recordB = Bool(l["recordB"], "leader.recordB");
            if (l.contains("busy")) level.leaderBusy = Word(l["busy"], "leader.busy");
            if (l.contains("packCount"))
                level.leaderPackCount = static_cast<std::uint8_t>(Integer(l["packCount"], "leader.packCount", 0, 255));
        }
    }
    if (j.contains("create")) ParseCreate(j["create"], "create", level.switches);
    if (j.contains("engine")) ParseEngine(j["engine"], "engine", level.switches);
    if (j.contains("ai")) ParseAi(j["ai"], "ai", level.switches);
    if (j.contains("loadContext")) level.loadContext = Word(j["loadContext"], "loadContext");
    if (j.contains("ansiCodePage")) {
        // The range check comes first, so 70000 is reported as out of range and 1200 as neither of
        // the two code pages.
        const long long cp = Integer(j["ansiCodePage"], "ansiCodePage", 0, 65535);
        if (cp != 1252 && cp != 65001) Fail("ansiCodePage", "must be 1252 or 65001");
        level.ansiCodePage = static_cast<unsigned>(cp);
    }
    if (j.contains("changes")) {
        const json& c = j["changes"];
        if (!c.is_array()) Fail("changes", "must be an array of changes");
        AtMost(c, "changes", kMaxChanges, "changes");
        for (std::size_t k = 0; k < c.size(); ++k) {
            const std::string where = "changes[" + std::to_string(k) + "]";
            // Runs before the look for "frame", so an element that is no object is refused here.
            OnlyKeys(c[k], where, {"frame", "create", "engine", "ai", "removePacks", "disownPacks", "removeHunts"});
            if (!c[k].contains("frame"))
                Fail(where + ".frame", "is missing: the frame before which the change is made");
            Change ch;
            // Frame 0 is refused.
            ch.frame = static_cast<std::uint32_t>(Integer(c[k]["frame"], where + ".frame", 1, 0xFFFFFFFFll));
            if (c[k].contains("create")) ParseCreate(c[k]["create"], where + ".create", ch.switches);
            if (c[k].contains("engine")) ParseEngine(c[k]["engine"], where + ".engine", ch.switches);
            if (c[k].contains("ai")) ParseAi(c[k]["ai"], where + ".ai", ch.switches);
            if (c[k].contains("removePacks"))
                Names(c[k]["removePacks"], where + ".removePacks", ch.allRemovePacks, ch.removePacks);
            if (c[k].contains("disownPacks"))
                Names(c[k]["disownPacks"], where + ".disownPacks", ch.allDisownPacks, ch.disownPacks);
            if (c[k].contains("removeHunts"))
                Names(c[k]["removeHunts"], where + ".removeHunts", ch.allRemoveHunts, ch.removeHunts);
            // Added after changes that `level` already holds, in file order and unsorted:
            // ApplyChanges goes through all of them for each frame, so order counts only among
            // changes for the same frame.
            level.changes.push_back(std::move(ch));
        }
    }
}

// "PATH (line L, column C): WHAT", the path cut when it is long.
std::string AtPlace(const std::string& where, Place p, const std::string& what) {
    const std::string shown = where.empty() ? "the level" : Shown(where, 120);
    return shown + " (line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + "): " + what;
}

std::string AtPlace(const std::string& text, const std::string& where, const std::string& what) {
    // The parsed tree keeps no positions, so the place is found by going through the text again,
    // which costs time only on failure.
    return AtPlace(where, PlaceOf(text, where), what);
}

// The first value of the text that `bad` names, as "PATH (line L, column C): WHAT". The walk
// stops there: past the depth limit a text can nest as deep as its size allows, and a walk of
// all of it would cost time and memory with every level.
std::string FirstAt(const std::string& text, const std::function<bool(std::size_t depth, std::size_t at)>& bad,
                    const std::string& what) {
    // Stays as the answer if the walk meets no value that `bad` accepts.
    std::string message = "the level: " + what;
    WalkValues(text, [&](const std::string& path, std::size_t depth, Place place, std::size_t at) {
        if (!bad(depth, at)) return false;
        message = AtPlace(path, place, what);
        return true;
    });
    return message;
}

// The line and column of the byte text[at], as the places of values count them.
Place PlaceOfByte(const std::string& text, std::size_t at) {
    Place p;
    // Stops before text[at] itself. Columns count bytes, not characters, so a letter of two UTF-8
    // bytes moves the column by two. After a line break and two spaces the column is 3.
    for (std::size_t k = 0; k < at; ++k) {
        if (text[k] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

}  // namespace

std::string EngineFailName(const std::string& name) {
    // Only the copied tail is lowered, so the name keeps its own case: "Wolf.MDL" stays as it is
    // and "wolf" becomes "wolf.mdl". A name of four bytes or fewer has no tail to compare, so
    // ".mdl" alone becomes ".mdl.mdl".
    std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".mdl" ? name : name + ".mdl";
}

void LevelOptions::AddEngineFail(const std::string& name) {
    switches.setFailNames = true;
    // Adds to the names already there, so repeated calls build up a list.
    switches.failNames.push_back(EngineFailName(name));
}

bool ParseLevel(const std::string& text, LevelOptions& level, std::string& error) {
    if (text.size() > kMaxLevelBytes) {
        // The reader stops one byte past the limit: the size of the file itself is not known
        // (a device or a pipe has none).
        error = "the level: the file is larger than " + std::to_string(kMaxLevelBytes >> 20) + " MiB (" +
                std::to_string(kMaxLevelBytes) + " bytes), the most a level file may hold";
        return false;
    }
    // The parser takes a NUL byte for the end of the text and would ignore all that follows.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        error = AtPlace("", PlaceOfByte(text, nul), "holds a NUL byte, which JSON text never holds");
        return false;
    }
    // Refused while it is read: nesting past the limit (each level costs the parser and the
    // reader memory and stack).
    const json::parser_callback_t depthLimit = [](int depth, json::parse_event_t event, json&) {
        // The outermost value has depth 0, so 16 nested levels pass and the opening bracket of the
        // 17th throws. Plain values at that depth are let through.
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            throw TooDeep{};
        // Keeps the value; false would make the parser drop it from the tree.
        return true;
    };
    try {
        // The whole text is parsed before ParseTop stores anything. Bad syntax, deep nesting and
        // huge numbers therefore leave `level` untouched, while a Bad thrown halfway leaves the
        // values read before it in place.
        ParseTop(json::parse(text, depthLimit), level);
        return true;
    } catch (const TooDeep&) {
        error = FirstAt(
            text,
            [&](std::size_t depth, std::size_t at) {
                // Must use the same limit as depthLimit, so that the walk stops at the bracket
                // that made the parser give up.
                return (text[at] == '{' || text[at] == '[') && depth >= static_cast<std::size_t>(kMaxDepth);
            },
            "arrays and objects nest deeper than " + std::to_string(kMaxDepth) + " levels");
    } catch (const json::out_of_range&) {
        // A number beyond a double's range (1e400): the parser names no place.
        error = FirstAt(
            text,
            [&](std::size_t, std::size_t at) {
                const char first = text[at];
                // A number in JSON starts with a minus sign or a digit, so strings, brackets,
                // true, false and null are passed over here.
                if (first != '-' && (first < '0' || first > '9')) return false;
                // Finds the end of the number. strchr also matches the zero that ends its own set,
                // hence the separate test for a zero byte in the loop.
                std::size_t end = at;
                while (end < text.size() && std::strchr("+-.0123456789eE", text[end]) && text[end] != '\0') ++end;
                // strtod gives an infinity for 1e400 and for -1e400, and a finite value for 1e308.
                return std::isinf(std::strtod(text.substr(at, end - at).c_str(), nullptr));
            },
            "the number is beyond the range of a double");
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the tag.
        std::string what = e.what();
        const std::size_t tag = what.find("] ");
        error = "not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
        // The parser quotes what it last read, which may be a whole long string.
        error = Shown(error, 240);
    } catch (const Bad& e) {
        error = AtPlace(text, e.where, e.what);
    } catch (const json::exception& e) {
        // Has to stay the last of the library's handlers: out_of_range and parse_error derive from
        // this class, and it would catch them first.
        error = e.what();
    }
    // Each catch branch ends up here, since its message may quote keys or values of the file. The
    // two early returns skip this step because their texts take nothing from it.
    error = Printable(error);
    return false;
}

}  // namespace sandbox
