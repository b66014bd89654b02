// The host image at 0x400000: a zero-filled block placed first in .text covers the whole
// range of the host's fixed addresses; at start-up it becomes writable and executable, gets
// the build's fingerprint and a jump stub at every host function address.

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "double/addresses.h"
#include "double/frames.h"
#include "double/memory.h"
#include "double/startup.h"
#include "double/stubs.h"
#include "double/world.h"

namespace {
constexpr std::uintptr_t kImageBlockSize = dbl::kHostRangeEnd - dbl::kHostRangeBegin;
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
// CPU state at each stub entry: EFLAGS, x87 control word, x87 environment, MXCSR.
std::uint32_t dbl_stub_flags asm("dbl_stub_flags");
std::uint16_t dbl_stub_cw asm("dbl_stub_cw");
std::uint32_t dbl_stub_env[7] asm("dbl_stub_env");
std::uint32_t dbl_stub_mxcsr asm("dbl_stub_mxcsr");
std::uint32_t dbl_stub_replaced asm("dbl_stub_replaced");  // the thunk put the host's x87 and MXCSR state in
// Entry into the plug-in: registers before and after, the CPU state after, and the state the
// host sets (the double's own is put back after every entry).
std::uint32_t dbl_fd_before[5] asm("dbl_fd_before");  // esp, ebx, esi, edi, ebp
std::uint32_t dbl_fd_after[5] asm("dbl_fd_after");
std::uint32_t dbl_fd_flags asm("dbl_fd_flags");
std::uint16_t dbl_fd_cw asm("dbl_fd_cw");
std::uint32_t dbl_fd_env[7] asm("dbl_fd_env");
std::uint32_t dbl_fd_mxcsr asm("dbl_fd_mxcsr");
std::uint16_t dbl_host_cw asm("dbl_host_cw") = dbl::kHostX87ControlWord;
std::uint32_t dbl_host_mxcsr asm("dbl_host_mxcsr") = dbl::kHostMxcsr;
std::uint16_t dbl_own_cw asm("dbl_own_cw");
std::uint32_t dbl_own_mxcsr asm("dbl_own_mxcsr");
std::uint32_t dbl_in_plugin asm("dbl_in_plugin");
void dbl_enter(void* fn, void* ecx) asm("dbl_enter");
void dbl_enter_return() asm("dbl_enter_return");
}

// Every stub: mov eax, index; jmp dbl_generic_thunk. The thunk keeps the caller's return
// address aside, calls the implementation with the caller's arguments and ECX untouched,
// checks ESP and the callee-saved registers against the host's convention, and returns
// with the stack the convention promises, so a mistake is recorded instead of crashing.
// The CPU state the plug-in calls with is noted for the check; the implementation always runs
// with the direction flag clear, and in the host's x87 and MXCSR state (an empty x87 stack
// too), so a wrong state is one fault, never a crash inside the double's code. A caller whose
// state was replaced gets its control words back, as from any callee, with the x87 stack
// empty (no host function returns a float).
asm(R"(
    .text
    .globl dbl_generic_thunk
dbl_generic_thunk:
    movl %eax, dbl_cur_id
    pushfl
    popl dbl_stub_flags
    cld
    fnstcw dbl_stub_cw
    fnstenv dbl_stub_env
    fldenv dbl_stub_env
    stmxcsr dbl_stub_mxcsr
    movl $0, dbl_stub_replaced
    cmpl $0, dbl_in_plugin
    je 2f
    movzwl dbl_stub_cw, %eax
    cmpw dbl_host_cw, %ax
    jne 1f
    movzwl dbl_stub_env+8, %eax
    cmpw $0xFFFF, %ax
    jne 1f
    movl dbl_stub_mxcsr, %eax
    xorl dbl_host_mxcsr, %eax
    testl $0xFFFFFFC0, %eax
    jz 2f
1:
    fninit
    fldcw dbl_host_cw
    ldmxcsr dbl_host_mxcsr
    movl $1, dbl_stub_replaced
2:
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
    cmpl $0, dbl_stub_replaced
    je 3f
    fninit
    fldcw dbl_stub_cw
    ldmxcsr dbl_stub_mxcsr
3:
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

    .globl dbl_enter
dbl_enter:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    fninit
    fldcw dbl_host_cw
    ldmxcsr dbl_host_mxcsr
    cld
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    movl %esp, dbl_fd_before
    movl %ebx, dbl_fd_before+4
    movl %esi, dbl_fd_before+8
    movl %edi, dbl_fd_before+12
    movl %ebp, dbl_fd_before+16
    movl $1, dbl_in_plugin
    call *%eax
    .globl dbl_enter_return
dbl_enter_return:
    movl $0, dbl_in_plugin
    movl %esp, dbl_fd_after
    movl %ebx, dbl_fd_after+4
    movl %esi, dbl_fd_after+8
    movl %edi, dbl_fd_after+12
    movl %ebp, dbl_fd_after+16
    pushfl
    popl dbl_fd_flags
    fnstcw dbl_fd_cw
    fnstenv dbl_fd_env
    stmxcsr dbl_fd_mxcsr
    fninit
    fldcw dbl_own_cw
    ldmxcsr dbl_own_mxcsr
    cld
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

std::uintptr_t PeHeader() { return addr::kImageBase + Read32(addr::kImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew)); }

