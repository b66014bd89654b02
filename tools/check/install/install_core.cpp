// The installation check's order: the six checks in turn on one folder, each from what the ones
// before it found.
#include "tools/check/install/install_core.h"

#include "tools/check/install/parts.h"

namespace qelcheck {

bool CheckInstallFolder(InstallSource& source, const std::string& given, const std::string& exeGiven,
                        const InstallOptions& opt, std::vector<Finding>& findings) {
    findings.clear();
    install::Folder folder{source, opt, given, {}};
    if (!source.List(std::string(), folder.entries)) return false;
    install::Findings out(folder, findings);
    const install::GameFound game = install::CheckGames(folder, exeGiven, out);
    const install::PathsFound paths = install::CheckPaths(folder, game, out);
    install::CheckLoader(folder, game, out);
    const install::PluginFound plugin = install::CheckPlugin(folder, out);
    install::CheckModModels(folder, paths, plugin, out);
    install::CheckLog(folder, paths, out);
    return true;
}

}  // namespace qelcheck
