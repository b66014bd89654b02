// Runs Quenmarl.asi in the host double and prints what happened: the install, the
// debugger output and a few frames.

#include <cstdio>

#include "double.h"

int main(int argc, char** argv) {
    dbl::ResetWorld();
    dbl::W().imports.exePath = L"C:\\Play\\game.exe";
    const std::wstring plugin = dbl::PluginPathFromArgs(argc, argv);
    if (!dbl::LoadPlugin(plugin)) {
        for (const auto& f : dbl::W().faults) std::printf("error: %s\n", f.c_str());
        return 1;
    }
    std::printf("loaded %s at %p (preferred base %#x)\n", dbl::Narrow(plugin).c_str(),
                static_cast<void*>(dbl::PluginModule()), static_cast<unsigned>(dbl::PluginPreferredBase()));
    dbl::CallInitializeASI();
    for (const auto& line : dbl::W().imports.debug) std::printf("debugger output: %s", line.c_str());
    const std::uint32_t rel = dbl::Read32(0x5455AF);
    std::printf("call site 0x5455AE now calls %#x\n", static_cast<unsigned>(0x5455B3 + rel));
    for (int i = 0; i < 3; ++i) dbl::RunFrame();
    std::printf("frames driven: %u, host frame function ran %zu times\n", static_cast<unsigned>(dbl::W().frame),
                dbl::W().CountOf("HostFrameFunction"));
    for (const auto& f : dbl::W().faults) std::printf("fault: %s\n", f.c_str());
    return dbl::W().faults.empty() ? 0 : 1;
}
