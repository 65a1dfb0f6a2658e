/*
 * Checks the text and path helpers, mostly with tables that pair a result with its expected value
 * and are compared in one loop. The cases sit at the edges where similar helpers differ: empty
 * input, repeated or trailing separators, signs, overflow and names that merely look like "..".
 * Only the link test touches the file system.
 */
#include "support/path.h"
#include "support/text.h"

#include "tests/rig/test.h"

#include <climits>

using namespace ostra;

namespace {

using Views = std::vector<std::string_view>;

} // namespace

TEST(Text, SplitsIntoFieldsWordsAndLines) {
    // split keeps empty fields, so n separators give n + 1 fields and even "" gives one.
    // split_words drops them. split_lines keeps empty lines, but a final newline starts no further
    // line, and a "\r" stays in its line.
    const struct {
        Views found, expected;
    } cases[] = {
        {split("a,,b", ','), {"a", "", "b"}},
        {split("", ','), {""}},
        {split(",", ','), {"", ""}},
        {split_words(" \ta  b\r\n"), {"a", "b"}},
        {split_words("a:b::c:", ":"), {"a", "b", "c"}},
        {split_words(" "), {}},
        {split_lines("a\n\nb"), {"a", "", "b"}},
        {split_lines("a\r\n"), {"a\r"}},
        {split_lines(""), {}},
    };
    for (const auto &[found, expected] : cases)
        EXPECT_EQ(found, expected);

    // The cut is made at the first separator, so the second one stays in the right half.
    const auto halves = cut("k = v = w", " = ");
    ASSERT_TRUE(halves);
    EXPECT_EQ(Views({halves->before, halves->after}), Views({"k", "v = w"}));
    EXPECT_FALSE(cut("kv", "="));

    // take_line shortens the view it is given; the last line needs no newline.
    std::string_view text = "one\ntwo";
    EXPECT_EQ(take_line(text), "one");
    EXPECT_EQ(take_line(text), "two");
    EXPECT_EQ(text, "");
}

TEST(Text, TrimsJoinsAndReplaces) {
    // The pairs own their strings, and helpers that return views need the explicit conversion.
    // Replacing an empty string changes nothing, although it would match everywhere.
    const std::pair<std::string, std::string> cases[] = {
        {std::string{trim("\t a b \r\n")}, "a b"},
        {std::string{trim_left("--a-", "-")}, "a-"},
        {std::string{trim_right("--a-", "-")}, "--a"},
        {replace_all("aXbXc", "X", "--"), "a--b--c"},
        {replace_all("abc", "", "x"), "abc"},
        {backslash_escape(R"(a"b\)", R"("\)"), R"(a\"b\\)"},
        {join(Views{"a", "b", "c"}, ", "), "a, b, c"},
        {join(Views{}, ", "), ""},
        {to_lower("AbC-1"), "abc-1"},
        {to_upper("AbC-1"), "ABC-1"},
    };
    for (const auto &[found, expected] : cases)
        EXPECT_EQ(found, expected);

    // An unfinished last line is ended first: "a" becomes "a\nb\n", and an empty line then adds
    // just one newline.
    std::string lines = "a";
    append_line(lines, "b");
    append_line(lines, "");
    EXPECT_EQ(lines, "a\nb\n\n");
    // The second argument is a set of characters, not a substring: c is found at 2.
    EXPECT_EQ(find_any("abc", "xc"), 2u);
    EXPECT_EQ(find_any("abc", "xy"), std::string_view::npos);
}

