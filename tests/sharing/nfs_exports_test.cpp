/*
 * Checks how the NFS settings of the shares become the text of an exports table. Most of the tests
 * store shares and attributes in the settings file, capture what Generate_Exports prints and
 * compare it after replacing the random-looking fsid values. Others give rows straight to the
 * renderer or to single library calls. Generating has side effects that are tested too: it
 * upgrades and completes the settings, reports changed shares, and binds shares below
 * "/share/NFSv=4" or releases them. Two tests let the real exportfs read the result.
 */
#include <ostra/sharing.h>

#include "sharing/render_exports.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>
#include <optional>
#include <regex>
#include <vector>

namespace {

// Sections of this file are attributes and keys are share paths, so one share is spread over many
// sections, such as "Access" and "AllowIP".
constexpr char settings[] = "/etc/config/nfssetting";

// Stores just the two attributes that decide whether and to whom a share is exported. What a test
// does not add afterwards comes from the generator's defaults, such as "ro", "async" and
// "no_root_squash".
void export_share(const std::string &name, const std::string &hosts = "*",
                  const std::string &access = "TRUE") {
    rig::add_share(name);
    const std::string path = "/share/" + name;
    rig::set("Access", path, access, settings);
    rig::set("AllowIP", path, hosts, settings);
}

// Marks the settings as already holding one value per host. Without this the generator would
// upgrade the file first and change values that a test has just stored.
void new_form() {
    rig::set("Global", "Version", "5.1.0", settings);
    rig::set("Global", "squash_check", "1", settings);
}

// Runs the generator and replaces each fsid by "F". The pattern asks for exactly 32 hex digits, so
// a malformed id stays in the text and fails the comparison, and the "fsid=0" of the version 4
// root is kept as printed.
std::string exports() {
    const std::string printed = rig::printed_by([&] { Generate_Exports(); });
    return std::regex_replace(printed, std::regex{"fsid=[0-9a-f]{32}"}, "fsid=F");
}

// Counts the mounts stacked on one folder. The spaces around the path make it match a whole field,
// so "/share/NFSv=4/Music" does not count "/share/NFSv=4/Music2". The kernel writes a space inside
// a path as "\040", so a path with spaces has to be given in that form.
size_t mounts_on(const std::string &mount_point) {
    const std::string table = rig::content("/proc/self/mounts");
    size_t count = 0;
    for (size_t at = table.find(" " + mount_point + " "); at != std::string::npos;
         at = table.find(" " + mount_point + " ", at + 1))
        ++count;
    return count;
}

} // namespace

