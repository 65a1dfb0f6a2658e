/*
 * Tests how the library edits Apache's configuration files and keeps them in step with the stored
 * web settings. The lowest layer replaces directives and whole statements in a file; the restart
 * and TLS calls build on the same kind of edit and also store ports and switches. The referer
 * tests run a real Apache to judge the addresses, while the init scripts are only recorded.
 * Command checks cover what ran since the previous check, so an empty one proves that a step
 * started nothing. Where a test makes the settings read-only, it does so last, because the guard
 * holds until the test ends.
 */
#include <ostra/sharing.h>

#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char apache_conf[] = "/etc/config/apache/apache.conf";
constexpr char ssl_conf[] = "/etc/config/apache/extra/apache-ssl.conf";
constexpr char user_referers[] = "/etc/config/apache/extra/apache-share-iframe.conf";

/// The stock server in the place of the unit's, which has its processing model built in.
void stock_apache() {
    rig::put_link("/usr/local/apache/modules", "/usr/lib/apache2/modules");
    rig::put_folder("/usr/local/apache/logs");
    // The options given with -C are processed before the configuration file, so the process model
    // and server name are set by the time the file is read. All further arguments are passed on
    // unchanged.
    rig::put("/usr/local/apache/bin/apache",
             "#!/bin/sh\nexec /usr/sbin/apache2 -C 'ServerName unit' "
             "-C 'LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so' \"$@\"\n",
             0755);
}

// The setting only points at the text, so the text must live as long as the setting; the literals
// used here do.
WEB_IFRAME_SETTING iframe(int enable, int action, const char *urls) {
    return {enable, action, const_cast<char *>(urls)};
}

} // namespace

TEST(ApacheConf, SetsEveryLineOfADirective) {
    rig::put(apache_conf, "Listen 80\nListenBacklog 5\n#Listen 1\nUserDir x\nUser nobody\nListen 81\nEnd");
    // The last argument is the number of characters to compare. With 6, both Listen lines change,
    // but ListenBacklog and the commented line stay; in the same way User with 4 leaves UserDir
    // alone.
    EXPECT_EQ(set_apache_conf(apache_conf, "Listen", "8080", 6), 0);
    EXPECT_EQ(set_apache_conf(apache_conf, "User", "httpdusr", 4), 0);
    EXPECT_EQ(rig::content(apache_conf),
              "Listen 8080\nListenBacklog 5\n#Listen 1\nUserDir x\nUser httpdusr\nListen 8080\nEnd");
    // The file has no Group line, so one is appended, and the unfinished last line first gets its
    // line break.
    EXPECT_EQ(set_apache_conf(apache_conf, "Group", "administrators", 0), 0);
    EXPECT_TRUE(rig::content(apache_conf).ends_with("\nEnd\nGroup administrators\n"));

    rig::put(ssl_conf, "<VirtualHost _default_:443>\n");
    // 22 characters cover the text up to the colon, so the line is found whatever port it has.
    // Without a value, the new text is followed by a bare space, which the expected line includes.
    EXPECT_EQ(set_apache_conf(ssl_conf, "<VirtualHost _default_:8081>", nullptr, 22), 0);
    EXPECT_EQ(rig::content(ssl_conf), "<VirtualHost _default_:8081> \n");

    // A line break would add a directive of its own, and a quote or backslash could change how the
    // line is read, so these values are refused.
    for (const char *value : {"80\nInclude /x", "a\"b", "a\\"})
        EXPECT_EQ(set_apache_conf(apache_conf, "Listen", value, 6), -1) << value;
    EXPECT_EQ(set_apache_conf(nullptr, "Listen", "1", 6), -1);
    EXPECT_EQ(set_apache_conf("/etc/config/none.conf", "Listen", "1", 6), -ENOENT);
}

