/*
 * Runs the plug-in in the host double and turns what the double recorded into frame records and
 * world views. Start resets the double, builds the level, then loads and installs the plug-in;
 * each Step then applies the changes and input, runs one frame and collects what was added. The
 * double's state is reached through dbl::W() and dbl::L() and is not held by the session, which
 * keeps counters of how much of the call, debug and fault lists it has read. CheckPluginFile and
 * MakeGameDir work on the file system and need no session.
 */
#include "sandbox/session.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "double/double.h"
#include "double/impls.h"
#include "double/stubs.h"
#include "plugin/facts.h"
#include "double/world_level.h"

namespace sandbox {

namespace {

// The entry's two messages carry this prefix; every other line of the debugger output is a
// report, which is the status line exactly as stored.
constexpr const char* kEntryPrefix = "[Quenmarl] ";

CallArg ToCallArg(const dbl::Arg& a) {
    CallArg c;
    switch (a.kind) {
        case dbl::Arg::Int:
            c.kind = CallArg::Int;
            c.i = a.i;
            break;
        case dbl::Arg::Float:
            c.kind = CallArg::Float;
            c.f = a.f;
            break;
        case dbl::Arg::Str:
            // For a string argument `i` tells a null pointer (0) from a real string, so null and
            // "" stay apart in the record.
            c.kind = a.i == 0 ? CallArg::NullStr : CallArg::Str;
            c.s = a.s;
            break;
        case dbl::Arg::Ptr:
            c.kind = CallArg::Ptr;
            c.i = a.i;
            break;
    }
    return c;
}

}  // namespace

// Walks the calls in order, because a colour call affects the draw calls after it. `colour` is the
// caller's and is updated in place, which carries the last colour into the next frame's calls.
void CollectCalls(std::size_t firstCall, int colour[4], std::vector<DrawnLine>& draw, std::vector<CallRecord>& calls) {
    const auto& all = dbl::W().calls;
    const dbl::Level& level = dbl::L();
    // The double keeps one Creation per HostCreateEntity call, in order.
    std::size_t creation = 0;
    // Finds the index of the first Creation that belongs to this range. With the calls create,
    // draw, create and `firstCall` 2, one creation lies before the range, so the third call takes
    // creations[1].
    for (std::size_t k = 0; k < firstCall && k < all.size(); ++k) creation += all[k].fn == "HostCreateEntity";
    for (std::size_t k = firstCall; k < all.size(); ++k) {
        const dbl::Call& c = all[k];
        if (c.fn == "HostFrameFunction") continue;
        // A colour or draw call with another number of arguments is not dropped: it falls through
        // and is recorded as an ordinary call.
        if (c.fn == "HostSetTextColour" && c.args.size() == 4) {
            for (int j = 0; j < 4; ++j) colour[j] = static_cast<int>(c.args[static_cast<std::size_t>(j)].i);
            continue;
        }
        if (c.fn == "HostDrawText" && c.args.size() == 7) {
            DrawnLine d;
            d.text = c.args[0].s;
            std::memcpy(d.colour, colour, sizeof d.colour);
            d.x = c.args[1].f;
            d.y = c.args[2].f;
            d.sx = c.args[3].f;
            d.sy = c.args[4].f;
            d.i0 = static_cast<int>(c.args[5].i);
            d.i1 = static_cast<int>(c.args[6].i);
            draw.push_back(std::move(d));
            continue;
        }
        CallRecord r;
        r.fn = c.fn;
        for (const dbl::Arg& a : c.args) r.args.push_back(ToCallArg(a));
        r.returns = c.returns;
        if (c.returns) r.result = ToCallArg(c.result);
        if (c.fn == "HostCreateEntity" && creation < level.creations.size()) {
            const dbl::Creation& made = level.creations[creation++];
            r.creation = true;
            std::memcpy(r.position, made.position, sizeof r.position);
            for (std::size_t t = 0; t < made.templates.size(); ++t) {
                const dbl::TemplateFields& f = made.templates[t];
                TemplateState state;
                // Template state and template name are matched by index; a state beyond the
                // level's templates gets an empty name.
                state.name = t < level.templates.size() ? level.templates[t].name : std::string();
                state.word = f.word;
                state.model = f.model;
                state.headWord = f.headWord;
                state.headName = f.headNamePointer != nullptr;
                state.headNameText = f.headName;
                r.templates.push_back(std::move(state));
            }
        }
        calls.push_back(std::move(r));
    }
}

bool CheckPluginFile(const std::wstring& path, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        why = "does not exist";
        return false;
    }
    if (!fs::is_regular_file(status)) {
        why = "is not a file";
        return false;
    }
    std::ifstream f(fs::path(path), std::ios::binary);
    std::string head(4096, '\0');
    f.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the buffer leaves only its real bytes, so the size checks below measure
    // what was read.
    head.resize(static_cast<std::size_t>(f.gcount()));
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(head[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(head[at + 1])) << 8;
    };
    // The DOS header is 64 bytes long and holds the offset of the PE header at byte 60. This check
    // also keeps `head.size() - 24` below from wrapping under zero.
    if (head.size() < 64 || head[0] != 'M' || head[1] != 'Z') {
        why = "is not a Windows DLL: it does not start with the header of a Windows module";
        return false;
    }
    const std::size_t pe = u16(60) | static_cast<std::size_t>(u16(62)) << 16;
    // 24 bytes are the 4-byte signature and the 20-byte file header, so the last byte read below,
    // pe + 23, is inside the buffer. A PE header that starts too far into the file for the first
    // 4096 bytes to hold it is refused here too. The explicit length 4 keeps the two zero bytes in
    // the comparison.
    if (pe > head.size() - 24 || head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
        why = "is not a Windows DLL: it has an old DOS header but no Windows module header";
        return false;
    }
    // With `pe` 128 the machine is read at 132 and the characteristics at 150, both little-endian.
    const unsigned machine = u16(pe + 4), characteristics = u16(pe + 22);
    if (machine != 0x14C) {
        why = machine == 0x8664 ? "is a 64-bit module; the game, and so Quenmarl.asi, is 32-bit"
                                : "is a module for another processor than the game's 32-bit x86";
        return false;
    }
    // 0x2000 is the PE flag that marks a DLL; an ordinary executable lacks it.
    if ((characteristics & 0x2000) == 0) {
        why = "is a Windows program, not a DLL";
        return false;
    }
    return true;
}

