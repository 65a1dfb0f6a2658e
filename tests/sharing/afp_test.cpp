#include <ostra/sharing.h>

#include "sharing/render_afp.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <fmt/core.h>
#include <tuple>

namespace {

constexpr char afp_conf[] = "/etc/afp.conf";

constexpr char global_block[] = "[Global]\n"
                                "uam path = /usr/local/etc/netatalk/uams\n"
                                "max connections = 256\n"
                                "tcprcvbuf = 262144\n"
                                "tcpsndbuf = 262144\n"
                                "server quantum = 262144\n"
                                "zeroconf = no\n"
                                "guest account = guest\n";

std::string section_of(const std::string &text, const std::string &name) {
    const size_t start = text.find(fmt::format("[{}]\n", name));
    if (start == std::string::npos)
        return rig::missing;
    const size_t end = text.find("\n[", start + 1);
    return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

std::string written_conf() {
    EXPECT_EQ(Create_AFP_Conf(afp_conf), 0);
    return rig::content(afp_conf);
}

} // namespace

TEST(AfpService, SwitchesAndControlsTheServer) {
    rig::stand_in("/etc/init.d/atalk.sh");
    EXPECT_EQ(Is_Appletalk_Enabled(), 1);
    EXPECT_EQ(Enable_Appletalk(0), 0);
    EXPECT_EQ(Is_Appletalk_Enabled(), 0);
    EXPECT_EQ(Enable_Appletalk(1), 0);
    EXPECT_EQ(reload_appletalk(), 1);
    // The restart runs in the background, so it may come after the reload.
    rig::Lines ran = rig::await_commands(3);
    std::sort(ran.begin() + 1, ran.end());
    EXPECT_EQ(ran, (rig::Lines{"/etc/init.d/atalk.sh stop", "/etc/init.d/atalk.sh reload",
                               "/etc/init.d/atalk.sh restart"}));

    EXPECT_EQ(Enable_Appletalk_DHX2(0), 1);
    EXPECT_EQ(Is_Appletalk_DHX2_Enabled(), 0);
    rig::fact("Cluster", "Enable", "TRUE");
    EXPECT_EQ(Restart_Appletalk(), 1);
    EXPECT_JOURNAL("HA_Restart_Services_By_Pacemaker 3");

    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Appletalk_DHX2(1), -EINTR);
    EXPECT_EQ(Enable_Appletalk(0), -EIO);
}

TEST(AfpService, ReadsItsSettings) {
    char zone[8];
    EXPECT_EQ(Get_Appletalk_Default_Zone(zone, sizeof zone), 0);
    EXPECT_STREQ(zone, "*");
    EXPECT_EQ(Set_Appletalk_Default_Zone("Lab"), 0);
    EXPECT_EQ(Get_Appletalk_Default_Zone(zone, sizeof zone), 0);
    EXPECT_STREQ(zone, "Lab");
    EXPECT_EQ(Set_Appletalk_Default_Zone("a\nb"), -EIO);

    for (const auto &[value, on] :
         {std::pair{"yes", 1}, {"TRUE", 1}, {"2", 1}, {"FALSE", 0}, {"no", 0}, {"", 0}}) {
        rig::set("ZSpotlight", "Enable", value, "/etc/config/zpkg.conf");
        EXPECT_EQ(Is_ZSpotlight_Enabled(), on) << value;
    }
    EXPECT_EQ(set_appletalk_codepage("950"), 0);
}

TEST(AfpService, IndexerFailuresAreReported) {
    EXPECT_EQ(Tracker_Reset_Folder("/share/Public"), -1);
    EXPECT_EQ(Tracker_Pause(), 0);
    rig::stand_in("/usr/local/spotlight/bin/ztracker_cli");
    EXPECT_EQ(Tracker_Reset_Folder("|"), 0);
    EXPECT_EQ(Tracker_Reset_DB(), 1);
    EXPECT_EQ(Tracker_Reset_Folder(nullptr), -1);
    EXPECT_COMMANDS("/usr/local/spotlight/bin/ztracker_cli -i |", "/usr/local/spotlight/bin/ztracker_cli -r");
}

