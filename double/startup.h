// Starting the double and the plug-in: the host image's start-up and fingerprint, the reset of
// the world, and the plug-in's load, imports, exports and InitializeASI.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbl {

// Idempotent: writes the stubs and the fingerprint into the host image range, moves the PE
// header to kHostPeHeaderOffset, installs the crash handler and protects the image as loaded.
void Boot();
// Puts the build's fingerprint back: marker, time stamp, image size, call site bytes.
void WriteFingerprint();
// Resets the world and every world part to its start state (host data included).
void ResetWorld();

struct LoadOptions {
    // Away from its preferred base, as Windows loads a module marked DYNAMIC_BASE (Wine loads it
    // at that base when the range is free): a value that the relocations miss then fails.
    bool relocate = true;
};
// Loads the plug-in afresh (unloading any earlier one) and replaces its imports.
// Returns false (and records why in W().faults) when it cannot.
bool LoadPlugin(const std::wstring& path, const LoadOptions& options = {});
void UnloadPlugin();
HMODULE PluginModule();
std::uintptr_t PluginPreferredBase();
void CallInitializeASI();
// Calls InitializeASI; true when that call sent the install line to the debugger output.
bool InstallPlugin();
// Points the module's import slot of `function` (imported by name) at `replacement` and
// returns what the slot held, or null when the module does not import it.
void* RedirectImport(HMODULE module, const char* function, void* replacement);
// Names the plug-in imports, as "DLL!Function".
std::vector<std::string> PluginImports();
std::vector<std::string> PluginExports();
// The plug-in's path from the command line (--plugin=PATH) or QUENMARL_ASI.
std::wstring PluginPathFromArgs(int argc, char** argv);

}  // namespace dbl
