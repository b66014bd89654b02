// Builder of small 32-bit modules that stand in for the project's built files in tests of an
// installation: the plug-in (a DLL) or one of the project's programs (not a DLL, no export). The
// export table, the version resource with its strings and the header fields that tell a usable
// module from a damaged or wrong download are each changeable on its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelkit {

struct PluginDllSpec {
    std::uint16_t machine = 0x14C;        // i386
    std::uint16_t optionalMagic = 0x10B;  // PE32
    bool dll = true;                      // the DLL bit of the file header's characteristics
    std::vector<std::string> exports = {"InitializeASI"};
    bool versionResource = true;
    std::uint16_t version[4] = {1, 0, 0, 0};  // the file version of the fixed version record
    // The string table of the version resource (ASCII keys and values), as the project's build
    // writes it for the plug-in; empty leaves out the StringFileInfo block.
    std::vector<std::pair<std::string, std::string>> strings = {{"CompanyName", "The Quenmarl developers"},
                                                                {"InternalName", "Quenmarl"},
                                                                {"OriginalFilename", "Quenmarl.asi"},
                                                                {"ProductName", "Quenmarl"}};
};

// The description of one of the project's programs as its build makes it: an executable with the
// project's version resource and its own internal name ("quenmarl-check", "quenmarl-sandbox").
[[nodiscard]] PluginDllSpec ProjectProgramSpec(const std::string& internalName);

// A plug-in loader's DLL as a player puts it beside the game: a 32-bit DLL under the name of a DLL
// the game imports, exporting that DLL's function, with no version resource of the project.
[[nodiscard]] PluginDllSpec LoaderDllSpec();

// The file: headers and one section (.rdata) with the export directory and the resources.
[[nodiscard]] std::vector<std::uint8_t> BuildPluginDll(const PluginDllSpec& spec = {});

}  // namespace qelkit
