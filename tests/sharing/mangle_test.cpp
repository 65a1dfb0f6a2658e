/*
 * Checks the conversion between long file names and short forms such as "LongFi~1.txt", in both
 * directions, on folders that the rig fills. Each test puts its files on disk first, because names
 * are looked up there and numbers depend on what the folder holds. Two wrappers turn a failed call
 * into text, so that names and error codes are compared alike. The later tests call the library
 * directly to see the path output, the buffer limits and the flags.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <fmt/core.h>
#include <set>
#include <unistd.h>

namespace {

constexpr char folder[] = "/share/Public/docs";

// Returns the short name, or "error " with the code, so that a failed call shows in the comparison
// instead of leftover buffer text. The default limit of 11 leaves out the dot: "LongFi~1" takes 8
// and "txt" takes 3.
std::string dos_name(const std::string &name, int maxlen = 11, int maxext = 3) {
    char path[256], out[16];
    const int result = Unix_2_Dosname(folder, name.c_str(), path, sizeof path, out, sizeof out, maxlen,
                                      maxext, DOSNAME_NAME);
    return result == 0 ? out : "error " + std::to_string(result);
}

std::string long_name(const std::string &name) {
    char path[256], out[256];
    const int result =
        Dos_2_Unixname(folder, name.c_str(), path, sizeof path, out, sizeof out, 11, 3, DOSNAME_NAME);
    return result == 0 ? out : "error " + std::to_string(result);
}

void files(std::initializer_list<const char *> names) {
    rig::put_folder(folder);
    for (const char *name : names)
        rig::put(std::string{folder} + "/" + name, "");
}

} // namespace

TEST(DosNames, ShortensNamesThatDoNotFit) {
    files({"LongFileName.txt", "abc.html", ".profile", "short.txt", "README", "VeryLongReadme", "x.tar.gz"});
    // A name changes when either part is too long: "abc.html" has a short stem but a four-letter
    // extension. ".profile" has nothing before its dot, so the number alone becomes the stem.
    const std::pair<const char *, const char *> cases[] = {
        {"LongFileName.txt", "LongFi~1.txt"},
        {"abc.html", "ab~1.htm"},
        {".profile", "~1.pro"},
        {"short.txt", "short.txt"},
        {"README", "README"},
        {"VeryLongReadme", "VeryLo~1"},
        {"x.tar.gz", "x.tar.gz"},
        {"", ""},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(dos_name(name), expected) << name;
    // "missing.txt" would fit unchanged, so the error shows that even such a name must exist in
    // the folder.
    EXPECT_EQ(dos_name("missing.txt"), "error -6");
    // An extension limit of 0 leaves ".html" whole instead of cutting it to nothing.
    EXPECT_EQ(dos_name("abc.html", 11, 0), "abc.html");
}

TEST(DosNames, NumbersAreUniqueInTheFolderAndSkipNamesOnDisk) {
    files({"LongFileName.txt", "LongFileOther.txt", "LongFi~1.txt"});
    // A real file already holds number 1, so the two long names share 2 and 3. Comparing sets
    // leaves open which of them gets which.
    const std::set<std::string> short_names{dos_name("LongFileName.txt"), dos_name("LongFileOther.txt")};
    EXPECT_EQ(short_names, (std::set<std::string>{"LongFi~2.txt", "LongFi~3.txt"}));
    for (const char *name : {"LongFileName.txt", "LongFileOther.txt"})
        EXPECT_EQ(long_name(dos_name(name)), name);
    // The name of a real file stands for itself, even when it looks like a shortened one.
    EXPECT_EQ(long_name("LongFi~1.txt"), "LongFi~1.txt");
    EXPECT_EQ(long_name("LongFi~9.txt"), "error -6");
    EXPECT_EQ(long_name("TooLongMain.txt"), "error -6");
}

TEST(DosNames, NumbersGoOnPastNineWithAShorterStem) {
    std::vector<std::string> names;
    rig::put_folder(folder);
    for (int i = 0; i < 11; ++i)
        rig::put(std::string{folder} + "/" + names.emplace_back(fmt::format("ABCDEFlong{:02}.txt", i)), "");
    rig::put(std::string{folder} + "/ABCDEGlong.txt", "");
    std::set<std::string> short_names;
    for (const std::string &name : names)
        short_names.insert(dos_name(name));
    // The tenth number has two digits, so the stem gives up a letter to stay within 8 characters:
    // "ABCDEF~9" is followed by "ABCDE~10".
    std::set<std::string> expected{"ABCDE~10.txt", "ABCDE~11.txt"};
    for (int i = 1; i <= 9; ++i)
        expected.insert(fmt::format("ABCDEF~{}.txt", i));
    EXPECT_EQ(short_names, expected);
    // Numbers count per stem, so the eleven files before it do not use up number 1 here.
    EXPECT_EQ(dos_name("ABCDEGlong.txt"), "ABCDEG~1.txt");
    for (const std::string &name : names)
        EXPECT_EQ(long_name(dos_name(name)), name);
}

TEST(DosNames, ConvertsWholePathsBothWays) {
    files({"LongFileName.txt"});
    rig::put_folder("/share/Public/A Long Folder Name");
    char path[64], name[16];
    EXPECT_EQ(Unix_2_Dosname("/share/Public/A Long Folder Name/", "", path, sizeof path, name, sizeof name,
                             11, 3, DOSNAME_NAME | DOSNAME_PATH),
              0);
    EXPECT_STREQ(path, "/share/Public/A Long~1");
    char unix_path[64], unix_name[32];
    EXPECT_EQ(Dos_2_Unixname("/share/Public/A Long~1", "", unix_path, sizeof unix_path, unix_name,
                             sizeof unix_name, 11, 3, DOSNAME_PATH),
              0);
    EXPECT_STREQ(unix_path, "/share/Public/A Long Folder Name");

    EXPECT_EQ(Unix_2_Dosname("/share/Public/docs/", "LongFileName.txt", path, sizeof path, name, sizeof name,
                             11, 3, DOSNAME_NAME),
              0);
    EXPECT_STREQ(path, "/share/Public/docs");
    EXPECT_STREQ(name, "LongFi~1.txt");
    EXPECT_EQ(Dos_2_Unixname("/share/Public/docs", "LongFi~1.txt", unix_path, sizeof unix_path, unix_name,
                             sizeof unix_name, 11, 3, DOSNAME_NAME),
              0);
    EXPECT_STREQ(unix_name, "LongFileName.txt");
}

TEST(DosNames, RefusesWhatDoesNotFit) {
    files({"LongFileName.txt"});
    char tiny[8], name[16];
    // No file "x" exists, yet the result is -1 and not -6: the path buffer is checked before the
    // name is looked up.
    EXPECT_EQ(Unix_2_Dosname(folder, "x", tiny, sizeof tiny, name, sizeof name, 11, 3, DOSNAME_NAME), -1);
    EXPECT_EQ(
        Unix_2_Dosname(folder, "LongFileName.txt", tiny, sizeof tiny, name, sizeof name, 11, 3, DOSNAME_PATH),
        -1);
    char path[64];
    EXPECT_EQ(
        Unix_2_Dosname(folder, "LongFileName.txt", path, sizeof path, tiny, sizeof tiny, 11, 3, DOSNAME_NAME),
        -2);
    EXPECT_EQ(
        Dos_2_Unixname(folder, "LongFi~1.txt", tiny, sizeof tiny, name, sizeof name, 11, 3, DOSNAME_PATH),
        -3);
    EXPECT_EQ(
        Dos_2_Unixname(folder, "LongFi~1.txt", path, sizeof path, tiny, sizeof tiny, 11, 3, DOSNAME_NAME),
        -4);
    EXPECT_EQ(Unix_2_Dosname(nullptr, "x", path, sizeof path, name, sizeof name, 11, 3, DOSNAME_NAME),
              -EINVAL);
    EXPECT_EQ(Unix_2_Dosname(folder, "x", path, sizeof path, name, sizeof name, 11, 3, 4), -EINVAL);
    EXPECT_EQ(Dos_2_Unixname(folder, nullptr, path, sizeof path, name, sizeof name, 11, 3, 1), -EINVAL);
}

TEST(DosNames, ANameUnderTheRootIsLookedForThere) {
    rig::put("/LongFileName.txt", "");
    rig::put_folder("/share/Public/docs");
    // The working directory is moved away from the root, so a lookup that reduced "/" to an empty
    // folder name would search here and fail.
    ASSERT_EQ(chdir("/share/Public/docs"), 0);
    char path[64], name[32];
    EXPECT_EQ(Unix_2_Dosname("/", "LongFileName.txt", path, sizeof path, name, sizeof name, 11, 3,
                             DOSNAME_NAME | DOSNAME_PATH),
              0);
    EXPECT_STREQ(name, "LongFi~1.txt");
    for (const int type : {int{DOSNAME_NAME}, DOSNAME_NAME | DOSNAME_PATH}) {
        EXPECT_EQ(Dos_2_Unixname("/", "LongFi~1.txt", path, sizeof path, name, sizeof name, 11, 3, type), 0)
            << type;
        EXPECT_STREQ(name, "LongFileName.txt") << type;
    }
}
