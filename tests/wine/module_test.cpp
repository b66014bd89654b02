// The built Quenmarl.asi read from its file: nothing of ours or of a C runtime runs at attach,
// detach or thread start, and the import table holds only the system functions the plug-in
// uses, the formatters behind strsafe and the memory helpers the compiler may emit.

#include <algorithm>
#include <cstring>
#include <set>

#include "tests/wine/fixture.h"

namespace {

using testing::IsEmpty;

class ModuleFile {
public:
    explicit ModuleFile(const std::wstring& path) {
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return;
        LARGE_INTEGER size{};
        if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
            bytes_.resize(static_cast<std::size_t>(size.QuadPart));
            DWORD got = 0;
            if (!ReadFile(f, bytes_.data(), static_cast<DWORD>(bytes_.size()), &got, nullptr) || got != bytes_.size())
                bytes_.clear();
        }
        CloseHandle(f);
        if (bytes_.size() < sizeof(IMAGE_DOS_HEADER)) return;
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes_.data());
        if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
        const auto lfanew = static_cast<std::size_t>(dos->e_lfanew);
        if (lfanew + sizeof(IMAGE_NT_HEADERS32) > bytes_.size()) return;
        nt_ = reinterpret_cast<const IMAGE_NT_HEADERS32*>(bytes_.data() + lfanew);
        if (nt_->Signature != IMAGE_NT_SIGNATURE) nt_ = nullptr;
    }
    bool Valid() const { return nt_ != nullptr; }
    const IMAGE_NT_HEADERS32& Nt() const { return *nt_; }
    std::vector<const IMAGE_SECTION_HEADER*> Sections() const {
        std::vector<const IMAGE_SECTION_HEADER*> out;
        const auto* s = IMAGE_FIRST_SECTION(nt_);
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) out.push_back(s + i);
        return out;
    }
    static std::string Name(const IMAGE_SECTION_HEADER* s) {
        return std::string(reinterpret_cast<const char*>(s->Name), strnlen(reinterpret_cast<const char*>(s->Name), 8));
    }
    const IMAGE_SECTION_HEADER* SectionOf(DWORD rva) const {
        for (const auto* s : Sections())
            if (rva >= s->VirtualAddress && rva < s->VirtualAddress + std::max(s->Misc.VirtualSize, s->SizeOfRawData))
                return s;
        return nullptr;
    }
    // The file bytes at `rva`, or null when they lie outside the file's raw data.
    const std::uint8_t* At(DWORD rva, std::size_t length = 1) const {
        const auto* s = SectionOf(rva);
        if (!s) return nullptr;
        const std::size_t offset = s->PointerToRawData + (rva - s->VirtualAddress);
        if (rva - s->VirtualAddress + length > s->SizeOfRawData || offset + length > bytes_.size()) return nullptr;
        return bytes_.data() + offset;
    }
    const char* Text(DWORD rva) const { return reinterpret_cast<const char*>(At(rva)); }

    // "DLL!Function" for every import, the DLL name in upper case.
    std::vector<std::string> Imports() const {
        std::vector<std::string> out;
        const auto& dir = nt_->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (dir.VirtualAddress == 0) return out;
        for (DWORD d = dir.VirtualAddress;; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
            const auto* desc = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(At(d, sizeof(IMAGE_IMPORT_DESCRIPTOR)));
            if (!desc || desc->Name == 0) break;
            std::string dll = Text(desc->Name);
            for (char& c : dll) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const DWORD names = desc->OriginalFirstThunk ? desc->OriginalFirstThunk : desc->FirstThunk;
            for (DWORD t = names;; t += 4) {
                const auto* thunk = reinterpret_cast<const IMAGE_THUNK_DATA32*>(At(t, 4));
                if (!thunk || thunk->u1.AddressOfData == 0) break;
                if (thunk->u1.Ordinal & IMAGE_ORDINAL_FLAG32)
                    out.push_back(dll + "!#" + std::to_string(thunk->u1.Ordinal & 0xFFFF));
                else
                    out.push_back(dll + "!" + Text(thunk->u1.AddressOfData + 2));
            }
        }
        return out;
    }

private:
    std::vector<std::uint8_t> bytes_;
    const IMAGE_NT_HEADERS32* nt_ = nullptr;
};

class ModuleTest : public testing::Test {
protected:
    ModuleFile file{qtest::PluginPath()};
};

TEST_F(ModuleTest, EntryPointOnlyReturnsTrue) {
    ASSERT_TRUE(file.Valid());
    const DWORD entry = file.Nt().OptionalHeader.AddressOfEntryPoint;
    ASSERT_NE(entry, 0u) << "a DLL without an entry point would still get the C runtime's attach work elsewhere";
    // mov eax, 1; ret 12: the whole of a BOOL WINAPI function of three arguments that returns TRUE.
    const std::uint8_t onlyTrue[] = {0xB8, 0x01, 0x00, 0x00, 0x00, 0xC2, 0x0C, 0x00};
    const std::uint8_t* code = file.At(entry, sizeof onlyTrue);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(code, code + sizeof onlyTrue),
              std::vector<std::uint8_t>(onlyTrue, onlyTrue + sizeof onlyTrue));
}

