// The built Quenmarl.asi read from its file: nothing of ours or of a C runtime runs at attach,
// detach or thread start, the import table holds only the system functions the plug-in
// uses, the formatters behind strsafe and the memory helpers the compiler may emit, and the
// plug-in's strings in it are exactly the texts of its table, without their meanings.

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/wine/fixture.h"
#include "tools/check/core/plugin_words.h"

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
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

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

// The strings in `size` bytes: runs of printable ASCII (with tab, CR and LF) of at least two
// characters between NULs, or such runs of UTF-16 units with `wide`. A run that starts after
// another byte is a piece of a number, not a string.
void CollectStrings(const std::uint8_t* data, std::size_t size, bool wide, std::set<std::string>& out) {
    const std::size_t unit = wide ? 2 : 1;
    auto at = [&](std::size_t i) -> unsigned { return wide ? data[i] | data[i + 1] << 8 : data[i]; };
    auto printable = [](unsigned c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\r' || c == '\n'; };
    for (std::size_t i = 0; i + unit <= size;) {
        if (i > 0 && at(i - unit) != 0) {
            i += unit;
            continue;
        }
        std::string run;
        std::size_t j = i;
        for (; j + unit <= size && printable(at(j)); j += unit) run += static_cast<char>(at(j));
        if (run.size() >= 2 && j + unit <= size && at(j) == 0) out.insert(run);
        i = run.empty() ? i + unit : j;
    }
}

// The strings of the data sections (named .data or .rdata, with any $ suffix) of a PE image or
// of a COFF object: `headers` points at the file header, `sections` at the first section header.
void CollectSectionStrings(const std::vector<std::uint8_t>& file, const IMAGE_FILE_HEADER& header,
                           const IMAGE_SECTION_HEADER* sections, bool wide, std::set<std::string>& out) {
    for (WORD i = 0; i < header.NumberOfSections; ++i) {
        const IMAGE_SECTION_HEADER& s = sections[i];
        const std::string name(reinterpret_cast<const char*>(s.Name),
                               strnlen(reinterpret_cast<const char*>(s.Name), 8));
        const std::string base = name.substr(0, name.find('$'));
        if (base != ".data" && base != ".rdata") continue;
        std::size_t size = s.SizeOfRawData;
        // In an image the raw size is rounded up to the file alignment; the virtual size is exact.
        if (s.Misc.VirtualSize != 0 && s.Misc.VirtualSize < size) size = s.Misc.VirtualSize;
        if (s.PointerToRawData > file.size() || file.size() - s.PointerToRawData < size) continue;
        CollectStrings(file.data() + s.PointerToRawData, size, wide, out);
    }
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// Both sides come from the build: the strings that the plug-in's own code put into the module
// (those of the module's data sections less those the validators' objects bring) against the
// table, which the plug-in's code expands into its constants. A text typed in the code, or a row
// that the code never uses, shows here.
TEST_F(ModuleTest, HoldsExactlyTheTextsOfItsTableAndNoneOfTheirMeanings) {
    ASSERT_TRUE(file.Valid());
    std::set<std::string> validators[2];
    std::size_t objects = 0;
    std::string list = QUENMARL_VALIDATOR_OBJECTS;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t bar = std::min(list.find('|', from), list.size());
        const std::vector<std::uint8_t> object = ReadAll(list.substr(from, bar - from));
        ASSERT_GE(object.size(), sizeof(IMAGE_FILE_HEADER)) << list.substr(from, bar - from);
        const auto* header = reinterpret_cast<const IMAGE_FILE_HEADER*>(object.data());
        ASSERT_EQ(header->Machine, IMAGE_FILE_MACHINE_I386) << list.substr(from, bar - from);
        const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(object.data() + sizeof *header);
        ASSERT_LE(sizeof *header + header->NumberOfSections * sizeof *sections, object.size());
        for (int wide = 0; wide < 2; ++wide) CollectSectionStrings(object, *header, sections, wide, validators[wide]);
        ++objects;
        from = bar + 1;
    }
    ASSERT_GT(objects, 0u);

    std::set<std::string> module[2];
    for (int wide = 0; wide < 2; ++wide) {
        CollectSectionStrings(file.Bytes(), file.Nt().FileHeader, IMAGE_FIRST_SECTION(&file.Nt()), wide, module[wide]);
    }
    for (int wide = 0; wide < 2; ++wide) {
        std::set<std::string> table;
        for (const qelcheck::PluginWord& w : qelcheck::kPluginWords)
            if (w.wide == (wide == 1)) table.insert(w.text);
        std::vector<std::string> untabled, unused;
        for (const std::string& s : module[wide])
            if (!validators[wide].count(s) && !table.count(s)) untabled.push_back(s);
        for (const std::string& t : table)
            if (!module[wide].count(t)) unused.push_back(t);
        EXPECT_THAT(untabled, IsEmpty()) << (wide ? "UTF-16 " : "") << "strings of the plug-in that its table lacks";
        EXPECT_THAT(unused, IsEmpty()) << (wide ? "UTF-16 " : "") << "texts of the table that the module lacks";
    }

    // The meanings serve the checker and the docs; the module carries none of them.
    const std::vector<std::uint8_t>& bytes = file.Bytes();
    for (const qelcheck::PluginWord& w : qelcheck::kPluginWords) {
        for (const char* meaning : {w.means, w.toDo, w.inLog}) {
            if (meaning == nullptr || *meaning == '\0') continue;
            const std::string_view m = meaning;
            EXPECT_EQ(std::search(bytes.begin(), bytes.end(), m.begin(), m.end()), bytes.end())
                << w.name << ": " << meaning;
        }
    }
}

}  // namespace