DWORD HostProtection(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<void*>(address), &info, sizeof info) != sizeof info) return 0;
    return info.Protect;
}

void SetHostProtection(std::uintptr_t address, std::size_t size, DWORD protect) {
    DWORD old = 0;
    if (!VirtualProtect(reinterpret_cast<void*>(address), size, protect, &old)) {
        std::fprintf(stderr, "host double: cannot protect %#x (+%#x) as %#lx\n", static_cast<unsigned>(address),
                     static_cast<unsigned>(size), protect);
        std::abort();
    }
}

void ProtectHostImage() {
    SetHostProtection(addr::kImageBase, kHostRangeBegin - addr::kImageBase, PAGE_READONLY);
    SetHostProtection(kHostCodeBegin, kHostCodeEnd - kHostCodeBegin, PAGE_EXECUTE_READ);
    SetHostProtection(kHostCodeEnd, kHostReadOnlyEnd - kHostCodeEnd, PAGE_READONLY);
    SetHostProtection(kHostReadOnlyEnd, kHostRangeEnd - kHostReadOnlyEnd, PAGE_READWRITE);
}

void WriteHost(std::uintptr_t address, const void* bytes, std::size_t size) {
    const auto* from = static_cast<const std::uint8_t*>(bytes);
    while (size > 0) {
        // Page by page, each put back as it was.
        const std::uintptr_t pageEnd = (address | 0xFFF) + 1;
        const std::size_t n = std::min<std::size_t>(size, pageEnd - address);
        const DWORD protection = HostProtection(address);
        const bool writable = protection == PAGE_READWRITE || protection == PAGE_EXECUTE_READWRITE;
        DWORD old = 0;
        if (!writable) VirtualProtect(reinterpret_cast<void*>(address), n, PAGE_EXECUTE_READWRITE, &old);
        std::memcpy(reinterpret_cast<void*>(address), from, n);
        if (!writable) {
            VirtualProtect(reinterpret_cast<void*>(address), n, old, &old);
            FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(address), n);
        }
        address += n;
        from += n;
        size -= n;
    }
}

void Write8(std::uintptr_t address, std::uint8_t value) { WriteHost(address, &value, 1); }

void WriteFingerprint() {
    WriteHost(addr::kTitleMarker, addr::kTitleMarkerText, sizeof addr::kTitleMarkerText);
    Write32(PeHeader() + offsetof(IMAGE_NT_HEADERS32, FileHeader.TimeDateStamp), addr::kTimeDateStamp);
    Write32(PeHeader() + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.SizeOfImage), addr::kSizeOfImage);
    // The host's frame call, then a return, so that the call site can be run as a function.
    unsigned char site[6] = {0xE8, 0, 0, 0, 0, 0xC3};
    std::memcpy(site + 1, &addr::kFrameCallDisplacement, 4);
    WriteHost(addr::kFrameCallSite, site, sizeof site);
}

