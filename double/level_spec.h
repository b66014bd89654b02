// The parts of a level that a level description names, without the double itself: the
// sandbox's level files are read into these on any system (the fuzz tree reads them natively).
#pragma once

#include <cstdint>
#include <string>

namespace dbl {

// The value of HostLoadContext in a fresh level; the engine changes it while it loads.
constexpr std::uint32_t kInitialLoadContext = 0x1C0DE5A7;

struct TemplateSpec {
    std::string name = "asy_bodAwhedH";  // the name HostFindTemplateByName knows it by
    bool findableByName = true;
    bool inList = true;  // gets a node at the end of the template list
    std::int32_t type = 31;
    std::uint32_t word = 0x00A11CE5;   // +12, handed to HostCreateEntity
    std::uint32_t model = 0x0DE7A017;  // +32, the template's own model word
    bool hasHeadName = true;           // +416 points to headName, or is null
    std::string headName = "asy_hedA";
    std::uint32_t headWord = 0x4EAD0001;  // +420
};

// How HostLoadModelPair and HostModelPairFindModel fail when told to.
enum class LoadFault {
    None,
    ZeroResult,  // the load answers 0 (the block is filled as for a good load)
    Word0,       // block word 0 stays 0
    Word1,       // block word 1 stays 0
    Word2,       // block word 2 stays 0
    Word3,       // block word 3 is 2 instead of 1
    NoModel,     // HostModelPairFindModel finds nothing
    ZeroCell,    // HostModelPairFindModel answers a cell that holds 0
};

// When HostFindEntityByName finds a new entity by its name.
enum class NameLookup { Immediate, AfterRegister, Never, OtherEntity };

}  // namespace dbl
