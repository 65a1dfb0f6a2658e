#include <ostra/netservices.h>
#include <ostra/system/web_access.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char upnpc[] = "/usr/bin/upnpc-static";
constexpr char conf[] = "/etc/config/upnpc.conf";

/// The router forwards these; the unit is 192.168.1.10.
constexpr char router_list[] = "ExternalIPAddress = 203.0.113.7\n"
                               " 0 TCP  8080->192.168.1.99:8080  'Q9-Web Admin' ''\n"
                               " 1 TCP  22->192.168.1.10:22  'Q1-SSH/SFTP' ''\n"
                               " 2 TCP  21->192.168.1.99:21  'Q9-FTP/FTPS' ''\n"
                               " 3 TCP  20->192.168.1.10:20  'Q1-FTP/FTPS' ''\n"
                               " 4 TCP  873->192.168.1.10:873  'Q9-Rsync Server' ''\n";

/// The upnpc stand-in: lists `list`, and adds and removes without a word.
void router_with(const std::string &list) {
    rig::put("/tmp/router_list", list);
    rig::stand_in(upnpc, {.script = "case \"$*\" in *-l*) cat /tmp/router_list;; esac"});
}

/// The default route is 192.168.1.10 on eth1, behind the gateway 192.168.1.1.
void default_route() {
    rig::put_link("/usr/local/sbin/jq", "/usr/bin/jq");
    rig::stand_in("/usr/local/sbin/zvsh",
                  {.script =
                       "case \"$1\" in *get_currentGWinfo) printf '{\"data\":[{\"metric\":100,"
                       "\"ifname\":\"eth1\",\"ifindex\":3}]}';; *) printf '{\"data\":{\"default_gateway\":"
                       "\"192.168.1.1\",\"mac\":\"00:11:22:33:44:55\",\"IPv4\":[{\"ip\":\"192.168.1.10\","
                       "\"netmask\":\"255.255.255.0\"}]}}';; esac"});
}

UPNP_SERVICE_CONFIG row_of(int index) {
    UPNP_SERVICE_CONFIG row{};
    EXPECT_EQ(UPnP_Gen_A_Default_Service_Config(&row, index), 0);
    return row;
}

std::string port_string(const UPNP_SERVICE_CONFIG &row) {
    char text[32] = "x";
    EXPECT_EQ(Get_UPnP_Port_String(row.count, row.ext_ports, text, sizeof text), 0);
    return text;
}

} // namespace

