#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <fmt/core.h>
#include <regex>

namespace {

constexpr char settings[] = "/etc/config/nfssetting";

void export_share(const std::string &name, const std::string &hosts = "*",
                  const std::string &access = "TRUE") {
    rig::add_share(name);
    const std::string path = "/share/" + name;
    rig::set("Access", path, access, settings);
    rig::set("AllowIP", path, hosts, settings);
}

void new_form() {
    rig::set("Global", "Version", "5.1.0", settings);
    rig::set("Global", "squash_check", "1", settings);
}

std::string exports() {
    const std::string printed = rig::printed_by([&] { Generate_Exports(); });
    return std::regex_replace(printed, std::regex{"fsid=[0-9a-f]{32}"}, "fsid=F");
}

size_t mounts_on(const std::string &mount_point) {
    const std::string table = rig::content("/proc/self/mounts");
    size_t count = 0;
    for (size_t at = table.find(" " + mount_point + " "); at != std::string::npos;
         at = table.find(" " + mount_point + " ", at + 1))
        ++count;
    return count;
}

} // namespace

TEST(NfsExports, PrintsOneLinePerExportedShare) {
    new_form();
    export_share("Music", "10.0.0.1");
    const std::string printed = rig::printed_by([] { EXPECT_EQ(Generate_Exports(), 1); });
    EXPECT_TRUE(std::regex_match(
        printed, std::regex{"\"/share/Music\" 10\\.0\\.0\\.1\\(sec=sys,ro,async,wdelay,"
                            "insecure,no_subtree_check,no_root_squash,fsid=[0-9a-f]{32}\\) \n"}))
        << printed;
}

TEST(NfsExports, OnlyExportedSharesWithHostsAppear) {
    new_form();
    export_share("Off", "*", "FALSE");
    export_share("Denied", "*", "no");
    export_share("Lower", "*", "false");
    export_share("Empty", "");
    rig::add_share("NoHosts");
    rig::set("Access", "/share/NoHosts", "TRUE", settings);
    export_share("Other", "*", "DEFAULT");
    EXPECT_EQ(
        exports(),
        "\"/share/Empty\" *(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
        "\"/share/Other\" *(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n");
    EXPECT_EQ(rig::setting("Access", "/share/Other", settings), "DEFAULT");
}

TEST(NfsExports, EveryHostGetsAnEntryWithDefaultsForWhatIsMissing) {
    new_form();
    export_share("Music", "a,b,c", "ro");
    const std::string path = "/share/Music";
    rig::set("Permission", path, "rw,rw", settings);
    rig::set("AnonGID", path, "100", settings);
    rig::set("SquashOption", path, "all_squash,,no_all_squash", settings);
    rig::set("Sync_option", path, "1", settings);
    rig::set("Wdelay_option", path, "0", settings);
    rig::set("Secure_option", path, "1", settings);
    EXPECT_EQ(
        exports(),
        "\"/share/Music\" "
        "a(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,all_squash,anonuid=65534,anongid=100,fsid=F) "
        "b(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,no_root_squash,fsid=F) "
        "c(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,fsid=F) \n");

    rig::set("Access", path, "TRUE", settings);
    rig::set("Sync_option", path, "0", settings);
    EXPECT_HAS(exports(), "a(sec=sys,rw,async,wdelay,secure,");
}

TEST(NfsExports, WritePermissionByDefaultOnlyForThePublicShare) {
    new_form();
    export_share("Public");
    export_share("NotPublic");
    const std::string table = exports();
    EXPECT_HAS(table, "\"/share/Public\" *(sec=sys,rw,");
    EXPECT_HAS(table, "\"/share/NotPublic\" *(sec=sys,ro,");
}

TEST(NfsExports, ThePublicDefaultIsWrittenOnce) {
    new_form();
    export_share("Public", "10.9.9.9", "DEFAULT");
    EXPECT_HAS(exports(),
               "\"/share/Public\" *(sec=sys,rw,async,wdelay,insecure,no_subtree_check,no_root_squash");
    EXPECT_EQ(rig::setting("Access", "/share/Public", settings), "TRUE");
    EXPECT_EQ(rig::setting("AllowIP", "/share/Public", settings), "*");
    EXPECT_EQ(rig::setting("SubtreeCheck", "/share/Public", settings), "no_subtree_check");
}

