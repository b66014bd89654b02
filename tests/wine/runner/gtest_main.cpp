// The runner of the Windows test executables that need nothing set up but GoogleTest.

#include <gtest/gtest.h>

#include "tests/wine/runner/gtest_thread.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    qtest::StartGoogleTestThread();
    return RUN_ALL_TESTS();
}