TEST(PortServices, RowsComeFromTheLivePorts) {
    rig::set("System", "Web Access Port", "8000");
    rig::set("BTDownload", "Port Range To", "6999");
    rig::put("/etc/rsyncd.conf", "uid = root\nport = 8730\n[backup]\nport = 1\n");
    rig::put("/etc/zeesync/zeesyncd.conf", "Port = 8900\n");
    const UPNP_SERVICE_CONFIG web = row_of(0);
    EXPECT_STREQ(web.name, "Web Admin");
    EXPECT_EQ(web.ports[0], 8000);
    EXPECT_EQ(web.ports[1], 8000);
    const UPNP_SERVICE_CONFIG ftp = row_of(2);
    EXPECT_EQ(ftp.count, 2);
    EXPECT_EQ(port_string(ftp), "20,21");
    const UPNP_SERVICE_CONFIG torrent = row_of(7);
    EXPECT_EQ(torrent.count, 119);
    EXPECT_EQ(torrent.protocol, 0) << "every generated row is TCP";
    EXPECT_EQ(port_string(torrent), "6881-6999");
    EXPECT_EQ(row_of(4).ports[0], 22);
    EXPECT_EQ(port_string(row_of(3)), "13131");
    EXPECT_EQ(row_of(8).ports[0], 8730);
    EXPECT_EQ(row_of(9).ports[0], 8900);
    EXPECT_EQ(row_of(9).status, 1);

    rig::stand_in("/mnt/ext/opt/Morvane/rr2/scripts/rr2_server_setting.sh", {.output = "{\"port\": 8999}"});
    rig::put_link("/usr/local/sbin/jq", "/usr/bin/jq");
    EXPECT_EQ(row_of(9).ports[0], 8999);

    UPNP_SERVICE_CONFIG row{};
    EXPECT_EQ(UPnP_Gen_A_Default_Service_Config(&row, 10), -ENOENT);
    EXPECT_EQ(UPnP_Gen_A_Default_Service_Config(nullptr, 0), -ENOENT);
    int count = 0;
    UPNP_SERVICE_CONFIG *rows = UPnP_Gen_Default_Service_Config(&count);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(count, 10);
    EXPECT_STREQ(rows[9].name, "VORL Server");
    free(rows);
    EXPECT_STREQ(default_service_config[10].name, "");

    char text[4];
    EXPECT_EQ(Get_UPnP_Port_String(0, ftp.ports, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Get_UPnP_Port_String(1, ftp.ports, nullptr, 4), -1);
}

TEST(PortServices, PortTextsAndLists) {
    const struct {
        const char *text;
        int valid;
    } texts[] = {{"", 1},      {"21", 1},     {"21, 80-90", 1}, {"21,", 1},    {"21 ", 1}, {"80 - 90", 1},
                 {"21 80", 0}, {"21,,80", 0}, {"80-", 0},       {"80-,90", 0}, {"21;", 0}, {"a", 0}};
    for (const auto &t : texts)
        EXPECT_EQ(UPnP_Is_Port_String_Valid(t.text), t.valid) << t.text;

    int list[64];
    EXPECT_EQ(Get_UPnP_Port_List("80-90,100", list, 64), 3);
    EXPECT_EQ(list[0], -80);
    EXPECT_EQ(list[1], -90);
    EXPECT_EQ(list[2], 100);
    EXPECT_EQ(Get_UPnP_Port_List("1,2,3", list, 2), 2);
    EXPECT_EQ(Get_UPnP_Port_List("1,80-90", list, 3), 1) << "a range that reaches the limit is not counted";

    const int range[] = {-80, -90, 100};
    EXPECT_EQ(Is_Port_In_List(85, range, 3), 1);
    EXPECT_EQ(Is_Port_In_List(100, range, 3), 1);
    EXPECT_EQ(Is_Port_In_List(91, range, 3), 0);
    EXPECT_EQ(Is_Ports_In_List(1, 1000, range, 2), 1) << "a range wholly inside";
    EXPECT_EQ(Is_Ports_In_List(90, 95, range, 2), 1);
    EXPECT_EQ(Is_Ports_In_List(95, 99, range, 3), 0);
    EXPECT_EQ(Is_Ports_In_List(95, 100, range, 3), 1);
    EXPECT_EQ(Is_UPnP_Port_Used("1-1000", "80-90"), 1);
    EXPECT_EQ(Is_UPnP_Port_Used("21,22", "80-90,22"), 1);
    EXPECT_EQ(Is_UPnP_Port_Used("21", "80-90"), 0);
    EXPECT_EQ(Is_UPnP_Port_Used("", "80"), 0);
    EXPECT_EQ(_is_port_reserved(8088), 1);
    EXPECT_EQ(_is_port_reserved(8087), 0);
}

TEST(PortServices, TheSwitchesAndSectionsAreStored) {
    EXPECT_EQ(UPnP_Is_Port_Forwarding_Enabled_Config(), 0);
    EXPECT_EQ(UPnP_Enable_Port_Forwarding_Config(1), 0);
    EXPECT_EQ(UPnP_Is_Port_Forwarding_Enabled_Config(), 1);

    UPNP_SERVICE_CONFIG rows[2] = {row_of(2), row_of(7)};
    rows[0].enable = 1;
    rows[1].protocol = 1;
    {
        const rig::Replacements replaced{conf};
        EXPECT_EQ(UPnP_Set_Port_Forward_Config(rows, 2), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("UPnP_Global", "Count", conf), "2");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_1", "Enable", conf), "TRUE");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_1", "UPnP_PF_SvcName", conf), "FTP/FTPS");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_1", "UPnP_PF_TCP", conf), "20,21");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_1", "UPnP_PF_UDP", conf), "");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_2", "Enable", conf), "FALSE");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_2", "UPnP_PF_UDP", conf), "6881-6999");

    EXPECT_EQ(UPnP_Add_A_Service_Config("Game", "", "27015"), 0);
    EXPECT_EQ(rig::setting("UPnP_Global", "Count", conf), "3");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_3", "UPnP_PF_UDP", conf), "27015");
    EXPECT_EQ(rig::setting("UPnP_Port_Forward_3", "Enable", conf), rig::missing);
    EXPECT_EQ(UPnP_Add_A_Service_Config("Two\nlines", "1", ""), -EIO);
    rig::set("UPnP_Global", "Count", "-2", conf);
    EXPECT_EQ(UPnP_Add_A_Service_Config("Game", "", "27015"), -1);

    default_route();
    EXPECT_EQ(UPnP_Enable_Service_Config(nullptr, 4, 1), 0);
    EXPECT_EQ(rig::setting("SVC_4", "Enable", conf), "TRUE");
    EXPECT_EQ(rig::setting("SVC_4", "Service Name", conf), "SSH/SFTP");
    EXPECT_EQ(UPnP_Is_Service_Enable(4), 1);
    EXPECT_EQ(UPnP_Enable_Service_Config(nullptr, 10, 1), -ENOENT);
    int count = 0;
    UPNP_SERVICE_CONFIG *all = UPnP_Get_Port_Forward_Config(&count);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[4].enable, 1);
    EXPECT_EQ(all[3].enable, 0);
    free(all);

    const rig::ReadOnly frozen;
    EXPECT_EQ(UPnP_Enable_Port_Forwarding_Config(0), -EIO);
    EXPECT_EQ(UPnP_Set_Port_Forward_Config(rows, 2), -EIO);
    EXPECT_EQ(UPnP_Enable_Service_Config(nullptr, 4, 0), -EIO);
}

