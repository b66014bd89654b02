// The Wine test runner: boots the host double once, then runs every test in this process.

#include <gtest/gtest.h>

#include "tests/wine/fixture.h"
#include "tests/wine/runner/gtest_thread.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qtest::StartGoogleTestThread();
    qtest::SetPluginPath(dbl::PluginPathFromArgs(argc, argv));
    dbl::Boot();
    return RUN_ALL_TESTS();
}
