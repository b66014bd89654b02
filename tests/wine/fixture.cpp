/*
 * Gives each test a reset host, a new folder and a newly loaded plug-in, in that order; the
 * plug-in's path must be set before the first test runs, and TearDown checks the recorded faults
 * before it unloads the module.
 */
#include "tests/wine/fixture.h"

namespace qtest {
namespace {
std::wstring gPluginPath;
}  // namespace

void SetPluginPath(const std::wstring& path) { gPluginPath = path; }
const std::wstring& PluginPath() { return gPluginPath; }

void PluginTest::SetUp() {
    dbl::ResetWorld();
    const std::string error = folder_.Make("quenmarl-tests");
    ASSERT_EQ(error, "");
    dir = folder_.path().wstring();
    imports().exePath = dir + L"\\game.exe";
    ASSERT_TRUE(dbl::LoadPlugin(gPluginPath, loadOptions)) << testing::PrintToString(w().faults);
}

void PluginTest::TearDown() {
    EXPECT_THAT(w().faults, testing::IsEmpty()) << "the double saw a contract violation";
    dbl::UnloadPlugin();
}

bool PluginTest::Install() { return dbl::InstallPlugin(); }

void PluginTest::InstallOrFail() { ASSERT_TRUE(Install()) << testing::PrintToString(imports().debug); }

}  // namespace qtest
