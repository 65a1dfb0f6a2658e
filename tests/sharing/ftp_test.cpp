/*
 * Checks the path from the FTP settings to the generated ProFTPD configuration. The first tests
 * read and write the FTP_TAG record and compare it with the stored keys; the later ones set up
 * shares and settings, generate the file and compare its text block by block. Settings and links
 * persist within a test, so later steps build on earlier ones. Inode numbers and replacement
 * counts show whether a file was rewritten, which its content alone cannot tell.
 */
#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <fmt/core.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char proftpd_conf[] = "/etc/config/proftpd.conf";

// Fills the record with a known byte before reading, so that a member the library does not set can
// be told apart: an int then still holds 0x5a5a5a5a.
FTP_TAG read_tag() {
    FTP_TAG tag;
    std::memset(&tag, 0x5a, sizeof tag);
    EXPECT_EQ(Ftp_Read_Tag(&tag), 0);
    return tag;
}

/// The file as it is after a run, which may have found it up to date.
std::string generated() {
    // The call returns 0 after writing the file, 1 if it was already up to date and -1 on failure,
    // so both non-negative results are accepted.
    EXPECT_GE(FTP_First_Create_Conf(), 0);
    return rig::content(proftpd_conf);
}

/// The block of the file that begins with `first_line`.
std::string block_of(const std::string &text, const std::string &first_line) {
    // Only the first match counts. With anonymous access on, the same Directory line can occur
    // twice, inside and outside the Anonymous section.
    const size_t start = text.find(first_line);
    if (start == text.npos)
        return rig::missing;
    return text.substr(start, text.find("</Directory>", start) - start);
}

std::string link_text(const std::string &path) {
    // readlink() adds no NUL. The zeroed array, filled up to one byte less than its size, keeps
    // the text ended. A real folder or an absent path makes the call fail and gives rig::missing.
    char text[256] = {};
    return readlink(path.c_str(), text, sizeof text - 1) > 0 ? text : rig::missing;
}

void set_veto_files(const std::string &list) {
    rig::put("/etc/default_config/veto_file.conf", "[global]\nveto files = " + list + "\n");
}

// Without this share, a run would ask for a default homes share to be created, and that would show
// in the journal.
void add_homes() { rig::add_share("homes", {.path = "/share/DATA1/homes"}); }

} // namespace

TEST(FtpSettings, ReadDefaultsAndTheCodePage) {
    FTP_TAG tag = read_tag();
    EXPECT_STREQ(tag.ServerName, "proftpd");
    EXPECT_EQ(tag.Enable, 0);
    EXPECT_EQ(tag.Port, 21);
    EXPECT_EQ(tag.MaxInstances, 64);
    EXPECT_STREQ(tag.DefaultRoot, "/share");
    EXPECT_STREQ(tag.Home, "no");
    EXPECT_EQ(tag.CodePage, 999);
    EXPECT_EQ(tag.SslMode, 1);
    EXPECT_EQ(tag.PassiveStart, 55536);
    EXPECT_EQ(tag.PassiveEnd, 56559);
    EXPECT_EQ(tag.MaxConnPerAccount, 10);
    // Reading leaves these two members alone, so they still hold the fill pattern.
    EXPECT_EQ(tag.reserved1, 0x5a5a5a5a);
    EXPECT_EQ(tag.CompressionMode, 0x5a5a5a5a);

    // The system's code page has no effect until Unicode is set to "0"; before that the record
    // keeps 999.
    rig::set("System", "Code Page", "950");
    EXPECT_EQ(read_tag().CodePage, 999);
    rig::set("FTP", "Unicode", "0");
    rig::set("FTP", "Enable", "TRUE");
    // A stored text that is too long for its member is cut: of 100 digits 63 arrive, followed by
    // the NUL.
    rig::set("FTP", "WanIp", std::string(100, '1'));
    tag = read_tag();
    EXPECT_EQ(tag.CodePage, 950);
    EXPECT_EQ(tag.Enable, 1);
    EXPECT_EQ(std::strlen(tag.WanIp), 63u);
}

