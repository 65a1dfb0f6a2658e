#include <ostra/core.h>

#include "tests/rig/test.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char file[] = "/etc/config/test.conf";
constexpr char trace_log[] = "/var/log/ini_config.log";
constexpr char trace_switch[] = "/var/log/ini_config.log.conf";

std::string field(const char *section, const char *key) {
    char value[2048];
    return Ini_Conf_Get_Field(file, section, key, value, sizeof value) < 0 ? rig::missing : value;
}

} // namespace

TEST(IniText, ReadsValuesAsTheyStand) {
    const std::string wide(1500, 'w');
    rig::put(file, "top=1\n [A] x\n;c=1\nKey=a ; b\n k2 : \"q\"\r\nu:v = 2\nwide=" + wide +
                       "\nyes=Yes\noff=off\n[ B ]\nk=1\n[A]\nlate=1\n");
    const std::string cases[][3] = {
        {"", "top", "1"},     {"A", "top", rig::missing}, {"a", "KEY", "a ; b"},
        {"A", "k2", "\"q\""}, {"A", "u:v", "2"},          {"A", ";c", rig::missing},
        {"A", "wide", wide},  {"B", "k", rig::missing},   {"A", "late", rig::missing}};
    for (const auto &[section, key, value] : cases)
        EXPECT_EQ(field(section.c_str(), key.c_str()), value) << key;

    int found = 0, length = 0;
    char cut[3];
    EXPECT_EQ(ini_gets("A", "wide", "", cut, sizeof cut, file, &found, &length), 2);
    EXPECT_EQ(found + length, 1 + 1500);
    EXPECT_EQ(ini_getbool("A", "yes", 7, file) + ini_getbool("A", "off", 7, file), 1 + 7);
    EXPECT_EQ(ini_putl("A", "l", -42, file) + ini_putf("A", "f", 1.5, file), 2);
    EXPECT_EQ(ini_getl("A", "l", 0, file), -42);
    EXPECT_EQ(field("A", "f"), "1.500000");
    EXPECT_EQ(ini_getf("A", "f", 0, file), 1.5);
}

TEST(IniText, ASizeOfZeroCopiesNothing) {
    rig::put(file, "[A]\nk=value\n");
    char buffer[] = "XXX";
    int found = 0, length = 0;
    EXPECT_EQ(ini_gets("A", "k", "", buffer, 0, file, &found, &length), 0);
    EXPECT_EQ(found + length, 1 + 5);
    EXPECT_EQ(ini_gets("A", "missing", "fallback", buffer, 0, file, nullptr, nullptr), 0);
    EXPECT_STREQ(buffer, "XXX");
}

TEST(IniText, RewritesInItsOwnLayout) {
    const struct {
        const char *before, *section, *key, *value, *after;
    } cases[] = {
        {"[A]\n\n  k=1\n;c\n[B]\nx=1", "A", "K", "2", "[A]\nK = 2\n;c\n\n[B]\nx=1\n"},
        {"[A]\nk=1", "A", "n", "2", "[A]\nk=1\nn = 2\n"},
        {"[A]\nk=1\n\n[B]\n", "A", "n", "2", "[A]\nk=1\nn = 2\n\n[B]\n"},
        {"[A]\nk=1\n", "B", "n", "2", "[A]\nk=1\n\n[B]\nn = 2\n"},
        {"[A]\n\n  k=1\n", "A", "k", "1", "[A]\n\n  k=1\n"},
        {"[A]\nk=1\n", "", "t", "2", "t = 2\n\n[A]\nk=1\n"},
        {"[A]\nk=1\nj=2\n", "A", "k", nullptr, "[A]\nj=2\n"},
        {"[A]\nk=1\n\n[B]\nx=1\n\n[C]\n[D]\n", "B", nullptr, nullptr, "[A]\nk=1\n[C]\n\n[D]\n"},
    };
    for (const auto &[before, section, key, value, after] : cases) {
        rig::put(file, before, 0600);
        EXPECT_EQ(ini_puts(section, key, value, file), 1);
        EXPECT_EQ(rig::content(file), after);
        EXPECT_EQ(rig::mode_of(file), 0600);
    }
}