namespace {

// Moves the executable's PE header (with its section table) from where this linker put it to
// kHostPeHeaderOffset and points e_lfanew there, so a reader that assumes an offset misses it.
void MovePeHeader() {
    auto* base = reinterpret_cast<std::uint8_t*>(addr::kImageBase);
    const std::uint32_t from = Read32(addr::kImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew));
    if (from == kHostPeHeaderOffset) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + from);
    const std::size_t length = 4 + sizeof(IMAGE_FILE_HEADER) + nt->FileHeader.SizeOfOptionalHeader +
                               sizeof(IMAGE_SECTION_HEADER) * nt->FileHeader.NumberOfSections;
    if (kHostPeHeaderOffset + length > 0x1000 || from < sizeof(IMAGE_DOS_HEADER)) {
        std::fprintf(stderr, "host double: the PE header does not fit at %#x\n", kHostPeHeaderOffset);
        std::abort();
    }
    std::memmove(base + kHostPeHeaderOffset, base + from, length);
    Write32(addr::kImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew), kHostPeHeaderOffset);
    // What lay at the old place is now DOS stub space.
    if (from < kHostPeHeaderOffset) std::memset(base + from, 0, kHostPeHeaderOffset - from);
}

LONG CALLBACK CrashHandler(EXCEPTION_POINTERS* info);

}  // namespace

void Boot() {
    if (gBooted) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(gHostImageBlock);
    if (begin != kHostRangeBegin || begin + sizeof gHostImageBlock != kHostRangeEnd) {
        std::fprintf(stderr, "host double: image block at %#x, expected %#x; link with the double's flags\n",
                     static_cast<unsigned>(begin), static_cast<unsigned>(kHostRangeBegin));
        std::abort();
    }
    DWORD old = 0;
    if (!VirtualProtect(gHostImageBlock, sizeof gHostImageBlock, PAGE_EXECUTE_READWRITE, &old) ||
        !VirtualProtect(reinterpret_cast<void*>(addr::kImageBase), kHostRangeBegin - addr::kImageBase, PAGE_READWRITE,
                        &old)) {
        std::fprintf(stderr, "host double: cannot make the host range writable\n");
        std::abort();
    }
    MovePeHeader();
    gExtraStubs =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    std::uint32_t count = 0;
    const StubSpec* specs = Stubs(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        SetStubImpl(i, specs[i].impl, specs[i].popBytes);
        WriteStubEntry(static_cast<unsigned char*>(StubEntry(i)), i);
    }
    // The double's own floating-point state, put back after every entry into the plug-in.
    asm volatile("fnstcw %0\n\tstmxcsr %1" : "=m"(dbl_own_cw), "=m"(dbl_own_mxcsr));
    AddVectoredExceptionHandler(1, &CrashHandler);
    gBooted = true;
    WriteFingerprint();
    ProtectHostImage();
}

