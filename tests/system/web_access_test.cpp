/*
 * Checks the web server's ports, access switches and forced TLS, and how a request's origin is
 * recognised. The tests compare what the library returns with what it stores in the settings, the
 * stunnel configuration, the redirect page and the flag file. Return values differ between
 * functions: some setters answer 1 for success and 0 for failure, others 0 and a negative error,
 * so each is checked by its own rule. Failures in writing are provoked with a read-only settings
 * object that lasts to the end of its scope.
 */
#include <ostra/sharing/web_server.h>
#include <ostra/system.h>

#include "tests/rig/test.h"

#include <cstdlib>

TEST(WebAccess, PortsAndTheirExternalForwards) {
    EXPECT_EQ(Get_Web_Access_Port(), 8080);
    EXPECT_EQ(Get_Web_Access_SSL_Port(), 443);
    EXPECT_EQ(Get_Web_Access_Port_Ext(), 8080);
    EXPECT_EQ(Set_Web_Access_Port_Ext(8081), 0);
    EXPECT_EQ(Get_Web_Access_Port_Ext(), 8081);
    // An external port of 0 means none of its own: reading it then gives the internal port, 8080.
    EXPECT_EQ(Set_Service_External_Port(SERVICE_PORT_WEB, 0), 0);
    EXPECT_EQ(Get_Service_External_Port(SERVICE_PORT_WEB), 8080);

    EXPECT_EQ(Set_Web_Access_SSL_Port_Ext(65536), -1);
    EXPECT_EQ(Set_Web_Access_SSL_Port_Ext(-1), -1);
    // The refused values, just outside 0 to 65535, must leave no trace in the settings.
    EXPECT_EQ(rig::setting("Stunnel", "ExtSSLPort"), rig::missing);
    EXPECT_EQ(Set_Web_Access_SSL_Port_Ext(65535), 0);
    EXPECT_EQ(Get_Service_External_Port(SERVICE_PORT_WEB_SSL), 65535);
    EXPECT_EQ(Set_Service_External_Port(SERVICE_PORT_ZWEB, 8091), 0);
    EXPECT_EQ(Get_Service_External_Port(SERVICE_PORT_ZWEB), 8091);
    EXPECT_EQ(Get_Service_External_Port(SERVICE_PORT_ZWEB_SSL), Get_Zweb_SSL_Port_Ext());
    EXPECT_EQ(Set_Service_External_Port(SERVICE_PORT_ZWEB_SSL, 65536), -1);
    // 2 is not the number of a service, so reading and setting both fail.
    EXPECT_EQ(Get_Service_External_Port(2), -1);
    EXPECT_EQ(Set_Service_External_Port(2, 80), -1);

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Web_Access_Port_Ext(81), -EIO);
}

TEST(WebAccess, NewPortReachesTheTunnelAndTheRedirectPage) {
    rig::stand_ins({"/bin/kill"});
    // Two process numbers in one answer: both go to a single kill.
    rig::stand_in("/bin/pidof", {.output = "31 32\n"});
    rig::put_folder("/home/Zhttpd");
    rig::put("/etc/stunnel/stunnel.conf", "[https]\naccept = 443\nconnect = 127.0.0.1:8080\n");
    EXPECT_EQ(Set_Web_Access_Port(8090), 1);
    EXPECT_EQ(Get_Web_Access_Port(), 8090);
    // Only the tunnel's inner end follows the new port; the port it accepts on stays 443.
    EXPECT_EQ(rig::setting("https", "connect", "/etc/stunnel/stunnel.conf"), "127.0.0.1:8090");
    EXPECT_EQ(rig::setting("https", "accept", "/etc/stunnel/stunnel.conf"), "443");
    EXPECT_COMMANDS("/bin/pidof stunnel", "/bin/kill -HUP 31 32");
    const std::string page = rig::content("/home/Zhttpd/index.html");
    EXPECT_TRUE(page.starts_with("<html><head>")) << page;
    EXPECT_TRUE(page.ends_with("</html>\n")) << page;
    EXPECT_HAS(page, R"(location_hostname_for_ipv6(window.location.hostname)+":8090/";)");
    EXPECT_HAS(page, R"(<meta http-equiv="Pragma" content="no-cache">)");

    const rig::ReadOnly settings;
    // The setting cannot be stored, so the result is 0, yet the page already names port 8070.
    // Writing the page does not depend on storing the port.
    EXPECT_EQ(Set_Web_Access_Port(8070), 0);
    EXPECT_HAS(rig::content("/home/Zhttpd/index.html"), ":8070/");
}

