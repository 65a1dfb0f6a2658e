/*
 * Checks how share blocks are written to, read back from and removed from the Apache configuration
 * at dav_conf. A test describes a share in a Section, hands it to the library, then compares the
 * file's text or a second Section filled by the matching reader. Functions ending in _new put a
 * right, r or w, in the first letter of a name, while the older ones keep one access level for the
 * whole share. Steps inside a test build on the file left by the steps before them.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"
#include "tests/sharing/dav_file.h"

#include <cstring>
#include <fmt/core.h>

namespace {

// Owns the lists hanging off the C structure, which the destructor hands to Free_Section. A copy
// would share the same nodes and release them twice, so pass a Section by pointer or reference.
struct Section : WEBDAV_SECTION {
    Section(const char *share, const char *folder) : WEBDAV_SECTION{} {
        std::strcpy(name, share);
        std::strcpy(path, folder);
    }
    Section() : WEBDAV_SECTION{} {}
    ~Section() { Free_Section(this); }

    Section &user(const char *text) {
        add_user_to_list_tail(&users, const_cast<char *>(text));
        return *this;
    }
    Section &group(const char *text) {
        add_user_to_list_tail(&groups, const_cast<char *>(text));
        return *this;
    }
};

rig::Lines names(const WEBDAV_NAME_NODE *node) {
    rig::Lines listed;
    for (; node; node = node->next)
        listed.emplace_back(node->name);
    return listed;
}

} // namespace

TEST(WebdavConf, NewerBlocksListRightsDirectly) {
    const std::string start = create_dav_conf();
    EXPECT_TRUE(start.starts_with("\nLoadModule authz_unixgroup_module modules/mod_authz_unixgroup.so\n"));
    EXPECT_TRUE(start.ends_with("BrowserMatch \"^Dreamweaver-WebDAV-SCM1\" redirect-carefully\n\n"));
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    Section data{"Data", "/share/DATA1/Data"};
    // The first letter decides where a name lands: walice becomes alice in the general require
    // line, rbob becomes bob inside the Limit part. A group also loses its @. Each backslash is
    // doubled, so the two in the web team group become four in the file.
    data.user("walice").user("rbob").user("wdom\\carol").group("w@staff").group("r@dom\\\\web team");
    EXPECT_EQ(Modify_Webdav_Section_new(&data), 0);
    EXPECT_EQ(rig::content(dav_conf),
              start +
                  "Alias \"/Data\" \"/share/DATA1/Data\"\n<Directory \"/share/DATA1/Data\">\n"
                  "\tOptions FollowSymLinks\n\tAllowOverride All\n\tOrder allow,deny\n\tAllow from all\n"
                  "</Directory>\n<Location \"/Data\">\n\tDirectorySlash Off\n\tIndexOptions Charset=UTF-8\n"
                  "\tDav On\n\tAuthType Basic\n\tAuthName \"DAV-Data\"\n\tAuthBasicProvider external\n"
                  "\tAuthExternal pwauth\n\trequire unix-group \"staff\"\n"
                  "\trequire user \"alice\" \"dom\\\\carol\"\n"
                  "\t<Limit GET HEAD PROPFIND OPTIONS>\n\t\trequire unix-group \"dom\\\\\\\\web team\"\n"
                  "\t\trequire user \"bob\"\n\t</Limit>\n</Location>\n");

    Section read;
    EXPECT_EQ(Read_Webdav_Section_By_Name_new(&read, "data"), 0);
    EXPECT_STREQ(read.name, "Data");
    EXPECT_STREQ(read.path, "/share/DATA1/Data");
    // The order is that of the file, not of the calls: the general require line stands before the
    // Limit part, so carol moves ahead of bob.
    EXPECT_EQ(names(read.users), (rig::Lines{"walice", "wdom\\carol", "rbob"}));
    // Found by fuzzing: a group's doubled backslash read back as one.
    EXPECT_EQ(names(read.groups), (rig::Lines{"w@staff", "r@dom\\\\web team"}));
    EXPECT_EQ(read.access, 2);

    // With no users and no groups the block still gets a require user line, with no names after
    // it.
    Section empty{"Empty", "/share/DATA1/Empty"};
    EXPECT_EQ(Modify_Webdav_Section_new(&empty), 0);
    EXPECT_EQ(location_of("Empty"),
              "<Location \"/Empty\">\n\tDirectorySlash Off\n\tIndexOptions Charset=UTF-8\n"
              "\tDav On\n\tAuthType Basic\n\tAuthName \"DAV-Empty\"\n"
              "\tAuthBasicProvider external\n\tAuthExternal pwauth\n\trequire user\n");
}

TEST(WebdavConf, ABlockIsReplacedAtTheEndOrRemoved) {
    const std::string start = create_dav_conf();
    rig::add_share("Data", {.path = "/share/DATA1/Data"});
    rig::add_share("Other", {.path = "/share/DATA1/Other"});
    Section data{"Data", "/share/DATA1/Data"};
    Section other{"Other", "/share/DATA1/Other"};
    EXPECT_EQ(Modify_Webdav_Section_new(&data.user("wann")), 0);
    EXPECT_EQ(Modify_Webdav_Section_new(&other.user("rbob")), 0);
    const std::string other_block =
        rig::content(dav_conf).substr(rig::content(dav_conf).find("Alias \"/Other\""));
    // Writing an existing share drops its old block and appends the new one, so Data now follows
    // Other. Equal first and last positions prove that a single copy is left.
    EXPECT_EQ(Modify_Webdav_Section_new(&data), 0);
    const std::string text = rig::content(dav_conf);
    EXPECT_EQ(text.find("Alias \"/Data\""), text.rfind("Alias \"/Data\""));
    EXPECT_GT(text.find("Alias \"/Data\""), text.find("Alias \"/Other\""));

    EXPECT_EQ(Remove_Webdav_Section("Data"), 0);
    EXPECT_EQ(rig::content(dav_conf), start + other_block);
    // Removing a share that has no block succeeds, and the unchanged inode shows that no new file
    // took the old one's place.
    const ino_t kept = rig::inode_of(dav_conf);
    EXPECT_EQ(Remove_Webdav_Section("Data"), 0);
    EXPECT_EQ(rig::inode_of(dav_conf), kept);
    // An empty path turns the write into a removal.
    Section gone{"Other", ""};
    EXPECT_EQ(Modify_Webdav_Section_new(&gone), 0);
    EXPECT_EQ(rig::content(dav_conf), start);

    // A quote in the name or a backslash at the end of a user is refused and the file stays as it
    // was, although a backslash inside a name, as in dom\carol, is accepted.
    Section forged{"Bad\"", "/share/x"};
    EXPECT_EQ(Modify_Webdav_Section_new(&forged), -EINVAL);
    EXPECT_EQ(Modify_Webdav_Section_new(&Section{"Bad", "/share/x"}.user("wann\\")), -EINVAL);
    EXPECT_EQ(rig::content(dav_conf), start);
    EXPECT_EQ(Read_Webdav_Section_By_Name_new(&forged, ""), -1);
    rig::erase(dav_conf);
    EXPECT_EQ(Modify_Webdav_Section_new(&data), -ENOENT);
}

TEST(WebdavConf, OlderBlocksKeepTheirAccessLevel) {
    create_dav_conf();
    rig::add_share("Old", {.path = "/share/DATA1/Old"});
    // Each pass replaces the block of the pass before, so the last pair, browse 1 and access 2, is
    // what the newer reader meets after the loop. It gives ann the right letter r.
    for (const auto &[browse, access] : {std::pair{1, 1}, {0, 0}, {0, 2}, {1, 2}}) {
        Section old{"Old", "/share/DATA1/Old"};
        old.browse = browse;
        old.access = access;
        old.user("ann").user("bob");
        EXPECT_EQ(Modify_Webdav_Section(&old), 0);
        Section read;
        EXPECT_EQ(Read_Webdav_Section_By_Name(&read, "Old"), 0);
        EXPECT_EQ(read.browse, browse);
        EXPECT_EQ(read.access, access) << browse << access;
        EXPECT_EQ(names(read.users), (rig::Lines{"ann", "bob"}));
        EXPECT_EQ(read.require_mode, 0);
        EXPECT_EQ(read.count, 2);
    }
    Section newer;
    EXPECT_EQ(Read_Webdav_Section_By_Name_new(&newer, "Old"), 0);
    EXPECT_EQ(names(newer.users), (rig::Lines{"rann", "rbob"}));

    Section groups{"Old", "/share/DATA1/Old"};
    groups.require_mode = 1;
    EXPECT_EQ(Modify_Webdav_Section(&groups.group("dom\\staff")), 0);
    EXPECT_HAS(location_of("Old"), "\t\trequire unix-group \"dom\\\\staff\"\n");
    Section read;
    EXPECT_EQ(Read_Webdav_Section_By_Name(&read, "Old"), 0);
    EXPECT_EQ(names(read.groups), (rig::Lines{"dom\\staff"}));
    EXPECT_EQ(read.require_mode, 1);
}

TEST(WebdavConf, RequireLinesAreQuotedOrPlain) {
    const std::string block = "Alias \"/S\" \"/share/S\"\n<Directory \"/share/S\">\n</Directory>\n"
                              "<Location \"/S\">\n\t<LimitExcept OPTIONS>\n\t\trequire user {}\n"
                              "\t</LimitExcept>\n</Location>\n";
    // Unquoted names split at spaces and tabs. Inside quotes a space belongs to the name and a
    // doubled backslash stands for one.
    for (const auto &[line, expected] : {std::pair{"a b\tc", rig::Lines{"a", "b", "c"}},
                                         {"\"a b\" \"c\"", rig::Lines{"a b", "c"}},
                                         {"\"x\\\\y\"", rig::Lines{"x\\y"}}}) {
        rig::put(dav_conf, fmt::format(fmt::runtime(block), line));
        Section read;
        EXPECT_EQ(Read_Webdav_Section_By_Name(&read, "S"), 0);
        EXPECT_EQ(names(read.users), expected) << line;
    }
    // This block has no Directory part and no require line, so it is refused until defWeb under
    // Default Shares names S.
    rig::put(dav_conf, "Alias \"/S\" \"/share/S\"\n<Location \"/S\">\n</Location>\n");
    Section partial;
    EXPECT_EQ(Read_Webdav_Section_By_Name(&partial, "S"), -1);
    rig::fact("Default Shares", "defWeb", "S");
    EXPECT_EQ(Read_Webdav_Section_By_Name(&partial, "S"), 0);
}