TEST(IniConf, CreatesOnlyAMissingFileAndReportsFailures) {
    EXPECT_EQ(Ini_Conf_Remove_Section(file, "A"), 1);
    EXPECT_EQ(Ini_Conf_Set_Field_Compatible(file, "A", "k", "v"), -EIO);
    EXPECT_EQ(Ini_Conf_Set_Field(file, "A", "k", "v\n[B]"), -1);
    EXPECT_FALSE(rig::present(file));
    EXPECT_EQ(Ini_Conf_Set_Field_Int(file, "A", "k", 0xffffffff, 0), 1);
    EXPECT_EQ(Ini_Conf_Set_Field_uint64(file, "A", "h", 0x1ffffffff, 1), 1);
    EXPECT_EQ(Ini_Conf_Remove_Field(file, "A", nullptr), -1);
    EXPECT_EQ(rig::content(file), "[A]\nk = -1\nh = 0x1ffffffff\n");
    uint32_t narrow = 0;
    EXPECT_EQ(Ini_Conf_Get_Field_Int(file, "A", "h", &narrow, 1), 11);
    EXPECT_EQ(narrow, 0xffffffff);

    EXPECT_EQ(Ini_Conf_Set_Field("/etc/config", "A", "k", "v"), -1);
    for (const char *folder : {"/etc/config", "/var/lock"}) {
        const rig::ReadOnly unwritable{folder};
        EXPECT_EQ(Ini_Conf_Set_Field(file, "A", "k", "v"), -1);
        EXPECT_EQ(field("A", "k"), "-1");
    }
}

TEST(IniConf, CompatibleCallsTellEmptyCutAndMissingApart) {
    for (const char *path : {file, rig::main_config}) {
        rig::put(path, "[System]\nempty =\nk = 12345\n");
        char value[4] = "x";
        EXPECT_EQ(Ini_Conf_Get_Field(path, "System", "empty", value, sizeof value), -1);
        EXPECT_EQ(Ini_Conf_Get_Field_Compatible(path, "System", "empty", value, sizeof value), 0);
        EXPECT_EQ(Ini_Conf_Get_Field_Compatible(path, "System", "k", nullptr, 0), 6);
        EXPECT_EQ(Ini_Conf_Get_Field_Compatible(path, "System", "k", value, sizeof value), -EBADF);
        EXPECT_STREQ(value, "123");
        EXPECT_EQ(Ini_Conf_Remove_Field_Compatible(path, "System", "k"), 0);
        EXPECT_EQ(Ini_Conf_Get_Field_Compatible(path, "System", "k", value, sizeof value), -ENXIO);
    }
}

TEST(IniBitmap, GrowsAndNeverShrinks) {
    EXPECT_EQ(Ini_Conf_Bitmap_Set_Bit(file, "A", "k", 9), 0);
    EXPECT_EQ(field("A", "k"), "0x200");
    EXPECT_EQ(Ini_Conf_Bitmap_Set_Bit(file, "A", "k", 0) + Ini_Conf_Bitmap_Reset_Bit(file, "A", "k", 9), 0);
    EXPECT_EQ(Ini_Conf_Bitmap_Reset_Bit(file, "A", "k", 40), 0);
    EXPECT_EQ(field("A", "k"), "0x001");
    EXPECT_EQ(Ini_Conf_Bitmap_Is_Bit_Set(file, "A", "k", 0), 1);
    EXPECT_EQ(Ini_Conf_Bitmap_Set_Bit(file, "A", "k", 2048), -1);
    EXPECT_EQ(rig::content(trace_log), "Ini_Conf_Bitmap_Set_Bit: bit is out of maximum bitmap size 2048!\n");

    int bit = 0;
    rig::set("A", "k", "0X" + std::string(512, 'F'), file);
    EXPECT_EQ(Ini_Conf_Bitmap_Get_Set_Count(file, "A", "k"), 2048);
    EXPECT_EQ(Ini_Conf_Bitmap_Get_Next_Free_Bit(file, "A", "k", &bit, 5, 1), -1);
    EXPECT_EQ(bit, 2048);
    rig::set("A", "k", std::string(513, '0'), file);
    EXPECT_EQ(Ini_Conf_Bitmap_Set_Bit(file, "A", "k", 1), -ENOENT);
    rig::set("A", "k", "0x1?", file);
    EXPECT_EQ(Ini_Conf_Bitmap_Get_Next_Free_Bit(file, "A", "k", &bit, 0, 1), -1);
}

TEST(IniBitmap, EnumeratesAsTheVisitorSays) {
    rig::set("A", "k", "0x15", file);
    int bits[2] = {-1, -1};
    EXPECT_EQ(Ini_Conf_Bitmap_Enumerate(file, "A", "k", bits, 1, nullptr, nullptr), 3);
    EXPECT_EQ(bits[1], -1);
    const auto second_only = [](int bit, void *) -> int {
        return bit == 0 ? INI_BITMAP_SKIP : INI_BITMAP_STOP;
    };
    EXPECT_EQ(Ini_Conf_Bitmap_Enumerate(file, "A", "k", bits, 2, second_only, nullptr), 1);
    EXPECT_EQ(bits[0], 2);
}

