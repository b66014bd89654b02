// The installation check's findings as lines: text, or one JSON object each, ending with the
// verdict; and the one JSON line of a game folder that cannot be read.
#include "tools/check/install/install_core.h"

#include "tools/check/core/format.h"
#include "tools/check/core/names.h"

namespace qelcheck {
namespace {

const char* LevelKey(Level level) {
    switch (level) {
        case Level::Ok:
            return "ok";
        case Level::Info:
            return "info";
        case Level::Warn:
            return "warning";
        case Level::Fix:
            return "fix";
    }
    return "info";
}

}  // namespace

std::string InstallReadJson(const std::string& given, ReadStatus read, const std::string& error) {
    return "{" + JsonName("path", given) + ",\"kind\":\"install\",\"read\":" + JsonString(ReadStatusKey(read)) +
           ",\"error\":" + JsonString(error) + "}\n";
}

std::string FormatInstall(const std::vector<Finding>& findings, const InstallOptions& opt, int& status) {
    std::string out;
    const Finding* first = nullptr;
    int fixes = 0;
    int warnings = 0;
    for (const Finding& f : findings) {
        if (f.level == Level::Fix) {
            if (first == nullptr) first = &f;
            ++fixes;
        }
        warnings += f.warnings;
        if (opt.json) {
            out += "{\"check\":" + JsonString(f.check) + ",\"level\":\"" + LevelKey(f.level) + "\"";
            if (!f.text.empty()) out += ",\"text\":" + JsonString(f.text);
            out += f.json + "}\n";
        } else {
            out += f.check + ": " + (f.level == Level::Warn ? "warning: " : "") +
                   (f.level == Level::Fix ? "to fix: " : "") + f.text + "\n";
        }
    }
    // ready: the plug-in starts and the menu lists pairs that spawn; with warnings: some pair or
    // file is named with a warning; something to fix: it will not start, list or spawn.
    const char* level = first != nullptr ? "fix" : warnings > 0 ? "warnings" : "ready";
    const bool strictRefuses = opt.strict && first == nullptr && warnings > 0;
    const std::string warned = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    if (opt.json) {
        out += std::string("{\"check\":\"verdict\",\"level\":\"") + level +
               "\",\"ready\":" + (first == nullptr ? "true" : "false") + ",\"warnings\":" + std::to_string(warnings);
        if (first != nullptr) out += ",\"fix\":" + JsonString(first->fix) + ",\"from\":" + JsonString(first->check);
        if (strictRefuses) out += ",\"strict\":" + JsonString(StrictLine(warnings));
        out += "}\n";
    } else if (first != nullptr) {
        out += "verdict: something to fix: " + TextName(first->fix) +
               (fixes > 1 ? " (" + std::to_string(fixes - 1) + " more to fix above)" : std::string()) + "\n";
    } else if (warnings > 0) {
        out += "verdict: ready, with warnings: " + warned +
               " above; the plug-in starts and the menu lists pairs that spawn\n";
        if (strictRefuses) out += StrictLine(warnings) + "\n";
    } else {
        out += "verdict: ready\n";
    }
    status = first != nullptr || strictRefuses ? 1 : 0;
    return out;
}

}  // namespace qelcheck
