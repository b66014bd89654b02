/*
 * Reads a level description from JSON into a LevelOptions and then sets up the host double from
 * it. ParseLevel hands the text to ParseTop, whose small typed readers throw Bad with the path of
 * a faulty value, and ParseLevel turns that into its error text. BuildLevel writes the result into
 * the global level dbl::L(), creating objects whole and then cutting the links that are to be
 * missing. Switches carry a flag beside most values, so ApplySwitches can serve both the start and
 * the later changes that ApplyChanges picks by frame number.
 */
#include "level.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "double.h"

namespace sandbox {
namespace {

using nlohmann::json;

// A level file error: the place in the file and what is wrong there.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn, it lets a reader go on after a check as if the check had passed, and lets OneOf
// end without a return statement.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Bad(where + ": " + what); }

// An empty `where` stands for the top of the file, so a key there is shown as "player" and not
// ".player", while a nested one becomes "player.cell".
std::string Join(const std::string& where, const std::string& key) { return where.empty() ? key : where + "." + key; }

// Refuses keys that the object does not know, so that a typing error is not silently ignored.
void OnlyKeys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    // This has to come before the loop, because a JSON iterator has a key only when it walks an
    // object.
    if (!j.is_object()) Fail(where.empty() ? "the level" : where, "must be an object");
    const std::set<std::string> known(keys.begin(), keys.end());
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) Fail(Join(where, it.key()), "unknown key");
}

bool Bool(const json& j, const std::string& where) {
    // The type is tested before get, here and in the readers below, because the library's own
    // exception would not name the place in the level file.
    if (!j.is_boolean()) Fail(where, "must be true or false");
    return j.get<bool>();
}

float Float(const json& j, const std::string& where) {
    // Whole numbers count as numbers too, so 100 is as good as 100.0.
    if (!j.is_number()) Fail(where, "must be a number");
    return j.get<float>();
}

std::string String(const json& j, const std::string& where) {
    if (!j.is_string()) Fail(where, "must be a string");
    return j.get<std::string>();
}

// An integer in [lo, hi], given as a JSON integer or as a string "0x..." in hexadecimal.
long long Integer(const json& j, const std::string& where, long long lo, long long hi) {
    long long v = 0;
    // True for signed and unsigned integers, but not for 7.0, which the library holds as a float
    // and which ends in the last branch.
    if (j.is_number_integer()) {
        v = j.get<long long>();
    } else if (j.is_string() && j.get<std::string>().rfind("0x", 0) == 0 && j.get<std::string>().size() > 2) {
        const std::string s = j.get<std::string>();
        for (std::size_t k = 2; k < s.size(); ++k) {
            const char c = s[k];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            // The test comes before the multiplication, so v never grows far past hi and cannot
            // overflow. With hi 255 the limit is 15: "0xFF" has v = 15 before its second digit and
            // passes, while "0x100" has v = 16 before its third and fails. Leading zeros do no
            // harm, since only the value counts.
            if (d < 0 || v > (hi >> 4)) Fail(where, "is not a hexadecimal number in range: " + s);
            v = v * 16 + d;
        }
    } else {
        Fail(where, "must be an integer (or a string \"0x...\")");
    }
    // Decimal numbers are checked only here. A hexadecimal one can also get this far and be too
    // large: with hi 1000000 (0xF4240), 0xF424F passes the test on its digits and is refused here.
    if (v < lo || v > hi) Fail(where, "must lie between " + std::to_string(lo) + " and " + std::to_string(hi));
    return v;
}

std::uint32_t Word(const json& j, const std::string& where) {
    // The range makes the cast exact; -1 is refused and does not wrap to 0xFFFFFFFF.
    return static_cast<std::uint32_t>(Integer(j, where, 0, 0xFFFFFFFFll));
}

void Vector3(const json& j, const std::string& where, float out[3]) {
    if (!j.is_array() || j.size() != 3) Fail(where, "must be an array of three numbers");
    // Elements are stored as they are read, so a bad third number leaves the first two already
    // written to `out`. The error names the element, as in "player.facing[2]".
    for (std::size_t k = 0; k < 3; ++k) out[k] = Float(j[k], where + "[" + std::to_string(k) + "]");
}