TEST(PortServices, ABusyWebServiceMovesToAFreePort) {
    rig::fact("Identity", "Device SUID", "Q1");
    rig::stand_in("/usr/bin/killall");
    router_with(std::string{router_list} + " 5 TCP  8082->192.168.1.98:80  'Q8-Web' ''\n"
                                           " 6 TCP  8083->192.168.1.98:81  'Q8-Web' ''\n");
    UPNP_SERVICE_CONFIG web = row_of(0);
    EXPECT_EQ(UPnP_Set_A_Service_Port_Forwarding("eth1", "192.168.1.10", &web), 0);
    EXPECT_EQ(web.ext_ports[0], 8084);
    EXPECT_EQ(Get_Service_External_Port(0), 8084);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -m eth1 -l", "/usr/bin/upnpc-static -m eth1 -l",
                    "/usr/bin/upnpc-static -m eth1 -a 192.168.1.10 8080 8084 TCP 'Q1-Web Admin'",
                    "/usr/bin/killall -HUP upnpcd");

    // Another service stays unforwarded, and says so.
    UPNP_SERVICE_CONFIG ftp = row_of(2);
    EXPECT_EQ(UPnP_Set_A_Service_Port_Forwarding("eth1", "192.168.1.10", &ftp), 0);
    EXPECT_EQ(ftp.ext_ports[1], 21);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -m eth1 -l",
                    "/usr/bin/upnpc-static -m eth1 -a 192.168.1.10 20 20 TCP Q1-FTP/FTPS");

    // A failure other than a conflict ends the forwarding with the router's code.
    rig::stand_in(upnpc,
                  {.script = "case \"$*\" in *-l*) cat /tmp/router_list;; *) echo 'AddPortMapping(22, 22, "
                             "192.168.1.10) failed with code 606 (Action not authorized)';; esac"});
    UPNP_SERVICE_CONFIG rows[2] = {row_of(4), row_of(0)};
    EXPECT_EQ(UPnP_Set_Port_Forwarding_Ex("eth1", "192.168.1.10", rows, 2), -606);
    EXPECT_EQ(UPnP_Set_Port_Forwarding_Ex("eth1", "192.168.1.10", rows, 0), 0);
}

