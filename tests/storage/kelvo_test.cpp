#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <cstring>
#include <string>

namespace {

constexpr char hosts[] = "/etc/config/kelvo_tmp.conf";
constexpr char nodes[] = "/etc/config/iscsi-init.conf";
constexpr char target[] = "iqn.2004-04.example.ostra:nas:iscsi.disk.1a2b3c";

// An empty name leaves server_name unset, which makes the library derive a name from the
// initiator's IQN.
void add_host(int id, const std::string &initiator, const std::string &name = "") {
    const std::string section = "kelvo_" + std::to_string(id);
    rig::set(section, "target_iqn", target, hosts);
    rig::set(section, "initiator_iqn", initiator, hosts);
    if (!name.empty())
        rig::set(section, "server_name", name, hosts);
}

// Both files must use the same initiator as folder name: the first marks it as allowed on the
// target, the second holds its session, with the address as third field of the IQN line.
void connect(const std::string &initiator, const std::string &address) {
    const std::string acls = std::string{"/sys/kernel/config/target/iscsi/"} + target + "/tpgt_1/acls/";
    rig::put(acls + initiator + "/info", "InitiatorName: " + initiator + "\n");
    rig::put(std::string{"/tmp/"} + target + "/" + initiator + "/target_info",
             "SID,1\nIQN," + initiator + "," + address + ",1\n");
}

} // namespace

