// The host image at 0x400000: a zero-filled block placed first in .text covers the whole
// range of the host's fixed addresses; at start-up it becomes writable and executable, gets
// the build's fingerprint and a jump stub at every host function address.

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "double.h"
#include "stubs.h"

namespace {
constexpr std::uintptr_t kImageBlockSize = dbl::HostRangeEnd - dbl::HostRangeBegin;
}

// Placed in .init, which the linker puts first in .text, so it starts at 0x401000.
__attribute__((section(".init"), used, aligned(4096))) unsigned char gHostImageBlock[kImageBlockSize];

extern "C" {
// Thunk state (one call at a time: the host is single-threaded and stubs never nest).
std::uint32_t dbl_cur_id asm("dbl_cur_id");
std::uint32_t dbl_saved[6] asm("dbl_saved");  // ret, esp, ebx, esi, edi, ebp on entry
std::uint32_t dbl_after[7] asm("dbl_after");  // esp, ebx, esi, edi, ebp, eax, edx after the impl
void* dbl_impl_table[64] asm("dbl_impl_table");
std::uint32_t dbl_pop_table[64] asm("dbl_pop_table");
std::uint32_t dbl_depth asm("dbl_depth");
void dbl_stub_check() asm("dbl_stub_check");
void dbl_generic_thunk() asm("dbl_generic_thunk");
// Frame driver state.
std::uint32_t dbl_fd_before[5] asm("dbl_fd_before");  // esp, ebx, esi, edi, ebp
std::uint32_t dbl_fd_after[5] asm("dbl_fd_after");
void dbl_run_frame(void* frame, std::uintptr_t site) asm("dbl_run_frame");
}

// Every stub: mov eax, index; jmp dbl_generic_thunk. The thunk keeps the caller's return
// address aside, calls the implementation with the caller's arguments and ECX untouched,
// checks ESP and the callee-saved registers against the host's convention, and returns
// with the stack the convention promises, so a mistake is recorded instead of crashing.
asm(R"(
    .text
    .globl dbl_generic_thunk
dbl_generic_thunk:
    movl %eax, dbl_cur_id
    incl dbl_depth
    popl dbl_saved
    movl %esp, dbl_saved+4
    movl %ebx, dbl_saved+8
    movl %esi, dbl_saved+12
    movl %edi, dbl_saved+16
    movl %ebp, dbl_saved+20
    movl dbl_cur_id, %eax
    call *dbl_impl_table(,%eax,4)
    movl %esp, dbl_after
    movl %ebx, dbl_after+4
    movl %esi, dbl_after+8
    movl %edi, dbl_after+12
    movl %ebp, dbl_after+16
    movl %eax, dbl_after+20
    movl %edx, dbl_after+24
    movl dbl_saved+4, %esp
    movl dbl_saved+20, %ebp
    call dbl_stub_check
    movl dbl_cur_id, %eax
    movl dbl_saved+4, %esp
    addl dbl_pop_table(,%eax,4), %esp
    movl dbl_saved+8, %ebx
    movl dbl_saved+12, %esi
    movl dbl_saved+16, %edi
    movl dbl_saved+20, %ebp
    movl dbl_after+20, %eax
    movl dbl_after+24, %edx
    decl dbl_depth
    pushl dbl_saved
    ret

    .globl dbl_run_frame
dbl_run_frame:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ecx
    movl 12(%ebp), %eax
    movl %esp, dbl_fd_before
    movl %ebx, dbl_fd_before+4
    movl %esi, dbl_fd_before+8
    movl %edi, dbl_fd_before+12
    movl %ebp, dbl_fd_before+16
    call *%eax
    movl %esp, dbl_fd_after
    movl %ebx, dbl_fd_after+4
    movl %esi, dbl_fd_after+8
    movl %edi, dbl_fd_after+12
    movl %ebp, dbl_fd_after+16
    movl dbl_fd_before, %esp
    movl dbl_fd_before+16, %ebp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace dbl {
namespace {

bool gBooted = false;
unsigned char* gExtraStubs = nullptr;  // entries of stubs that have no host address

const char* const kRegs[] = {"EBX", "ESI", "EDI", "EBP"};

void WriteStubEntry(unsigned char* at, std::uint32_t index) {
    at[0] = 0xB8;  // mov eax, imm32
    std::memcpy(at + 1, &index, 4);
    at[5] = 0xE9;  // jmp rel32
    const auto next = reinterpret_cast<std::uintptr_t>(at) + 10;
    const auto rel = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&dbl_generic_thunk) - next);
    std::memcpy(at + 6, &rel, 4);
}

}  // namespace