TEST(ApacheConf, SwitchesStatementsInAndOut) {
    const std::string include = "Include /etc/config/apache/extra/apache-dav.conf";
    rig::put(apache_conf, "A\n#" + include + "\nB\n");
    // A commented-out copy counts as the statement: it is switched on where it stands instead of
    // being added a second time.
    EXPECT_EQ(_apache_conf_statement_replace(apache_conf, include.c_str(), include.c_str()), 0);
    EXPECT_EQ(rig::content(apache_conf), "A\n" + include + "\nB\n");
    EXPECT_EQ(_apache_conf_statement_replace(apache_conf, include.c_str(), nullptr), 0);
    EXPECT_EQ(rig::content(apache_conf), "A\nB\n");
    // Removing a statement that is not there is a success, so switching off twice does no harm.
    EXPECT_EQ(_apache_conf_statement_replace(apache_conf, include.c_str(), nullptr), 0);
    EXPECT_EQ(_apache_conf_statement_replace(apache_conf, include.c_str(), include.c_str()), 0);
    // Once removed, the statement has lost its old place, so it comes back at the end of the file.
    EXPECT_EQ(rig::content(apache_conf), "A\nB\n" + include + "\n");
}

TEST(WebIframe, ReferersAreTestedWrittenAndReloaded) {
    stock_apache();
    rig::stand_ins({"/etc/init.d/Zthttpd.sh", "/etc/init.d/thttpd.sh", "/etc/init.d/stunnel.sh"});
    rig::put_folder("/etc/config/apache/extra");
    rig::put_folder("/etc/default_config/apache/extra");
    // Addresses are used as regular expressions, so the open bracket makes the first one invalid,
    // and one bad address fails the whole list.
    WEB_IFRAME_SETTING setting = iframe(1, WEB_IFRAME_TEST, "(broken,a.example");
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), -1);
    setting = iframe(1, WEB_IFRAME_TEST, "a.example,b\"quoted\".example");
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), 0);
    // A test alone leaves no trace: no file, and no reload.
    EXPECT_FALSE(rig::present(user_referers));
    EXPECT_COMMANDS();

    // The actions are bits and can be combined; the list is then tested and applied in one call.
    setting.action = WEB_IFRAME_TEST | WEB_IFRAME_APPLY;
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), 0);
    // Quotes are escaped in the Apache file only; the stored setting keeps the text as it was
    // given.
    EXPECT_EQ(rig::content(user_referers), "SetEnvIf Referer \"a.example\" share-iframe\n"
                                           "SetEnvIf Referer \"b\\\"quoted\\\".example\" share-iframe\n");
    EXPECT_EQ(rig::setting("ZWEB", "Iframe URL", "/etc/config/web.conf"), "a.example,b\"quoted\".example");
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh reload_apache");

    setting = iframe(0, WEB_IFRAME_APPLY, "c.example");
    // A second argument of 0 selects the other server: its file lies under default_config, and two
    // scripts are reloaded instead of one.
    EXPECT_EQ(Set_Web_Iframe(&setting, 0), 0);
    EXPECT_EQ(rig::content("/etc/default_config/apache/extra/apache-share-iframe.conf"),
              "SetEnvIf Referer \"c.example\" share-iframe\n");
    EXPECT_EQ(rig::setting("System", "Iframe URL", "/etc/config/web.conf"), rig::missing);
    EXPECT_COMMANDS("/etc/init.d/thttpd.sh reload", "/etc/init.d/stunnel.sh reload");

    // Only commas means no addresses. Even with neither action bit set, the file is removed, the
    // setting is emptied and the server is reloaded.
    setting = iframe(1, 0, ",,");
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), 0);
    EXPECT_FALSE(rig::present(user_referers));
    EXPECT_EQ(rig::setting("ZWEB", "Iframe URL", "/etc/config/web.conf"), "");
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh reload_apache");

    // A trailing backslash, a null address text and a null setting are all refused before any
    // script runs.
    setting = iframe(1, WEB_IFRAME_APPLY, "x\\");
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), -1);
    setting.urls = nullptr;
    EXPECT_EQ(Set_Web_Iframe(&setting, 1), -1);
    EXPECT_EQ(Set_Web_Iframe(nullptr, 1), -1);
    EXPECT_COMMANDS();
}

