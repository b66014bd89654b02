// The PE reading behind the plug-in and loader lines: machine, kind, exports, imports and version.
#include "tools/check/install/pe.h"

#include <algorithm>

#include "tools/check/core/bytes.h"

namespace qelcheck {
namespace {

struct View {
    const std::uint8_t* data;
    std::size_t size;
    bool Has(std::uint64_t at, std::uint64_t n) const { return at <= size && size - at >= n; }
    // Bytes past the end read as 0.
    std::uint32_t U16(std::uint64_t at) const { return Has(at, 2) ? Le16(data + at) : 0; }
    std::uint32_t U32(std::uint64_t at) const { return Has(at, 4) ? Le32(data + at) : 0; }
};

struct Sections {
    std::uint64_t table = 0;
    std::uint32_t count = 0;
    std::uint32_t headers = 0;
};

// The file offset of `rva`, as the loader maps the sections; false when no file data backs it.
bool Map(const View& v, const Sections& s, std::uint32_t rva, std::uint64_t& offset) {
    for (std::uint32_t i = 0; i < s.count; ++i) {
        const std::uint64_t h = s.table + 40ull * i;
        const std::uint32_t va = v.U32(h + 12), raw = v.U32(h + 16), pointer = v.U32(h + 20);
        if (rva >= va && rva - va < raw) {
            offset = static_cast<std::uint64_t>(pointer) + (rva - va);
            return offset < v.size;
        }
    }
    if (rva < s.headers && rva < v.size) {
        offset = rva;
        return true;
    }
    return false;
}

// A NUL-terminated name at `rva`, at most 255 bytes; false when it is not in the file.
bool Name(const View& v, const Sections& s, std::uint32_t rva, std::string& out) {
    std::uint64_t at = 0;
    if (!Map(v, s, rva, at)) return false;
    out.clear();
    for (std::uint64_t i = at; i < v.size && out.size() < 256; ++i) {
        if (v.data[i] == 0) return true;
        out.push_back(static_cast<char>(v.data[i]));
    }
    return false;
}

void ReadImports(const View& v, const Sections& s, std::uint32_t rva, PeInfo& info) {
    std::uint64_t at = 0;
    if (rva == 0 || !Map(v, s, rva, at)) return;
    info.importsRead = true;
    for (std::size_t i = 0; i < kMaxPeNames && v.Has(at, 20); ++i, at += 20) {
        const std::uint32_t name = v.U32(at + 12);
        if (name == 0) return;  // the zero descriptor ends the table
        std::string text;
        if (Name(v, s, name, text)) info.imports.push_back(text);
    }
}

void ReadExports(const View& v, const Sections& s, std::uint32_t rva, PeInfo& info) {
    std::uint64_t at = 0;
    if (rva == 0 || !Map(v, s, rva, at) || !v.Has(at, 40)) return;
    const std::uint32_t count = v.U32(at + 24);
    std::uint64_t names = 0;
    if (!Map(v, s, v.U32(at + 32), names)) return;
    for (std::uint32_t i = 0; i < count && i < kMaxPeNames && v.Has(names + 4ull * i, 4); ++i) {
        std::string text;
        if (Name(v, s, v.U32(names + 4ull * i), text)) info.exports.push_back(text);
    }
}

// The first entry of a resource directory at `dir` (section-relative `base`) whose id is `id`, or
// its first entry when `id` is 0; returns the entry's offset word, or false.
bool ResourceEntry(const View& v, std::uint64_t base, std::uint64_t dir, std::uint32_t id, std::uint32_t& word) {
    if (!v.Has(dir, 16)) return false;
    const std::uint32_t n = v.U16(dir + 12) + v.U16(dir + 14);
    for (std::uint32_t i = 0; i < n && i < kMaxPeNames; ++i) {
        const std::uint64_t e = dir + 16 + 8ull * i;
        if (!v.Has(e, 8)) return false;
        if (id == 0 || v.U32(e) == id) {
            word = v.U32(e + 4);
            return base + (word & 0x7FFFFFFFu) < v.size;
        }
    }
    return false;
}

// A node of the version resource: its length, value length, type and key (ASCII, at most 31
// characters), within [at, end). `value` is where its value starts, 4-byte aligned.
struct VersionNode {
    std::uint64_t length = 0;
    std::uint32_t valueLength = 0;
    std::string key;
    std::uint64_t value = 0;
};

bool ReadNode(const View& v, std::uint64_t at, std::uint64_t end, VersionNode& node) {
    if (at + 6 > end || !v.Has(at, 6)) return false;
    node.length = v.U16(at);
    node.valueLength = v.U16(at + 2);
    if (node.length < 6 || at + node.length > end) return false;
    node.key.clear();
    std::uint64_t p = at + 6;
    for (;; p += 2) {
        if (p + 2 > at + node.length || node.key.size() > 31) return false;
        const std::uint32_t c = v.U16(p);
        if (c == 0) break;
        node.key.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    node.value = (p + 2 + 3) & ~std::uint64_t{3};
    return true;
}

// The values of ProductName and InternalName in the first string table under `children`.
void ReadStrings(const View& v, std::uint64_t children, std::uint64_t end, PeInfo& info) {
    for (std::uint64_t at = children; at < end;) {
        VersionNode block;
        if (!ReadNode(v, at, end, block)) return;
        if (block.key == "StringFileInfo") {
            VersionNode table;
            const std::uint64_t blockEnd = at + block.length;
            if (!ReadNode(v, block.value, blockEnd, table)) return;
            const std::uint64_t tableEnd = block.value + table.length;
            for (std::uint64_t s = table.value; s < tableEnd;) {
                VersionNode string;
                if (!ReadNode(v, s, tableEnd, string)) return;
                std::string text;
                for (std::uint64_t c = string.value; c + 2 <= s + string.length && text.size() < 256; c += 2) {
                    const std::uint32_t u = v.U16(c);
                    if (u == 0) break;
                    text.push_back(u >= 0x20 && u < 0x7F ? static_cast<char>(u) : '?');
                }
                if (string.key == "ProductName") info.product = text;
                if (string.key == "InternalName") info.internalName = text;
                s = (s + string.length + 3) & ~std::uint64_t{3};
            }
            return;
        }
        at = (at + block.length + 3) & ~std::uint64_t{3};
    }
}

void ReadVersion(const View& v, const Sections& s, std::uint32_t rva, PeInfo& info) {
    std::uint64_t base = 0;
    if (rva == 0 || !Map(v, s, rva, base)) return;
    std::uint32_t type = 0, name = 0, language = 0;
    // Type 16 is the version resource; it has a name level and a language level under it.
    if (!ResourceEntry(v, base, base, 16, type) || (type & 0x80000000u) == 0) return;
    if (!ResourceEntry(v, base, base + (type & 0x7FFFFFFFu), 0, name) || (name & 0x80000000u) == 0) return;
    if (!ResourceEntry(v, base, base + (name & 0x7FFFFFFFu), 0, language) || (language & 0x80000000u) != 0) return;
    const std::uint64_t entry = base + language;
    std::uint64_t record = 0;
    if (!v.Has(entry, 16) || !Map(v, s, v.U32(entry), record)) return;
    const std::uint32_t length = v.U32(entry + 4);
    if (length < 92 || !v.Has(record, 92)) return;
    static const char kKey[] = "VS_VERSION_INFO";
    for (int i = 0; i < 16; ++i) {
        if (v.U16(record + 6 + 2ull * i) != static_cast<std::uint8_t>(kKey[i])) return;
    }
    const std::uint64_t fixed = record + 40;
    if (v.U32(fixed) != 0xFEEF04BDu) return;
    const std::uint32_t ms = v.U32(fixed + 8), ls = v.U32(fixed + 12);
    info.version[0] = static_cast<std::uint16_t>(ms >> 16);
    info.version[1] = static_cast<std::uint16_t>(ms);
    info.version[2] = static_cast<std::uint16_t>(ls >> 16);
    info.version[3] = static_cast<std::uint16_t>(ls);
    info.haveVersion = true;
    // The string tables follow the fixed record, within the record's own length.
    const std::uint64_t end =
        record + std::min<std::uint64_t>(std::min<std::uint64_t>(length, v.U16(record)), v.size - record);
    ReadStrings(v, record + 92, end, info);
}

}  // namespace

PeInfo ReadPe(const std::uint8_t* data, std::size_t size) {
    PeInfo info;
    const View v{data, size};
    if (!v.Has(0, 64) || data[0] != 'M' || data[1] != 'Z') return info;
    const std::uint64_t pe = v.U32(0x3C);
    if (!v.Has(pe, 24) || v.U32(pe) != 0x00004550u) return info;
    info.machine = static_cast<std::uint16_t>(v.U16(pe + 4));
    Sections s;
    s.count = v.U16(pe + 6);
    const std::uint32_t optionalSize = v.U16(pe + 20);
    info.dll = (v.U16(pe + 22) & 0x2000u) != 0;
    const std::uint64_t o = pe + 24;
    s.table = o + optionalSize;
    if (!v.Has(o, 2) || !v.Has(s.table, 40ull * s.count)) return info;
    info.magic = static_cast<std::uint16_t>(v.U16(o));
    info.isPe = true;
    for (std::uint32_t i = 0; i < s.count; ++i) {
        const std::uint64_t h = s.table + 40ull * i;
        if (static_cast<std::uint64_t>(v.U32(h + 20)) + v.U32(h + 16) > size) info.cutShort = true;
    }
    // The data directories of a PE32 header; a PE32+ file is told by its magic and read no further.
    if (info.magic != 0x10B || optionalSize < 96) return info;
    s.headers = v.U32(o + 60);
    const std::uint32_t directories = v.U32(o + 92);
    const auto directory = [&](std::uint32_t i) -> std::uint32_t {
        return i < directories && 96u + 8u * i + 8u <= optionalSize ? v.U32(o + 96 + 8ull * i) : 0;
    };
    ReadExports(v, s, directory(0), info);
    ReadImports(v, s, directory(1), info);
    ReadVersion(v, s, directory(2), info);
    return info;
}

}  // namespace qelcheck
