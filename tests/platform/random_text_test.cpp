#include <ostra/platform.h>

#include "tests/rig/test.h"

#include <cctype>
#include <set>
#include <string>

TEST(RandomText, IsLettersAndDigitsOfTheLengthAsked) {
    std::set<std::string> seen;
    std::set<char> characters;
    for (int round = 0; round < 50; ++round) {
        char text[9];
        memset(text, 'x', sizeof text);
        ASSERT_EQ(Get_Random_String(text, 8), 0);
        ASSERT_EQ(text[8], '\0');
        for (const char c : std::string{text})
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << text;
        EXPECT_EQ(strlen(text), 8u);
        seen.insert(text);
        characters.insert(text, text + 8);
    }
    EXPECT_EQ(seen.size(), 50u);
    EXPECT_GT(characters.size(), 40u);

    char empty[1] = {'x'};
    EXPECT_EQ(Get_Random_String(empty, 0), 0);
    EXPECT_EQ(empty[0], '\0');
    EXPECT_EQ(Get_Random_String(nullptr, 6), -1);
    EXPECT_EQ(Get_Random_String(empty, -1), -1);
}