void* StubEntry(std::uint32_t index) {
    std::uint32_t count = 0;
    const StubSpec* specs = Stubs(count);
    if (index >= count) return nullptr;
    if (specs[index].address != 0) return reinterpret_cast<void*>(specs[index].address);
    return gExtraStubs + 16 * index;
}

std::uint32_t StubIndex(const char* name) {
    std::uint32_t count = 0;
    const StubSpec* specs = Stubs(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (std::strcmp(specs[i].name, name) == 0) return i;
    return UINT32_MAX;
}

void SetStubImpl(std::uint32_t index, void* impl, std::uint32_t popBytes) {
    dbl_impl_table[index] = impl;
    dbl_pop_table[index] = popBytes;
}

std::uintptr_t PeHeader() {
    return addr::ImageBase + Read32(addr::ImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew));
}

void WriteFingerprint() {
    std::memcpy(reinterpret_cast<void*>(addr::TitleMarker), addr::TitleMarkerText, sizeof addr::TitleMarkerText);
    Write32(PeHeader() + offsetof(IMAGE_NT_HEADERS32, FileHeader.TimeDateStamp), addr::TimeDateStamp);
    Write32(PeHeader() + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.SizeOfImage), addr::SizeOfImage);
    // The host's frame call, then a return, so that the call site can be run as a function.
    unsigned char site[6] = {0xE8, 0, 0, 0, 0, 0xC3};
    std::memcpy(site + 1, &addr::FrameCallDisplacement, 4);
    std::memcpy(reinterpret_cast<void*>(addr::FrameCallSite), site, sizeof site);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(addr::FrameCallSite), sizeof site);
}

void Boot() {
    if (gBooted) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(gHostImageBlock);
    if (begin != HostRangeBegin || begin + sizeof gHostImageBlock != HostRangeEnd) {
        std::fprintf(stderr, "host double: image block at %#x, expected %#x; link with the double's flags\n",
                     static_cast<unsigned>(begin), static_cast<unsigned>(HostRangeBegin));
        std::abort();
    }
    DWORD old = 0;
    if (!VirtualProtect(gHostImageBlock, sizeof gHostImageBlock, PAGE_EXECUTE_READWRITE, &old) ||
        !VirtualProtect(reinterpret_cast<void*>(addr::ImageBase), HostRangeBegin - addr::ImageBase,
                        PAGE_READWRITE, &old)) {
        std::fprintf(stderr, "host double: cannot make the host range writable\n");
        std::abort();
    }
    gExtraStubs = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    std::uint32_t count = 0;
    const StubSpec* specs = Stubs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SetStubImpl(i, specs[i].impl, specs[i].popBytes);
        WriteStubEntry(static_cast<unsigned char*>(StubEntry(i)), i);
    }
    gBooted = true;
    WriteFingerprint();
}

void RunFrame() {
    World& w = W();
    ++w.frame;
    dbl_run_frame(FrameObject(), addr::FrameCallSite);
    if (dbl_fd_after[0] != dbl_fd_before[0])
        w.Fault("frame call site: ESP changed by " +
                std::to_string(static_cast<std::int32_t>(dbl_fd_after[0] - dbl_fd_before[0])));
    for (int r = 0; r < 4; ++r)
        if (dbl_fd_after[r + 1] != dbl_fd_before[r + 1])
            w.Fault(std::string("frame call site: ") + kRegs[r] + " not preserved");
}

}  // namespace dbl

extern "C" void dbl_stub_check() {
    std::uint32_t count = 0;
    const dbl::StubSpec* specs = dbl::Stubs(count);
    const std::uint32_t id = dbl_cur_id;
    const char* name = id < count ? specs[id].name : "?";
    dbl::World& w = dbl::W();
    if (dbl_depth != 1) w.Fault(std::string(name) + ": host stubs nested");
    const std::uint32_t expected = dbl_saved[1] + dbl_pop_table[id];
    if (dbl_after[0] != expected)
        w.Fault(std::string(name) + ": ESP off by " +
                std::to_string(static_cast<std::int32_t>(dbl_after[0] - expected)) + " after the call");
    for (int r = 0; r < 4; ++r)
        if (dbl_after[r + 1] != dbl_saved[r + 2]) w.Fault(std::string(name) + ": " + dbl::kRegs[r] + " not preserved");
    if (id < count && specs[id].byteResult) dbl_after[5] = (dbl_after[5] & 0xFFu) | 0xA5A5A500u;
}
