#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <sys/stat.h>

namespace {

using rig::smb_config;

constexpr char setup[] = "/usr/bin/setup_smb.sh";
constexpr char ldbsearch[] = "/usr/local/samba/bin/ldbsearch";
constexpr char setup_log[] = "/home/httpd/cgi-bin/setup_smb.debug";

/// A share that a domain account may write to.
void add_domain_share() { rig::add_share("Public", {.write_list = R"("CORP\ann","bob")"}); }
// Searches the raw text of the configuration. The escaped literal holds a single backslash, the
// same characters as the raw string in the write list above.
bool domain_account_kept() { return rig::content(smb_config).find("CORP\\ann") != std::string::npos; }

// Stores the current membership that a later join is compared with; nothing is joined here.
void join_ads_in(const char *realm, const char *workgroup) {
    rig::set("global", "security", "ADS", smb_config);
    rig::set("global", "realm", realm, smb_config);
    rig::set("global", "workgroup", workgroup, smb_config);
}

} // namespace

TEST(SmbDomain, ModesRunTheSetupScript) {
    // Status 3 is an arbitrary marker: seeing it as the return value below shows that the script's
    // exit status is passed through.
    rig::stand_in(setup, {.status = 3});
    // Neither mode reaches the script: the controller mode returns 0 without doing anything
    // visible, and the unknown mode 7 returns 1.
    EXPECT_EQ(Run_Samba3(SMB_NT_CONTROLLER, "", "", "", "", "", ""), 0);
    EXPECT_EQ(Run_Samba3(7, "", "", "", "", "", ""), 1);
    EXPECT_COMMANDS();
    EXPECT_EQ(Run_Samba3(SMB_DOMAIN, nullptr, "CORP", "", "p w", "WG", nullptr), 3);
    EXPECT_COMMANDS(std::string{setup} + " NTM CORP '' 'p w'");

    add_domain_share();
    rig::set("Samba", "OU filter", "TRUE");
    // While this file exists, leaving the domain keeps both the account and the OU filter setting.
    // After it is erased, the same call drops both, although the script returns 3 each time.
    rig::put("/tmp/skip_remove", "[global]\n");
    EXPECT_EQ(Run_Samba3(SMB_ALONE, nullptr, nullptr, nullptr, nullptr, "WG", nullptr), 3);
    EXPECT_TRUE(domain_account_kept());
    EXPECT_EQ(rig::setting("Samba", "OU filter"), "TRUE");
    rig::erase("/tmp/skip_remove");
    EXPECT_EQ(Run_Samba3(SMB_ALONE, nullptr, nullptr, nullptr, nullptr, "WG", nullptr), 3);
    EXPECT_FALSE(domain_account_kept());
    EXPECT_EQ(rig::setting("Samba", "OU filter"), rig::missing);
    EXPECT_COMMANDS(std::string{setup} + " ALONE WG", std::string{setup} + " ALONE WG");
}

TEST(SmbDomain, OnlyRootCanAskToKeepTheDomainRights) {
    // The test hands a file to user 1000, which needs an environment where more than one user ID
    // can be used.
    SKIP_UNLESS_MANY_IDS();
    rig::stand_in(setup);
    add_domain_share();
    join_ads_in("corp.example", "CORP");
    // The realm and workgroup match the join below, so the owner set by chown is the one reason
    // left for the request to be ignored.
    rig::put("/tmp/skip_remove", "[global]\nrealm = other.example\nworkgroup = OTHER\n");
    ASSERT_EQ(chown("/tmp/skip_remove", 1000, 100), 0);
    EXPECT_EQ(Run_Samba3(SMB_ADS, "", "other.example", "admin", "secret", "OTHER", "x"), 0);
    EXPECT_FALSE(domain_account_kept());

    // The previous run removed the account, so a new entry is needed before the next check can
    // show anything.
    rig::add_share("Staff", {.write_list = R"("CORP\ann")"});
    // A symbolic link does not count as a request either, even though its target is an existing
    // settings path.
    rig::put_link("/tmp/skip_remove", "/etc/config/Ostra.conf");
    EXPECT_EQ(Run_Samba3(SMB_ALONE, nullptr, nullptr, nullptr, nullptr, "WG", nullptr), 0);
    EXPECT_FALSE(domain_account_kept());
}

