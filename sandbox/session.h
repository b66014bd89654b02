// One run of the plug-in in the host double: the level built from the options, the script's
// input applied to the double's keyboard, front window and player, and each frame's record.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "sandbox/level.h"
#include "sandbox/record.h"
#include "sandbox/script.h"
#include "sandbox/transcript.h"
#include "double/world_level.h"
#include "plugin/words.h"

namespace sandbox {

// Makes `gameDir` afresh as the host executable's folder, after checking that `models` is a
// folder. Nothing is copied: the session lets the plug-in's ModModels folder be `models`
// itself (the double's folder alias), so that the plug-in sees the folder live and nothing is
// ever written into it.
[[nodiscard]] bool MakeGameDir(const std::wstring& models, const std::wstring& gameDir, std::string& error);

// True when `path` is a 32-bit Windows DLL by its headers; else false with `why` in words
// ("is not a Windows DLL: ...").
[[nodiscard]] bool CheckPluginFile(const std::wstring& path, std::string& why);

class Session {
public:
    // Builds the level, points the host executable into `gameDir` (its log lies there), makes
    // `models` the plug-in's ModModels folder, loads the plug-in and calls InitializeASI. False,
    // with `error`, when the plug-in cannot be loaded or does not install.
    [[nodiscard]] bool Start(const std::wstring& pluginPath, const std::wstring& gameDir, const std::wstring& models,
                             const LevelOptions& level, std::string& error);
    // Applies one script line's input, runs one frame and returns what it produced.
    FrameRecord Step(const ScriptFrame& input);
    // The input half of Step: keys, front window and player, as they stand before the frame.
    void ApplyInput(const ScriptFrame& input);
    // The world as the host sees it now.
    WorldView World(std::size_t logLines) const;
    // The log file's whole content (empty when it does not exist).
    std::string Log() const;
    // What InitializeASI sent to the debugger output.
    const std::vector<std::string>& StartOutput() const { return startOutput_; }
    // Contract violations that the double saw since the last call.
    std::vector<std::string> TakeFaults();
    // The names by role for this run's transcript: the double's blocks and this game folder.
    Roles TranscriptRoles() const;

private:
    std::wstring gameDir_;
    std::vector<Change> changes_;
    std::vector<std::string> startOutput_;
    std::set<Key> held_;                       // keys down during the previous frame
    std::vector<dbl::Player> players_;         // player records made so far; the first is "back"
    std::string status_ = kInitialStatusLine;  // until the plug-in's first report
    int colour_[4] = {255, 255, 255, 255};     // the host's text colour, carried across frames
    std::size_t debugSeen_ = 0, callsSeen_ = 0, faultsSeen_ = 0;
};

// The part of a frame record that comes from the double's call record, from `firstCall` on:
// the drawn lines (each with the colour set before it) and every other host call.
void CollectCalls(std::size_t firstCall, int colour[4], std::vector<DrawnLine>& draw, std::vector<CallRecord>& calls);

}  // namespace sandbox
