// The table of the plug-in's texts as the checker reads it: every row a player can meet says what
// it means, and a line of the log is matched to its row, with each value of a format present.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugin/words.h"
#include "tools/check/core/plugin_words.h"

namespace {

using qelcheck::kPluginWords;
using qelcheck::LogLineMeaning;
using qelcheck::PluginWord;
using qelcheck::WordChannel;
using qelcheck::WordForm;

TEST(PluginWords, EveryRowSaysWhatItIsAndEveryLoggedLineHasAMeaning) {
    std::set<std::string> names;
    std::set<std::string> texts;
    for (const PluginWord& w : kPluginWords) {
        EXPECT_TRUE(names.insert(w.name).second) << w.name << " stands twice";
        EXPECT_TRUE(texts.insert(w.text).second) << w.name << ": its text stands in another row too";
        EXPECT_NE(*w.means, '\0') << w.name << " says nothing of what it means";
        // A report without a log meaning would be "not a message of this plug-in" under --install.
        const bool logged = w.channel == WordChannel::Report && w.form != WordForm::Piece;
        EXPECT_EQ(w.inLog != nullptr, logged) << w.name;
        if (logged) {
            EXPECT_STREQ(LogLineMeaning(qelcheck::FillFormat(qelcheck::LineFormat(w), {"x", "7"})), w.inLog) << w.name;
        }
        EXPECT_TRUE(!w.wide || w.channel == WordChannel::Hidden) << w.name << ": only hidden texts are UTF-16";
    }
}

TEST(PluginWords, LogLinesMatchTheirRowWithEveryValuePresent) {
    const std::string debuggerOnly = qelcheck::kDebuggerOnlyMeaning;
    const std::string screenOnly = qelcheck::kScreenOnlyMeaning;
    const struct {
        std::string line;
        const char* means;  // null: not a line of the plug-in
    } cases[] = {
        {kModelPathTooLongMessage, "exceed 259 characters"},
        {"Loaded ModModels archive, internal model wolf_body.", "the engine loaded the pair"},
        {"Loaded ModModels archive, internal model .", nullptr},
        {"Loaded ModModels archive, internal model wolf_body", nullptr},
        {"Static NPC spawned. HP -2147483648.", "an NPC was spawned: the plug-in works"},
        {"Static NPC spawned. HP .", nullptr},
        {"Static NPC spawned.", nullptr},
        {"HP 5.", nullptr},
        // The lines the plug-in never logs are its own all the same.
        {"[Quenmarl] Diagnostic F6 menu installed.", debuggerOnly.c_str()},
        {"[Quenmarl] Unsupported frame hook.", debuggerOnly.c_str()},
        {"[Quenmarl] Unsupported frame hook", nullptr},
        {kInitialStatusLine, screenOnly.c_str()},
        {"Behavior: Hunter", screenOnly.c_str()},
        {"ModModels: 600 MDL / 2 TEX (512 listed)", screenOnly.c_str()},
        {"ModModels:  MDL / 2 TEX (512 listed)", nullptr},
        {"ModModels: 1 MDL / 2 TEX ( listed)", nullptr},
        // Names handed to the host are never shown.
        {"QELCustomNPC3(hunter)", nullptr},
        {"asy_bodAwhedH", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = LogLineMeaning(c.line);
        if (c.means == nullptr) {
            EXPECT_EQ(got, nullptr) << '"' << c.line << "\" means " << got;
        } else {
            ASSERT_NE(got, nullptr) << '"' << c.line << "\" is not found";
            EXPECT_NE(std::string(got).find(c.means), std::string::npos) << '"' << c.line << "\" means " << got;
        }
    }
}

TEST(PluginWords, FormatsAreFilledInOrder) {
    EXPECT_EQ(qelcheck::FillFormat(kCountsLineFormat, {"3", "2", "1"}), "ModModels: 3 MDL / 2 TEX (1 listed)");
    EXPECT_EQ(qelcheck::LineFormat(*qelcheck::FindPluginWord("kNoMotionStateMessage")),
              "NPC spawned. The engine did not initialize motion state. HP %d.");
    EXPECT_EQ(qelcheck::LineFormat(*qelcheck::FindPluginWord("kInstalledMessage")),
              "[Quenmarl] Diagnostic F6 menu installed.");
}

}  // namespace