TEST(WebIframe, AListIsCheckedByTheServer) {
    stock_apache();
    // The second node is declared first because the first one points to it. Both stay owned by the
    // test, which changes and reuses them between the checks.
    IFRAME_URL_NODE second{const_cast<char *>("b.example"), nullptr};
    IFRAME_URL_NODE first{const_cast<char *>("a.example"), &second};
    EXPECT_EQ(Check_Web_Iframe(&first), 0);
    second.url = const_cast<char *>("[");
    EXPECT_EQ(Check_Web_Iframe(&first), -1);
    // Without the server program nothing can be checked, so even an empty list gives -1.
    rig::erase("/usr/local/apache/bin/apache");
    EXPECT_EQ(Check_Web_Iframe(nullptr), -1);
}

TEST(WebServer, ReadsItsSettings) {
    ZWEB_CONFIG config;
    // The filler makes any field that the getter leaves alone stand out from its expected value.
    std::memset(&config, 0x7f, sizeof config);
    EXPECT_EQ(Get_Zweb_Config(&config), 1);
    // The record gives 0 for a port that is not stored, while Get_Zweb_Port answers 80 in the same
    // situation.
    EXPECT_EQ(config.Port, 0);
    EXPECT_EQ(config.WebDAV_Port, 5000);
    EXPECT_EQ(config.WebDAV_SSL_Port, 5001);
    EXPECT_EQ(config.IframeEnable, 1);
    EXPECT_EQ(config.HTTPCompress, 1);
    EXPECT_EQ(config.Enable_WebDAV_Dedicated, 1);
    EXPECT_STREQ(config.SSLProtocol, "1.2");
    EXPECT_STREQ(config.MaxSSLProtocol, "1.2");
    // Not a known protocol version, so the getter falls back to 1.2 instead of passing the text
    // on.
    rig::set("ZWEB", "SSLProtocol", "1.2.3");
    rig::set("System", "Web Access Port", "8080");
    EXPECT_EQ(Get_Zweb_Config(&config), 1);
    EXPECT_STREQ(config.SSLProtocol, "1.2");
    EXPECT_EQ(config.WebAccessPort, 8080);
    EXPECT_EQ(Get_Zweb_Config(nullptr), -1);
    // Missing settings get defaults, but a missing settings file is an error.
    rig::erase(rig::main_config);
    EXPECT_EQ(Get_Zweb_Config(&config), -1);
}

TEST(WebServer, PortsAsSeenFromOutside) {
    EXPECT_EQ(Get_Zweb_Port(), 80);
    EXPECT_EQ(Get_Zweb_SSL_Port(), 8081);
    EXPECT_EQ(Is_Zweb_SSL_Enabled(), 1);
    EXPECT_EQ(Get_Zweb_Port_Ext(), 80);
    rig::set("ZWEB", "Port", "81");
    // An external port of 0 counts as not set, so the answer is the internal port, 81.
    rig::set("ZWEB", "ExtPort", "0");
    EXPECT_EQ(Get_Zweb_Port_Ext(), 81);
    // 65535 is the highest port, so 65536 is refused and the stored 0 stays.
    EXPECT_EQ(Set_Zweb_Port_Ext(65536), -1);
    EXPECT_EQ(rig::setting("ZWEB", "ExtPort"), "0");
    EXPECT_EQ(Set_Zweb_Port_Ext(65535), 0);
    EXPECT_EQ(Set_Zweb_SSL_Port_Ext(8443), 0);
    EXPECT_EQ(Get_Zweb_Port_Ext(), 65535);
    EXPECT_EQ(Get_Zweb_SSL_Port_Ext(), 8443);
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Zweb_Port_Ext(1), -EIO);
    EXPECT_EQ(Enabled_ZWeb_LOGO(1), -EIO);
}