// A word allowed in the file and the number it stands for. The value is a plain int so that OneOf
// can serve several enums; the caller casts it back.
struct Named {
    const char* name;
    int value;
};

// Finds the string among `names`, with upper and lower case kept apart, and returns its value. The
// list for the error message grows during the search, so it is complete just when nothing matched.
int OneOf(const json& j, const std::string& where, std::initializer_list<Named> names) {
    const std::string s = String(j, where);
    std::string all;
    for (const Named& n : names) {
        if (s == n.name) return n.value;
        all += std::string(all.empty() ? "" : ", ") + n.name;
    }
    Fail(where, "must be one of " + all + ", not \"" + s + "\"");
}

// Sets a switch and notes that the level file set it.
template <typename T, typename V>
void Set(bool& set, T& field, V value) {
    // The flag records that the key was present, whatever its value: "refuse": false must still
    // reach the double, where an earlier setting may be true.
    set = true;
    field = static_cast<T>(value);
}

// Fills in only the switches whose keys are present and leaves the flags of the others alone. That
// lets the same function read the "create" section of the whole level and that of a single change.
void ParseCreate(const json& j, const std::string& where, Switches& s) {
    OnlyKeys(j, where, {"refuse", "motionState", "health", "names"});
    // The key is looked for first because operator[] on a const json must not be given a key that
    // the object lacks.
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

// Works like ParseCreate, for the engine's part of the switches.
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
        s.setFailNames = true;
        // The array replaces the names held so far. An empty one still raises the flag, so in a
        // change it takes away the failures set earlier.
        s.failNames.clear();
        for (std::size_t k = 0; k < names.size(); ++k)
            s.failNames.push_back(EngineFailName(String(names[k], where + ".failNames[" + std::to_string(k) + "]")));
    }
}

// Works like ParseCreate, for the AI's part of the switches. Each number is checked against the
// range of its field before it is cast, so the cast to a byte for "count" loses nothing.
void ParseAi(const json& j, const std::string& where, Switches& s) {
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
    // This switch has no flag of its own: false is the same as leaving the key out, and a later
    // change cannot use it to empty the slots again.
    if (j.contains("packSlotsFull")) s.fillPackSlots = Bool(j["packSlotsFull"], where + ".packSlotsFull");
}

dbl::TemplateSpec ParseTemplate(const json& j, const std::string& where) {
    OnlyKeys(j, where, {"name", "findableByName", "inList", "type", "word", "model", "headName", "headWord"});
    // Starts from the defaults of TemplateSpec, so an empty object {} is a valid template and keys
    // that are left out keep their default.
    dbl::TemplateSpec t;
    if (j.contains("name")) t.name = String(j["name"], where + ".name");
    if (j.contains("findableByName")) t.findableByName = Bool(j["findableByName"], where + ".findableByName");
    if (j.contains("inList")) t.inList = Bool(j["inList"], where + ".inList");
    if (j.contains("type"))
        t.type = static_cast<std::int32_t>(Integer(j["type"], where + ".type", INT32_MIN, INT32_MAX));
    if (j.contains("word")) t.word = Word(j["word"], where + ".word");
    if (j.contains("model")) t.model = Word(j["model"], where + ".model");
    if (j.contains("headName")) {
        // Three cases are told apart here: no key keeps the default, null means that there is no
        // head name, and a string sets one.
        t.hasHeadName = !j["headName"].is_null();
        if (t.hasHeadName) t.headName = String(j["headName"], where + ".headName");
    }
    if (j.contains("headWord")) t.headWord = Word(j["headWord"], where + ".headWord");
    return t;
}