TEST(FtpSettings, WritingCorrectsTheRecord) {
    FTP_TAG tag = read_tag();
    tag.Enable = 1;
    // Values out of range are replaced, not refused: 0 instances are stored as 30, -5 anonymous
    // users as 1 and compression mode 0 as 1.
    tag.MaxInstances = 0;
    tag.MaxAnonymous = -5;
    tag.CompressionMode = 0;
    tag.EnableCustomRoot = 1;
    // This path is not accepted as a custom root, so the switch is stored as FALSE and the path as
    // empty. The longer "/abc" below is taken.
    std::strcpy(tag.CustomRootPath, "/a");
    // The port is set anew in each round because the call also corrects the caller's record:
    // 65536, 0 and -8 each come back as 21.
    for (const int port : {65536, 0, -8}) {
        tag.Port = port;
        EXPECT_EQ(Ftp_Write_Tag(&tag), 0);
        EXPECT_EQ(tag.Port, 21);
        EXPECT_EQ(rig::setting("FTP", "Port"), "21");
    }
    // The comparison is exact, and the spelling differs by key: "True" here, but "TRUE" and
    // "FALSE" for the custom root.
    EXPECT_EQ(rig::setting("FTP", "Enable"), "True");
    EXPECT_EQ(rig::setting("FTP", "MaxInstances"), "30");
    EXPECT_EQ(rig::setting("FTP", "MaxAnonymous"), "1");
    EXPECT_EQ(rig::setting("FTP", "Compression Mode"), "1");
    EXPECT_EQ(rig::setting("FTP", "Enable Custom Root"), "FALSE");
    EXPECT_EQ(rig::setting("FTP", "Custom Root Path"), "");
    EXPECT_EQ(rig::setting("FTP", "CharsetRemote"), "999");
    EXPECT_EQ(rig::setting("FTP", "Home"), rig::missing);

    std::strcpy(tag.CustomRootPath, "/abc");
    tag.BandwidthEnabled = 1;
    // The type decides which pair of rates is stored. The per-user type writes 7 and 8 under the
    // user keys and leaves the whole server's keys unset.
    tag.BandwidthType = FTP_BANDWIDTH_USER;
    tag.UserMaxDownload = 7;
    tag.UserMaxUpload = 8;
    EXPECT_EQ(Ftp_Write_Tag(&tag), 0);
    EXPECT_EQ(rig::setting("FTP", "Enable Custom Root"), "TRUE");
    EXPECT_EQ(rig::setting("FTP", "Custom Root Path"), "/abc");
    EXPECT_EQ(rig::setting("FTP", "User Max Download Rate"), "7");
    EXPECT_EQ(rig::setting("FTP", "User Max Upload Rate"), "8");
    EXPECT_EQ(rig::setting("FTP", "Whole Max Download Rate"), rig::missing);
    EXPECT_EQ(rig::setting("FTP", "Bandwidth Enabled"), "1");

    // Only 1 switches the limits on; any other value stores them off.
    for (const int other : {2, -1}) {
        tag.BandwidthEnabled = other;
        EXPECT_EQ(Ftp_Write_Tag(&tag), 0);
        EXPECT_EQ(rig::setting("FTP", "Bandwidth Enabled"), "0") << other;
        EXPECT_EQ(Is_Bandwidth_Enabled(), 0);
    }
}

TEST(FtpSettings, RefusesAndReportsFailures) {
    FTP_TAG tag = read_tag();
    // A user name with a space and an angle bracket is refused. The missing ServerName shows that
    // no other member was stored either.
    std::strcpy(tag.User, "guest >");
    EXPECT_EQ(Ftp_Write_Tag(&tag), -EIO);
    EXPECT_EQ(rig::setting("FTP", "ServerName"), rig::missing);
    EXPECT_EQ(Ftp_Write_Tag(nullptr), -EIO);

    std::strcpy(tag.User, "guest");
    // The same record must first be written without trouble, so that the failure below can only
    // come from the settings being read-only.
    ASSERT_EQ(Ftp_Write_Tag(&tag), 0);
    const rig::ReadOnly settings;
    tag.Port = 2121;
    EXPECT_EQ(Ftp_Write_Tag(&tag), -EIO);
    // This setter reports failure as 0 and success as 1, the other way round from Ftp_Write_Tag,
    // which returns 0 for success.
    EXPECT_EQ(Set_Passive_Ports(2, 1, 2), 0);
}