TEST(Text, ComparesInAnyLetterCase) {
    EXPECT_TRUE(equals_ignoring_case("ABC", "abc"));
    EXPECT_FALSE(equals_ignoring_case("abc", "abcd"));
    EXPECT_TRUE(starts_with_ignoring_case("Hello", "hE"));
    EXPECT_FALSE(starts_with_ignoring_case("He", "hello"));
    EXPECT_TRUE(contains_ignoring_case("Hello", "LL"));
    EXPECT_TRUE(contains_ignoring_case("x", ""));
    // The match starts at "lo" but runs past the end of the text.
    EXPECT_FALSE(contains_ignoring_case("Hello", "lo!"));
    EXPECT_TRUE(equals_any_ignoring_case("Yes", {"no", "yes"}));
    EXPECT_FALSE(equals_any_ignoring_case("y", {"yes"}));
    constexpr std::string_view words[] = {"Samba", "LDAP"};
    EXPECT_TRUE(equals_any_ignoring_case("ldap", words));
    EXPECT_FALSE(equals_any_ignoring_case("", words));
}

TEST(Text, ReadsNumbersWholeOrFromTheirStart) {
    // The whole text must be a number: a plus sign, a space or a trailing letter refuses it, and
    // so does 9223372036854775808, one more than int64_t holds.
    const std::pair<std::optional<int64_t>, std::optional<int64_t>> whole[] = {
        {parse_integer("42"), 42},           {parse_integer("-7"), -7},
        {parse_integer("ff", 16), 255},      {parse_integer("+7"), std::nullopt},
        {parse_integer(" 7"), std::nullopt}, {parse_integer("7x"), std::nullopt},
        {parse_integer(""), std::nullopt},   {parse_integer("9223372036854775808"), std::nullopt},
    };
    for (const auto &[found, expected] : whole)
        EXPECT_EQ(found, expected);

    // Here leading space is skipped, the rest ignored, and no digits give 0. Base 0 goes by the
    // prefix: 0x1f is 16 + 15 = 31 and 017 is 8 + 7 = 15. leading_int clamps to the range of int.
    const std::pair<int64_t, int64_t> leading[] = {
        {leading_integer("12abc"), 12},
        {leading_integer(" -3"), -3},
        {leading_integer("x"), 0},
        {leading_integer("0x1f", 0), 31},
        {leading_integer("017", 0), 15},
        {leading_int("99999999999"), INT_MAX},
        {leading_int("-99999999999"), INT_MIN},
    };
    for (const auto &[found, expected] : leading)
        EXPECT_EQ(found, expected);

    EXPECT_TRUE(is_all_digits("0123"));
    EXPECT_FALSE(is_all_digits(""));
    EXPECT_FALSE(is_all_digits("12a"));
}

TEST(Path, NamesItsParts) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string{base_name("/a/b")}, "b"},
        {std::string{base_name("b")}, "b"},
        {std::string{base_name("/a/")}, ""},
        {parent_folder("/a/b"), "/a"},
        {parent_folder("/a"), "/"},
        {parent_folder("a"), "."},
        {parent_folder("a/b"), "a"},
    };
    for (const auto &[found, expected] : cases)
        EXPECT_EQ(found, expected);

    for (const char *plain : {"a", "..a", "a b"})
        EXPECT_TRUE(is_plain_name(plain)) << plain;
    for (const char *not_plain : {"", ".", "..", "a/b", "/"})
        EXPECT_FALSE(is_plain_name(not_plain)) << not_plain;
    // Only a whole component of two dots climbs; "..b" and "c.." are ordinary names.
    EXPECT_TRUE(climbs_up("a/../b"));
    EXPECT_TRUE(climbs_up(".."));
    EXPECT_FALSE(climbs_up("a/..b/c.."));
}

TEST(Path, FollowsLinksToWhereAWriteLands) {
    // "second" is relative to /tmp. The chain may end at a missing file, since a write would
    // create it there.
    rig::put_link("/tmp/first", "second");
    rig::put_link("/tmp/second", "/etc/config/missing");
    rig::put_link("/tmp/loop", "loop");
    EXPECT_EQ(follow_links("/tmp/first").value_or(""), "/etc/config/missing");
    EXPECT_EQ(follow_links("/etc/passwd").value_or(""), "/etc/passwd");
    EXPECT_EQ(follow_links("/tmp/loop").error(), ELOOP);
    EXPECT_EQ(follow_links("").error(), ENOENT);
    EXPECT_EQ(follow_links(nullptr).error(), ENOENT);
}