namespace {

/// A share of a case, exported from /share/<name> unless it has a path of its own; without hosts it has no
/// "AllowIP" key at all.
struct CaseShare {
    std::string name;
    // An empty string is different from no value: it stores an empty "AllowIP", which the
    // generator treats as "*", while a share without the key is not exported.
    std::optional<std::string> hosts = "*";
    std::string access = "TRUE";
    std::string path = "";
};

// One entry of the settings file, used both for what a case stores beforehand and for what it
// expects to find after the run.
struct NfsKey {
    std::string section;
    std::string key;
    std::string value;
};

struct ExportCase {
    const char *name;
    std::vector<CaseShare> shares;
    // Written after the shares' own keys, so an entry here can also replace an "Access" or
    // "AllowIP" value.
    std::vector<NfsKey> stored = {};
    // The whole expected output, with each fsid replaced by "F"; an empty text means that nothing
    // may be printed.
    std::string table;
    /// What the settings file holds afterwards.
    std::vector<NfsKey> kept = {};
    /// A settings file of the single-value form, which the generator upgrades first.
    bool old_form = false;
};

// Attribute lists are matched to hosts by position. With hosts "a,b,c" and squash
// "all_squash,,no_all_squash", a gets all_squash and the anonymous ids, b has an empty entry and
// gets the default no_root_squash, and c gets no squash option. "Access" can override the
// permissions: "ro" makes all three hosts read-only although "Permission" says "rw,rw", while
// "TRUE" lets that list count and leaves c, which has no entry, at "ro". One bad host such as
// "a(rw)" drops the entire share, b included.
const ExportCase export_cases[] = {
    {.name = "OneShareOneHost",
     .shares = {{"Music", "10.0.0.1"}},
     .table = "\"/share/Music\" "
              "10.0.0.1(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"},
    {.name = "OnlyExportedSharesWithHosts",
     .shares = {{"Off", "*", "FALSE"},
                {"Denied", "*", "no"},
                {"Lower", "*", "false"},
                {"Empty", ""},
                {"NoHosts", std::nullopt},
                {"Other", "*", "DEFAULT"}},
     .table =
         "\"/share/Empty\" *(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
         "\"/share/Other\" *(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n",
     .kept = {{"Access", "/share/Other", "DEFAULT"}}},
    {.name = "EveryHostWithDefaultsForWhatIsMissing",
     .shares = {{"Music", "a,b,c", "ro"}},
     .stored = {{"Permission", "/share/Music", "rw,rw"},
                {"AnonGID", "/share/Music", "100"},
                {"SquashOption", "/share/Music", "all_squash,,no_all_squash"},
                {"Sync_option", "/share/Music", "1"},
                {"Wdelay_option", "/share/Music", "0"},
                {"Secure_option", "/share/Music", "1"}},
     .table =
         "\"/share/Music\" "
         "a(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,all_squash,anonuid=65534,anongid=100,fsid=F) "
         "b(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,no_root_squash,fsid=F) "
         "c(sec=sys,ro,sync,no_wdelay,secure,no_subtree_check,fsid=F) \n"},
    // Exported in full, the hosts get their own permissions, and without sync the writes are always delayed.
    {.name = "PermissionsAndDelayOfAFullExport",
     .shares = {{"Music", "a,b,c"}},
     .stored = {{"Permission", "/share/Music", "rw,rw"},
                {"AnonGID", "/share/Music", "100"},
                {"SquashOption", "/share/Music", "all_squash,,no_all_squash"},
                {"Sync_option", "/share/Music", "0"},
                {"Wdelay_option", "/share/Music", "0"},
                {"Secure_option", "/share/Music", "1"}},
     .table =
         "\"/share/Music\" "
         "a(sec=sys,rw,async,wdelay,secure,no_subtree_check,all_squash,anonuid=65534,anongid=100,fsid=F) "
         "b(sec=sys,rw,async,wdelay,secure,no_subtree_check,no_root_squash,fsid=F) "
         "c(sec=sys,ro,async,wdelay,secure,no_subtree_check,fsid=F) \n"},
    {.name = "WritePermissionByDefaultOnlyForThePublicShare",
     .shares = {{"Public"}, {"NotPublic"}},
     .table =
         "\"/share/Public\" *(sec=sys,rw,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"
         "\"/share/NotPublic\" *(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) "
         "\n"},
    {.name = "ThePublicDefaultIsWrittenOnce",
     .shares = {{"Public", "10.9.9.9", "DEFAULT"}},
     .table =
         "\"/share/Public\" *(sec=sys,rw,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n",
     .kept = {{"Access", "/share/Public", "TRUE"},
              {"AllowIP", "/share/Public", "*"},
              {"SubtreeCheck", "/share/Public", "no_subtree_check"}}},
    {.name = "RefusesTextThatWouldChangeTheTable", .shares = {{"Music", "a(rw),b"}}, .table = ""},
    {.name = "EscapesQuotesAndBackslashesOfAPath",
     .shares = {{"Quote", "*", "TRUE", "/share/Qu\"o\\te"}},
     .table = "\"/share/Qu\\042o\\134te\" "
              "*(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) \n"},
    {.name = "UpgradesTheSettingsFileOnTheWay",
     .shares = {{"Music", "a b", "rw"}},
     .stored = {{"SquashOption", "/share/Music", "no_all_squash"}},
     .table = "\"/share/Music\" "
              "a(sec=sys,rw,async,wdelay,insecure,no_subtree_check,root_squash,anonuid=65534,anongid=65534,"
              "fsid=F) "
              "b(sec=sys,rw,async,wdelay,insecure,no_subtree_check,fsid=F) \n",
     .kept = {{"AllowIP", "/share/Music", "a,b"},
              {"SquashOption", "/share/Music", "root_squash,no_all_squash"},
              {"Global", "squash_check", "1"}},
     .old_form = true},
};

/// Names a case in the test's listing.
void PrintTo(const ExportCase &given, std::ostream *stream) { *stream << given.name; }

// Holds no state of its own; it gives the test body and the list of cases a common name, so that
// each case runs and is reported as a separate test.
class NfsExportTable : public testing::TestWithParam<ExportCase> {};

} // namespace

