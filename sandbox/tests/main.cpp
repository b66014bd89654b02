// The sandbox's test runner, under Wine: boots the host double once and takes the plug-in's
// path (--plugin=PATH) and the sample folder's (--samples=DIR) from the command line.

#include <gtest/gtest.h>

#include <cstring>

#include "double/double.h"
#include "tests/wine/runner/gtest_thread.h"
#include "sandbox/tests/sandbox_test.h"

namespace sandboxtest {
std::wstring gPlugin, gSamples, gCaseTwins, gLevels;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qtest::StartGoogleTestThread();
    sandboxtest::gPlugin = dbl::PluginPathFromArgs(argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--samples=", 10) == 0)
            sandboxtest::gSamples = dbl::ToWindowsPath(argv[i] + 10);
        else if (std::strncmp(argv[i], "--case-twins=", 13) == 0)
            sandboxtest::gCaseTwins = dbl::ToWindowsPath(argv[i] + 13);
        else if (std::strncmp(argv[i], "--levels=", 9) == 0)
            sandboxtest::gLevels = dbl::ToWindowsPath(argv[i] + 9);
    dbl::Boot();
    return RUN_ALL_TESTS();
}