TEST(PortServices, ARangeMovesAsAWhole) {
    rig::fact("Identity", "Device SUID", "Q1");
    rig::set("ZWEB", "Port", "80");
    rig::set("BTDownload", "Port Range From", "6881");
    rig::set("BTDownload", "Port Range To", "6883");
    router_with("ExternalIPAddress = 203.0.113.7\n 0 TCP  6882->192.168.1.99:6882  'Q9-BitTorrent' ''\n");
    UPNP_SERVICE_CONFIG torrent = row_of(7);
    EXPECT_EQ(UPnP_Set_A_Service_Port_Forwarding(nullptr, "192.168.1.10", &torrent), 0);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -l",
                    "/usr/bin/upnpc-static -a 192.168.1.10 6881 6881 TCP Q1-BitTorrent");
    EXPECT_EQ(torrent.ext_ports[0], 6881) << "a service that is not a web service does not move";

    UPNP_SERVICE_CONFIG reversed = torrent;
    reversed.ports[0] = 7000;
    EXPECT_EQ(UPnP_Set_A_Service_Port_Forwarding(nullptr, "192.168.1.10", &reversed), 0);
    EXPECT_COMMANDS();

    UPNP_SERVICE_CONFIG removed = row_of(7);
    EXPECT_EQ(UPnP_Remove_A_Service_Port_Forwarding(nullptr, &removed), 0);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -d 6881 TCP", "/usr/bin/upnpc-static -d 6882 TCP",
                    "/usr/bin/upnpc-static -d 6883 TCP");
}

TEST(PortServices, TheStatusShowsWhereThePortsGo) {
    default_route();
    router_with(router_list);
    rig::set("SVC_4", "Enable", "TRUE", conf);
    int count = 0;
    UPNP_SERVICE_CONFIG *rows = UPnP_Get_Default_Service_Status("eth1", &count);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(rows[0].status, 3) << "forwarded to another host only";
    EXPECT_EQ(rows[0].mapped, 0);
    EXPECT_EQ(rows[4].status, 0) << "forwarded to us only";
    EXPECT_EQ(rows[4].mapped, 1);
    EXPECT_EQ(rows[4].enable, 1);
    EXPECT_EQ(rows[2].status, 2) << "one port here, one elsewhere";
    EXPECT_EQ(rows[8].status, 0);
    EXPECT_EQ(rows[3].status, 1);
    free(rows);

    rows = UPnP_Get_Default_Service_Status("natpmp", &count);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[4].status, 0);
    EXPECT_EQ(rows[3].status, 1);
    free(rows);

    rig::erase(upnpc);
    rows = UPnP_Get_Default_Service_Status("eth1", &count);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[4].status, 1) << "as generated";
    free(rows);
}