bool MakeGameDir(const std::wstring& models, const std::wstring& gameDir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Checked before anything is removed, so a wrong `models` path leaves an existing game folder
    // as it was. Past this point the whole content of `gameDir` is deleted.
    if (!fs::is_directory(models, ec)) {
        error = "not a folder";
        return false;
    }
    fs::remove_all(gameDir, ec);
    fs::create_directories(gameDir, ec);
    if (ec) {
        error = "cannot create the game folder " + dbl::Narrow(gameDir);
        return false;
    }
    return true;
}

bool Session::Start(const std::wstring& pluginPath, const std::wstring& gameDir, const std::wstring& models,
                    const LevelOptions& level, std::string& error) {
    dbl::ResetWorld();
    gameDir_ = gameDir;
    // The paths are set after the reset and before the plug-in is loaded, so that they are in
    // place when its code first runs.
    dbl::W().imports.exePath = gameDir + L"\\game.exe";
    dbl::W().imports.folderAlias.from = gameDir + L"\\ModModels";
    dbl::W().imports.folderAlias.to = models;
    BuildLevel(level);
    changes_ = level.changes;

    if (!dbl::LoadPlugin(pluginPath)) {
        error = "could not be loaded";
        for (const auto& f : dbl::W().faults) error += "\n  " + f;
        return false;
    }
    const bool installed = dbl::InstallPlugin();
    startOutput_ = dbl::W().imports.debug;
    // Output and calls from the installation count as seen, so the first Step reports only its own
    // frame. The fault counter is not moved: the first TakeFaults also returns faults recorded
    // during the start.
    debugSeen_ = startOutput_.size();
    callsSeen_ = dbl::W().calls.size();
    if (!installed) {
        error = "the plug-in did not install its menu";
        for (const std::string& line : startOutput_) error += "\n  debugger output: " + line;
        return false;
    }
    return true;
}

