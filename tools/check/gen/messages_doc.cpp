// Writes docs/messages.md, the players' page of the plug-in's messages, from the table of the
// plug-in's texts (plugin/words.def): each message exactly as shown, what it means and what to
// do. With --check FILE it compares FILE with the page instead (the test that holds the
// committed page equal to the table).
//
//   quenmarl-messages-doc > docs/messages.md
//   quenmarl-messages-doc --check docs/messages.md
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "tools/check/core/plugin_words.h"

namespace {

using qelcheck::kPluginWords;
using qelcheck::PluginWord;
using qelcheck::WordChannel;
using qelcheck::WordForm;

// A line as a player sees it: a name stands as NAME, a number as N.
std::string Shown(const PluginWord& w) {
    const std::string format = qelcheck::LineFormat(w);
    std::string out;
    for (std::size_t i = 0; i < format.size();) {
        const std::size_t n = qelcheck::ConversionLength(format, i);
        if (n == 0) {
            out += format[i++];
            continue;
        }
        out += format[i + n - 1] == 's' ? "NAME" : "N";
        i += n;
    }
    return out;
}

// A table cell: a bar inside it is escaped, as Markdown tables want.
std::string Cell(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

// The rows of the texts of channels `a` and `b`, in the table's order.
std::string Rows(WordChannel a, WordChannel b) {
    std::string out;
    for (const PluginWord& w : kPluginWords) {
        if ((w.channel != a && w.channel != b) || w.form == WordForm::Piece) continue;
        out += "| \"" + Cell(Shown(w)) + "\" | " + Cell(w.means) + " | " + Cell(*w.toDo != '\0' ? w.toDo : "Nothing.") +
               " |\n";
    }
    return out;
}

std::string Page() {
    std::string page = R"(# Status-line messages

<!-- Generated from plugin/words.def by quenmarl-messages-doc; edit the table there. -->

The line at the foot of the F6 menu tells the outcome of your last Enter on a model. Every
message is also written to the debugger output and appended as one line to `Quenmarl.log`
beside the game's executable (the first line below is never logged). Under Program Files,
Windows redirects the writes of a 32-bit game without a manifest (unless it runs as
administrator), and the log is then in the VirtualStore folder: `%LOCALAPPDATA%\VirtualStore\`
followed by the game folder's path without its drive, for example
`%LOCALAPPDATA%\VirtualStore\Program Files (x86)\The Game\Quenmarl.log`. A spawn whose pair is
loaded for the first time logs two lines: the load, then the NPC. The messages, exactly as
shown, where `NAME` is the model's internal name and `N` the NPC's health in whole points:

| Message | What it means | What to do |
|---|---|---|
)";
    page += Rows(WordChannel::Status, WordChannel::Report);
    page += R"(
## The menu's other lines

The menu's fixed lines, above the page of models (`N` is a count); none of them is logged:

| Line | What it means | What to do |
|---|---|---|
)";
    page += Rows(WordChannel::Menu, WordChannel::Menu);
    page += R"(
## When nothing appears

Start with `quenmarl-check --install GAME-FOLDER`: it checks the build, the path lengths, the
plug-in loader, the plug-in's copies, ModModels and the log, and names the first thing to fix
(see [quenmarl-check.md](quenmarl-check.md#the-installation-check)).

The plug-in writes these lines to the debugger output only (visible with a debug-output viewer),
never on screen or in the log:

| Line | What it means | What to do |
|---|---|---|
)";
    page += Rows(WordChannel::Debugger, WordChannel::Debugger);
    page += R"(
On any other game build the plug-in stays inactive and silent: no menu, no log. Check the build
with `quenmarl-check --game` (see [quenmarl-check.md](quenmarl-check.md)).
)";
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string page = Page();
    if (argc == 1) {
        std::fwrite(page.data(), 1, page.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (argc != 3 || std::string_view(argv[1]) != "--check") {
        std::fprintf(stderr, "usage: quenmarl-messages-doc [--check FILE]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
        return 2;
    }
    const std::string committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (committed != page) {
        std::fprintf(stderr,
                     "%s differs from the table in plugin/words.def: write it anew with quenmarl-messages-doc\n",
                     argv[2]);
        return 1;
    }
    std::printf("%s matches the table\n", argv[2]);
    return 0;
}