TEST(AfpService, ResetRemovesDatabaseFilesButNeverFollowsALink) {
    rig::add_share("Public");
    rig::add_share("homes", {.path = "/share/homes"});
    rig::put("/share/Public/.AppleDB/cnid.db", "x");
    rig::put("/share/Public/.AppleDB/keep/file", "x");
    rig::put("/share/homes/ann/.AppleDB/cnid.db", "x");
    rig::put("/share/homes/.AppleDB/log", "x");
    rig::add_share("Music");
    rig::put("/share/Secret/data", "x");
    rig::put_link("/share/Music/.AppleDB", "/share/Secret");

    EXPECT_EQ(AFP_Reset_AppleDB(), 0);
    EXPECT_EQ(rig::names_in("/share/Public/.AppleDB"), rig::Lines{"keep"});
    EXPECT_FALSE(rig::present("/share/homes/ann/.AppleDB"));
    EXPECT_FALSE(rig::present("/share/homes/.AppleDB"));
    EXPECT_TRUE(rig::present("/share/Secret/data"));

    rig::put("/share/homes/ann/.AppleDB/cnid.db", "x");
    rig::set("Appletalk", "Keep AppleDB", "TRUE");
    EXPECT_EQ(AFP_Reset_AppleDB(), 0);
    EXPECT_TRUE(rig::present("/share/homes/ann/.AppleDB/cnid.db"));
}

TEST(AfpConf, WritesTheGlobalBlockAndTheVolumes) {
    rig::add_share(
        "Public",
        {.path = "/share/MD0_DATA/Public", .read_list = R"("%U",@"the staff")", .invalid_users = R"("%U")"});
    rig::put(afp_conf, "old", 0644);
    rig::set("System", "ACL Enable", "TRUE");
    rig::set("Appletalk", "DHX2", "FALSE");
    rig::set("Appletalk", "splice size", "4096");
    rig::set("Appletalk", "Convert to SMB Slash", "TRUE");
    rig::set("global", "veto files", "/.DS_Store/", "/etc/default_config/veto_file.conf");

    const std::string text = written_conf();
    EXPECT_EQ(rig::mode_of(afp_conf) & 0777, 0600);
    EXPECT_EQ(text.substr(0, sizeof global_block - 1), global_block);
    EXPECT_HAS(text, "uam list = uams_passwd.so uams_gss.so uams_guest.so uams_dhx_pam.so\n"
                     "veto files = /.DS_Store/\nveto message = yes\nuse splice = 0\nsplice size = 4096\n"
                     "convert to smb slash = 1\n[Public]\n");
    EXPECT_EQ(section_of(text, "Public"), "[Public]\n"
                                          "path = /share/MD0_DATA/Public\n"
                                          "invalid users = \"%U\"\n"
                                          "rolist = \"%u\",\"@the staff\"\n"
                                          "rwlist = \n"
                                          "valid users = \n"
                                          "file perm = 0770\n"
                                          "directory perm = 0770\n"
                                          "follow symlinks = no\n"
                                          "acls = yes\n"
                                          "search db = yes\n"
                                          "delete veto files = yes\n");
}

TEST(AfpConf, FollowsTimeMachineAndTheHomeFolders) {
    rig::add_share("Public");
    rig::add_share("home");
    rig::add_share("TMBackup");
    rig::add_share("printers");
    EXPECT_EQ(section_of(written_conf(), "home"), rig::missing);
    EXPECT_EQ(section_of(written_conf(), "TMBackup"), rig::missing);
    EXPECT_EQ(section_of(written_conf(), "printers"), rig::missing);

    rig::add_share("homes", {.path = "/share/homes"});
    rig::set("TimeMachine", "Enabled", "TRUE");
    rig::set("TimeMachine", "Capacity", "10");
    const std::string text = written_conf();
    EXPECT_HAS(section_of(text, "Public"), "time machine = yes\n");
    EXPECT_HAS(section_of(text, "TMBackup"),
               "follow symlinks = no\nvol size limit = 10240\nuse splice = 0\n");
    EXPECT_EQ(section_of(text, "home")
                  .substr(0, 200)
                  .find("[home]\nhome name = %u\npath =\nbasedir regex = "
                        "/share/homes\nrolist = %u\nrwlist= %u\nvalid users = "
                        "%u\ninvalid users = \"guest\"\n"),
              0u);

    rig::set("TimeMachine", "Storage Type", "2");
    const std::string type2 = written_conf();
    EXPECT_EQ(section_of(type2, "TMBackup"), rig::missing);
    EXPECT_HAS(section_of(type2, "home"),
               "basedir regex = /share/homes\nvol size limit = 10240\nuse splice = 0\n");
}

TEST(AfpConf, WritesTheDirectoryLogin) {
    rig::set("LDAP", "Enable", "TRUE");
    rig::set("LDAP", "rootbindn", "cn=admin,dc=unit");
    rig::set("LDAP", "host", "127.0.0.1");
    rig::put("/etc/config/nss_ldap.ensecret", "s3cret\n");
    EXPECT_HAS(written_conf(),
               "guest account = guest\nldap auth method = simple\nldap auth dn = cn=admin,dc=unit\n"
               "ldap auth pw = s3cret\nldap server = 127.0.0.1\nldap userbase = \n"
               "ldap userscope = one\nldap groupbase = \nldap groupscope = one\n"
               "ldap uuid attr = apple-generateduid\nldap name attr = uid\nldap group attr = cn\n"
               "uam list");
    rig::erase("/etc/config/nss_ldap.ensecret");
    EXPECT_HAS(written_conf(), "ldap auth dn = cn=admin,dc=unit\nuam list");
}