TEST(PortServices, MappedTestsReadTheList) {
    router_with(router_list);
    int count = 0;
    UPNP_PORT_MAPPING **list = UPnP_Get_Port_Forward_List(nullptr, &count);
    ASSERT_NE(list, nullptr);
    UPNP_SERVICE_CONFIG ssh = row_of(4);
    ssh.ext_ports[0] = 0;
    EXPECT_EQ(UPnP_Is_Service_Port_Mapped(nullptr, nullptr, "192.168.1.10", &ssh, list, count), 1);
    EXPECT_EQ(ssh.ext_ports[0], 22);
    EXPECT_EQ(UPnP_Is_Service_Port_Mapped(nullptr, nullptr, "", &ssh, list, count), 0);
    const int ftp[] = {20, 21};
    int external[2] = {};
    EXPECT_EQ(Is_UPnP_Port_Mapped(nullptr, nullptr, "192.168.1.10", 2, 0, ftp, external, list, count), 0);
    EXPECT_EQ(Is_UPnP_Port_Mapped(nullptr, nullptr, "192.168.1.10", 0, 0, ftp, external, list, count), 1);
    const int range[] = {20, 22};
    EXPECT_EQ(Is_UPnP_Port_Mapped(nullptr, nullptr, "192.168.1.10", 3, 0, range, external, list, count), 0);
    const int reversed[] = {22, 20};
    EXPECT_EQ(Is_UPnP_Port_Mapped(nullptr, nullptr, "192.168.1.10", 3, 0, reversed, external, list, count),
              0);

    // The cloud service must see a TCP port open.
    rig::stand_in("/sbin/curl", {.output = "<xml><returnCode>0</returnCode></xml>\n"});
    const int ssh_port[] = {22, 0};
    int seen[2] = {2222, 0};
    EXPECT_EQ(Is_UPnP_Port_Mapped_Ex(nullptr, nullptr, "192.168.1.10", 1, 0, ssh_port, seen, list, count), 1);
    EXPECT_EQ(seen[0], 22);
    const rig::Lines ran = rig::commands();
    EXPECT_EQ(ran.back(), "/sbin/curl -s --connect-timeout 5 --url "
                          "http://conncheck.skyrelay.example/cgi-bin/connRequest.cgi?subfunc=conn&port=2222");
    for (const char *answer :
         {"<returnCode></returnCode>\n", "<returnCode>1</returnCode>\n", "<returnCode>0\n"}) {
        rig::stand_in("/sbin/curl", {.output = answer});
        EXPECT_EQ(Is_UPnP_Port_Mapped_Ex(nullptr, nullptr, "192.168.1.10", 1, 0, ssh_port, seen, list, count),
                  0)
            << answer;
    }
    UPnP_Free_Port_Forward_List(list);
}

TEST(PortServices, UpdatingReplacesTheServicesMappings) {
    rig::fact("Identity", "Device SUID", "Q1");
    default_route();
    router_with(router_list);
    rig::stand_in("/bin/wget-s");
    rig::stand_in("/usr/local/sbin/natpmpc-static", {.output = "initnatpmp() returned -1 (FAILED)\n"});
    rig::set("FTP", "Port", "21");
    EXPECT_EQ(UPnP_Update_A_Service_Port_Forwarding(2), 0);
    const rig::Lines ran = rig::commands();
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/usr/bin/upnpc-static -d 21 TCP"), ran.end());
    EXPECT_NE(std::find(ran.begin(), ran.end(), "/usr/bin/upnpc-static -d 20 TCP"), ran.end());
    EXPECT_EQ(ran.back(), "/usr/bin/upnpc-static -a 192.168.1.10 20 20 TCP Q1-FTP/FTPS");
    EXPECT_EQ(UPnP_Update_A_Service_Port_Forwarding(11), -ENOENT);

    EXPECT_EQ(UPnP_Enable_Service("eth1", 4, 0), 0);
    EXPECT_EQ(rig::commands().back(), "/usr/bin/upnpc-static -m eth1 -d 22 TCP");
    EXPECT_EQ(rig::setting("SVC_4", "Enable", conf), "FALSE");
    EXPECT_EQ(UPnP_Enable_Service("eth1", -1, 0), -ENOENT);
    rig::erase("/usr/local/sbin/zvsh");
    EXPECT_EQ(UPnP_Enable_Service("eth1", 4, 1), -1);
    EXPECT_EQ(UPnP_Set_Port_Forwarding(nullptr, 0), -1);
}
