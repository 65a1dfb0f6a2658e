#include <ostra/system.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <string>

namespace {

// Facts such as the model and the build number come from here, apart from the settings that the
// setters write.
constexpr char factory_config[] = "/etc/default_config/Ostra.conf";

// Calls a getter on a buffer full of question marks, so that a getter which writes nothing shows
// up as '?' and not as an empty text. The conversion through c_str() cuts the text at the first
// NUL; a std::string keeps one behind its last character, so even an unterminated answer ends
// there.
std::string text_of(int (*getter)(char *, int), int size = 64, int *result = nullptr) {
    std::string buffer(size, '?');
    const int got = getter(buffer.data(), size);
    if (result)
        *result = got;
    return buffer.c_str();
}

// A test cannot create files under /proc, so the line goes into an ordinary file that the rig then
// shows at the /proc path.
void show_hardware_version(const std::string &line) {
    rig::put("/tmp/hw_version", line);
    rig::show_file_at("/proc/xkinfo/hw_version", "/tmp/hw_version");
}

} // namespace

TEST(Identity, NamesAreSettingsWithDefaults) {
    const struct {
        int (*getter)(char *, int);
        const char *key, *fallback;
    } names[] = {{Get_Server_Name, "Server Name", "Ostra"},
                 {Get_Server_Comment, "Server Comment", "Ostra Server"},
                 {Get_Workgroup_Name, "Workgroup", "WORKGROUP"},
                 {Get_SubModel_Name, "SubModel", "NAS"}};
    for (const auto &name : names) {
        int result = 1;
        EXPECT_EQ(text_of(name.getter, 64, &result), name.fallback);
        EXPECT_EQ(result, 0);
        rig::set("System", name.key, "");
        EXPECT_EQ(text_of(name.getter, 64, &result), "");
        // A key that is stored but empty differs from an absent one: absent gives the fallback and
        // 0, empty gives an empty text and -EINTR.
        EXPECT_EQ(result, -EINTR) << name.key;
        rig::set("System", name.key, "Storeroom");
        // The size counts the terminator, so 6 leaves room for five characters of "Storeroom".
        EXPECT_EQ(text_of(name.getter, 6), "Store");
        EXPECT_EQ(name.getter(nullptr, 8), -EINTR);
    }
    EXPECT_EQ(Get_System_Codepage(), 850);
    rig::set("System", "Code Page", "");
    // The same distinction holds for the number: an absent code page is 850, an empty one is 0.
    EXPECT_EQ(Get_System_Codepage(), 0);
}

TEST(Identity, FactoryFactsKeepTheirDefaultsWhenAbsent) {
    EXPECT_EQ(text_of(Get_System_Version), "1.0");
    EXPECT_EQ(text_of(Get_Internal_Model_Name), "NAS");
    rig::put(factory_config, "[System]\nModel = XK-451\nBuild Number = 20261228\nPatch Install Date = 99\n");
    // The display name is looked up by the model name, so this key has to equal the Model written
    // above.
    rig::fact("Display Names", "XK-451", "XK-451 Pro");
    int result = 1;
    EXPECT_EQ(text_of(Get_Model_Name, 64, &result), "XK-451");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text_of(Get_Display_Model_Name), "XK-451 Pro");
    EXPECT_EQ(text_of(Get_Build_Number), "20261228");
    // The file above names neither a system number nor a patch number, so these two still give
    // their defaults beside keys that were found.
    EXPECT_EQ(text_of(Get_System_Number), "0101");
    EXPECT_EQ(text_of(Get_Patch_Number), "0");
    EXPECT_EQ(Get_Patch_Install_Date(), 99);
    EXPECT_LT(Get_Model_Name(nullptr, 8), 0);

    EXPECT_EQ(Set_System_Version("9.9"), 0);
    EXPECT_EQ(rig::setting("System", "Version"), "9.9");
    // The setter writes to the settings and succeeds, yet the getter does not read that key, so
    // the reported version stays as it was.
    EXPECT_EQ(text_of(Get_System_Version), "1.0");
}