TEST_P(NfsExportTable, PrintsWhatTheSettingsSay) {
    const ExportCase &given = GetParam();
    // A case of the old form leaves out the version keys, which is what makes the generator
    // upgrade the file.
    if (!given.old_form)
        new_form();
    for (const CaseShare &share : given.shares) {
        rig::add_share(share.name, {.path = share.path});
        const std::string path = share.path.empty() ? "/share/" + share.name : share.path;
        rig::set("Access", path, share.access, settings);
        if (share.hosts)
            rig::set("AllowIP", path, *share.hosts, settings);
    }
    for (const NfsKey &key : given.stored)
        rig::set(key.section, key.key, key.value, settings);
    // Starts at -1, which no number of shares can equal, and is set inside the lambda because
    // printed_by returns the printed text and not the generator's result.
    int count = -1;
    const std::string printed = rig::printed_by([&] { count = Generate_Exports(); });
    // The result counts the shares looked at, not those printed: the case with six shares expects
    // 6 although two of them reach the table.
    EXPECT_EQ(count, std::ssize(given.shares));
    EXPECT_EQ(std::regex_replace(printed, std::regex{"fsid=[0-9a-f]{32}"}, "fsid=F"), given.table);
    // Read after the run, because the generator itself writes upgraded values and defaults back to
    // the file.
    for (const NfsKey &key : given.kept)
        EXPECT_EQ(rig::setting(key.section, key.key, settings), key.value) << key.section << " " << key.key;
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so the
// name of a new case must follow that too.
INSTANTIATE_TEST_SUITE_P(NfsExports, NfsExportTable, testing::ValuesIn(export_cases),
                         [](const testing::TestParamInfo<ExportCase> &row) { return row.param.name; });

// Feeds the renderer finished data, without settings or mounts, so that the layout of the table is
// checked by itself.
TEST(NfsExports, RendersBothPassesFromTheRows) {
    NFS_EXPORT_ROW krb{.host = "a",
                       .sec = "sys:krb5p",
                       .permission = "rw",
                       .squash = "all_squash",
                       .anonuid = "1",
                       .anongid = "2"};
    NFS_EXPORT_ROW plain{.host = "b", .sec = "sys", .permission = "ro", .squash = "no_root_squash"};
    // The two option sets differ in every field, so the output shows which one a line was built
    // from: "fsid=F" for the normal pass, "fsid=G" for the share's version 4 line.
    const ostra::ExportOptions options{"sync", "wdelay", "secure", "F"},
        v4{"async", "no_wdelay", "insecure", "G"};
    // The last member of a folder is its name below the version 4 root. "/media/x" has none and so
    // appears in the normal pass alone, while the other folder is printed in both, with its own
    // options each time and not with v4_options.
    const ostra::ExportShare share{.name = "Pho\"ne",
                                   .path = "/share/mtp_external/Pho\"ne",
                                   .rows = {krb, plain},
                                   .options = options,
                                   .v4_options = v4,
                                   .folders = {{"/share/mtp_external/Pho\"ne/D", options, "Pho\"ne/D"},
                                               {"/media/x", options, std::nullopt}}};
    // What the folder lines must contain for each host. They are used again for the folder's
    // version 4 line; the share's own first line is spelled out below because it has no "nohide".
    const std::string
        a = "a(sec=sys:krb5p,rw,sync,wdelay,secure,nohide,no_subtree_check,all_squash,anonuid=1,"
            "anongid=2,fsid=F) ",
        b = "b(sec=sys,ro,sync,wdelay,secure,nohide,no_subtree_check,no_root_squash,fsid=F) ";
    // The quote in the name must come out as "\042" in both passes, since a bare one would end the
    // quoted path early.
    EXPECT_EQ(
        ostra::render_exports({.pass4 = true, .kerberos = true, .shares = {share}}),
        "\"/share/mtp_external/Pho\\042ne\" "
        "a(sec=sys:krb5p,rw,sync,wdelay,secure,no_subtree_check,all_squash,anonuid=1,anongid=2,fsid=F) "
        "b(sec=sys,ro,sync,wdelay,secure,no_subtree_check,no_root_squash,fsid=F) "
        "\n\"/share/mtp_external/Pho\\042ne/D\" " +
            a + b + "\n\"/media/x\" " + a + b +
            "\n"
            "\"/share/NFSv=4\" *(sec=sys:krb5:krb5i:krb5p,no_subtree_check,no_root_squash,insecure,fsid=0)\n"
            "\"/share/NFSv=4/Pho\\042ne\" "
            "a(sec=sys:krb5p,rw,async,no_wdelay,insecure,nohide,no_subtree_check,all_squash,anonuid=1,"
            "anongid=2,fsid=G) "
            "b(sec=sys,ro,async,no_wdelay,insecure,nohide,no_subtree_check,no_root_squash,fsid=G) "
            "\n\"/share/NFSv=4/Pho\\042ne/D\" " +
            a + b + "\n\n");
    EXPECT_EQ(ostra::render_exports({}), "");
}

TEST(NfsExports, ThePublicDefaultsAreStoredInOneReplacement) {
    new_form();
    export_share("Public", "10.9.9.9", "DEFAULT");
    // Created after the setup, so that the count covers what the generator does. Three keys of the
    // public share change in this situation, and they must reach the file together, so that a
    // reader cannot find it half updated.
    const rig::Replacements replaced{settings};
    exports();
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(rig::setting("AllowIP", "/share/Public", settings), "*");
}

TEST(NfsExports, ChangedSharesAreNoticedOnce) {
    new_form();
    export_share("Music", "a,b");
    rig::set("SquashOption", "/share/Music", "no_root_squash,root_squash", settings);
    // This flag asks for the share to be reported. The generator writes one notice per host and
    // then sets the flag to 0.
    rig::set("Is_modified", "/share/Music", "1", settings);
    exports();
    const rig::Lines notices = rig::journal();
    // Stops the test when the count is wrong, because the checks below index both notices.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_HAS(notices[0], "notice A018 71");
    EXPECT_HAS(notices[0], "a ro,sec=sys,no_root_squash Music");
    // The anonymous ids belong to hosts whose users are squashed: b shows the default 65534 twice,
    // while a, with no_root_squash, shows none.
    EXPECT_HAS(notices[1], "b ro,sec=sys,root_squash,anonuid=65534,anongid=65534 Music");
    EXPECT_EQ(rig::setting("Is_modified", "/share/Music", settings), "0");
    // With the flag back at 0 a second run must not report the share again.
    exports();
    EXPECT_JOURNAL();
}

TEST(NfsExports, FillsRowsFromOneAttribute) {
    export_share("Music", "a,b");
    rig::set("Auth_krb5p", "/share/Music", "1, 0,1,1", settings);
    NFS_EXPORT_ROW rows[2] = {};
    // The result is the number of values in the text, 4, although the share has two hosts and the
    // array two rows. It must not be taken as the number of rows filled.
    EXPECT_EQ(NFS_Get_Export_Data(0, "Auth_krb5p", "/share/Music", rows), 4);
    EXPECT_STREQ(rows[0].krb5p, "1");
    // The stored text has a blank before this 0, which must not end up in the field.
    EXPECT_STREQ(rows[1].krb5p, "0");
    // An attribute without a stored key gives 0 values and is not an error.
    EXPECT_EQ(NFS_Get_Export_Data(0, "Auth_sys", "/share/Music", rows), 0);
    // "Authentication" is put together from the separate flags: the first row has krb5p set, while
    // the second has it at 0 and falls back to "sys".
    EXPECT_EQ(NFS_Get_Export_Data(0, "Authentication", "/share/Music", rows), 2);
    EXPECT_STREQ(rows[0].sec, "krb5p");
    EXPECT_STREQ(rows[1].sec, "sys");
    EXPECT_EQ(Is_mtp_external("/share/mtp_external/phone"), 1);
    // The parent folder itself is not a device share; the path has to go on below it.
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
    // The file is a marker: reading it below the version 4 root further down proves that the bind
    // mount shows the real folder.
    rig::put("/share/Music/song", "la");

    // The version 4 root is printed once, ahead of the first share below it, and each share's
    // version 4 line directly follows its normal line.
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
    // A second run must recognise the existing mount, or each run would stack another one on the
    // same folder.
    EXPECT_EQ(mounts_on("/share/NFSv=4/Music"), 1u);

    // Turning the export off must undo both steps, the mount and the folder made for it.
    rig::set("Access", "/share/Music", "FALSE", settings);
    exports();
    EXPECT_EQ(mounts_on("/share/NFSv=4/Music"), 0u);
    EXPECT_FALSE(rig::present("/share/NFSv=4/Music"));
    EXPECT_EQ(Unbind_Mount_By_Share("My Files", "/share/My Files"), 0);
    EXPECT_EQ(IsBindMounted("My Files", "/share/My Files"), 0);
    // A name with ".." would put the mount outside "/share/NFSv=4", so it is refused with -1.
    EXPECT_EQ(BindMount("../x", "/share/Music"), -1);
}

TEST(NfsExports, ExportfsAcceptsTheTable) {
    new_form();
    export_share("Music", "10.0.0.1,*");
    rig::set("SquashOption", "/share/Music", "no_root_squash,all_squash", settings);
    rig::set("Permission", "/share/Music", "ro,rw", settings);
    rig::put_folder("/var/lib/nfs");
    rig::put("/etc/exports", rig::printed_by([] { Generate_Exports(); }));
    // "exportfs -ra" reads /etc/exports and records what it understood in etab. The "&&" keeps a
    // failure of exportfs from being hidden by the exit status of cat.
    const rig::Ran ran = rig::shell("/usr/sbin/exportfs -ra && cat /var/lib/nfs/etab");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_HAS(ran.output, "/share/Music\t10.0.0.1(ro,async,wdelay,");
    EXPECT_HAS(ran.output, "/share/Music\t*(rw,async,wdelay,");
    // exportfs writes the options in an order of its own, so this pair is reversed compared with
    // the generated table, where no_subtree_check comes first.
    EXPECT_HAS(ran.output, "all_squash,no_subtree_check");
}

TEST(NfsExports, ExportfsReadsAPathWithAQuote) {
    new_form();
    rig::add_share("Quote", {.path = "/share/Qu\"o\\te"});
    rig::put_folder("/share/Qu\"o\\te");
    rig::set("Access", "/share/Qu\"o\\te", "TRUE", settings);
    rig::set("AllowIP", "/share/Qu\"o\\te", "10.0.0.1", settings);
    rig::put_folder("/var/lib/nfs");
    rig::put("/etc/exports", rig::printed_by([] { Generate_Exports(); }));
    const rig::Ran ran = rig::shell("/usr/sbin/exportfs -ra && cat /var/lib/nfs/etab");
    EXPECT_EQ(ran.status, 0) << ran.output;
    // The octal escapes appear again because etab uses the same notation for these characters. A
    // path cut at the quote would not match here.
    EXPECT_HAS(ran.output, "/share/Qu\\042o\\134te\t10.0.0.1(ro,async,wdelay,");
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
    // Stored under the folder's path and not the share's, so "sync" may appear in the lines of
    // DCIM and nowhere else.
    rig::set("Sync_option", "/share/mtp_external/Phone/DCIM", "1", settings);
    // The list is named after the share. Its count says 3, but the empty third entry must not
    // produce a line.
    rig::put(
        "/tmp/.Phone_nfs",
        "[global]\ncount = 3\nid_1 = /share/mtp_external/Phone/DCIM\nid_2 = /media/elsewhere\nid_3 = \n");
    // "/media/elsewhere" lies outside the share, so it has no place below the version 4 root and
    // gets a normal line only. Kerberos is not enabled here, so the root line has no "sec=" list.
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
    // A listed folder has a mount of its own, below the name of its share.
    EXPECT_EQ(IsBindMounted("Phone/DCIM", "/share/mtp_external/Phone/DCIM"), 1);

    // A list that someone else put there exports nothing.
    rig::shell("chown 1000 /tmp/.Phone_nfs");
    // The text of the list is unchanged, so the new owner alone must be what makes both folders
    // disappear.
    EXPECT_LACKS(exports(), "elsewhere");
    EXPECT_LACKS(exports(), "DCIM");
}

TEST(NfsExports, DeviceFolderEntriesOnlyFromRowsThatFitTheTable) {
    rig::add_share("Phone", {.path = "/share/mtp_external/Phone"});
    rig::put_folder("/share/mtp_external/Phone/DCIM");
    rig::put("/tmp/.Phone_nfs", "[global]\ncount = 1\nid_1 = /share/mtp_external/Phone/DCIM\n");
    // Passes one row directly, so the host and options come from the caller and not from the
    // "AllowIP" settings.
    const auto folder_entries = [](const NFS_EXPORT_ROW &row) {
        const std::string printed = rig::printed_by([&] { do_nfs_mtp_external("Phone", &row, 1, 0, 0); });
        return std::regex_replace(printed, std::regex{"fsid=[0-9a-f]{32}"}, "fsid=F");
    };
    NFS_EXPORT_ROW row{.host = "a",
                       .sec = "sys",
                       .permission = "ro",
                       .squash = "no_root_squash",
                       .subtree = "no_subtree_check"};
    // The text starts with a line break and ends without one, because it continues the line that
    // was printed for the share.
    EXPECT_EQ(folder_entries(row),
              "\n\"/share/mtp_external/Phone/DCIM\" "
              "a(sec=sys,ro,async,wdelay,insecure,no_subtree_check,no_root_squash,fsid=F) ");

    NFS_EXPORT_ROW unended = row;
    // Fills the field to its last byte, leaving no terminator. Reading it as a plain C string
    // would run on into the memory behind it.
    std::memset(unended.host, 'a', sizeof unended.host);
    NFS_EXPORT_ROW options = row;
    // Printed as it stands, this host would bring its own option list and grant write access.
    std::strcpy(options.host, "a(rw)");
    NFS_EXPORT_ROW broken = row;
    // The line break would start a new table line for "/etc".
    std::strcpy(broken.permission, "ro\n/etc");
    // Each row is a good one with a single field spoiled, so each refusal has one cause. Nothing
    // at all may be printed, not even the folder's path.
    for (const NFS_EXPORT_ROW &refused : {unended, options, broken})
        EXPECT_EQ(folder_entries(refused), "");
}