TEST(FtpSettings, TheRecordIsWrittenInOneReplacement) {
    // Home is a key that the record's writer does not touch, so it must survive the replacement of
    // the file.
    rig::set("FTP", "Home", "yes");
    FTP_TAG tag = read_tag();
    tag.PassiveMode = FTP_PASSIVE_RANGE;
    tag.PassiveStart = 4000;
    tag.PassiveEnd = 4100;
    tag.BandwidthEnabled = 1;
    tag.WholeMaxUpload = 9;
    std::strcpy(tag.WanIp, "10.0.0.1");
    {
        // Counts how often the settings file is replaced while this object lives. One replacement
        // for all the keys means that no reader can find only part of the record stored.
        const rig::Replacements replaced{rig::main_config};
        EXPECT_EQ(Ftp_Write_Tag(&tag), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("FTP", "Start"), "4000");
    EXPECT_EQ(rig::setting("FTP", "Whole Max Upload Rate"), "9");
    EXPECT_EQ(rig::setting("FTP", "WanIp"), "10.0.0.1");
    EXPECT_EQ(rig::setting("FTP", "Home"), "yes");
    const FTP_TAG back = read_tag();
    EXPECT_EQ(back.PassiveEnd, 4100);
    // The type was never set in this test, so the whole server is the default, and the rate of 9
    // went under its key.
    EXPECT_EQ(back.BandwidthType, FTP_BANDWIDTH_WHOLE);

    // A type that is neither has the per-user pair stored under the whole server's keys.
    tag.BandwidthType = 3;
    tag.UserMaxDownload = 70;
    ASSERT_EQ(Ftp_Write_Tag(&tag), 0);
    EXPECT_EQ(rig::setting("FTP", "Whole Max Download Rate"), "70");
    EXPECT_EQ(rig::setting("FTP", "User Max Download Rate"), rig::missing);

    const rig::Replacements replaced{rig::main_config};
    EXPECT_EQ(Set_Passive_Ports(FTP_PASSIVE_RANGE, 5000, 5100), 1);
    EXPECT_EQ(Enable_Bandwidth(FTP_BANDWIDTH_USER, 1, 2), 1);
    EXPECT_EQ(Set_Bandwidth_Info(FTP_BANDWIDTH_WHOLE, 3, 4), 1);
    // Each of the three setters stores several keys, yet each replaces the file just once.
    EXPECT_EQ(replaced.count(), 3);
}

/// Fills a text member of the record to its brim, with no NUL: a path of slashes.
template <size_t size>
void brim(char (&field)[size]) {
    std::memset(field, '/', size);
}

TEST(FtpSettings, ATextWithoutItsEndIsRefusedAndNothingWritten) {
    // Lambdas without captures turn into plain function pointers, so one list can hold a filler
    // for each text member that gets written.
    const std::vector<void (*)(FTP_TAG &)> unended = {
        [](FTP_TAG &tag) { brim(tag.ServerName); }, [](FTP_TAG &tag) { brim(tag.User); },
        [](FTP_TAG &tag) { brim(tag.Group); },      [](FTP_TAG &tag) { brim(tag.DefaultRoot); },
        [](FTP_TAG &tag) { brim(tag.WanIp); },      [](FTP_TAG &tag) { brim(tag.CustomRootPath); }};
    for (const auto fill : unended) {
        // A fresh record in each round keeps the unended text of one member from hiding whether
        // the next one is checked.
        FTP_TAG tag = read_tag();
        tag.EnableCustomRoot = 1;
        std::strcpy(tag.CustomRootPath, "/custom");
        // Serves as a probe: the writer corrects port 0 to 21, so a port that is still 0
        // afterwards shows that the texts are checked before anything in the record is corrected.
        tag.Port = 0;
        // Must come after the custom root path is set, or the last filler's work would be
        // overwritten.
        fill(tag);
        const rig::Replacements replaced{rig::main_config};
        EXPECT_EQ(Ftp_Write_Tag(&tag), -EIO);
        EXPECT_EQ(replaced.count(), 0);
        EXPECT_EQ(tag.Port, 0);
    }
    EXPECT_EQ(rig::setting("FTP", "ServerName"), rig::missing);

    // Home is never written, so it may hold anything.
    FTP_TAG tag = read_tag();
    brim(tag.Home);
    EXPECT_EQ(Ftp_Write_Tag(&tag), 0);
}

TEST(FtpSettings, PassivePortsAndLimitsKeepTheirKeys) {
    int start = 0, end = 0;
    // Mode 1 uses no range of its own, so 100 and 200 are dropped and no Start key appears. Mode 2
    // below stores them, and the getter returns the mode itself.
    EXPECT_EQ(Set_Passive_Ports(1, 100, 200), 1);
    EXPECT_EQ(Get_Passive_Ports(&start, &end), 1);
    EXPECT_EQ(rig::setting("FTP", "Start"), rig::missing);
    EXPECT_EQ(Set_Passive_Ports(2, 100, 200), 1);
    EXPECT_EQ(Get_Passive_Ports(&start, &end), 2);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(end, 200);

    EXPECT_EQ(Enable_Bandwidth(1, 50, 5), 1);
    int down = 0, up = 0;
    Get_Whole_Bandwidth_Info(&down, &up);
    EXPECT_EQ(down, 50);
    EXPECT_EQ(up, 5);
    // The limit of 50 went to the whole server; the per-user download rate still reads as its
    // default of 100.
    Get_User_Bandwidth_Info(&down, &up);
    EXPECT_EQ(down, 100);
    EXPECT_EQ(Is_Bandwidth_Enabled(), 1);
    EXPECT_EQ(Disable_Bandwidth(), 1);
    EXPECT_EQ(Is_Bandwidth_Enabled(), 0);
    EXPECT_EQ(Set_Max_Conn_Per_Account(3), 1);
    EXPECT_EQ(Get_Max_Conn_Per_Account(), 3);
    EXPECT_EQ(Set_SSL_Mode(6), 1);
    EXPECT_EQ(Get_SSL_Mode(), 6);
}

TEST(FtpConf, IsReplacedOnlyWhenItChanges) {
    add_homes();
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    EXPECT_EQ(FTP_First_Create_Conf(), 0);
    // A replaced file would normally have another inode, so an unchanged number after the second
    // run shows that the file was not rewritten.
    const ino_t written = rig::inode_of(proftpd_conf);
    EXPECT_EQ(rig::mode_of(proftpd_conf) & 0777, 0644u);
    EXPECT_EQ(FTP_First_Create_Conf(), 1);
    EXPECT_EQ(rig::inode_of(proftpd_conf), written);
    EXPECT_JOURNAL();

    const std::string text = rig::content(proftpd_conf);
    EXPECT_TRUE(text.starts_with("ServerName\t\t\"proftpd\"\nServerType\t\tstandalone\nDefaultServer\t\toff\n"
                                 "RootLogin\t\ton\nPort\t\t\t21\nMaxInstances\t\t64\nUser\t\t\tguest\n"
                                 "Group\t\t\tguest\nDefaultRoot\t\t\"/share\"\n"));
    // The directive is expected twice; only the spacing tells the two lines apart.
    EXPECT_HAS(text, "UseReverseDNS\t\toff\n");
    EXPECT_HAS(text, "UseReverseDNS            off\n");
    EXPECT_HAS(text, "UseEncoding\tUTF-8 UTF-8\n");
    EXPECT_HAS(text, "TLSEngine              off\n");
    EXPECT_HAS(text, "TLSRequired            off\n");
    EXPECT_HAS(text, "PassivePorts 55536 56559\nMaxClientsPerUser \t10\nEnableUserWanIp          off\n"
                     "AllowForeignAddress\ton\nTimeoutLinger\t0\n"
                     "<Limit LOGIN>\n\tDenyGroup \"guest\"\n\tDenyUser \"guest\"\n</Limit>\n");
    EXPECT_LACKS(text, "<Anonymous");
    // With no veto files there must be no HideFiles line at all, not one with an empty pattern.
    EXPECT_LACKS(text, "HideFiles \"()$\"");
    EXPECT_TRUE(text.ends_with("<Directory \"/share/NFSv=4\">\n\t<Limit ALL>\n\t\tDenyAll\n\t</Limit>\n"
                               "</Directory>\n\n"));
}

TEST(FtpConf, LinksEachShareIntoTheRoot) {
    add_homes();
    rig::add_share("Public", {.path = "/share/DATA1/Public"});
    rig::add_share("Own");
    // This share lies outside /share, so it gets no link in the root.
    rig::add_share("Other", {.path = "/share2/Other"});
    // No share has this name, so the run has to remove the link.
    rig::put_link("/share/stale", "DATA1/gone");
    rig::put_folder("/share/DATA1");
    const std::string text = generated();

    EXPECT_EQ(link_text("/share/Public"), "DATA1/Public");
    EXPECT_FALSE(rig::present("/share/stale"));
    EXPECT_FALSE(rig::present("/share/Other"));
    // The trailing "/." holds only for a folder: the share that lives directly in the root stays a
    // real folder and is not replaced by a link.
    EXPECT_TRUE(rig::present("/share/Own/."));
    EXPECT_HAS(text, "<Directory \"/share/Public\">\n\t<Limit RNFR>\n");
    // Real folders in the root are closed to everyone, so that files are reached through a share's
    // link and its rules, not through the volume. The next line expects the same for Own.
    EXPECT_HAS(text, "<Directory \"/share/DATA1\">\n\t<Limit ALL>\n\t\tDenyAll\n");
    EXPECT_HAS(text, "<Directory \"/share/Own\">\n\t<Limit ALL>\n\t\tDenyAll\n");
    EXPECT_HAS(text, "<Directory \"/share/.proftpd.fifo\">\n");
    EXPECT_HAS(block_of(text, "<Directory \"/share/homes\">"), "\t<Limit CWD CDUP>\n");

    rig::erase("/share/homes");
    // The new Samba configuration has no homes section. Together with the default volume given
    // below, the run has what it needs to create that share.
    rig::put("/etc/smb.conf", "[global]\n[Public]\npath = /share/DATA1/Public\n");
    rig::fact("Volumes", "1", "/share/DATA1");
    rig::fact("Volumes", "Default", "1");
    // Called for its effects alone: the journal entry and the new section in the Samba
    // configuration.
    generated();
    EXPECT_JOURNAL("Create_Default_Homes_Share 0");
    EXPECT_HAS(rig::content(rig::smb_config), "[homes]\n");
}

TEST(FtpConf, WritesWhoMayDoWhat) {
    add_homes();
    // The guest user stands in both the write list and the invalid list. Whether anonymous access
    // is on decides if it shows up as allowed.
    rig::add_share("Data", {.path = "/share/DATA1/Data",
                            .read_list = R"("alice",@"staff")",
                            .write_list = R"("bob","guest",@"guest","dom\carol")",
                            .invalid_users = R"("guest",@"bad")"});
    // The text is appended to the end of the file and so belongs to the share added last, which is
    // Data.
    rig::put("/etc/smb.conf", rig::content(rig::smb_config) + "admin only = yes\n");
    set_veto_files("");
    std::string block = block_of(generated(), "<Directory \"/share/Data\">");
    // The limits go from narrow to broad. Renaming is denied to readers and open to writers,
    // reading is open to both, and everything else is for writers only. Banned names close each of
    // the three lists. Guest is missing among the allowed names while anonymous access is off, and
    // the backslash of the domain name is doubled. The last limit and the HideFiles line come from
    // "admin only".
    EXPECT_EQ(block, "<Directory \"/share/Data\">\n"
                     "\t<Limit RNFR>\n"
                     "\t\tDenyUser\t\"alice\"\n\t\tDenyGroup\t\"staff\"\n"
                     "\t\tAllowUser\t\"bob\"\n\t\tAllowUser\t\"dom\\\\carol\"\n"
                     "\t\tDenyUser\t\"guest\"\n\t\tDenyGroup\t\"bad\"\n"
                     "\t</Limit>\n"
                     "\t<Limit READ DIRS>\n\t\tOrder\t\tDeny, Allow\n"
                     "\t\tAllowUser\t\"alice\"\n\t\tAllowGroup\t\"staff\"\n"
                     "\t\tAllowUser\t\"bob\"\n\t\tAllowUser\t\"dom\\\\carol\"\n"
                     "\t\tDenyUser\t\"guest\"\n\t\tDenyGroup\t\"bad\"\n"
                     "\t</Limit>\n"
                     "\t<Limit ALL>\n\t\tOrder\t\tDeny, Allow\n"
                     "\t\tAllowUser\t\"bob\"\n\t\tAllowUser\t\"dom\\\\carol\"\n"
                     "\t\tDenyUser\t\"guest\"\n\t\tDenyGroup\t\"bad\"\n"
                     "\t</Limit>\n"
                     "\t<Limit READ DELE RMD XRMD>\n\t\tOrder\t\tAllow, Deny\n\t\tAllowUser\t\"admin\"\n"
                     "\t\tDenyAll\n\t</Limit>\n\tHideFiles (.*)$ user !admin\n");

    // The same rules must hold on the volume's path, so the two blocks may differ in their first
    // line alone; the text is compared from the first line break on.
    EXPECT_EQ(block_of(rig::content(proftpd_conf), "<Directory \"/share/DATA1/Data\">"),
              "<Directory \"/share/DATA1/Data\">" + block.substr(block.find('\n')));

    rig::set("FTP", "AllowAnonymous", "True");
    const std::string text = generated();
    block = block_of(text, "<Directory \"/share/Data\">");
    // With anonymous access on, the guest entries of the write list take effect, and the limit
    // that denied guest logins is gone.
    EXPECT_HAS(block, "\t\tAllowUser\t\"guest\"\n\t\tAllowGroup\t\"guest\"\n");
    EXPECT_LACKS(text, "<Limit LOGIN>");
    EXPECT_HAS(text,
               "<Anonymous /share>\n\tUser\t\t\tguest\n\tGroup\t\t\tguest\n\tUserAlias\t\tanonymous guest\n"
               "\tRequireValidShell\toff\n\tMaxClients\t\t10\n<Directory \"/share/DATA1\">\n");
    // The closed NFSv=4 folder appears once inside the Anonymous section, as its last block, and
    // once more right after it.
    EXPECT_HAS(text, "</Anonymous>\n<Directory \"/share/NFSv=4\">\n");
    EXPECT_HAS(block_of(text, "<Directory \"/share/DATA1/Data\">"), "\t\tAllowUser\t\"guest\"\n");
    EXPECT_HAS(text, "<Directory \"/share/NFSv=4\">\n\t<Limit ALL>\n\t\tDenyAll\n\t</Limit>\n</Directory>\n\n"
                     "</Anonymous>\n");
}

TEST(FtpConf, TheSyncFolderMayBeReadAndACustomRootIsWhereLoginsStart) {
    add_homes();
    rig::put_folder("/share/Zeesync");
    rig::set("FTP", "AllowAnonymous", "True");
    rig::set("FTP", "Enable Custom Root", "TRUE");
    rig::set("FTP", "Custom Root Path", "/share/Public");
    const std::string text = generated();
    // The limit for reading, listing and renaming comes before the one that denies all else, so
    // the folder is open to these commands only.
    EXPECT_HAS(text,
               "<Directory \"/share/Zeesync\">\n\t<Limit READ DIRS RNFR>\n\t\tOrder           Deny, Allow\n"
               "\t\tAllowAll\n\t</Limit>\n\t<Limit ALL>\n\t\tOrder           Deny, Allow\n\t\tDenyAll\n"
               "\t</Limit>\n</Directory>\n\n");
    // The custom root replaces /share in both places, for ordinary logins and for the anonymous
    // section.
    EXPECT_HAS(text, "DefaultRoot\t\t\"/share/Public\"\n");
    EXPECT_HAS(text, "<Anonymous /share/Public>\n");

    // The anonymous section names its root unquoted.
    rig::set("FTP", "Custom Root Path", "/share/My Files");
    // A space would split the unquoted path in two, so the run fails and the earlier file has to
    // stay as it was.
    EXPECT_EQ(FTP_First_Create_Conf(), -1);
    EXPECT_EQ(rig::content(proftpd_conf), text);
}

TEST(FtpConf, HidesTheFactoryVetoFiles) {
    add_homes();
    // Only with this setting on does the file get a block for the home folders, under "/share/%H".
    rig::set("Samba", "HomeLink", "TRUE");
    // With a custom root the server's own pipe is hidden in the shares too, but not in the home folders; an
    // empty pattern gives no line at all.
    const struct {
        // Slashes separate the names, and bars join them in the pattern. A leading dot becomes an
        // anchored, escaped one, "*" becomes ".*", and a quote is escaped because the pattern
        // itself is quoted. The entry ".*" already covers every dot file: it drives out .DS_Store
        // and moves to the front, so "Thumbs.db/.*" yields the dot pattern first and Thumbs.db
        // second.
        const char *custom_root, *list, *in_shares, *in_home_folders;
    } cases[] = {
        {"FALSE", ".DS_Store/Thumbs.db", "^\\\\.DS_Store|Thumbs.db", "^\\\\.DS_Store|Thumbs.db"},
        {"FALSE", ".DS_Store/.*/Thumbs.db", "^\\\\..*|Thumbs.db", "^\\\\..*|Thumbs.db"},
        {"FALSE", "Thumbs.db/.*", "^\\\\..*|Thumbs.db", "^\\\\..*|Thumbs.db"},
        {"FALSE", "~$*/a\"b", "~$.*|a\\\"b", "~$.*|a\\\"b"},
        {"TRUE", "Thumbs.db", "Thumbs.db|^\\\\.proftpd\\\\.fifo", "Thumbs.db"},
        {"TRUE", "", "^\\\\.proftpd\\\\.fifo", ""},
    };
    for (const auto &[custom_root, list, in_shares, in_home_folders] : cases) {
        rig::set("FTP", "Enable Custom Root", custom_root);
        set_veto_files(list);
        // The settings change from case to case, so the file is generated again in each round.
        const std::string text = generated();
        EXPECT_HAS(block_of(text, "<Directory \"/share/homes\">"),
                   fmt::format("\tHideFiles \"({})$\"\n", in_shares))
            << list;
        const std::string home_folders = block_of(text, "<Directory \"/share/%H\">");
        // An empty expectation stands for no HideFiles line, as in the last case, where only the
        // server's pipe is hidden and only in the shares.
        if (*in_home_folders)
            EXPECT_HAS(home_folders, fmt::format("\tHideFiles \"({})$\"\n", in_home_folders)) << list;
        else
            EXPECT_LACKS(home_folders, "HideFiles") << list;
    }

    rig::set("Samba", "HomeLink", "FALSE");
    EXPECT_LACKS(generated(), "%H");
}

TEST(FtpConf, FollowsTheSettings) {
    add_homes();
    // The file's presence is enough to bring in the certificate chain line; its content is empty
    // here.
    rig::put("/etc/config/stunnel/uca.pem", "");
    struct Setting {
        const char *section, *key, *value;
    };
    // Each step keeps the settings of the steps before it.
    const struct {
        // In the first step passive mode 1 ignores the stored start of 1000 and uses 55536 to
        // 56559. The second step switches to mode 2, so 1000 counts, while the end, still unset,
        // falls back to 56559. The incomplete address "1.2.3." gives no WanIp line, and a download
        // rate of 0 gives no line for downloads. Quotes and backslashes in the server name are
        // escaped.
        std::vector<Setting> settings;
        rig::Lines present, absent;
    } steps[] = {
        {{{"FTP", "SSL MODE", "2"},
          {"System", "MaxSSLProtocol", "1.3"},
          {"FTP", "Passive Enabled", "1"},
          {"FTP", "Start", "1000"},
          {"FTP", "WanIp", "1.2.3."},
          {"FTP", "Bandwidth Enabled", "1"},
          {"FTP", "User Max Download Rate", "0"},
          {"FTP", "Unicode", "0"},
          {"System", "Code Page", "950"}},
         {"TLSEngine\ton\nTLSProtocol\tTLSv1.3\nTLSRenegotiate\tnone\nTLSRequired            on\n",
          "TLSCertificateChainFile /etc/config/stunnel/uca.pem\n", "PassivePorts 55536 56559\n",
          "AllowStoreRestart\ton\nTransferRate\tAPPE,STOR\t20\nTransferLog",
          "UseEncoding\tUTF-8 CP950 strict\n"},
         {"\nWanIp "}},
        {{{"FTP", "SSL MODE", "23"},
          {"System", "MaxSSLProtocol", "1.2"},
          {"FTP", "Passive Enabled", "2"},
          {"FTP", "WanIp", "1.2.3.4"},
          {"FTP", "Home", "yes"},
          {"FTP", "ServerName", "my \"ftp\\"}},
         {"TLSProtocol\tTLSv1 TLSv1.1 TLSv1.2\nTLSRenegotiate\tnone\nTLSRequired            off\n",
          "PassivePorts 1000 56559\n", "WanIp                    1.2.3.4\n", "DefaultRoot\t\t~\n",
          "ServerName\t\t\"my \\\"ftp\\\\\"\n"},
         {}},
    };
    std::string text;
    for (const auto &step : steps) {
        for (const auto &[section, key, value] : step.settings)
            rig::set(section, key, value);
        // Also checks that the run succeeds, since a failed one would leave the text of the step
        // before.
        text = generated();
        for (const std::string &piece : step.present)
            EXPECT_HAS(text, piece);
        for (const std::string &piece : step.absent)
            EXPECT_LACKS(text, piece);
    }

    // Unlike the incomplete address above, which is just left out, an address with a space makes
    // the whole run fail, and the last good file stays.
    rig::set("FTP", "WanIp", "1.2.3.4 x");
    EXPECT_EQ(FTP_First_Create_Conf(), -1);
    EXPECT_EQ(rig::content(proftpd_conf), text);
}

TEST(FtpConf, CharacterSetsAndLinkTests) {
    char buffer[16];
    // 999 stands for UTF-8. Several pages map to a fixed name, while 950 is named after its own
    // number.
    for (const auto &[page, name] : {std::pair{999, "UTF-8"},
                                     {437, "ASCII"},
                                     {861, "ISO8859-1"},
                                     {852, "ISO8859-2"},
                                     {737, "ISO8859-7"},
                                     {950, "CP950"}})
        EXPECT_STREQ(get_ftp_character_set_str(page, buffer, sizeof buffer), name);
    // Without a buffer the result is an empty text, not a null pointer, so a caller can still read
    // it.
    EXPECT_STREQ(get_ftp_character_set_str(999, nullptr, 4), "");

    SMB_SHARE_INFO share{"Public", "/share/DATA1/Public"};
    EXPECT_EQ(ftp_link_valid("Public", "/share/DATA1/Public", &share), 0);
    // The name matches but the path is not the share's own, which is enough to fail.
    EXPECT_EQ(ftp_link_valid("Public", "/share/x", &share), -1);
    FTP_TAG tag = read_tag();
    // The share is known, but its link is not in the root yet; the same call succeeds once the
    // link exists.
    EXPECT_EQ(ftp_share_link_exist(&tag, &share), -1);
    rig::put_link("/share/Public", "DATA1/Public");
    EXPECT_EQ(ftp_share_link_exist(&tag, &share), 0);
}
