// Writes the kit-made game folders for the tests of the programs themselves (the .exe under Wine,
// the native program): one case into a folder, or the table of cases.
//
//   install-fixture --list            one line per case: NAME UNITS PREFIX-PATH STATUS LEVEL
//   install-fixture CASE FOLDER       writes the case's files into FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "kit/game_folder.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const qelkit::GameFolderCase& c : qelkit::GameFolderCases()) {
            std::printf("%s %zu %s %d %s\n", c.name, c.units, c.inPrefix != nullptr ? c.inPrefix : "-", c.status,
                        c.level);
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: install-fixture --list | install-fixture CASE FOLDER\n");
        return 2;
    }
    return qelkit::WriteGameFolder(argv[1], std::filesystem::u8path(argv[2])) ? 0 : 1;
}
