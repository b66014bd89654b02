/*
 * Assembles a small PE file in a zero-filled buffer of fixed size, 0x1400 bytes, from a spec whose
 * fields can each be changed. Headers come first, then one section with the export directory in
 * its first half and the version resource in its second. Both parts are optional, and a part left
 * out keeps its data directory zero. Lengths that depend on nested content are written after that
 * content, and text relies on the zero fill for its terminators.
 */
#include "kit/plugin_dll.h"

#include "kit/qelkit.h"

namespace qelkit {
namespace {

// Offset x within the section lies at kHeaders + x in the file and at kSectionRva + x in memory:
// the resources start at file offset 0xC00 and at RVA 0x1800. The export data must end before
// 0x7F0 to stay clear of the address used for the functions and of the resources.
constexpr std::uint32_t kHeaders = 0x400;
constexpr std::uint32_t kSectionRva = 0x1000;
constexpr std::uint32_t kSectionSize = 0x1000;
constexpr std::uint32_t kExports = 0x000;    // within the section
constexpr std::uint32_t kResources = 0x800;  // within the section

// Widens ASCII to UTF-16 by zero-extending each byte.
void PutWide(Image& b, std::uint32_t at, const char* text) {
    for (; *text != '\0'; ++text, at += 2) Put16(b, at, static_cast<std::uint8_t>(*text));
}

std::uint32_t Align4(std::uint32_t n) { return (n + 3) & ~3u; }

// A version-resource node at `at`: its length, value length and type, its key, padding to 4
// bytes; returns the offset of its value.
std::uint32_t PutNode(Image& b, std::uint32_t at, std::uint16_t valueLength, std::uint16_t type,
                      const std::string& key) {
    // The length word at `at` is left to the caller, who knows it only once the children are
    // written. The key starts at byte 6 and its terminator counts: "StringFileInfo" takes 6 + 30 =
    // 36 bytes, so its value follows at 36 with no padding.
    Put16(b, at + 2, valueLength);
    Put16(b, at + 4, type);
    PutWide(b, at + 6, key.c_str());
    return Align4(at + 6 + 2 * static_cast<std::uint32_t>(key.size() + 1));
}

// The StringFileInfo block with one string table (U.S. English, Unicode) at `at`; returns its end.
std::uint32_t PutStrings(Image& b, std::uint32_t at, const std::vector<std::pair<std::string, std::string>>& strings) {
    const std::uint32_t table = PutNode(b, at, 0, 1, "StringFileInfo");
    std::uint32_t next = PutNode(b, table, 0, 1, "040904B0");
    for (const auto& [key, value] : strings) {
        const std::uint32_t start = next;
        // For text the value length counts characters with the terminator, not bytes.
        // "InternalName" = "Quenmarl" gives 9: the value starts at 32 and ends at 50, so the
        // node's length is 50 and the next node starts at 52.
        const std::uint32_t v = PutNode(b, start, static_cast<std::uint16_t>(value.size() + 1), 1, key);
        PutWide(b, v, value.c_str());
        const std::uint32_t end = v + 2 * static_cast<std::uint32_t>(value.size() + 1);
        Put16(b, start, static_cast<std::uint16_t>(end - start));
        next = Align4(end);
    }
    // Unlike a string's own length, the two enclosing lengths include the padding after the last
    // string.
    Put16(b, table, static_cast<std::uint16_t>(next - table));
    Put16(b, at, static_cast<std::uint16_t>(next - at));
    return next;
}

}  // namespace

std::vector<std::uint8_t> BuildPluginDll(const PluginDllSpec& spec) {
    Image b(kHeaders + kSectionSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    const std::uint32_t pe = 0x80;
    Put32(b, 0x3C, pe);
    b[pe] = 'P';
    b[pe + 1] = 'E';
    Put16(b, pe + 4, spec.machine);
    Put16(b, pe + 6, 1);      // NumberOfSections
    Put16(b, pe + 20, 0xE0);  // SizeOfOptionalHeader
    Put16(b, pe + 22, static_cast<std::uint16_t>(0x0102 | (spec.dll ? 0x2000 : 0)));
    // With pe at 0x80 the optional header starts at 0x98 and the section header at 0x178. These
    // offsets are those of PE32 and do not move when the spec changes optionalMagic.
    const std::uint32_t o = pe + 24;
    Put16(b, o, spec.optionalMagic);
    Put32(b, o + 28, 0x10000000);  // ImageBase
    Put32(b, o + 32, 0x1000);      // SectionAlignment
    Put32(b, o + 36, 0x200);       // FileAlignment
    Put32(b, o + 56, kSectionRva + kSectionSize);
    Put32(b, o + 60, kHeaders);
    Put16(b, o + 68, 2);
    Put32(b, o + 92, 16);
    const std::uint32_t s = o + 0xE0;
    PutText(b, s, ".rdata");
    Put32(b, s + 8, kSectionSize);
    Put32(b, s + 12, kSectionRva);
    Put32(b, s + 16, kSectionSize);
    Put32(b, s + 20, kHeaders);
    Put32(b, s + 36, 0x40000040);

    // Export directory: the names sorted as given, one function each; the name table and the
    // names follow the 40-byte directory.
    const std::uint32_t sec = kHeaders;
    if (!spec.exports.empty()) {
        const auto n = static_cast<std::uint32_t>(spec.exports.size());
        const std::uint32_t d = sec + kExports;
        // Offsets from the directory's start. For the single name "InitializeASI" the tables lie
        // at 40, 44 and 48, the text at 50, and the directory's size becomes 64.
        const std::uint32_t functions = 40, names = functions + 4 * n, ordinals = names + 4 * n;
        std::uint32_t text = ordinals + 2 * n;
        Put32(b, d + 16, 1);  // ordinal base
        Put32(b, d + 20, n);
        Put32(b, d + 24, n);
        Put32(b, d + 28, kSectionRva + functions);
        Put32(b, d + 32, kSectionRva + names);
        Put32(b, d + 36, kSectionRva + ordinals);
        for (std::uint32_t i = 0; i < n; ++i) {
            // The address must lie outside the export directory's range, since an address inside
            // it is read as a forwarder string.
            Put32(b, d + functions + 4 * i, kSectionRva + 0x7F0);  // some code, never run
            Put32(b, d + names + 4 * i, kSectionRva + text);
            Put16(b, d + ordinals + 2 * i, static_cast<std::uint16_t>(i));
            PutText(b, sec + text, spec.exports[i]);
            text += static_cast<std::uint32_t>(spec.exports[i].size()) + 1;
        }
        Put32(b, o + 96, kSectionRva + kExports);
        Put32(b, o + 100, text);
    }

    // Resources: type 16 (version), name 1, language 0x409, one data entry with the version record.
    if (spec.versionResource) {
        // Each of the three directory levels takes a 16-byte header and one 8-byte entry, hence
        // the offsets 0, 24 and 48, the data entry at 72 and the record at 88. The high bit marks
        // an offset that leads to another directory. Those offsets count from the resource root,
        // but the data entry holds an RVA.
        const std::uint32_t r = sec + kResources;
        Put16(b, r + 14, 1);  // one entry by id
        Put32(b, r + 16, 16);
        Put32(b, r + 20, 0x80000000u | 24);
        Put16(b, r + 24 + 14, 1);
        Put32(b, r + 24 + 16, 1);
        Put32(b, r + 24 + 20, 0x80000000u | 48);
        Put16(b, r + 48 + 14, 1);
        Put32(b, r + 48 + 16, 0x409);
        Put32(b, r + 48 + 20, 72);  // the data entry
        const std::uint32_t data = 88;
        const std::uint32_t v = r + data;
        // The record's header and key take 40 bytes and the fixed version data 52, so the strings
        // start at 92. PutStrings returns a file offset, hence the subtraction.
        const std::uint32_t length = spec.strings.empty() ? 40 + 52 : PutStrings(b, v + 40 + 52, spec.strings) - v;
        Put32(b, r + 72, kSectionRva + kResources + data);
        Put32(b, r + 76, length);
        Put16(b, v, static_cast<std::uint16_t>(length));
        Put16(b, v + 2, 52);
        PutWide(b, v + 6, "VS_VERSION_INFO");
        Put32(b, v + 40, 0xFEEF04BD);
        Put32(b, v + 44, 0x10000);
        // Two 16-bit parts share a word, the first in the high half: 1.1 becomes 0x00010001. The
        // same pair is written again below as the product version.
        Put32(b, v + 48, static_cast<std::uint32_t>(spec.version[0]) << 16 | spec.version[1]);
        Put32(b, v + 52, static_cast<std::uint32_t>(spec.version[2]) << 16 | spec.version[3]);
        Put32(b, v + 56, static_cast<std::uint32_t>(spec.version[0]) << 16 | spec.version[1]);
        Put32(b, v + 60, static_cast<std::uint32_t>(spec.version[2]) << 16 | spec.version[3]);
        Put32(b, o + 112, kSectionRva + kResources);
        Put32(b, o + 116, data + length);
    }
    return b;
}

PluginDllSpec ProjectProgramSpec(const std::string& internalName) {
    PluginDllSpec spec;
    spec.dll = false;
    spec.exports.clear();
    // Only the two name strings change; company and product stay, so the program still counts as
    // the project's.
    for (auto& [key, value] : spec.strings) {
        if (key == "InternalName") value = internalName;
        if (key == "OriginalFilename") value = internalName + ".exe";
    }
    return spec;
}

PluginDllSpec LoaderDllSpec() {
    PluginDllSpec spec;
    spec.exports = {"DirectInput8Create"};
    spec.versionResource = false;
    spec.strings.clear();
    return spec;
}

}  // namespace qelkit
