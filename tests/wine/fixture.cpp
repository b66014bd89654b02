#include "tests/wine/fixture.h"

#include <filesystem>

namespace qtest {
namespace {
std::wstring gPluginPath;

std::wstring TestFolder() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring name = dbl::Widen(std::string(info->test_suite_name()) + "." + info->name());
    for (wchar_t& c : name)
        if (c == L'/') c = L'_';
    return std::wstring(temp) + L"quenmarl-tests\\" + name;
}
}  // namespace

void SetPluginPath(const std::wstring& path) { gPluginPath = path; }
const std::wstring& PluginPath() { return gPluginPath; }

void PluginTest::SetUp() {
    dbl::ResetWorld();
    dir = TestFolder();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    ASSERT_FALSE(ec) << "cannot create the test folder " << dbl::Narrow(dir);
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
