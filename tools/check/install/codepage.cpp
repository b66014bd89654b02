// The exact ANSI form of a path in a single-byte code page: Windows 1252 built in, the system's
// conversion on Windows.
#include "tools/check/install/codepage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace qelcheck {
namespace {

// Bytes 0x80 to 0x9F of Windows 1252; the five bytes without a letter stand for the C1 control
// of the same value.
constexpr char16_t kHigh1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

bool Cp1252Byte(char16_t unit, std::uint8_t& byte) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        byte = static_cast<std::uint8_t>(unit);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHigh1252[i] == unit) {
            byte = static_cast<std::uint8_t>(0x80 + i);
            return true;
        }
    }
    return false;
}

unsigned EffectiveCodePage(unsigned codePage) {
#ifdef _WIN32
    return codePage == 0 ? GetACP() : codePage;
#else
    return codePage == 0 ? 1252 : codePage;
#endif
}

bool CodePageSupported(unsigned codePage) {
#ifdef _WIN32
    return codePage == 0 || codePage == 1252 || IsValidCodePage(codePage) != 0;
#else
    return codePage == 0 || codePage == 1252;
#endif
}

bool AnsiLength(const std::u16string& path, unsigned codePage, std::size_t& bytes) {
#ifdef _WIN32
    // The game's own conversion, with the flags the plug-in passes, for every code page.
    {
        const std::wstring wide(path.begin(), path.end());
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(codePage == 0 ? CP_ACP : codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                                          static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
        if ((n == 0 && !wide.empty()) || usedDefault) return false;
        bytes = static_cast<std::size_t>(n);
        return true;
    }
#endif
    if (codePage != 1252 && codePage != 0) return false;
    for (char16_t unit : path) {
        std::uint8_t byte = 0;
        if (!Cp1252Byte(unit, byte)) return false;
    }
    bytes = path.size();
    return true;
}

}  // namespace qelcheck