TEST(Identity, NetwareNameIsDerivedFromTheServerName) {
    rig::set("System", "Server Name", "abcdefghijklmnopqrst");
    int result = 1;
    // The first 13 letters of the server name are kept and "NW" is appended, which makes 15
    // characters: a to m, then NW.
    EXPECT_EQ(text_of(Get_Netware_Server_Name, 64, &result), "abcdefghijklmNW");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text_of(Get_Netware_Server_Name, 5), "abcd");
    rig::set("System", "Server Name", "");
    // With an empty server name the suffix is still written, and only the return value tells of
    // the problem.
    EXPECT_EQ(text_of(Get_Netware_Server_Name, 64, &result), "NW");
    EXPECT_EQ(result, -EINTR);

    rig::stand_ins({"/sbin/reboot", "/sbin/lcd_tool"});
    EXPECT_EQ(Set_Netware_Server_Name("NETBOX", 0), 0);
    EXPECT_EQ(text_of(Get_Netware_Server_Name), "NETBOX");
    // The second argument decides whether the display tool and the reboot are run; with 0 the name
    // is only stored.
    EXPECT_COMMANDS();
    EXPECT_EQ(Set_Netware_Server_Name("NETBOX", 1), 0);
    EXPECT_COMMANDS("/sbin/lcd_tool -s 4", "/sbin/reboot");

    const rig::ReadOnly settings;
    // The name cannot be stored, so the call must fail before it reboots. The empty command list
    // below proves it, since the check above has already taken the earlier commands.
    EXPECT_EQ(Set_Netware_Server_Name("OTHER", 1), -EIO);
    EXPECT_EQ(Set_Server_Comment("Attic"), -EIO);
    EXPECT_EQ(Set_Workgroup_Name("HOME"), -EIO);
    EXPECT_EQ(Set_System_Version("1"), -EIO);
    EXPECT_COMMANDS();
}

TEST(Identity, CommentAndWorkgroupAreStored) {
    EXPECT_EQ(Set_Server_Comment("Attic box"), 0);
    EXPECT_EQ(Set_Workgroup_Name("HOME"), 0);
    EXPECT_EQ(text_of(Get_Server_Comment), "Attic box");
    EXPECT_EQ(text_of(Get_Workgroup_Name), "HOME");
    // A line break in a value would let the rest of it become a section of its own in the settings
    // file, so the value is refused and the old one stays.
    EXPECT_EQ(Set_Workgroup_Name("HOME\n[Other]"), -EIO);
    EXPECT_EQ(text_of(Get_Workgroup_Name), "HOME");
}

TEST(Identity, PlatformNameIsTheFirstLineOfTheBootFile) {
    int result = 0;
    // The fallback name is put in the buffer even though the return value reports that the boot
    // file is absent.
    EXPECT_EQ(text_of(Get_Platform_Name, 64, &result), "XK-NASXXX");
    EXPECT_EQ(result, -EINTR);
    rig::put("/etc/config/BOOT.conf", "XK-X86\nsecond\n");
    EXPECT_EQ(text_of(Get_Platform_Name, 64, &result), "XK-X86");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(text_of(Get_Platform_Name, 3), "XK");
    // An empty boot file counts as read: the name is empty and the result is 0, with no fallback.
    rig::put("/etc/config/BOOT.conf", "");
    EXPECT_EQ(text_of(Get_Platform_Name, 64, &result), "");
    EXPECT_EQ(result, 0);
}