// Reads a node given as null, as a template's name, or as an object that wraps either of these
// with a count. A name is only stored here; ParseTop checks that it belongs to a template.
ListNode ParseNode(const json& j, const std::string& where) {
    ListNode n;
    if (j.is_null()) {
        n.null = true;
    } else if (j.is_string()) {
        n.templateName = j.get<std::string>();
    } else if (j.is_object()) {
        OnlyKeys(j, where, {"node", "times"});
        if (!j.contains("node")) Fail(where + ".node", "is missing: a template's name, or null");
        // The inner value may itself be an object. An outer "times" replaces the inner one and
        // does not multiply it: a null with times 5 inside an object with times 2 gives 2 nodes,
        // and without the outer key it stays at 5.
        n = ParseNode(j["node"], where + ".node");
        if (j.contains("times"))
            n.times = static_cast<std::uint32_t>(Integer(j["times"], where + ".times", 0, 1000000));
    } else {
        Fail(where, "must be a template's name, null, or {\"node\": ..., \"times\": N}");
    }
    return n;
}

// true (every one) or an array of names.
void Names(const json& j, const std::string& where, bool& all, std::vector<std::string>& names) {
    if (j.is_boolean()) {
        // false names nothing, which is the same as leaving the key out. The names in an array are
        // not compared with anything here.
        all = j.get<bool>();
        return;
    }
    if (!j.is_array()) Fail(where, "must be true or an array of names");
    for (std::size_t k = 0; k < j.size(); ++k) names.push_back(String(j[k], where + "[" + std::to_string(k) + "]"));
}

// Reads the whole file over the values `level` already has, so keys that are left out keep their
// defaults. The order of the sections matters in one place: "templates" must be read before
// "templateList", whose names are looked up among them.
void ParseTop(const json& j, LevelOptions& level) {
    OnlyKeys(j, "",
             {"comment", "player", "playerEntity", "templates", "templateList", "leader", "create", "engine", "ai",
              "loadContext", "ansiCodePage", "changes"});
    // Only the type is checked; the text itself is dropped.
    if (j.contains("comment")) String(j["comment"], "comment");
    if (j.contains("player")) {
        const json& p = j["player"];
        // null means a level without a player, while an empty object means a player with the
        // default values.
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
        // The array takes the place of the one default template, so an empty array gives a level
        // without templates.
        level.templates.clear();
        for (std::size_t k = 0; k < t.size(); ++k)
            level.templates.push_back(ParseTemplate(t[k], "templates[" + std::to_string(k) + "]"));
    }
    if (j.contains("templateList")) {
        const json& l = j["templateList"];
        if (!l.is_array()) Fail("templateList", "must be an array of nodes");
        // Set even for an empty array: BuildLevel then keeps the templates out of the list and
        // adds only the nodes given here.
        level.explicitList = true;
        level.list.clear();
        for (std::size_t k = 0; k < l.size(); ++k) {
            const std::string where = "templateList[" + std::to_string(k) + "]";
            ListNode n = ParseNode(l[k], where);
            // A null node has no name to look up. If the file has no "templates" key, the names
            // are compared with the default template's.
            if (!n.null) {
                bool known = false;
                for (const auto& t : level.templates) known = known || t.name == n.templateName;
                if (!known) Fail(where, "names no template of \"templates\": \"" + n.templateName + "\"");
            }
            level.list.push_back(n);
        }
    }
    if (j.contains("leader")) {
        const json& l = j["leader"];
        // As with the player, null means no leader and an object means one with defaults for the
        // missing keys.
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
        const long long cp = Integer(j["ansiCodePage"], "ansiCodePage", 0, 65535);
        // The range in the line above only keeps the later cast exact; this test picks the two
        // values that are allowed.
        if (cp != 1252 && cp != 65001) Fail("ansiCodePage", "must be 1252 or 65001");
        level.ansiCodePage = static_cast<unsigned>(cp);
    }
    if (j.contains("changes")) {
        const json& c = j["changes"];
        if (!c.is_array()) Fail("changes", "must be an array of changes");
        for (std::size_t k = 0; k < c.size(); ++k) {
            const std::string where = "changes[" + std::to_string(k) + "]";
            OnlyKeys(c[k], where, {"frame", "create", "engine", "ai", "removePacks", "disownPacks", "removeHunts"});
            if (!c[k].contains("frame"))
                Fail(where + ".frame", "is missing: the frame before which the change is made");
            // A new Change has no flags set, so it will touch only what its own entry names and
            // leave the effect of earlier ones in place.
            Change ch;
            // Counting starts at 1, and 0 is refused. Entries need not be sorted and several may
            // share a frame, since ApplyChanges looks through them all.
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
            level.changes.push_back(std::move(ch));
        }
    }
}