TEST(NfsExports, ChangedSharesAreNoticedOnce) {
    new_form();
    export_share("Music", "a,b");
    rig::set("SquashOption", "/share/Music", "no_root_squash,root_squash", settings);
    rig::set("Is_modified", "/share/Music", "1", settings);
    exports();
    const rig::Lines notices = rig::journal();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_HAS(notices[0], "notice A018 71");
    EXPECT_HAS(notices[0], "a ro,sec=sys,no_root_squash Music");
    EXPECT_HAS(notices[1], "b ro,sec=sys,root_squash,anonuid=65534,anongid=65534 Music");
    EXPECT_EQ(rig::setting("Is_modified", "/share/Music", settings), "0");
    exports();
    EXPECT_JOURNAL();
}

TEST(NfsExports, UpgradesTheSettingsFileOnTheWay) {
    export_share("Music", "a b", "rw");
    rig::set("SquashOption", "/share/Music", "no_all_squash", settings);
    EXPECT_HAS(exports(), "\"/share/Music\" a(sec=sys,rw,");
    EXPECT_EQ(rig::setting("AllowIP", "/share/Music", settings), "a,b");
    EXPECT_EQ(rig::setting("SquashOption", "/share/Music", settings), "root_squash,no_all_squash");
    EXPECT_EQ(rig::setting("Global", "squash_check", settings), "1");
}

TEST(NfsExports, RefusesTextThatWouldChangeTheTable) {
    new_form();
    export_share("Music", "a(rw),b");
    rig::add_share("Quote", {.path = "/share/Qu\"ote"});
    rig::set("Access", "/share/Qu\"ote", "TRUE", settings);
    rig::set("AllowIP", "/share/Qu\"ote", "*", settings);
    EXPECT_EQ(exports(), "");
}

TEST(NfsExports, FillsRowsFromOneAttribute) {
    export_share("Music", "a,b");
    rig::set("Auth_krb5p", "/share/Music", "1, 0,1,1", settings);
    NFS_EXPORT_ROW rows[2] = {};
    EXPECT_EQ(NFS_Get_Export_Data(0, "Auth_krb5p", "/share/Music", rows), 4);
    EXPECT_STREQ(rows[0].krb5p, "1");
    EXPECT_STREQ(rows[1].krb5p, "0");
    EXPECT_EQ(NFS_Get_Export_Data(0, "Auth_sys", "/share/Music", rows), 0);
    EXPECT_EQ(NFS_Get_Export_Data(0, "Authentication", "/share/Music", rows), 2);
    EXPECT_STREQ(rows[0].sec, "krb5p");
    EXPECT_STREQ(rows[1].sec, "sys");
    EXPECT_EQ(Is_mtp_external("/share/mtp_external/phone"), 1);
    EXPECT_EQ(Is_mtp_external("/share/mtp_external"), 0);
}