TEST(AfpConf, RefusesNamesThatWouldBreakTheFile) {
    SMB_USER_INFO second{.name = "a\"b", .next = nullptr};
    const SMB_USER_INFO first{.name = "ann", .next = &second};
    EXPECT_EQ(write_afp_acl(stdout, "rwlist", &first), -1);

    rig::put(rig::smb_config, "[global]\n[Pub]lic]\npath = /share/Public\n");
    rig::put(afp_conf, "old");
    rig::stand_in("/etc/init.d/atalk.sh");
    EXPECT_EQ(Reconfig_AFP(), 0);
    EXPECT_EQ(rig::content(afp_conf), "old");
    EXPECT_COMMANDS();
}

TEST(AfpConf, ReadOnlyVolumesAndDatabasesFollowTheMountTable) {
    rig::put_folder("/share/Public");
    std::string out;
    char *buffer = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&buffer, &size);
    EXPECT_EQ(write_afp_volume_db(stream, "/proc/sys/kernel", "dbd"), 0);
    EXPECT_EQ(write_afp_volume_db(stream, "/share/Public", "dbd"), 1);
    EXPECT_EQ(write_afp_volume_db(nullptr, "/share/Public", "dbd"), -1);
    fclose(stream);
    out.assign(buffer, size);
    free(buffer);
    EXPECT_EQ(out, "vol dbpath = /proc/sys\nread only = yes\ncnid scheme = last\ncnid scheme = dbd\n");
}

TEST(AfpConf, DecodesTheEscapesOfTheMountTable) {
    char spaced[] = R"(/share/My\040Disk\011x)";
    EXPECT_STREQ(unescape_octal_path(spaced), "/share/My Disk\tx");
    char other[] = R"(/share/a\x)";
    EXPECT_EQ(unescape_octal_path(other), nullptr);
}

TEST(AfpConf, RendersEachVolumeFromWhatWasGathered) {
    using ostra::AfpShare;
    const auto share = [](const char *name, const char *path) {
        return AfpShare{.share = {.name = name, .path = path, .read_only = {"%U"}, .valid = {"ann", "bob"}}};
    };
    AfpShare ro = share("Ro", "/share/Ro"), image = share("Image", "/share/Image"), dfs = share("Dfs", "/x");
    ro.db.mount = ostra::AfpMount{"/share/Ro", true};
    ro.acl_supported = true;
    image.image = true;
    dfs.msdfs_root = true;
    AfpShare unjudged = share("Plain", "/share/external/Plain");
    unjudged.db.judged = false;
    const std::string head = ostra::render_afp_global() +
                             "uam list = uams_passwd.so uams_gss.so uams_guest.so uams_dhx2_pam.so\n"
                             "veto files = \nveto message = yes\nuse splice = 1\nsplice size = 16384\n";
    const std::string lists = "invalid users = \nrolist = \"%u\"\nrwlist = \nvalid users = \"ann\",\"bob\"\n";
    const std::string plain = "file perm = 0666\ndirectory perm = 0777\nfollow symlinks = no\nacls = no\n";
    EXPECT_EQ(ostra::render_afp({.splice = true,
                                 .time_machine = true,
                                 .scheme = "dbd",
                                 .dhx2 = true,
                                 .acl = true,
                                 .shares = {ro, image, dfs, unjudged}}),
              head + "[Ro]\npath = /share/Ro\n" + lists +
                  "file perm = 0770\ndirectory perm = 0770\nfollow symlinks = no\nacls = yes\n"
                  "vol dbpath = /share/Ro\nread only = yes\ncnid scheme = last\ntime machine = yes\n"
                  "delete veto files = yes\n[Image]\npath = /share/Image\n" +
                  lists + plain + "read only = yes\nuse splice = 0\ndelete veto files = yes\n" +
                  "[Plain]\npath = /share/external/Plain\n" + lists + plain +
                  "search db = yes\nuse splice = 0\ndelete veto files = yes\n");

    for (const auto &[name, path, account] :
         {std::tuple{"A]b", "/share/A", "ann"}, {"Ab", "/share/A\nb", "ann"}, {"Ab", "/share/A", "a\"b"}}) {
        AfpShare bad = share(name, path);
        bad.share.invalid = {account};
        EXPECT_EQ(ostra::render_afp({.shares = {bad}}), std::nullopt) << name << path << account;
    }
}