// With a null value this cuts a link in the double's records, which is how BuildLevel leaves parts
// out.
void SetPtr(std::uint8_t* record, std::uint32_t offset, const void* value) { dbl::SetPointer(record, offset, value); }

}  // namespace

std::string EngineFailName(const std::string& name) {
    // A name of four characters or fewer has no room for a stem and the ending, so ".mdl" alone
    // becomes ".mdl.mdl". Only the copy in `tail` is put in lower case: "Wolf.MDL" comes back
    // unchanged and "Wolf" becomes "Wolf.mdl".
    std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".mdl" ? name : name + ".mdl";
}

void LevelOptions::AddEngineFail(const std::string& name) {
    // Without the flag ApplySwitches would pass over the list. The name is added to those of the
    // level file and does not replace them.
    switches.setFailNames = true;
    switches.failNames.push_back(EngineFailName(name));
}

bool ParseLevel(const std::string& text, LevelOptions& level, std::string& error) {
    try {
        // The fields are written as they are read, so after a failure `level` may hold part of the
        // file and must not be used.
        ParseTop(json::parse(text), level);
        return true;
    } catch (const json::parse_error& e) {
        // "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the tag.
        std::string what = e.what();
        // The search finds the end of the library's tag, and the 2 skips the bracket and the
        // space. Catching parse_error before json::exception matters, since it derives from it and
        // would otherwise lose this treatment.
        const std::size_t tag = what.find("] ");
        error = "not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
    } catch (const Bad& e) {
        error = e.what();
    } catch (const json::exception& e) {
        error = e.what();
    }
    return false;
}

// Copies the flagged values into the live double and leaves the others as they are, so it can be
// called again and again during a run.
void ApplySwitches(const Switches& s) {
    dbl::Level& l = dbl::L();
    if (s.setRefuse) l.create.refuse = s.refuse;
    if (s.setMotionState) l.create.motionState = s.motionState;
    if (s.setHealth) l.create.health = s.health;
    if (s.setNames) l.create.names = s.names;
    if (s.setFault) l.engine.fault = s.fault;
    // The whole list is replaced: a change that gives "failNames" also drops names from the
    // command line unless it repeats them.
    if (s.setFailNames) l.engine.failNames = s.failNames;
    if (s.setRosterIndex) l.ai.rosterIndex = s.rosterIndex;
    if (s.setRegistryIndex) l.ai.registryIndex = s.registryIndex;
    if (s.setPackCreateFails) l.ai.packCreateFails = s.packCreateFails;
    if (s.setPackNotLeaders) l.ai.packNotLeaders = s.packNotLeaders;
    if (s.setHuntCreateFails) l.ai.huntCreateFails = s.huntCreateFails;
    if (s.setEntityIndexFails) l.ai.entityIndexFails = s.entityIndexFails;
    // This one goes to a byte in the host's data at a fixed address, not to a field of the
    // double's level.
    if (s.setAiCount) dbl::At<std::uint8_t>(dbl::addr::AiCount) = s.aiCount;
    // An action and not a setting: it is carried out each time a set of switches that asks for it
    // is applied.
    if (s.fillPackSlots) l.FillPackSlots();
}