TEST(NfsExports, VersionFourSharesAreBindMountedOnce) {
    new_form();
    rig::set("NFS", "Enable_NFS", "TRUE");
    rig::set("NFS", "Enable_V41", "TRUE");
    rig::set("NFS", "Enable_V4_KRB5", "TRUE");
    export_share("Music", "a");
    export_share("My Files", "b");
    rig::set("Auth_krb5p", "/share/Music", "1", settings);
    rig::put("/share/Music/song", "la");

    EXPECT_EQ(
        exports(),
        "\"/share/Music\" a(sec=sys:krb5p,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
        "\"/share/NFSv=4\" *(sec=sys:krb5:krb5i:krb5p,no_subtree_check,no_root_squash,insecure,fsid=0)\n"
        "\"/share/NFSv=4/Music\" a(sec=sys:krb5p,ro,async,wdelay,insecure,nohide,no_subtree_check,"
        "no_root_squash,fsid=F) \n"
        "\"/share/My Files\" b(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
        "\"/share/NFSv=4/My Files\" b(sec=sys,ro,async,wdelay,insecure,nohide,no_subtree_check,"
        "no_root_squash,fsid=F) \n");
    EXPECT_EQ(rig::content("/share/NFSv=4/Music/song"), "la");
    EXPECT_EQ(IsBindMounted("My Files", "/share/My Files"), 1);
    exports();
    EXPECT_EQ(mounts_on("/share/NFSv=4/Music"), 1u);

    rig::set("Access", "/share/Music", "FALSE", settings);
    exports();
    EXPECT_EQ(mounts_on("/share/NFSv=4/Music"), 0u);
    EXPECT_FALSE(rig::present("/share/NFSv=4/Music"));
    EXPECT_EQ(Unbind_Mount_By_Share("My Files", "/share/My Files"), 0);
    EXPECT_EQ(IsBindMounted("My Files", "/share/My Files"), 0);
    EXPECT_EQ(BindMount("../x", "/share/Music"), -1);
}

TEST(NfsExports, ExportfsAcceptsTheTable) {
    new_form();
    export_share("Music", "10.0.0.1,*");
    rig::set("SquashOption", "/share/Music", "no_root_squash,all_squash", settings);
    rig::set("Permission", "/share/Music", "ro,rw", settings);
    rig::put_folder("/var/lib/nfs");
    rig::put("/etc/exports", rig::printed_by([] { Generate_Exports(); }));
    const rig::Ran ran = rig::shell("/usr/sbin/exportfs -ra && cat /var/lib/nfs/etab");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_HAS(ran.output, "/share/Music\t10.0.0.1(ro,async,wdelay,");
    EXPECT_HAS(ran.output, "/share/Music\t*(rw,async,wdelay,");
    EXPECT_HAS(ran.output, "all_squash,no_subtree_check");
}

TEST(NfsExports, DeviceSharesExportTheirListedFolders) {
    new_form();
    rig::set("NFS", "Enable_NFS", "TRUE");
    rig::set("NFS", "Enable_V40", "TRUE");
    rig::add_share("Phone", {.path = "/share/mtp_external/Phone"});
    rig::set("Access", "/share/mtp_external/Phone", "TRUE", settings);
    rig::set("AllowIP", "/share/mtp_external/Phone", "a", settings);
    rig::put_folder("/share/mtp_external/Phone/DCIM");
    rig::put_folder("/media/elsewhere");
    rig::set("Sync_option", "/share/mtp_external/Phone/DCIM", "1", settings);
    rig::put(
        "/tmp/.Phone_nfs",
        "[global]\ncount = 3\nid_1 = /share/mtp_external/Phone/DCIM\nid_2 = /media/elsewhere\nid_3 = \n");
    EXPECT_EQ(
        exports(),
        "\"/share/mtp_external/Phone\" "
        "a(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) "
        "\n\"/share/mtp_external/Phone/DCIM\" "
        "a(sec=sys,ro,sync,wdelay,insecure,no_subtree_check,no_root_squash,"
        "fsid=F) "
        "\n\"/media/elsewhere\" a(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
        "\"/share/NFSv=4\" *(no_subtree_check,no_root_squash,insecure,fsid=0)\n"
        "\"/share/NFSv=4/Phone\" a(sec=sys,ro,async,wdelay,insecure,nohide,no_subtree_check,no_root_squash,"
        "fsid=F) "
        "\n\"/share/NFSv=4/Phone/DCIM\" a(sec=sys,ro,sync,wdelay,insecure,no_subtree_check,no_root_squash,"
        "fsid=F) \n\n");
    EXPECT_EQ(IsBindMounted("Phone/DCIM", "/share/mtp_external/Phone/DCIM"), 1);

    // A list that someone else put there exports nothing.
    rig::shell("chown 1000 /tmp/.Phone_nfs");
    EXPECT_LACKS(exports(), "elsewhere");
    EXPECT_LACKS(exports(), "DCIM");
}
