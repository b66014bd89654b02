// The table of host functions that the double serves, and the checking thunk behind them.
#pragma once

#include <cstdint>

#define DBL_THISCALL __attribute__((thiscall))

namespace dbl {

struct StubSpec {
    const char* name;
    std::uintptr_t address;  // host address of the jump stub; 0 for entries reached otherwise
    void* impl;              // the double's implementation, in the host's convention
    std::uint32_t popBytes;  // argument bytes the callee removes: 0 for cdecl, the args for thiscall
    bool byteResult;         // the host sets only AL: the rest of EAX is left as garbage
};

// All host functions, in the order of the stub index.
const StubSpec* Stubs(std::uint32_t& count);
// The entry of stub `index` (in host memory or in the double's own code buffer).
void* StubEntry(std::uint32_t index);
std::uint32_t StubIndex(const char* name);
// Rewrites the implementation of one stub (tests that break a convention on purpose).
void SetStubImpl(std::uint32_t index, void* impl, std::uint32_t popBytes);

}  // namespace dbl