TEST(IniBitmap, NeverGivesOneBitToTwoProcesses) {
    const auto allocate = [] {
        int failures = 0;
        for (int round = 0, bit = 0; round < 30; ++round)
            failures += Ini_Conf_Bitmap_Get_Next_Free_Bit(file, "A", "k", &bit, 0, 1) != 0;
        return failures;
    };
    for (const pid_t child : {rig::in_child(allocate), rig::in_child(allocate), rig::in_child(allocate)})
        EXPECT_EQ(rig::exit_status_of(child), 0);
    EXPECT_EQ(Ini_Conf_Bitmap_Get_Set_Count(file, "A", "k"), 90);
}

TEST(IniTrace, FollowsItsSwitchFileAndRotates) {
    umask(077);
    rig::put(trace_log, std::string(10'241, 'x'));
    EXPECT_EQ(INI_ERR_TRACE(4, "hidden\n"), -1);
    EXPECT_EQ(INI_ERR_TRACE(1, "%d%%\n", 5), 0);
    EXPECT_EQ(rig::content(trace_log), "5%\n");
    EXPECT_EQ(rig::content("/var/log/ini_config.log.bak").size(), 10'241);
    EXPECT_EQ(rig::mode_of(trace_log), 0666);
    EXPECT_EQ(rig::mode_of("/var/lock/ini_config.log.lck"), 0666);
    EXPECT_EQ(read_umask(), 077);

    rig::put(trace_switch, "ff\n");
    EXPECT_EQ(rig::printed_by([] { EXPECT_EQ(INI_ERR_TRACE(32, "shown\n"), -1); }), "shown\n");
    rig::put(trace_switch, "1:/tmp/trace\n");
    field("A", "k");
    EXPECT_EQ(rig::content("/tmp/trace"), rig::missing);
    // A call reads the switch once, and the next call reads it again.
    rig::put(trace_switch, "4:/tmp/trace\n");
    field("A", "k");
    EXPECT_TRUE(rig::content("/tmp/trace")
                    .starts_with("Ini_Conf_Get_Field: got called with field k.\n\t(pid 0x2)readlock_file("));
    EXPECT_TRUE(rig::content("/tmp/trace").ends_with("(success).\nIni_Conf_Get_Field: leave.\n"));
    const std::string traced = rig::content("/tmp/trace");
    rig::put(trace_switch, "1:/tmp/trace\n");
    field("A", "k");
    EXPECT_EQ(rig::content("/tmp/trace"), traced);
}

TEST(IniTrace, SeesASwitchMadeAfterItsFolderHadSettled) {
    // While the switch is missing, its folder is what gets looked at.
    for (const char *made_by : {"put", "rename"}) {
        rig::erase(trace_switch);
        usleep(80'000);
        field("A", "k");
        field("A", "k");
        if (std::string_view{made_by} == "put") {
            rig::put(trace_switch, "4:/tmp/trace\n");
        } else {
            rig::put("/var/log/new", "4:/tmp/trace\n");
            ASSERT_EQ(std::rename("/var/log/new", trace_switch), 0);
        }
        rig::erase("/tmp/trace");
        field("A", "k");
        EXPECT_TRUE(rig::content("/tmp/trace").starts_with("Ini_Conf_Get_Field: got called")) << made_by;
    }
    // A switch that is there is read each time, whatever its folder shows.
    rig::put(trace_switch, "1:/tmp/trace\n");
    usleep(80'000);
    rig::erase("/tmp/trace");
    field("A", "k");
    EXPECT_EQ(rig::content("/tmp/trace"), rig::missing);
}

TEST(SectionCache, LinesWithANulReadAsNothing) {
    // Found by fuzzing: a key that began with a NUL read as the empty key, which a write then replaced by a
    // line that no reader takes.
    rig::put(file, std::string{"\0=3\nk\0=4\n[s]\nx = 1\n", 19});
    SECT_NODE *list = nullptr;
    ASSERT_EQ(Read_Conf_File(file, &list), 1);
    char *value = nullptr;
    EXPECT_EQ(Get_Conf_String_Pointer(list, "s", "x", &value), 0);
    EXPECT_EQ(Set_Conf_String_Value(list, "s", "", ".B"), -EINVAL);
    EXPECT_EQ(Get_Conf_String_Pointer(list, "", "k", &value), -ENOANO);
    Free_Sect_Node(list);

    // Also found by fuzzing: the pairs of a "[]" section were written back under the section before it.
    rig::put(file, "[a]\nx = 1\n[]\ny = 2\n");
    ASSERT_EQ(Read_Conf_File(file, &list), 2);
    EXPECT_EQ(Update_Conf_File(file, list), 0);
    Free_Sect_Node(list);
    EXPECT_EQ(rig::content(file), "[a]\nx = 1\n\n[]\ny = 2\n\n");

    // And an empty "[]" section first vanished, so that a later "[]" answered for the nameless section.
    rig::put(file, "[]\n[b]\n[]\nx = 2\n");
    ASSERT_EQ(Read_Conf_File(file, &list), 3);
    EXPECT_EQ(Set_Conf_String_Value(list, "c", "k", "v"), 0);
    EXPECT_EQ(Update_Conf_File(file, list), 0);
    Free_Sect_Node(list);
    EXPECT_EQ(rig::content(file), "[]\n\n[b]\n\n[]\nx = 2\n\n[c]\nk = v\n\n");
    ASSERT_EQ(Read_Conf_File(file, &list), 4);
    EXPECT_EQ(Get_Conf_String_Pointer(list, "", "x", &value), -ENODATA);
    Free_Sect_Node(list);
}

TEST(SectionCache, ReadsEditsAndWritesBack) {
    rig::put(file, "a=1\n#c=1\n[ s ]x\n #k = 1\n=2\nb =  two \n[broken\nbig=2147483648", 0600);
    SECT_NODE *list = nullptr;
    ASSERT_EQ(Read_Conf_File(file, &list), 2);
    char value[4];
    int size = 3;
    EXPECT_EQ(Get_Conf_String_Value(list, "s", "b", value, &size), -ENOANO);
    EXPECT_EQ(Get_Conf_String_Value(list, " s ", "B", value, &size), -ENODATA);
    EXPECT_EQ(Get_Conf_String_Value(list, " s ", "b", value, &size), -EOVERFLOW);
    EXPECT_EQ(Get_Conf_String_Value(list, " s ", "b", value, &size), 0);
    EXPECT_STREQ(value, "two");
    int32_t number = 0;
    EXPECT_EQ(Get_Pair_Int32_Value(list->next->pairs, "big", &number), -EOVERFLOW);

    EXPECT_EQ(Set_Conf_String_Value(list, " s ", "b", "a longer one"), 0);
    EXPECT_EQ(Set_Conf_String_Value(list, " s ", "big", nullptr), 0);
    EXPECT_EQ(Set_Conf_Integer_Value(list, "", "a", 2) + Set_Conf_Integer_Value(list, "new", "n", -3), 0);
    EXPECT_EQ(Set_Conf_String_Value(list, "bad", "k", "v\n[x]"), -EINVAL);
    EXPECT_EQ(Set_Conf_String_Value(list, "bad", " k", "v"), -EINVAL);
    EXPECT_EQ(Update_Conf_File(file, list), 0);
    EXPECT_EQ(rig::content(file), "a = 2\n\n[ s ]\n #k = 1\nb = a longer one\n\n[new]\nn = -3\n\n");
    EXPECT_EQ(rig::mode_of(file), 0600);

    EXPECT_EQ(Write_Conf_File("/dev/full", list), -ENOSPC);
    FILE *full = fopen("/dev/full", "w");
    EXPECT_EQ(Write_Sect_Node(full, list), -EIO);
    fclose(full);
    Free_Sect_Node(list);

    EXPECT_EQ(Read_Conf_File("/etc", &list), -ENOMEDIUM);
    EXPECT_EQ(Read_Conf_File("/absent", &list), -ENOENT);
    EXPECT_EQ(Read_Conf_File(rig::main_config, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(SectionCache, APairWithoutAValueIsRefused) {
    rig::put(file, "[s]\nk = v\n");
    SECT_NODE *list = nullptr;
    ASSERT_EQ(Read_Conf_File(file, &list), 1);
    list->pairs->value = nullptr;
    FILE *stream = fopen("/dev/null", "w");
    EXPECT_EQ(Write_Pair_Node(stream, list->pairs), -EINVAL);
    EXPECT_EQ(Write_Sect_Node(stream, list), -EINVAL);
    fclose(stream);
    EXPECT_EQ(Write_Conf_File(file, list), -EINVAL);
    EXPECT_EQ(rig::content(file), "[s]\nk = v\n");
    char value[8];
    int size = sizeof value;
    EXPECT_EQ(Get_Conf_String_Value(list, "s", "k", value, &size), -EINVAL);
    Free_Sect_Node(list);
}
