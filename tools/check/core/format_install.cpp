// The installation check's findings as lines: text, or one JSON object each, ending with the
// verdict; and the one JSON line of a game folder that cannot be read.
#include "tools/check/install/install_core.h"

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
    for (const Finding& f : findings) {
        if (first == nullptr && f.level == Level::Fix) first = &f;
        if (opt.json) {
            out += "{\"check\":" + JsonString(f.check) + ",\"level\":\"" + LevelKey(f.level) + "\"";
            if (!f.text.empty()) out += ",\"text\":" + JsonString(f.text);
            out += f.json + "}\n";
        } else {
            out += f.check + ": " + (f.level == Level::Warn ? "warning: " : "") +
                   (f.level == Level::Fix ? "to fix: " : "") + f.text + "\n";
        }
    }
    if (opt.json) {
        out += std::string("{\"check\":\"verdict\",\"ready\":") + (first == nullptr ? "true" : "false");
        if (first != nullptr) out += ",\"fix\":" + JsonString(first->fix) + ",\"from\":" + JsonString(first->check);
        out += "}\n";
    } else if (first == nullptr) {
        out += "verdict: ready\n";
    } else {
        out += "verdict: fix this first: " + TextName(first->fix) + "\n";
    }
    status = first == nullptr ? 0 : 1;
    return out;
}

}  // namespace qelcheck
