// Builder of small 32-bit DLL files that stand in for a built plug-in module in tests of an
// installation: the export table, the version resource and the header fields that tell a usable
// module from a damaged or wrong download, each changeable on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelkit {

struct PluginDllSpec {
    std::uint16_t machine = 0x14C;        // i386
    std::uint16_t optionalMagic = 0x10B;  // PE32
    bool dll = true;                      // the DLL bit of the file header's characteristics
    std::vector<std::string> exports = {"InitializeASI"};
    bool versionResource = true;
    std::uint16_t version[4] = {1, 0, 0, 0};  // the file version of the fixed version record
};

// The file: headers and one section (.rdata) with the export directory and the resources.
[[nodiscard]] std::vector<std::uint8_t> BuildPluginDll(const PluginDllSpec& spec = {});

}  // namespace qelkit