TEST(Identity, EditionFlagsAndFunctionSwitches) {
    EXPECT_EQ(Is_Generic_Version() + Is_RU() + Is_STORAGE_V2() + Is_HVX_Installed() + Is_ECC_Ram(), 0);
    EXPECT_EQ(Is_EncryptFS_Support(), 0);
    // Without a configuration file, external encryption counts as supported, while the two
    // switches around it count as off.
    EXPECT_EQ(Is_External_EncryptFS_Support(), 1);
    EXPECT_EQ(Is_Realtime_Transcoding_Support(), 0);
    // The flag files are empty, because their presence alone counts.
    for (const char *flag : {"/etc/IS_G", "/etc/IS_RU", "/etc/IS_STORAGE_V2", "/mnt/HDA_ROOT/.HVX.installed"})
        rig::put(flag, "");
    EXPECT_EQ(Is_Generic_Version() + Is_RU() + Is_STORAGE_V2(), 3);
    // The installed mark on the disk is not enough; the file under /var/zfunc has to be there as
    // well.
    EXPECT_EQ(Is_HVX_Installed(), 0);
    rig::put("/var/zfunc/.HVX", "");
    EXPECT_EQ(Is_HVX_Installed(), 1);

    rig::set("RAM", "UseECC", "yes", "/var/.system.info");
    EXPECT_EQ(Is_ECC_Ram(), 1);
    rig::set("RAM", "UseECC", "false", "/var/.system.info");
    EXPECT_EQ(Is_ECC_Ram(), 0);
    // Both the word TRUE and the digit 1 switch a function on.
    rig::put("/var/.application.conf", "[FUNC]\nENCRYPTFS = TRUE\nEXT_ENCRYPTFS = 0\nRTT = 1\n");
    EXPECT_EQ(Is_EncryptFS_Support(), 1);
    EXPECT_EQ(Is_External_EncryptFS_Support(), 0);
    EXPECT_EQ(Is_Realtime_Transcoding_Support(), 1);

    No_Restart_HTTPD_FLAG(1);
    EXPECT_EQ(rig::content("/tmp/.no_restart_thttpd"), "");
    No_Restart_HTTPD_FLAG(0);
    EXPECT_FALSE(rig::present("/tmp/.no_restart_thttpd"));
    // Anyone may put a link of that name into /tmp first: the flag is made in its place, not at the target.
    rig::put("/tmp/kept", "precious");
    rig::put_link("/tmp/.no_restart_thttpd", "/tmp/kept");
    No_Restart_HTTPD_FLAG(1);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    EXPECT_EQ(rig::content("/tmp/.no_restart_thttpd"), "");
    rig::erase("/tmp/.no_restart_thttpd");
    // This link points at a file that does not exist. Opening the flag for writing through it
    // would create the target, which the first case, with its existing target, could not show.
    rig::put_link("/tmp/.no_restart_thttpd", "/tmp/made_through_the_link");
    No_Restart_HTTPD_FLAG(1);
    EXPECT_FALSE(rig::present("/tmp/made_through_the_link"));
    EXPECT_EQ(rig::content("/tmp/.no_restart_thttpd"), "");
}

TEST(Identity, ModelTestsUseTheHardwareCodeReadOnce) {
    show_hardware_version("HW 0x1a\n");
    // The 0x prefix makes the code hexadecimal: 1 * 16 + 10 = 26.
    EXPECT_EQ(Get_Model_Num(), 26);
    EXPECT_EQ(Is_535(), 1);
    EXPECT_EQ(Is_535P() + Is_358() + Is_x98_Pro() + Is_usb3_support(), 0);
    EXPECT_EQ(Is_x92_New_MB(), 1);
    show_hardware_version("HW 15\n");
    // The file now says 15, but the code was kept from the first reading. The tests after this one
    // expect other codes, so they rely on running where none has been read yet.
    EXPECT_EQ(Get_Model_Num(), 26);
    EXPECT_EQ(text_of(Get_Hardware_Version), "1.0");
    EXPECT_EQ(Get_Hardware_Version(nullptr, 0), 0);
    EXPECT_EQ(Get_USB_Slot_Count(), 5);
    EXPECT_EQ(CouldPROIIUpdate(7), 1);
}