TEST(Kelvo, HostNumbersComeFromTheBitmap) {
    EXPECT_EQ(Kelvo_Get_Next_Available_Id(0), 1);
    // 0x6 is binary 110, so bits 1 and 2 stand for hosts 1 and 2. Bit 0 is clear too, yet the next
    // free number below is 3, because numbering starts at 1.
    rig::set("global", "bitmap", "0x6", hosts);
    int ids[4] = {};
    EXPECT_EQ(Kelvo_Enumerate(ids, 4), 2);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    // The return value is the number of hosts, not of slots filled, so a caller with a short array
    // can tell that it missed some.
    EXPECT_EQ(Kelvo_Enumerate(ids, 1), 2);
    EXPECT_EQ(Kelvo_Get_Next_Available_Id(0), 3);
    // An argument of 1 also claims the number, so the same call gives 3 and then 4; with 0 the
    // bitmap stays as it was.
    EXPECT_EQ(Kelvo_Get_Next_Available_Id(1), 3);
    EXPECT_EQ(Kelvo_Get_Next_Available_Id(1), 4);
    rig::set("global", "bitmap", "0xzz", hosts);
    EXPECT_EQ(Kelvo_Get_Next_Available_Id(1), -1);

    // Starting from 9 proves that the call itself writes the 0 for a count not stored yet.
    int count = 9;
    EXPECT_EQ(Kelvo_Get_TotalCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Kelvo_Set_TotalCount(5), 0);
    EXPECT_EQ(Kelvo_Get_TotalCount(&count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Kelvo_Get_TotalCount(nullptr), -1);
}

TEST(Kelvo, HostsAreFoundByBothNamesAndNamedForMessages) {
    rig::set("global", "bitmap", "0x6", hosts);
    add_host(1, "iqn.1991-05.com.example.lab:hostA");
    add_host(2, "iqn.1991-05.com.example:hostB", "Cellar");
    rig::set("kelvo_2", "sys_port", "8080", hosts);

    // The IQN matches host 2 in spite of its case, and a match also writes hide and ipaddr to that
    // host's section.
    EXPECT_EQ(Kelvo_check_connection_type(target, "IQN.1991-05.COM.EXAMPLE:HOSTB", "10.0.0.7"), 2);
    EXPECT_EQ(rig::setting("kelvo_2", "hide", hosts), "0");
    EXPECT_EQ(rig::setting("kelvo_2", "ipaddr", hosts), "10.0.0.7");
    EXPECT_EQ(Kelvo_check_connection_type(target, "iqn.other", nullptr), -1);
    EXPECT_EQ(Kelvo_check_connection_type(nullptr, "iqn.other", nullptr), -1);

    KELVO_HOST_INFO info;
    std::memset(&info, 0, sizeof info);
    // No https_port is stored, so the caller's 443 has to survive, whereas a missing address_list
    // is filled with "--".
    info.https_port = 443;
    ASSERT_EQ(Kelvo_Get_Host_Info(2, &info), 0);
    EXPECT_STREQ(info.server_name, "Cellar");
    EXPECT_STREQ(info.address, "10.0.0.7");
    EXPECT_STREQ(info.address_list, "--");
    EXPECT_EQ(info.sys_port, 8080);
    EXPECT_EQ(info.https_port, 443);
    EXPECT_EQ(Kelvo_Get_Host_Info(2, nullptr), -1);

    char name[32] = "";
    EXPECT_EQ(Kelvo_id_to_ServerName(1, name, sizeof name), 0);
    EXPECT_STREQ(name, "hostA");
    EXPECT_EQ(Kelvo_id_to_ServerName(2, name, sizeof name), 0);
    EXPECT_STREQ(name, "Cellar");
    EXPECT_EQ(Kelvo_id_to_ServerName(7, name, sizeof name), 0);
    EXPECT_STREQ(name, "--");

    // Entry 0 is empty and the match sits in entry 1, so a count of 2 finds it and a count of 1
    // stops short of it.
    CFG_CONNECTED_INITIATOR entries[2] = {};
    std::strcpy(entries[1].initiator_iqn, "iqn.Host");
    EXPECT_EQ(Kelvo_check_connection_status(2, entries, "IQN.host"), 1);
    EXPECT_EQ(Kelvo_check_connection_status(1, entries, "IQN.host"), 0);
    EXPECT_EQ(Kelvo_check_connection_status(0, entries, "iqn.host"), 0);
}

TEST(Kelvo, AddressesOfConnectedInitiators) {
    connect("iqn.1991-05.com.example:hostb", "10.0.0.9");
    char address[64] = "";
    EXPECT_EQ(Kelvo_Get_ipaddr_by_IQN(target, "hostb", address), 0);
    EXPECT_STREQ(address, "10.0.0.9");
    EXPECT_EQ(Kelvo_Get_ipaddr_by_IQN(target, "hostc", address), -1);
    EXPECT_EQ(Kelvo_Get_ipaddr_by_IQN("iqn.none", "hostb", address), -1);

    // The reverse lookup's name, unless it is the address itself; else the IQN's last part.
    rig::stand_in("/usr/bin/nslookup", {.output = "Server:\t\t10.0.0.1\n9.0.0.10.in-addr.arpa\tname = x\n"
                                                  "Name:   cellar.lan\n"});
    char name[32] = "unchanged";
    EXPECT_EQ(Kelvo_ipaddr_to_ServerName("", name, sizeof name, "iqn.x:hostb"), 0);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(Kelvo_ipaddr_to_ServerName("10.0.0.9", name, sizeof name, "iqn.x:hostb"), 0);
    EXPECT_STREQ(name, "cellar.lan");
    EXPECT_COMMANDS("/usr/bin/nslookup 10.0.0.9");
    // The answer differs from the name asked for in case alone, so it counts as the address itself
    // and the IQN supplies the name.
    rig::stand_in("/usr/bin/nslookup", {.output = "Name: CELLAR\n"});
    EXPECT_EQ(Kelvo_ipaddr_to_ServerName("cellar", name, sizeof name, "iqn.x:hostb"), 0);
    EXPECT_STREQ(name, "hostb");
    EXPECT_EQ(Kelvo_ipaddr_to_ServerName("cellar", name, sizeof name, "iqn.x:"), 0);
    EXPECT_STREQ(name, "--");
    // Drops the two lookups above, so that the last check sees just the next call.
    rig::commands();
    // nslookup would take a leading dash as an option, so no command may run and the name comes
    // from the IQN.
    EXPECT_EQ(Kelvo_ipaddr_to_ServerName("-type=mx", name, sizeof name, "iqn.x:hostb"), 0);
    EXPECT_STREQ(name, "hostb");
    EXPECT_COMMANDS();
}

TEST(Kelvo, LostConnectionsAreReported) {
    rig::set("global", "bitmap", "0x2", hosts);
    add_host(1, "iqn.1991-05.com.example.lab:hostA");
    rig::stand_in("/sbin/log_tool");
    EXPECT_EQ(Kelvo_disconnection_handle(target, "iqn.1991-05.com.example.lab:hostA"), 0);
    EXPECT_COMMANDS(
        "/sbin/log_tool -a '[Kelvo] The system detected Host NAS lab:hostA Kelvo's iSCSI connection "
        "is disconnected.' -t 1");
    // An initiator that matches no host still returns 0, so the return value does not tell whether
    // a report went out.
    EXPECT_EQ(Kelvo_disconnection_handle(target, "iqn.unknown"), 0);
    EXPECT_COMMANDS();

    // With notify in place it is the one program run; the text keeps its {0} and {1}, and their
    // values follow as separate arguments.
    rig::stand_in("/usr/local/sbin/notify");
    rig::set("kelvo_1", "server_name", "Cellar", hosts);
    EXPECT_EQ(Kelvo_disconnection_handle(target, "iqn.1991-05.com.example.lab:hostA"), 0);
    EXPECT_COMMANDS(
        "/usr/local/sbin/notify send -A A002 -C C008 -l warn -t 3 -M 797 '[{0}] The system detected "
        "Host NAS {1} Kelvo's iSCSI connection is disconnected.' 'Storage & Snapshots' Cellar");

    // The mere presence of this file, even empty, silences the report.
    rig::put("/var/zfunc/rcK", "");
    EXPECT_EQ(Kelvo_disconnection_handle(target, "iqn.1991-05.com.example.lab:hostA"), 0);
    EXPECT_COMMANDS();
}

TEST(Kelvo, RefreshAsksForRemoteDiskNodesOnly) {
    rig::put("/etc/iscsi/initiatorname.iscsi", "InitiatorName=iqn.own:unit\n");
    rig::set("ISCSINode0", "DEVICE_TYPE", "0", nodes);
    rig::set("ISCSINode0", "IPAddr", "10.0.0.5", nodes);
    rig::set("ISCSINode3", "DEVICE_TYPE", "1", nodes);
    rig::set("ISCSINode3", "IPAddr", "10.0.0.6", nodes);
    // The & and = would split the query string, so they must arrive as %26 and %3D.
    rig::set("ISCSINode3", "IQN", "iqn.a&b=c", nodes);
    rig::journal();
    // This address belongs to node 0, whose DEVICE_TYPE is 0, so nothing is asked. A null address
    // below means every node, and node 0 is still passed over.
    EXPECT_EQ(Kelvo_update_http_info("10.0.0.5"), 0);
    EXPECT_JOURNAL();
    EXPECT_EQ(Kelvo_update_http_info(nullptr), 0);
    EXPECT_JOURNAL("Get_CGI_Local_Exec /home/httpd/cgi-bin/disk/kelvo.cgi "
                   "func=remote_set_host_info&remoteIP=10.0.0.6&action=update&target_iqn=iqn.a%26b%3Dc"
                   "&initiator_iqn=iqn.own:unit&remoteSid= 0 1");
    EXPECT_EQ(Kelvo_update_http_info("10.0.0.6"), 0);
    EXPECT_EQ(rig::journal().size(), 1u);
}
