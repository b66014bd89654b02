#include "tools/check/start.h"

#include "tools/check/core/names.h"

namespace qelcheck {
namespace {

// The last part of a path written with either separator, without trailing separators.
std::string LastPart(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool EndsWith(const std::string& name, const char* suffix) {
    const std::string s = suffix;
    return name.size() > s.size() && EqualIgnoringAsciiCase(name.substr(name.size() - s.size()), s);
}

}  // namespace

StartPlan PlanStart(unsigned consoleProcesses, bool underWine, const std::vector<std::string>& args, bool argIsFolder) {
    StartPlan plan;
    plan.args = args;
    if (consoleProcesses != 1 || underWine) return plan;
    plan.wait = true;
    if (args.empty()) {
        plan.mode = StartMode::CheckHere;
        return plan;
    }
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return plan;
    const std::string name = LastPart(args[0]);
    if (argIsFolder) {
        // A ModModels folder gets the folder check; any other folder is taken as the game's.
        if (!EqualIgnoringAsciiCase(name, "ModModels")) plan.args = {"--install", args[0]};
    } else if (EndsWith(name, ".exe")) {
        plan.args = {"--install", args[0]};
    }
    // A dropped .mdl or .tex file, or anything else, is checked as given.
    return plan;
}

}  // namespace qelcheck