TEST(SmbDomain, AdsJoinDropsRightsOnlyWhenTheDomainChanges) {
    rig::stand_in(setup);
    add_domain_share();
    join_ads_in("corp.example", "CORP");
    // Realm and workgroup differ from the stored ones in case alone, which is no change of domain,
    // so the rights stay.
    EXPECT_EQ(Run_Samba3(SMB_ADS, "", "CORP.EXAMPLE", "", "secret", "corp", "x"), 0);
    EXPECT_TRUE(domain_account_kept());
    // The empty second argument is left out of the command instead of being passed on. With "ou",
    // as in the next join, it stands between the password and the workgroup.
    EXPECT_COMMANDS(std::string{setup} + " ADM CORP.EXAMPLE \"\" secret corp x");

    // The log holds two messages, and the unresolved address takes precedence over the failed
    // preauthentication.
    rig::put(setup_log,
             "Cannot resolve network address for KDC\nPreauthentication failed while getting initial "
             "credentials\n");
    // The script itself exits with 0, so the failure comes from the log alone. A failed join must
    // leave the rights in place, since the old membership still applies.
    EXPECT_EQ(Run_Samba3(SMB_ADS, "ou", "other.example", "admin", "secret", "OTHER", "x"),
              SMB_KDC_UNRESOLVED);
    EXPECT_TRUE(domain_account_kept());
    EXPECT_COMMANDS(std::string{setup} + " ADM other.example admin secret ou OTHER x");

    rig::put(setup_log, "kinit: Client not found in Kerberos database while getting initial credentials\n");
    EXPECT_EQ(Run_Samba3(SMB_ADS, "", "other.example", "admin", "secret", "OTHER", "x"), SMB_KDC_REFUSED);
    EXPECT_TRUE(domain_account_kept());
    rig::commands();

    rig::erase(setup_log);
    // With the log gone the join succeeds. This file names the domain being joined, so the rights
    // are kept, and the join then deletes the file. The same call repeated finds no request and
    // drops them.
    rig::put("/tmp/skip_remove", "[global]\nrealm = other.example\nworkgroup = OTHER\n");
    EXPECT_EQ(Run_Samba3(SMB_ADS, "", "other.example", "admin", "secret", "OTHER", "x"), 0);
    EXPECT_TRUE(domain_account_kept());
    EXPECT_FALSE(rig::present("/tmp/skip_remove"));
    EXPECT_EQ(Run_Samba3(SMB_ADS, "", "other.example", "admin", "secret", "OTHER", "x"), 0);
    EXPECT_FALSE(domain_account_kept()) << rig::content(smb_config);
}

TEST(SmbDomain, ReadsTheDomainSettings) {
    join_ads_in("corp.example", "CORP");
    rig::put("/etc/config/krb5.conf", "[realms]\nkdc = dc1.corp.example\n");
    int type = -1;
    char text[257];
    Get_MS_Server_Type(&type);
    EXPECT_EQ(type, SMB_ADS);
    EXPECT_GE(Get_Samba3_Srv_Name(text), 0);
    // The server name is the first label of the kdc entry: dc1.corp.example becomes dc1.
    EXPECT_STREQ(text, "dc1");
    Get_Samba3_Workgroup_Name(text);
    EXPECT_STREQ(text, "CORP");
    // The literal stands for two backslashes in the file, the escaped form; the reader returns the
    // single one that is meant.
    rig::set("global", "winbind separator", "\\\\", smb_config);
    Get_Samba3_Winbind_Separator_Name(text);
    EXPECT_STREQ(text, "\\");
    EXPECT_EQ(Set_MS_Server_Type(4), -1);
    EXPECT_EQ(Get_Samba3_Domain_Name(nullptr), -EINVAL);

    EXPECT_EQ(Is_Trusted_Domain_Enabled(), 0);
    rig::set("Samba", "Trusted Domain", "TRUE");
    EXPECT_EQ(Is_Trusted_Domain_Enabled(), 1);
    // The switch itself stays TRUE. Acting as an enabled domain controller overrides it, so the
    // answer is 0 again.
    rig::set("Samba", "Enable", "TRUE");
    rig::set("global", "server role", "Active Directory Domain Controller", smb_config);
    EXPECT_EQ(Is_Trusted_Domain_Enabled(), 0);
}

