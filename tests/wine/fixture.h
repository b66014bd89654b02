// A fresh plug-in in a fresh host for every test, with a folder of its own.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "double/double.h"
#include "plugin/facts.h"
#include "plugin/words.h"
#include "tests/common/test_folder.h"

namespace qtest {

void SetPluginPath(const std::wstring& path);
const std::wstring& PluginPath();

class PluginTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls InitializeASI; true when the plug-in reported its install.
    bool Install();
    // Installs and fails the test when that does not work.
    void InstallOrFail();

    dbl::World& w() { return dbl::W(); }
    dbl::Imports& imports() { return dbl::W().imports; }

    qtest::TestFolder folder_;  // removed after the plug-in is unloaded, kept when the test fails
    std::wstring dir;           // this test's own folder: the executable's folder of the host
    std::wstring ModModels() const { return dir + L"\\ModModels"; }
    dbl::LoadOptions loadOptions;
};

}  // namespace qtest
