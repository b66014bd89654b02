/*
 * Turns the command line into an Options struct in one pass over the arguments, then checks how
 * the options fit together and fills in what was left open. A bad option or combination is
 * reported through Usage, and its status is handed straight back, so the arguments after it are
 * not read. Paths are kept twice, as typed for messages and as converted by dbl::ToWindowsPath for
 * opening. The combination checks and the defaults come after the loop, so they do not depend on
 * the order of the options.
 */
#include "sandbox/options.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "sandbox/console.h"
#include "double/double.h"

namespace sandbox {
namespace {

std::string Narrow(const std::wstring& w) { return dbl::Narrow(w); }

// Gives the folder without a trailing backslash, so callers add one before a file name. A path
// with no backslash at all gives the current folder.
std::wstring ExeDir() {
    wchar_t buf[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    std::wstring p(buf, n);
    const std::size_t slash = p.find_last_of(L'\\');
    return slash == std::wstring::npos ? L"." : p.substr(0, slash);
}

bool EndsWithIgnoringCase(const std::wstring& s, const wchar_t* tail) {
    const std::size_t n = std::wcslen(tail);
    // Without this test a shorter string would make s.size() - n wrap round and index out of
    // range.
    if (s.size() < n) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::towlower(s[s.size() - n + k]) != std::towlower(tail[k])) return false;
    return true;
}

// "COLSxROWS" or "COLS"; false when it is neither.
bool ParseSize(const std::wstring& v, int& cols, int& rows) {
    wchar_t* end = nullptr;
    // For "120x40" the number stops at the x and the rows are read after it; "120" alone succeeds
    // and leaves rows as the caller set it. wcstol returns its largest or smallest value on
    // overflow, which the range test refuses as well.
    const long c = std::wcstol(v.c_str(), &end, 10);
    if (end == v.c_str() || c < 1 || c > 10000) return false;
    // Stored before the rows are checked, so cols may have changed even when the result is false.
    cols = static_cast<int>(c);
    if (*end == L'\0') return true;
    if (*end != L'x') return false;
    const wchar_t* rest = end + 1;
    const long r = std::wcstol(rest, &end, 10);
    if (end == rest || *end != L'\0' || r < 1 || r > 10000) return false;
    rows = static_cast<int>(r);
    return true;
}

}  // namespace

int Usage(const std::string& why) {
    std::fprintf(stderr, "quenmarl-sandbox: %s (see --help)\n", why.c_str());
    return 2;
}

int ParseOptions(int argc, wchar_t** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--models --show"
        // reads "--show" as the folder. At the end of the command line it returns false and leaves
        // i alone.
        auto value = [&](std::wstring& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::wstring v;
        if (a == L"--help" || a == L"-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (a == L"--version") {
            std::printf("quenmarl-sandbox %s\n", QUENMARL_VERSION);
            return -1;
        } else if (a == L"--models") {
            if (!value(v)) return Usage("--models needs a folder");
            o.modelsTyped = v;
            o.models = dbl::ToWindowsPath(v);
            // Keeps the sample folder, and the engine failure that goes with it, out of the
            // defaults below.
            o.defaultModels = false;
        } else if (a == L"--level") {
            if (!value(v)) return Usage("--level needs a JSON level file");
            o.levelTyped = v;
            o.levelFile = dbl::ToWindowsPath(v);
        } else if (a == L"--no-template") {
            o.noTemplate = true;
        } else if (a == L"--no-leader") {
            o.noLeader = true;
        } else if (a == L"--no-player-entity") {
            o.noPlayerEntity = true;
        } else if (a == L"--health") {
            if (!value(v)) return Usage("--health needs a value");
            wchar_t* end = nullptr;
            o.healthValue = std::wcstof(v.c_str(), &end);
            o.health = true;
            // The end pointer stops at the first character that is not part of the number, so
            // "80hp" is refused. An empty value leaves it on the terminator and needs its own
            // test.
            if (v.empty() || *end != L'\0') return Usage("--health takes a number, not " + Narrow(v));
        } else if (a == L"--engine-fails") {
            if (!value(v)) return Usage("--engine-fails needs an MDL file name");
            o.engineFails.push_back(Narrow(v));
        } else if (a == L"--script") {
            if (!value(v)) return Usage("--script needs a file or -");
            o.scriptTyped = v;
            o.script = v == L"-" ? v : dbl::ToWindowsPath(v);
        } else if (a == L"--transcript") {
            if (!value(v)) return Usage("--transcript needs a file");
            o.transcriptTyped = v;
            o.transcript = dbl::ToWindowsPath(v);
        } else if (a == L"--screenshot") {
            if (!value(v)) return Usage("--screenshot needs a file name ending in .svg");
            if (EndsWithIgnoringCase(v, L".png"))
                return Usage("--screenshot " + Narrow(v) +
                             ": this program writes SVG; name a .svg file, or run it through scripts/sandbox, "
                             "which writes the PNG");
            if (!EndsWithIgnoringCase(v, L".svg"))
                return Usage("--screenshot " + Narrow(v) + ": the picture is an SVG image; name a .svg file");
            o.screenshotTyped = v;
            o.screenshot = dbl::ToWindowsPath(v);
        } else if (a == L"--serve") {
            if (!value(v) || !ParseSize(v, o.serveCols, o.serveRows))
                return Usage("--serve needs the terminal's size, COLSxROWS");
        } else if (a == L"--show") {
            o.show = true;
        } else if (a == L"--width") {
            // ParseSize also takes COLSxROWS, so rows is only there to be thrown away, and the
            // search for x refuses "100x40".
            int rows = 0;
            if (!value(v) || !ParseSize(v, o.width, rows) || v.find(L'x') != std::wstring::npos)
                return Usage("--width needs the terminal's columns, a number from 1 to 10000");
        } else if (a == L"--colour" || a == L"--color") {
            if (!value(v)) return Usage("--colour needs auto, always or never");
            if (v == L"auto")
                o.colour = Options::Auto;
            else if (v == L"always")
                o.colour = Options::Always;
            else if (v == L"never")
                o.colour = Options::Never;
            else
                return Usage("--colour takes auto, always or never");
        } else if (a == L"--plugin") {
            if (!value(v)) return Usage("--plugin needs a path");
            o.pluginTyped = v;
            o.plugin = dbl::ToWindowsPath(v);
        } else if (a.compare(0, 9, L"--plugin=") == 0) {
            o.pluginTyped = a.substr(9);
            o.plugin = dbl::ToWindowsPath(o.pluginTyped);
        } else {
            return Usage("unknown option " + Narrow(a));
        }
    }
    if (o.show && o.script.empty()) return Usage("--show goes with --script");
    if (o.width >= 0 && !o.show) return Usage("--width goes with --show");
    // serveCols is still 0 only when no --serve was given, since ParseSize accepts nothing below
    // 1.
    if (o.script.empty() && o.serveCols == 0 && !StdinIsConsole())
        return Usage(
            "interactive mode needs a console (or, on Linux, scripts/sandbox in a terminal); "
            "here give --script FILE");
    if (!o.script.empty() && o.serveCols > 0) return Usage("--serve and --script exclude each other");
    const std::wstring dir = ExeDir();
    if (o.defaultModels) {
        o.models = dir + L"\\sample-models";
        o.modelsTyped = L"the sample folder (" + o.models + L")";
        // Goes in front of the names given with --engine-fails, which stay in the list.
        o.engineFails.insert(o.engineFails.begin(), "Stubborn.mdl");
    }
    if (o.plugin.empty()) {
        o.plugin = dir + L"\\Quenmarl.asi";
        if (GetFileAttributesW(o.plugin.c_str()) == INVALID_FILE_ATTRIBUTES)
            o.plugin = dir + L"\\..\\plugin\\Quenmarl.asi";
        o.pluginTyped = o.plugin;
    }
    return 0;
}

}  // namespace sandbox