TEST_F(ModuleTest, NoThreadLocalStorageNoConstructorsNoRuntimeSections) {
    ASSERT_TRUE(file.Valid());
    const auto& tls = file.Nt().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
    EXPECT_EQ(tls.VirtualAddress, 0u);
    EXPECT_EQ(tls.Size, 0u);
    std::vector<std::string> names;
    for (const auto* s : file.Sections()) names.push_back(ModuleFile::Name(s));
    for (const char* runtime : {".tls", ".CRT", ".ctors", ".dtors", ".init_array", ".fini_array", ".eh_frame"})
        EXPECT_EQ(std::count(names.begin(), names.end(), runtime), 0) << runtime;
    // The linker closes .text with the constructor and destructor lists, each a -1 marker, its
    // entries and a 0. Empty, they are the last 16 bytes of .text; a static constructor (or
    // libgcc's frame registration) would put its address into the first list.
    const IMAGE_SECTION_HEADER* text = nullptr;
    for (const auto* s : file.Sections())
        if (ModuleFile::Name(s) == ".text") text = s;
    ASSERT_NE(text, nullptr);
    ASSERT_GE(text->Misc.VirtualSize, 16u);
    const std::uint8_t* tail = file.At(text->VirtualAddress + text->Misc.VirtualSize - 16, 16);
    ASSERT_NE(tail, nullptr);
    const std::uint8_t emptyLists[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(tail, emptyLists, 16), 0) << "the constructor or destructor list is not empty";
}

TEST_F(ModuleTest, ImportsOnlyThePlatformFunctionsTheFormattersAndMemoryHelpers) {
    ASSERT_TRUE(file.Valid());
    // The system functions the plug-in is built on; every one of them is used.
    const std::set<std::string> required = {
        "KERNEL32.DLL!CreateFileW",
        "KERNEL32.DLL!GetFileSizeEx",
        "KERNEL32.DLL!ReadFile",
        "KERNEL32.DLL!WriteFile",
        "KERNEL32.DLL!CloseHandle",
        "KERNEL32.DLL!FindFirstFileW",
        "KERNEL32.DLL!FindNextFileW",
        "KERNEL32.DLL!FindClose",
        "KERNEL32.DLL!GetProcessHeap",
        "KERNEL32.DLL!HeapAlloc",
        "KERNEL32.DLL!HeapFree",
        "KERNEL32.DLL!GetModuleHandleW",
        "KERNEL32.DLL!GetModuleFileNameW",
        "KERNEL32.DLL!GetCurrentProcess",
        "KERNEL32.DLL!ReadProcessMemory",
        "KERNEL32.DLL!VirtualProtect",
        "KERNEL32.DLL!FlushInstructionCache",
        "KERNEL32.DLL!GetCurrentProcessId",
        "KERNEL32.DLL!OutputDebugStringA",
        "KERNEL32.DLL!WideCharToMultiByte",
        "KERNEL32.DLL!lstrlenA",
        "KERNEL32.DLL!lstrlenW",
        "KERNEL32.DLL!lstrcmpiA",
        "KERNEL32.DLL!lstrcmpiW",
        "KERNEL32.DLL!CompareStringOrdinal",
        "USER32.DLL!GetAsyncKeyState",
        "USER32.DLL!GetForegroundWindow",
        "USER32.DLL!GetWindowThreadProcessId",
        // StringCchPrintfA and StringCchPrintfW are inline in the headers and call these.
        "MSVCRT.DLL!_vsnprintf",
        "MSVCRT.DLL!_vsnwprintf",
    };
    // What the compiler may emit for a copy, a fill or a comparison of a block.
    const std::set<std::string> compilerHelpers = {"MSVCRT.DLL!memcpy", "MSVCRT.DLL!memset", "MSVCRT.DLL!memmove",
                                                   "MSVCRT.DLL!memcmp"};
    const std::vector<std::string> imports = file.Imports();
    std::vector<std::string> unexpected, missing;
    for (const std::string& imp : imports)
        if (!required.count(imp) && !compilerHelpers.count(imp)) unexpected.push_back(imp);
    const std::set<std::string> present(imports.begin(), imports.end());
    for (const std::string& imp : required)
        if (!present.count(imp)) missing.push_back(imp);
    EXPECT_THAT(unexpected, IsEmpty());
    EXPECT_THAT(missing, IsEmpty());
    EXPECT_EQ(present.size(), imports.size()) << "an import listed twice";
}

}  // namespace