TEST(WebServer, RestartSetsPortAndAccount) {
    rig::stand_ins({"/etc/init.d/Zthttpd.sh", "/usr/local/bin/useradd"});
    rig::put(apache_conf, "Listen 80\nUser nobody\nGroup nogroup\n");
    rig::fact("Default Shares", "defWeb", "Web");
    // The folder of the default web share does not exist yet. The call fails and stores no switch,
    // but the server is restarted all the same.
    EXPECT_EQ(Restart_Zweb(1, 8080), -1);
    EXPECT_EQ(rig::setting("ZWEB", "Enable"), rig::missing);
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh restart");

    rig::put_folder("/share/Web");
    EXPECT_EQ(Restart_Zweb(1, 8080), 0);
    EXPECT_EQ(rig::setting("ZWEB", "Enable"), "1");
    EXPECT_EQ(rig::setting("ZWEB", "Port"), "8080");
    EXPECT_EQ(rig::content(apache_conf), "Listen 8080\nUser httpdusr\nGroup administrators\n");
    // The account has to exist before the server restarts, because the configuration now names it
    // as the user to run under.
    EXPECT_COMMANDS("/usr/local/bin/useradd -u 99 -g 0 -c 'Apache httpd user' -d /tmp -s /bin/sh httpdusr",
                    "/etc/init.d/Zthttpd.sh restart");
    EXPECT_JOURNAL("Set_One_User_Quota httpdusr 0 0 1");

    // With the account in place, no second useradd may run.
    rig::add_user("httpdusr", 99, 0);
    EXPECT_EQ(Restart_Zweb(0, 80), 0);
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh restart");
    EXPECT_EQ(Enable_Zweb(1), 0);
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh reload");

    const rig::ReadOnly settings;
    // Failing to store the settings does not keep the restart from running.
    EXPECT_EQ(Restart_Zweb(0, 80), -EIO);
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh restart");
}

TEST(WebServer, GracefulRestartReloadsWhenItCan) {
    rig::stand_in("/etc/init.d/Zthttpd.sh", {.status = 2});
    rig::put(apache_conf, "Listen 81\n");
    rig::set("ZWEB", "Enable", "1");
    rig::set("ZWEB", "Port", "81");
    // Port 0 keeps the stored 81 and the switch does not change, so a reload is enough. The
    // script's exit status 2 comes back as a raw wait status, 2 << 8 = 512.
    EXPECT_EQ(Restart_Zweb_Graceful(1, 0), 2 << 8);
    EXPECT_EQ(rig::setting("ZWEB", "Port"), "81");
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh reload_apache");
    // Here both the switch and the port change, and a full restart is used.
    EXPECT_EQ(Restart_Zweb_Graceful(0, 82), 2 << 8);
    EXPECT_COMMANDS("/etc/init.d/Zthttpd.sh restart");
    // The call answers -1 and runs no script, yet port 80 has already reached the settings and the
    // Listen line, so -1 does not mean that nothing changed.
    EXPECT_EQ(Restart_Zweb_Graceful(0, 80), -1);
    EXPECT_EQ(rig::setting("ZWEB", "Port"), "80");
    EXPECT_EQ(rig::content(apache_conf), "Listen 80\n");
    EXPECT_COMMANDS();
}

TEST(WebServer, TlsMovesItsPortAndInclude) {
    rig::put(apache_conf, "Listen 80\n");
    rig::put(ssl_conf, "Listen 8081\n<VirtualHost _default_:8081>\n</VirtualHost>\n");
    // The port appears twice in the TLS file, in Listen and in the virtual host, and both have to
    // move together. The main file gains the include that brings the TLS file in.
    EXPECT_EQ(Enable_Zweb_SSL(1, 8443), 0);
    EXPECT_EQ(rig::content(ssl_conf), "Listen 8443\n<VirtualHost _default_:8443> \n</VirtualHost>\n");
    EXPECT_EQ(rig::content(apache_conf), "Listen 80\nInclude /etc/config/apache/extra/apache-ssl.conf\n");
    EXPECT_EQ(rig::setting("ZWEB", "SSL_Port"), "8443");
    // Switching off with port 0 removes the include but keeps 8443 stored for the next time.
    EXPECT_EQ(Enable_Zweb_SSL(0, 0), 0);
    EXPECT_EQ(rig::setting("ZWEB", "Enable_SSL"), "0");
    EXPECT_EQ(rig::setting("ZWEB", "SSL_Port"), "8443");
    EXPECT_EQ(rig::content(apache_conf), "Listen 80\n");
    EXPECT_EQ(Enabled_ZWeb_LOGO(0), 0);
    EXPECT_EQ(rig::setting("Index", "ZWeb_LOGO"), "FALSE");
}
