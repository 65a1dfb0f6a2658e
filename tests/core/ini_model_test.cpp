#include "core/render_ini_text.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

// Texts as people and older writers leave them: blanks, comments, a section twice, a header that no
// section name matches, a missing last line end, line ends of another system.
const char *const starts[] = {
    "",
    "k = 1\n\n[A]\nk = 2\n  x = 3\n\n\n[B]\n; note\nk=4\n[a]\nk = 5\n",
    "  [B]\r\nk = 1\r\n\r\n[C\nx: 2\n[A] ; old]\nk = 3",
    "\n\n[A]\n\n[B]\n\n",
    "[C]\nk = 1\n[C]\nk = 2\n[A]\n",
};

const char *const sections[] = {"", "A", "a", "B", "C", "D"};
const char *const keys[] = {"k", "K", "x", "y"};
const char *const values[] = {"1", "2", "", " 3"};

} // namespace

TEST(IniModel, LeavesTheSameBytesAsTheEngineAfterAnySeriesOfChanges) {
    std::mt19937 random{20261229};
    for (const char *start : starts) {
        for (const bool exists : {true, false}) {
            if (!exists && *start)
                continue;
            for (int series = 0; series < 200; ++series) {
                ostra::IniModel model{start, exists};
                std::string text = start;
                bool file_exists = exists;
                for (int step = 0; step < 12; ++step) {
                    const char *section = sections[random() % std::size(sections)];
                    const int kind = static_cast<int>(random() % 5);
                    const char *key = kind == 4 ? nullptr : keys[random() % std::size(keys)];
                    const char *value = kind >= 2 ? nullptr : values[random() % std::size(values)];
                    const auto expected = ostra::change_ini_text(text, file_exists, section, key, value);
                    ASSERT_TRUE(expected);
                    text = *expected;
                    file_exists = file_exists || (key && value);
                    ASSERT_TRUE(model.change(section, key, value));
                    ASSERT_EQ(model.text(), text)
                        << "start " << start << ", series " << series << ", step " << step;
                    ASSERT_EQ(model.exists(), file_exists);
                    for (const char *read_section : sections)
                        for (const char *read_key : keys)
                            ASSERT_EQ(model.find(read_section, read_key),
                                      ostra::find_ini_text_value(text, read_section, read_key))
                                << read_section << " " << read_key;
                }
            }
        }
    }
}

TEST(IniModel, RefusesWhatTheEngineRefuses) {
    ostra::IniModel model{"[A]\nk = 1\n", true};
    EXPECT_FALSE(model.change("A", "a=b", "1"));
    EXPECT_FALSE(model.change("A", "k", "1\n[B]"));
    EXPECT_FALSE(model.change("A\n", "k", "1"));
    EXPECT_FALSE(model.change("A", "", "1"));
    EXPECT_EQ(model.text(), "[A]\nk = 1\n");
    model.clear();
    EXPECT_FALSE(model.exists());
    EXPECT_EQ(model.text(), "");
    EXPECT_TRUE(model.change("A", "k", nullptr));
    EXPECT_FALSE(model.exists());
}