// Expects a freshly reset double. Each object is first built complete, and then single pointers
// are set to null, so that the plug-in meets a record with exactly the chosen part missing.
void BuildLevel(const LevelOptions& level) {
    dbl::Level& l = dbl::L();
    if (level.player) {
        l.AddPlayer();
        l.SetTransform(level.facing[0], level.facing[1], level.facing[2], level.position[0], level.position[1],
                       level.position[2]);
        // Clears the pointer that the cell holds, while the line after this one clears the player
        // record's pointer to the cell itself.
        if (!level.playerTransform) SetPtr(l.player.cell, 0, nullptr);
        if (!level.playerCell) SetPtr(l.player.record, dbl::rec::PlayerTransformCell, nullptr);
    }
    if (level.playerEntity) l.AddPlayerEntity();
    for (dbl::TemplateSpec spec : level.templates) {
        // `spec` is a copy, so the caller's options keep their inList. With an explicit list the
        // templates still exist, but only the nodes added below put them in the list.
        if (level.explicitList) spec.inList = false;
        l.AddTemplate(spec);
    }
    if (level.explicitList) {
        for (const ListNode& n : level.list) {
            // Stays null for a null node. Otherwise the first template of that name is taken, so
            // of two with the same name the second cannot be reached from the list.
            std::uint8_t* record = nullptr;
            if (!n.null)
                for (const dbl::Template& t : l.templates)
                    if (t.name == n.templateName) {
                        record = t.record;
                        break;
                    }
            // With times 0 the node is left out altogether; larger counts append the same record
            // again and again.
            for (std::uint32_t k = 0; k < n.times; ++k) l.AppendListNode(record);
        }
    }
    if (level.leader) {
        dbl::Leader& leader = l.AddLeader(static_cast<std::uint8_t>(level.leaderIndex));
        // The values are written through the pointers that `leader` keeps, so they are in place
        // even when the links to the records are cut below.
        dbl::SetWord(leader.recordA, dbl::rec::RecordAWord, level.leaderBusy);
        leader.recordB[dbl::rec::LeaderPackCount] = level.leaderPackCount;
        // The three cuts go from the inside out: recordB's link in recordA, recordA's link in the
        // entry, then the entry's link in the roster. Cutting an outer one also hides what lies
        // behind it on that path.
        if (!level.recordB) SetPtr(leader.recordA, dbl::rec::RecordALeader, nullptr);
        if (!level.recordA) SetPtr(leader.entry, dbl::rec::EntryRecordA, nullptr);
        // The roster holds 4-byte pointers, so index 7 lies 28 bytes after RosterEntries. An index
        // beyond the entries has no slot, and writing there would hit other data.
        if (!level.rosterEntry && leader.index < dbl::rec::RosterEntryCount)
            SetPtr(l.roster, dbl::rec::RosterEntries + 4u * leader.index, nullptr);
    }
    dbl::Write32(dbl::addr::LoadContext, level.loadContext);
    dbl::W().imports.ansiCodePage = level.ansiCodePage;
    // Comes last so that the switches, filling the pack slots among them, act on the finished
    // level.
    ApplySwitches(level.switches);
}

void ApplyChanges(const std::vector<Change>& changes, std::uint32_t frame) {
    dbl::Level& l = dbl::L();
    for (const Change& c : changes) {
        if (c.frame != frame) continue;
        ApplySwitches(c.switches);
        // Copies, because the names of all present packs or hunts may be added. They are gathered
        // before the first removal, so l.packs and l.hunts are not walked while they are being
        // changed.
        std::vector<std::string> packs = c.disownPacks, gone = c.removePacks, hunts = c.removeHunts;
        if (c.allDisownPacks)
            for (const dbl::Pack& p : l.packs) packs.push_back(p.name);
        if (c.allRemovePacks)
            for (const dbl::Pack& p : l.packs) gone.push_back(p.name);
        if (c.allRemoveHunts)
            for (const dbl::Hunt& h : l.hunts) hunts.push_back(h.name);
        // Disowning comes before removing, so a pack named in both lists is still there when it is
        // disowned.
        for (const std::string& name : packs) l.DisownPack(name);
        for (const std::string& name : gone) l.RemovePack(name);
        for (const std::string& name : hunts) l.RemoveHunt(name);
    }
}

}  // namespace sandbox