TEST(WebAccess, SwitchesAndTypes) {
    EXPECT_EQ(Get_Web_Access(WEB_ACCESS_WAN), 0);
    EXPECT_EQ(Set_Web_Access(WEB_ACCESS_WAN, 1), 1);
    EXPECT_EQ(rig::setting("System", "Wan Access"), "TRUE");
    EXPECT_EQ(Get_Web_Access(WEB_ACCESS_WAN), 1);
    rig::set("System", "Lan Access", "true");
    EXPECT_EQ(Get_Web_Access(WEB_ACCESS_LAN), 1);
    // 3 and 0 name no interface, which is reported as -ENETDOWN and not as switched off.
    EXPECT_EQ(Set_Web_Access(3, 1), -ENETDOWN);
    EXPECT_EQ(Get_Web_Access(0), -ENETDOWN);

    // With nothing stored TLS counts as on, so it takes an explicit "0" to switch it off.
    EXPECT_EQ(Is_Web_Access_SSL_Enabled(), 1);
    rig::set("Stunnel", "Enable", "0");
    EXPECT_EQ(Is_Web_Access_SSL_Enabled(), 0);

    EXPECT_EQ(Get_Routing_Table_Type(), 0);
    EXPECT_EQ(Set_Routing_Table_Type(2), 1);
    EXPECT_EQ(rig::setting("Router", "Usage"), "Static");
    EXPECT_EQ(Set_Routing_Table_Type(4), 0);
    // The stored word is read in any case, and type 3 is the dynamic table.
    rig::set("Router", "Usage", "DYNAMIC");
    EXPECT_EQ(Get_Routing_Table_Type(), 3);

    rig::set("LCD", "Password", "1234");
    EXPECT_EQ(System_Reset_Lcd_Pwd(), 0);
    EXPECT_EQ(rig::setting("LCD", "Password"), "");
    rig::set("LCD", "Password", "1234");
    const rig::ReadOnly settings;
    EXPECT_EQ(System_Reset_Lcd_Pwd(), -EIO);
}

// The flag file mirrors the setting for programs that look only for a file. It is created and
// removed along with the setting, and it must not appear when the setting could not be stored.
TEST(WebAccess, ForcedTlsKeepsItsFlagFile) {
    constexpr char flag[] = "/var/zfunc/web_force_ssl.enable";
    rig::put_folder("/var/zfunc");
    EXPECT_EQ(Enable_System_WEB_Force_SSL(1), 1);
    EXPECT_EQ(rig::setting("System", "Force SSL"), "1");
    EXPECT_EQ(Is_WEB_Force_SSL_File_Flag_Enabled(), 1);
    EXPECT_EQ(Is_Service_File_Flag_Enabled(flag), 1);
    EXPECT_EQ(System_Reset_Force_SSL(), 0);
    EXPECT_EQ(rig::setting("System", "Force SSL"), "0");
    EXPECT_FALSE(rig::present(flag));
    EXPECT_EQ(Is_Stunnel_File_Flag_Enabled(), 0);
    EXPECT_EQ(Is_Service_File_Flag_Enabled(nullptr), 0);

    {
        const rig::ReadOnly settings;
        EXPECT_EQ(Enable_System_WEB_Force_SSL(1), 0);
        EXPECT_FALSE(rig::present(flag));
    }
    // Stored before the settings become read-only, so that the reset has something to change and
    // fails in writing it.
    rig::set("System", "Force SSL", "1");
    const rig::ReadOnly settings;
    EXPECT_EQ(System_Reset_Force_SSL(), -EIO);
}

TEST(WebAccess, RequestOrigins) {
    EXPECT_EQ(is_https(), 0);
    setenv("HTTP_X_APACHE_PROXY", "https", 1);
    EXPECT_EQ(is_https(), 1);
    // X_APACHE_PROXY wins over HTTP_X_APACHE_PROXY: the latter still says https here, but the
    // answer is 0.
    setenv("X_APACHE_PROXY", "http", 1);
    EXPECT_EQ(is_https(), 0);
    setenv("X_APACHE_PROXY", "https", 1);
    EXPECT_EQ(is_https(), 1);

    const std::string first = skyrelay_domains[0], second = skyrelay_domains[1];
    // The result is the index of the domain that the host equals or lies under. The domain must
    // close the host name, and a host that also contains it earlier is refused.
    EXPECT_EQ(Idx_SkyRelayHost(("nas." + second).c_str()), 1);
    EXPECT_EQ(Idx_SkyRelayHost(first.c_str()), 0);
    EXPECT_EQ(Idx_SkyRelayHost(("Box." + first).c_str()), 0);
    EXPECT_EQ(Idx_SkyRelayHost((first + ".evil.test").c_str()), -1);
    EXPECT_EQ(Idx_SkyRelayHost((first + "." + first).c_str()), -1);
    EXPECT_EQ(Idx_SkyRelayHost("nas.local"), -1);
    EXPECT_EQ(Idx_SkyRelayHost(nullptr), -1);
    // A null pointer ends the list, so loops over it can stop there.
    EXPECT_EQ(skyrelay_domains[4], nullptr);
}