namespace {

bool gCrashed = false;

std::string Hex(std::uintptr_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%#x", static_cast<unsigned>(v));
    return buf;
}

// Where an address lies: in the plug-in's module, in the host range, or elsewhere.
std::string Place(std::uintptr_t a) {
    const auto base = reinterpret_cast<std::uintptr_t>(PluginModule());
    if (base != 0) {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
        if (a >= base && a < base + nt->OptionalHeader.SizeOfImage)
            return Hex(a) + " (Quenmarl.asi+" + Hex(a - base) + ")";
    }
    if (a >= addr::kImageBase && a < kHostRangeEnd) return Hex(a) + " (host image)";
    return Hex(a);
}

// A crash while the plug-in runs (in its code or in a host function it called) fails the
// running test with the fault address and the last host call, and resumes the double as if
// the plug-in had returned: the other tests still run. dbl_enter_return puts the double's own
// CPU state back (the direction flag, x87 and MXCSR) on this path too.
LONG CALLBACK CrashHandler(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    if (!dbl_in_plugin || (code & 0xF0000000u) != 0xC0000000u) return EXCEPTION_CONTINUE_SEARCH;
    World& w = W();
    std::string what = "crash: exception " + Hex(code) + " at " +
                       Place(reinterpret_cast<std::uintptr_t>(info->ExceptionRecord->ExceptionAddress));
    if (code == EXCEPTION_ACCESS_VIOLATION && info->ExceptionRecord->NumberParameters >= 2) {
        const ULONG_PTR kind = info->ExceptionRecord->ExceptionInformation[0];
        what += std::string(kind == 0   ? ", reading "
                            : kind == 1 ? ", writing "
                                        : ", executing ") +
                Place(info->ExceptionRecord->ExceptionInformation[1]);
    }
    what += "; frame " + std::to_string(w.frame) + "; last host call: " +
            (w.calls.empty() ? std::string("none")
                             : w.calls.back().fn + " (frame " + std::to_string(w.calls.back().frame) + ")");
    if (w.lastImport) what += std::string("; last import: ") + w.lastImport;
    w.Fault(what);
    gCrashed = true;
    dbl_in_plugin = 0;
    dbl_depth = 0;
    CONTEXT* c = info->ContextRecord;
    c->Eip = reinterpret_cast<DWORD>(&dbl_enter_return);
    c->Esp = dbl_fd_before[0];
    c->Ebx = dbl_fd_before[1];
    c->Esi = dbl_fd_before[2];
    c->Edi = dbl_fd_before[3];
    c->Ebp = dbl_fd_before[4];
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void EnterPlugin(const char* what, void* fn, void* ecx) {
    World& w = W();
    gCrashed = false;
    dbl_enter(fn, ecx);
    if (gCrashed) return;  // already failed; the registers and the CPU state are the crash's
    const std::string name = what;
    if (dbl_fd_after[0] != dbl_fd_before[0])
        w.Fault(name + ": ESP changed by " +
                std::to_string(static_cast<std::int32_t>(dbl_fd_after[0] - dbl_fd_before[0])));
    for (int r = 0; r < 4; ++r)
        if (dbl_fd_after[r + 1] != dbl_fd_before[r + 1]) w.Fault(name + ": " + kRegs[r] + " not preserved");
    if (dbl_fd_flags & 0x400u) w.Fault(name + ": returned with the direction flag set");
    if (dbl_fd_cw != dbl_host_cw)
        w.Fault(name + ": x87 control word " + Hex(dbl_fd_cw) + ", the host set " + Hex(dbl_host_cw));
    if ((dbl_fd_env[2] & 0xFFFFu) != 0xFFFFu)
        w.Fault(name + ": x87 register stack not empty on return (tag word " + Hex(dbl_fd_env[2] & 0xFFFFu) + ")");
    // The exception flags (bits 0-5) are sticky status, set by ordinary arithmetic.
    if ((dbl_fd_mxcsr & ~0x3Fu) != (dbl_host_mxcsr & ~0x3Fu))
        w.Fault(name + ": MXCSR " + Hex(dbl_fd_mxcsr) + ", the host set " + Hex(dbl_host_mxcsr));
}

void RunFrame() {
    World& w = W();
    ++w.frame;
    w.frameEvents = 0;
    w.frameFunctionCalls = 0;
    w.inFrame = true;
    EnterPlugin("frame call site", reinterpret_cast<void*>(addr::kFrameCallSite), FrameObject());
    w.inFrame = false;
    if (w.frameFunctionCalls != 1)
        w.Fault("frame " + std::to_string(w.frame) + ": HostFrameFunction called " +
                std::to_string(w.frameFunctionCalls) + " times");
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
    if (dbl_in_plugin) {
        // The plug-in calls the host in the state the host gave it.
        if (dbl_stub_flags & 0x400u) w.Fault(std::string(name) + ": called with the direction flag set");
        if (dbl_stub_cw != dbl_host_cw) w.Fault(std::string(name) + ": called with another x87 control word");
        if ((dbl_stub_env[2] & 0xFFFFu) != 0xFFFFu) w.Fault(std::string(name) + ": called with x87 registers in use");
        if ((dbl_stub_mxcsr & ~0x3Fu) != (dbl_host_mxcsr & ~0x3Fu))
            w.Fault(std::string(name) + ": called with other MXCSR control bits");
    }
    if (id < count && specs[id].byteResult) dbl_after[5] = (dbl_after[5] & 0xFFu) | 0xA5A5A500u;
}
