// minimal-lister: the least work of looking at a folder, and nothing more: list it with
// `opendir` / `readdir`. The checker's `--install` figure is set beside this program run on the
// same game folder.
//
//   minimal-lister FOLDER      exit 0 when the folder was listed

#include <dirent.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal-lister FOLDER\n", stderr);
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    if (dir == nullptr) return 1;
    while (readdir(dir) != nullptr) {
    }
    closedir(dir);
    return 0;
}