// Only differences from the previous frame reach the keyboard: with UP held before and DOWN held
// now, UP is released and DOWN pressed, while a key held in both frames gets no call. Releases
// come first, then taps, then presses.
void Session::ApplyInput(const ScriptFrame& input) {
    dbl::Imports& im = dbl::W().imports;
    const std::set<Key> now(input.held.begin(), input.held.end());
    for (const Key k : held_)
        if (!now.count(k)) im.keys.Release(static_cast<int>(k));
    for (const Key k : input.taps) im.keys.Tap(static_cast<int>(k));
    for (const Key k : now)
        if (!held_.count(k)) im.keys.Press(static_cast<int>(k));
    // Replaced only after both loops, which need the old set to find what changed.
    held_ = now;

    switch (input.front) {
        case FrontAction::Keep:
            break;
        case FrontAction::Host:
            im.front = dbl::Front::Host;
            break;
        case FrontAction::Other:
            im.front = dbl::Front::Other;
            break;
        case FrontAction::None:
            im.front = dbl::Front::None;
            break;
    }

    dbl::Level& l = dbl::L();
    // A level built without Start: its player is the one that player:back returns to.
    if (players_.empty() && l.player.record) players_.push_back(l.player);
    switch (input.player) {
        case PlayerAction::Keep:
            break;
        case PlayerAction::None:
            // Only the pointer that the plug-in reads is cleared; `l.player` keeps its record, so
            // a later "new" can still copy its transform.
            dbl::Write32(dbl::addr::kPlayer, 0);
            break;
        case PlayerAction::New: {
            // A new record at another address whose transform is a copy of the current one.
            std::uint8_t transform[dbl::rec::kTransformSize] = {};
            const bool copy = l.player.transform != nullptr;
            // Taken into a local buffer before AddPlayer, so the copy does not depend on what that
            // call does to `l.player`.
            if (copy) std::memcpy(transform, l.player.transform, sizeof transform);
            dbl::Player& p = l.AddPlayer();
            if (copy) std::memcpy(p.transform, transform, sizeof transform);
            players_.push_back(p);
            break;
        }
        case PlayerAction::Back:
            if (players_.empty()) break;
            // Index 0 is the player that the level had at the first input, since it is stored
            // above before any "new" adds another. The double's own player and the pointer in host
            // memory are set together so that they agree.
            l.player = players_[0];
            dbl::Write32(dbl::addr::kPlayer,
                         static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(l.player.record)));
            break;
    }
}

FrameRecord Session::Step(const ScriptFrame& input) {
    // `frame` still holds the number of the last frame, so the changes are requested for the next
    // one, and they are made before it runs.
    ApplyChanges(changes_, dbl::W().frame + 1);
    ApplyInput(input);
    dbl::RunFrame();
    dbl::World& w = dbl::W();
    FrameRecord r;
    r.frame = w.frame;
    for (std::size_t k = debugSeen_; k < w.imports.debug.size(); ++k) {
        const std::string& line = w.imports.debug[k];
        r.debug.push_back(line);
        // Lines with the entry prefix go into the record but leave the status alone. Of several
        // reports in one frame the last one stays, and it is kept through frames without a report.
        if (line.compare(0, std::strlen(kEntryPrefix), kEntryPrefix) != 0) status_ = line;
    }
    debugSeen_ = w.imports.debug.size();
    CollectCalls(callsSeen_, colour_, r.draw, r.calls);
    // Moved on only after the calls were collected, so the next Step starts at the first call not
    // yet read.
    callsSeen_ = w.calls.size();
    r.status = status_;
    return r;
}