TEST(Identity, CodeWithALeadingZeroIsOctal) {
    // The leading zero makes 017 octal, 1 * 8 + 7 = 15; read as decimal it would be 17.
    show_hardware_version("HW 017\n");
    EXPECT_EQ(Is_358(), 1);
    EXPECT_EQ(Is_x98_Pro(), 1);
    EXPECT_EQ(Is_x92_New_MB(), 1);
}

TEST(Identity, UnreadableHardwareFilesGiveTheirFallbacks) {
    EXPECT_EQ(Get_Model_Num(), 0);
    // An unreadable file gives the code 0, which matches none of these models.
    EXPECT_EQ(Is_358() + Is_735() + Is_x92_New_MB(), 0);
    int result = 0;
    EXPECT_EQ(text_of(Get_Hardware_Version, 64, &result), "1.0");
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Get_Model_Type(), 1);
    rig::put("/tmp/model_type", "3\n");
    rig::show_file_at("/proc/xkinfo/model_type", "/tmp/model_type");
    // The fallback given before the file appeared is not kept, unlike the hardware code, which is
    // read once.
    EXPECT_EQ(Get_Model_Type(), 3);
}

TEST(Identity, PowerRecoveryAndEupStatesGoThroughTheBoard) {
    EXPECT_EQ(Get_Power_Recovery_Mode(), 0);
    EXPECT_EQ(Set_Power_Recovery_Mode(1), 0);
    EXPECT_EQ(Get_Power_Recovery_Mode(), 1);
    EXPECT_EQ(Set_Power_Recovery_Mode(2), 0);
    EXPECT_EQ(Get_Power_Recovery_Mode(), 2);
    // Mode 3 is answered with 0 but changes nothing: the getter still says 2 and the board gets no
    // call.
    EXPECT_EQ(Set_Power_Recovery_Mode(3), 0);
    EXPECT_EQ(Get_Power_Recovery_Mode(), 2);
    // The board's number is one above the mode, so mode 1 is sent as 2 and mode 2 as 3.
    EXPECT_JOURNAL("HM_Set_Power_Recovery_Mode 0 2", "HM_Set_Power_Recovery_Mode 0 3");

    EXPECT_EQ(Get_EuP(), 0);
    EXPECT_EQ(Is_EUP_support() + Get_Power_Recovery_Support(), 0);
    rig::fact("Hardware", "EuP Support", "TRUE");
    EXPECT_EQ(Is_EUP_support(), 1);
}

