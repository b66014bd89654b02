// The plug-in's texts with their channels and their meanings for players, every row of
// plugin/words.def, and what a line of the plug-in's log means. Header-only, so that every build
// of the checker's core (natively, the .exe, the WebAssembly module) has the table and its reading
// without a further source file.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qelcheck {

// Where a text goes, and how its line is formed (plugin/words.def says each in full).
enum class WordChannel { Report, Status, Debugger, Menu, Hidden };
enum class WordForm { Whole, Format, Lead, Piece };

struct PluginWord {
    const char* name;  // the plug-in's constant
    bool wide;         // the plug-in holds it in UTF-16; `text` is then its ASCII
    WordChannel channel;
    WordForm form;
    const char* text;   // as the plug-in holds it: a debugger line ends in "\n"
    const char* inLog;  // the line's meaning in a listing of the log; null when it is never logged
    const char* means;  // for a player, in Markdown
    const char* toDo;   // for a player, in Markdown; "" when there is nothing to do
};

#define QUENMARL_WORD(name, type, channel, form, text, inLog, means, toDo) \
    {#name, sizeof(type) != 1, WordChannel::channel, WordForm::form, text, inLog, means, toDo},
constexpr PluginWord kPluginWords[] = {
#include "plugin/words.def"
};
#undef QUENMARL_WORD

// The row named `name`; null when there is none.
inline const PluginWord* FindPluginWord(std::string_view name) {
    for (const PluginWord& w : kPluginWords)
        if (name == w.name) return &w;
    return nullptr;
}

// The length of the printf conversion at `format[i]` ('%', an optional 'l', a letter); 0 when
// there is none.
inline std::size_t ConversionLength(std::string_view format, std::size_t i) {
    if (format[i] != '%') return 0;
    std::size_t n = 1;
    if (i + n < format.size() && format[i + n] == 'l') ++n;
    return i + n < format.size() ? n + 1 : 0;
}

// `format` with its conversions replaced, in order, by `values` (left out when too few).
inline std::string FillFormat(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto value = values.begin();
    for (std::size_t i = 0; i < format.size();) {
        const std::size_t n = ConversionLength(format, i);
        if (n == 0) {
            out += format[i++];
            continue;
        }
        if (value != values.end()) out += *value++;
        i += n;
    }
    return out;
}

// The line that the plug-in writes for `w`, as a format: its conversions stand for the values
// of the moment. A lead stands in the health report; a debugger line loses its line end.
inline std::string LineFormat(const PluginWord& w) {
    std::string_view text = w.text;
    if (w.form == WordForm::Lead) return FillFormat(FindPluginWord("kHealthReportFormat")->text, {text, "%d"});
    if (w.channel == WordChannel::Debugger && !text.empty() && text.back() == '\n') text.remove_suffix(1);
    return std::string(text);
}

// True when `line` is `w`'s line: the same text, each value of a format at least one character.
inline bool IsLineOf(const PluginWord& w, std::string_view line) {
    const std::string format = LineFormat(w);
    if (w.form == WordForm::Whole) return line == format;
    // The literal pieces between the conversions.
    const std::string_view f = format;
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t i = 0; i < f.size();) {
        const std::size_t n = ConversionLength(f, i);
        if (n == 0) {
            ++i;
            continue;
        }
        pieces.push_back(f.substr(from, i - from));
        i += n;
        from = i;
    }
    pieces.push_back(f.substr(from));
    if (pieces.size() == 1) return line == pieces[0];
    // The first piece starts the line, the last ends it, the others follow in order.
    if (line.substr(0, pieces[0].size()) != pieces[0]) return false;
    std::size_t at = pieces[0].size();
    for (std::size_t k = 1; k + 1 < pieces.size(); ++k) {
        const std::size_t found = line.find(pieces[k], at + 1);
        if (found == std::string_view::npos) return false;
        at = found + pieces[k].size();
    }
    const std::string_view last = pieces.back();
    return line.size() > at + last.size() && line.substr(line.size() - last.size()) == last;
}

constexpr char kDebuggerOnlyMeaning[] = "the plug-in sends this line to a debugger, never to the log";
constexpr char kScreenOnlyMeaning[] = "the plug-in shows this line in its menu, never in the log";

// What a line of Quenmarl.log means: a report's meaning, or that the plug-in never logs this
// line of its own; null for a line that is not the plug-in's.
inline const char* LogLineMeaning(std::string_view line) {
    for (const PluginWord& w : kPluginWords)
        if (w.channel == WordChannel::Report && w.inLog != nullptr && IsLineOf(w, line)) return w.inLog;
    for (const PluginWord& w : kPluginWords) {
        if (w.channel == WordChannel::Debugger && IsLineOf(w, line)) return kDebuggerOnlyMeaning;
        if ((w.channel == WordChannel::Status || w.channel == WordChannel::Menu) && IsLineOf(w, line))
            return kScreenOnlyMeaning;
    }
    return nullptr;
}

}  // namespace qelcheck
