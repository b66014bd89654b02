#include "session.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "double.h"
#include "impls.h"
#include "stubs.h"
#include "plugin/facts.h"
#include "world_level.h"

namespace sandbox {

const char* const kInitialStatus = InitialStatusLine;

namespace {

// The entry's two messages carry this prefix; every other line of the debugger output is a
// report, which is the status line exactly as stored.
constexpr const char* kEntryPrefix = "[Quenmarl] ";

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

CallArg ToCallArg(const dbl::Arg& a) {
    CallArg c;
    switch (a.kind) {
        case dbl::Arg::Int: c.kind = CallArg::Int; c.i = a.i; break;
        case dbl::Arg::Float: c.kind = CallArg::Float; c.f = a.f; break;
        case dbl::Arg::Str:
            c.kind = a.i == 0 ? CallArg::NullStr : CallArg::Str;
            c.s = a.s;
            break;
        case dbl::Arg::Ptr: c.kind = CallArg::Ptr; c.i = a.i; break;
    }
    return c;
}


}  // namespace

void CollectCalls(std::size_t firstCall, int colour[4], std::vector<DrawnLine>& draw, std::vector<CallRecord>& calls) {
    const auto& all = dbl::W().calls;
    for (std::size_t k = firstCall; k < all.size(); ++k) {
        const dbl::Call& c = all[k];
        if (c.fn == "HostFrameFunction") continue;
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
        calls.push_back(std::move(r));
    }
}

bool MakeGameDir(const std::wstring& models, const std::wstring& gameDir, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(gameDir, ec);
    fs::create_directories(fs::path(gameDir) / L"ModModels", ec);
    if (ec) {
        error = "cannot create " + dbl::Narrow(gameDir);
        return false;
    }
    if (!fs::is_directory(models, ec)) {
        error = "no such folder: " + dbl::Narrow(models);
        return false;
    }
    for (fs::directory_iterator it(models, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        fs::copy_file(it->path(), fs::path(gameDir) / L"ModModels" / it->path().filename(), ec);
        if (ec) {
            error = "cannot copy " + dbl::Narrow(it->path().wstring());
            return false;
        }
    }
    if (ec) {
        error = "cannot read the folder " + dbl::Narrow(models);
        return false;
    }
    return true;
}

bool Session::Start(const std::wstring& pluginPath, const std::wstring& gameDir, const LevelOptions& level,
                    std::string& error) {
    dbl::ResetWorld();
    gameDir_ = gameDir;
    dbl::W().imports.exePath = gameDir + L"\\game.exe";

    dbl::Level& l = dbl::L();
    l.create.health = level.health;
    players_.push_back(l.AddPlayer());
    // Facing (0.6, 0.8) at (100, 200, 5): NPCs appear 1.65 units ahead, at (100.99, 201.32, 5).
    l.SetTransform(0.6f, 0.8f, 0.0f, 100.0f, 200.0f, 5.0f);
    if (level.playerEntity) l.AddPlayerEntity();
    if (level.template_) l.AddTemplate();
    if (level.leader) l.AddLeader();
    // "Stubborn" and "stubborn.MDL" name the same model file.
    for (const std::string& name : level.engineFails) {
        const bool hasExtension = name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".mdl";
        l.engine.failNames.push_back(hasExtension ? name : name + ".mdl");
    }

    if (!dbl::LoadPlugin(pluginPath)) {
        error = "cannot load the plug-in " + dbl::Narrow(pluginPath);
        for (const auto& f : dbl::W().faults) error += "\n  " + f;
        return false;
    }
    const bool installed = dbl::InstallPlugin();
    startOutput_ = dbl::W().imports.debug;
    debugSeen_ = startOutput_.size();
    callsSeen_ = dbl::W().calls.size();
    if (!installed) {
        error = "the plug-in did not install its menu";
        for (const std::string& line : startOutput_) error += "\n  debugger output: " + line;
        return false;
    }
    return true;
}

void Session::ApplyInput(const ScriptFrame& input) {
    dbl::Imports& im = dbl::W().imports;
    const std::set<Key> now(input.held.begin(), input.held.end());
    for (const Key k : held_)
        if (!now.count(k)) im.keys.Release(static_cast<int>(k));
    for (const Key k : input.taps) im.keys.Tap(static_cast<int>(k));
    for (const Key k : now)
        if (!held_.count(k)) im.keys.Press(static_cast<int>(k));
    held_ = now;

    switch (input.front) {
        case FrontAction::Keep: break;
        case FrontAction::Host: im.front = dbl::Front::Host; break;
        case FrontAction::Other: im.front = dbl::Front::Other; break;
        case FrontAction::None: im.front = dbl::Front::None; break;
    }

    dbl::Level& l = dbl::L();
    // A level built without Start: its player is the one that player:back returns to.
    if (players_.empty() && l.player.record) players_.push_back(l.player);
    switch (input.player) {
        case PlayerAction::Keep: break;
        case PlayerAction::None: dbl::Write32(dbl::addr::Player, 0); break;
        case PlayerAction::New: {
            // A new record at another address whose transform is a copy of the current one.
            std::uint8_t transform[dbl::rec::TransformSize] = {};
            const bool copy = l.player.transform != nullptr;
            if (copy) std::memcpy(transform, l.player.transform, sizeof transform);
            dbl::Player& p = l.AddPlayer();
            if (copy) std::memcpy(p.transform, transform, sizeof transform);
            players_.push_back(p);
            break;
        }
        case PlayerAction::Back:
            if (players_.empty()) break;
            l.player = players_[0];
            dbl::Write32(dbl::addr::Player, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(l.player.record)));
            break;
    }
}

FrameRecord Session::Step(const ScriptFrame& input) {
    ApplyInput(input);
    dbl::RunFrame();
    dbl::World& w = dbl::W();
    FrameRecord r;
    r.frame = w.frame;
    for (std::size_t k = debugSeen_; k < w.imports.debug.size(); ++k) {
        const std::string& line = w.imports.debug[k];
        r.debug.push_back(line);
        if (line.compare(0, std::strlen(kEntryPrefix), kEntryPrefix) != 0) status_ = line;
    }
    debugSeen_ = w.imports.debug.size();
    CollectCalls(callsSeen_, colour_, r.draw, r.calls);
    callsSeen_ = w.calls.size();
    r.status = status_;
    return r;
}

WorldView Session::World(std::size_t logLines) const {
    const dbl::Level& l = dbl::L();
    const dbl::Imports& im = dbl::W().imports;
    WorldView v;
    v.player = dbl::Read32(dbl::addr::Player) != 0;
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
        pos = end + 2;
    }
    const std::size_t first = lines.size() > logLines ? lines.size() - logLines : 0;
    v.logTail.assign(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    return v;
}

std::string Session::Log() const {
    std::ifstream f(std::filesystem::path(gameDir_ + L"\\Quenmarl.log"), std::ios::binary);
    if (!f) return {};
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> Session::TakeFaults() {
    const auto& all = dbl::W().faults;
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(faultsSeen_), all.end());
    faultsSeen_ = all.size();
    return out;
}

}  // namespace sandbox