TEST(Identity, FirmwareTrailerGivesModelAndVersion) {
    std::string image(100, 'x');
    // The trailer is the last 74 bytes: 10 for the mark, 16 for the model, 16 for the version and
    // 32 more. The explicit lengths keep the NULs, at which a plain literal would be cut.
    image += std::string{"trobel\0\0\0\0", 10} + std::string{"XK-451\0\0\0\0\0\0\0\0\0\0", 16} +
             std::string{"5.2.1\0\0\0\0\0\0\0\0\0\0\0", 16} + std::string(32, 'z');
    rig::put("/tmp/image.img", image);
    char model[16], version[16];
    EXPECT_EQ(Get_Upload_Model_Version("/tmp/image.img", model, version), 0);
    // All 16 bytes are compared, so the padding behind the name has to be copied too.
    EXPECT_EQ(std::string(model, 16), std::string("XK-451\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(std::string(version, 5), "5.2.1");

    std::memset(model, '#', sizeof model);
    // The first image is 73 bytes long, one short of a trailer. The second has 75 bytes, so its
    // trailer would start at offset 1 while the mark sits at 0. The third has 80 bytes and
    // something like a mark at the right offset, 80 - 74 = 6, but with a wrong last letter.
    for (const std::string &damaged : {image.substr(0, 73), "trobel" + std::string(69, 'y'),
                                       std::string(80, 't').replace(6, 6, "trobe_")}) {
        rig::put("/tmp/damaged.img", damaged);
        EXPECT_EQ(Get_Upload_Model_Version("/tmp/damaged.img", model, version), -2);
        // The '#' set before the loop is still there, so a refused image leaves the caller's
        // buffer alone.
        EXPECT_EQ(model[0], '#');
    }
    // A file that cannot be opened gives -1, while one without a valid trailer gives -2.
    EXPECT_EQ(Get_Upload_Model_Version("/tmp/none.img", model, version), -1);
    EXPECT_EQ(Get_Upload_Model_Version(nullptr, model, version), -1);
}

TEST(Identity, LanguageCookiesMapToFileCodes) {
    char out[16];
    const std::pair<const char *, const char *> cases[] = {
        {"esm", "es-mex"}, {"ESM", "es-mex"}, {"Rom", "rom"}, {"XYZ", "eng"}, {"", "eng"}, {nullptr, "eng"}};
    // Case is ignored in the lookup, and an unknown, empty or null cookie gives the English code
    // with a result of 0, so callers cannot tell a fallback from a match.
    for (const auto &[cookie, file] : cases) {
        EXPECT_EQ(Change_Language_Cookie_To_File(cookie, out, sizeof out), 0);
        EXPECT_STREQ(out, file);
    }
    EXPECT_EQ(Change_Language_Cookie_To_File("ESM", out, 3), 0);
    EXPECT_STREQ(out, "es");
    EXPECT_EQ(Is_Valid_Language("ESM"), 1);
    // The validity test does respect case, unlike the conversion above.
    EXPECT_EQ(Is_Valid_Language("esm"), 0);
    EXPECT_EQ(Is_Valid_Language(""), 0);
    EXPECT_EQ(Is_Valid_Language(nullptr), 0);
    EXPECT_STREQ(LANGUAGE_COOKIE_MAP[24].cookie, "");
}

TEST(Identity, EnergySavingTurnsOffWakeUpsAndTheSchedule) {
    rig::stand_in("/usr/sbin/ethtool");
    rig::set("Network", "Interface Number", "2");
    // Wake-up and schedule are switched on first, so that their being off afterwards can only come
    // from Set_EuP.
    rig::set("MISC", "Wake On Lan", "TRUE");
    Set_Schedule_Enabled(1);
    Set_EuP(1);
    EXPECT_EQ(Get_EuP(), 1);
    EXPECT_EQ(Get_Power_Recovery_Mode(), 2);
    EXPECT_EQ(rig::setting("MISC", "Wake On Lan"), "FALSE");
    EXPECT_EQ(rig::setting("MISC", "Power_Recovery_Mode"), "2");
    EXPECT_EQ(Get_Schedule_Enabled(), 0);
    rig::Lines wake_ups;
    // Other commands may be recorded as well. Only those of ethtool are compared, one for each of
    // the two interfaces, in order.
    for (const std::string &command : rig::commands())
        if (command.starts_with("/usr/sbin/ethtool"))
            wake_ups.push_back(command);
    EXPECT_EQ(wake_ups, (rig::Lines{"/usr/sbin/ethtool -s eth0 wol d", "/usr/sbin/ethtool -s eth1 wol d"}));
    const rig::Lines journal = rig::journal();
    // Stops the test here if the two entries indexed below do not exist; further entries are
    // allowed.
    ASSERT_GE(journal.size(), 2U);
    EXPECT_EQ(journal[0], "HM_Set_EUP_State 0 1");
    EXPECT_EQ(journal[1], "HM_Set_Power_Recovery_Mode 0 3");

    // The call returns -1, yet the state reads as off afterwards. No command is run, so the
    // wake-ups are not switched on again.
    EXPECT_EQ(Set_EuP(0), -1);
    EXPECT_EQ(Get_EuP(), 0);
    EXPECT_COMMANDS();
}