TEST(SmbDomain, SeparatorChangeIsPassedOn) {
    rig::stand_ins({setup, "/etc/init.d/winbind", "/etc/init.d/ftp.sh"});
    rig::set("global", "winbind separator", "+", smb_config);
    // Choice 1 is "+", which is already in use, so no script or service is bothered.
    EXPECT_EQ(Set_Samba3_Winbind_Separator_Name(1), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(Set_Samba3_Winbind_Separator_Name(0), 0);
    // The setting holds the backslash doubled, while the script receives the old separator and a
    // single new one. FTP is restarted before winbind.
    EXPECT_EQ(rig::setting("Samba", "winbind separator"), "\\\\");
    EXPECT_COMMANDS(std::string{setup} + " update_winbind_separator + \\", "/etc/init.d/ftp.sh restart",
                    "/etc/init.d/winbind restart");
}

TEST(SmbDomain, SwitchesStoreFirst) {
    rig::stand_in("/etc/init.d/ads_register_dns.sh");
    rig::set("global", "workgroup", "CORP", smb_config);
    rig::add_share("Public", {.write_list = R"("CORP\ann","OTHER\bob")"});
    EXPECT_EQ(Enable_Trusted_Domain(0), 0);
    // Without trusted domains, only accounts of the own workgroup CORP remain in the list.
    EXPECT_EQ(rig::setting("Public", "write list", smb_config), R"("CORP\ann")");
    EXPECT_EQ(Enable_Register_DNS(1), 0);
    EXPECT_EQ(Is_Register_DNS_Enabled(), 1);
    EXPECT_COMMANDS("/etc/init.d/ads_register_dns.sh");
    // With storing blocked, both calls must fail before any script runs; otherwise the DNS script
    // would act on a setting that was never saved.
    const rig::ReadOnly settings;
    EXPECT_EQ(Enable_Register_DNS(0), -EIO);
    EXPECT_EQ(Enable_Trusted_Domain(1), -EIO);
    EXPECT_COMMANDS();
}

TEST(OrganisationalUnits, ListedFromTheDirectoryWithoutAPasswordOnTheCommandLine) {
    rig::fact("Volumes", "1", "/share/MD0_DATA");
    rig::fact("Volumes", "Default", "1");
    rig::put_folder("/share/MD0_DATA");
    rig::set("global", "password server", "dc1.corp.example dc2", smb_config);
    // The script copies an argument file under /tmp to /tmp/seen while the tool is running,
    // because the credentials file is gone once the call returns.
    rig::stand_in(ldbsearch,
                  {.output = "# record 1\ndn: OU=Sales,DC=corp,DC=example\ndescription: Sales staff\n"
                             "dn: OU=Lab,OU=Research,DC=corp,DC=example\nobjectClass: top\n",
                   .script = "for a; do case $a in /tmp/*) cat \"$a\" >/tmp/seen;; esac; done"});
    OU_ENTRY units[4] = {};
    // The DC parts are cut from every dn, and a description belongs to the dn before it, so the
    // second unit has none. Of the two password servers, the first is queried.
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, "admin", "s3cret pass", units, 1, nullptr), 2);
    EXPECT_STREQ(units[0].ou, "OU=Sales");
    EXPECT_STREQ(units[0].description, "Sales staff");
    EXPECT_STREQ(units[1].ou, "OU=Lab,OU=Research");
    const rig::Lines ran = rig::commands();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_LACKS(ran[0], "s3cret");
    EXPECT_HAS(ran[0],
               "--paged -H ldap://dc1.corp.example objectclass=organizationalUnit description -A /tmp/");
    EXPECT_EQ(rig::content("/tmp/seen"), "username = admin\npassword = s3cret pass\n");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{".ou_list_tmp", "seen"}));
    EXPECT_EQ(rig::setting("global", "default volume path", smb_config), "/share/MD0_DATA");

    // Marks the cache as fresh, so the call with 0 as its fifth argument answers from the stored
    // list without a search. The filter ignores case and matches part of a unit: "research" finds
    // OU=Lab,OU=Research.
    rig::fact("Stale Caches", "4", "FALSE");
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, nullptr, nullptr, nullptr, 0, "research"), 1);
    EXPECT_COMMANDS();
}