WorldView Session::World(std::size_t logLines) const {
    const dbl::Level& l = dbl::L();
    const dbl::Imports& im = dbl::W().imports;
    WorldView v;
    v.player = dbl::Read32(dbl::addr::kPlayer) != 0;
    v.front = im.front == dbl::Front::Host ? "host" : im.front == dbl::Front::Other ? "other" : "none";
    for (const dbl::Entity& e : l.entities) {
        NpcView n;
        n.name = e.name;
        n.x = e.position[0];
        n.y = e.position[1];
        n.z = e.position[2];
        n.health = e.Health();
        n.pack = e.pack;
        // The host sees a hunter as an NPC in an AI pack; any other NPC stands where it is.
        n.behaviour = e.pack.empty() ? "static" : "hunter";
        v.npcs.push_back(std::move(n));
    }
    for (const dbl::Pack& p : l.packs) {
        // Gives for example "A (leader B, hunt C): B, D"; the hunt part is left out when the pack
        // has none.
        std::string s = p.name + " (leader " + p.leader + (p.hunt.empty() ? "" : ", hunt " + p.hunt) + "):";
        if (p.members.empty()) s += " no members";
        for (std::size_t k = 0; k < p.members.size(); ++k) s += (k ? ", " : " ") + p.members[k];
        v.packs.push_back(std::move(s));
    }
    for (const dbl::Hunt& h : l.hunts) v.hunts.push_back(h.name + " -> " + h.target);
    const std::string log = Log();
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < log.size()) {
        std::size_t end = log.find("\r\n", pos);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(pos, end - pos));
        // Steps over the CRLF. A log that ends in CRLF adds no empty last line, and a last line
        // without one is still taken.
        pos = end + 2;
    }
    // With 10 lines and `logLines` 4 the tail starts at index 6; a shorter log is taken whole, and
    // the test keeps the unsigned subtraction from wrapping.
    const std::size_t first = lines.size() > logLines ? lines.size() - logLines : 0;
    v.logTail.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    return v;
}

std::string Session::Log() const {
    // Read from disk anew at each call. Binary mode keeps the CRLF pairs, on which World splits
    // the lines.
    std::ifstream f(std::filesystem::path(gameDir_ + L"\\Quenmarl.log"), std::ios::binary);
    if (!f) return {};
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Roles Session::TranscriptRoles() const {
    // The plug-in hands the host its paths in the ANSI code page: the folder is matched in it.
    std::string folder;
    const int n = WideCharToMultiByte(CP_ACP, 0, gameDir_.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes the count include the closing zero: 0 means failure and 1 an empty path,
    // and both leave `folder` empty. The zero is cut off again after the conversion.
    if (n > 1) {
        folder.resize(static_cast<std::size_t>(n));
        WideCharToMultiByte(CP_ACP, 0, gameDir_.c_str(), -1, folder.data(), n, nullptr, nullptr);
        folder.resize(static_cast<std::size_t>(n - 1));
    }
    // The plug-in's image and this thread's stack (the plug-in runs on it) are each one
    // reservation of the system's: an address belongs to one when it lies in that reservation.
    auto reservation = [](const void* p) -> const void* {
        MEMORY_BASIC_INFORMATION m;
        // AllocationBase is the same for every page of one reservation, so equal bases mean the
        // same reservation. It is undefined for free memory, hence the null there.
        return VirtualQuery(p, &m, sizeof m) == sizeof m && m.State != MEM_FREE ? m.AllocationBase : nullptr;
    };
    const void* const image = dbl::PluginModule();
    // The function lives on inside the returned Roles, so it captures by value; references to
    // these locals would dangle.
    return Roles(folder, [=](std::uint64_t address) {
        Roles::Place p;
        // An address wider than this process's pointers would be cut to a different one by the
        // cast below, so it gets the default place, as 0 does.
        if (address == 0 || address > UINTPTR_MAX) return p;
        const auto a = static_cast<std::uintptr_t>(address);
        std::size_t block = 0, offset = 0;
        // Its own address marks the stack of the calling thread, so the lookup has to run on the
        // thread that ran the plug-in.
        const int here = 0;
        const void* const holder = reservation(reinterpret_cast<const void*>(a));
        // The level's blocks are asked first and win over the other two places.
        if (dbl::L().BlockOf(a, block, offset)) {
            p = {Roles::Place::Block, block, offset};
        } else if (holder != nullptr && holder == image) {
            // The offset counts from the image base: with the image at 0x10000000, address
            // 0x10001234 gives 0x1234.
            p = {Roles::Place::Plugin, a, a - reinterpret_cast<std::uintptr_t>(image)};
        } else if (holder != nullptr && holder == reservation(&here)) {
            p = {Roles::Place::Stack, a, 0};
        }
        return p;
    });
}

std::vector<std::string> Session::TakeFaults() {
    const auto& all = dbl::W().faults;
    // Copies only the faults past the counter; a second call with no new fault between returns an
    // empty list.
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(faultsSeen_), all.end());
    faultsSeen_ = all.size();
    return out;
}

}  // namespace sandbox
