// The transcript: one JSON object per line and frame, then one with the log's whole content.
// Portable; see docs/sandbox.md for the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "sandbox/record.h"

namespace sandbox {

// Names by their role the values that differ from one run of a script to the next, so that two
// runs give byte-identical transcripts. A pointer into a block of memory that the double made for
// the level (a template, an entity, a model) becomes {"block": n}, one into the stack
// {"stack": n}: n counts the blocks and the stack's addresses from 1 in the order in which the
// transcript first meets them. One into the plug-in's image becomes its offset from the image's
// base, {"plugin": "+0x0001a2b0"}, the same wherever the module was loaded, so that the layout of
// its memory shows. The host's fixed addresses stay as they are. The run's game folder (a new
// temporary folder each time) becomes "<game>" in every string.
class Roles {
public:
    struct Place {
        enum Kind { Fixed, Block, Plugin, Stack } kind = Fixed;
        std::uint64_t item = 0;    // the double's index of the block; else the address itself
        std::uint64_t offset = 0;  // the offset inside a block or from the plug-in's image base
    };
    using Locate = std::function<Place(std::uint64_t address)>;

    // `gameFolder`: the game folder as the plug-in's byte strings spell it.
    Roles(std::string gameFolder, Locate locate);

    // The pointer's JSON by its role, such as {"block": 2, "offset": 16}; empty for a fixed address.
    std::string Pointer(std::uint64_t address);
    // `bytes` with every occurrence of the game folder replaced by "<game>".
    std::string Text(const std::string& bytes) const;

private:
    std::string gameFolder_;
    Locate locate_;
    std::map<std::pair<int, std::uint64_t>, std::size_t> numbers_;  // (kind, item) -> its number
    std::size_t counts_[4] = {};                                    // numbers given, per kind
};

// One line (without its line feed) for a frame; with `roles`, the run's varying values by role.
std::string FrameJson(const FrameRecord& frame, Roles* roles = nullptr);
// The closing line (without its line feed): {"log": s}.
std::string LogJson(const std::string& logBytes);

}  // namespace sandbox