TEST(OrganisationalUnits, SearchesThatCannotRunAreErrors) {
    rig::fact("Volumes", "1", "/share/MD0_DATA");
    rig::fact("Volumes", "Default", "1");
    rig::put_folder("/share/MD0_DATA");
    // No server is known yet. The next call has a name server but no ADS mode, and neither of them
    // starts ldbsearch, so two commands are recorded in the end and not four.
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, nullptr, nullptr, nullptr, 1, nullptr), -1);
    rig::set("Network", "Domain Name Server 2", "10.0.0.53");
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, nullptr, nullptr, nullptr, 1, nullptr), -1);
    rig::set("global", "security", "ADS", smb_config);
    rig::stand_in(ldbsearch, {.status = 4});
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, nullptr, nullptr, nullptr, 1, nullptr), -1);
    // A search that runs but finds nothing gives 0, distinct from the -1 of a search that failed.
    // Without a user name the command ends in -P instead of a credentials file.
    rig::stand_in(ldbsearch, {.output = "# no entries\n"});
    EXPECT_EQ(Get_OU_List_From_Srv(nullptr, nullptr, nullptr, nullptr, 1, nullptr), 0);
    EXPECT_COMMANDS(std::string{ldbsearch} + " --paged -H ldap://10.0.0.53 objectclass=organizationalUnit "
                                             "description -P",
                    std::string{ldbsearch} + " --paged -H ldap://10.0.0.53 objectclass=organizationalUnit "
                                             "description -P");
}

TEST(OrganisationalUnits, LimitTheServerAsSambaReadsIt) {
    rig::stand_in("/etc/init.d/smb.sh");
    OU_ENTRY units[3] = {{"OU=Sales", ""}, {"OU=Lab,OU=Research", ""}, {"OU=Head Office", ""}};
    EXPECT_EQ(Set_OU_List(units, 3), 1);
    EXPECT_EQ(rig::setting("global", "ads ou", smb_config),
              R"("OU=Sales","OU=Lab,OU=Research","OU=Head Office")");
    EXPECT_EQ(rig::setting("Samba", "OU filter"), "TRUE");
    EXPECT_EQ(Is_OU_Filter_Enabled(), 1);

    // The reader takes its values from testparm's output, which is imitated here. A space between
    // quoted values separates two entries, whereas the comma leaves the first two units together
    // as one.
    rig::stand_in(
        "/usr/local/samba/bin/testparm",
        {.output = "[global]\n\tads ou = \"OU=Sales\",\"OU=Lab,OU=Research\" \"OU=Head Office\"\n"});
    OU_ENTRY read[4] = {};
    EXPECT_EQ(Get_OU_List(read, 4, nullptr), -1);
    EXPECT_STREQ(read[0].ou, "OU=Sales\",\"OU=Lab,OU=Research");
    EXPECT_STREQ(read[1].ou, "OU=Head Office");
    // With no array the call just counts entries, here 2. A filter has to equal a whole entry, so
    // "OU=Head" does not find "OU=Head Office".
    EXPECT_EQ(Get_OU_List(nullptr, 0, nullptr), 2);
    EXPECT_EQ(Get_OU_List(nullptr, 0, "OU=Head Office"), 1);
    EXPECT_EQ(Get_OU_List(nullptr, 0, "OU=Head"), 0);

    // Units are stored in quotes, so a quote inside a name would turn one entry into two; the name
    // is refused instead.
    const OU_ENTRY forged{"OU=x\",\"OU=y", ""};
    EXPECT_EQ(Set_OU_List(&forged, 1), -1);
    {
        // A limit that cannot be lifted is not reported as lifted.
        const rig::ReadOnly settings;
        EXPECT_NE(Set_OU_List(nullptr, 0), 0);
        EXPECT_EQ(Is_OU_Filter_Enabled(), 1);
    }
    EXPECT_EQ(Set_OU_List(nullptr, 0), 0);
    EXPECT_EQ(rig::setting("global", "ads ou", smb_config), rig::missing);
    EXPECT_EQ(rig::setting("Samba", "OU filter"), "FALSE");
}

TEST(SmbDomain, IdentityMapNeedsEntries) {
    EXPECT_EQ(Is_Existing_Idmap_DB(), 0);
    // The file may be empty: its presence leads to the dump, and the entries are counted in the
    // output of net, eleven lines here.
    rig::put("/usr/local/samba/var/locks/winbindd_idmap.tdb", "");
    std::string dump;
    for (int i = 0; i < 11; ++i)
        dump += "UID " + std::to_string(i) + "\n";
    rig::stand_in("/usr/local/samba/bin/net", {.output = dump});
    EXPECT_EQ(Is_Existing_Idmap_DB(), 1);
    EXPECT_COMMANDS("/usr/local/samba/bin/net idmap dump /usr/local/samba/var/locks/winbindd_idmap.tdb");
}

TEST(OrganisationalUnits, OwnUnitOfTheComputerAccount) {
    rig::set("System", "Server Name", "NAS1");
    char unit[64] = "untouched";
    // A failed lookup must leave the caller's buffer as it was.
    EXPECT_EQ(Get_NAS_OU(unit, sizeof unit), -1);
    EXPECT_STREQ(unit, "untouched");

    rig::set("global", "security", "ADS", smb_config);
    rig::set("global", "password server", "dc1", smb_config);
    // The leading CN and the DC parts are removed, which leaves OU=Servers,OU=Head. The cache file
    // keeps the dn line but not the name line.
    rig::stand_in(ldbsearch, {.output = "dn: CN=nas1,OU=Servers,OU=Head,DC=corp,DC=example\nname: nas1\n"});
    EXPECT_EQ(Get_NAS_OU(unit, sizeof unit), 0);
    EXPECT_STREQ(unit, "OU=Servers,OU=Head");
    EXPECT_COMMANDS(
        std::string{ldbsearch} +
        " --paged -H ldap://dc1 (&(objectclass=computer)(samaccountname=NAS1$)) distinguishname -P");
    EXPECT_EQ(rig::content("/tmp/.nas_ou"), "dn: CN=nas1,OU=Servers,OU=Head,DC=corp,DC=example\n");

    rig::put("/etc/victim", "kept\n");
    rig::erase("/tmp/.nas_ou");
    // The cache must replace a link at its path, not write through it, so the linked file keeps
    // its content.
    rig::put_link("/tmp/.nas_ou", "/etc/victim");
    rig::stand_in(ldbsearch, {.output = "dn: CN=NAS1,CN=Computers,DC=corp,DC=example\n"});
    // The account lies in a container without any OU part, so there is no unit to return, yet the
    // dn is still cached.
    EXPECT_EQ(Get_NAS_OU(unit, sizeof unit), -1);
    EXPECT_EQ(rig::content("/etc/victim"), "kept\n");
    EXPECT_EQ(rig::content("/tmp/.nas_ou"), "dn: CN=NAS1,CN=Computers,DC=corp,DC=example\n");
    rig::commands();
    // In an LDAP filter these characters have a meaning of their own, so they are sent as hex
    // codes: * as \2a, ) as \29 and ( as \28. The equals sign may stay.
    rig::set("System", "Server Name", "x*)(cn=y");
    Get_NAS_OU(unit, sizeof unit);
    EXPECT_COMMANDS(std::string{ldbsearch} + " --paged -H ldap://dc1 "
                                             "(&(objectclass=computer)(samaccountname=x\\2a\\29\\28cn=y$)) "
                                             "distinguishname -P");
}

TEST(SmbDomain, DomainUsersGetTheDefaultQuota) {
    rig::fact("Quota", "Enable", "TRUE");
    rig::fact("Quota", "Default", "500");
    // Quotas are enabled with a default of 500, but no domain is set up here; the call returns 2
    // and the journal stays empty.
    EXPECT_EQ(Set_AD_User_Quota(), 2);
    EXPECT_JOURNAL();
}
