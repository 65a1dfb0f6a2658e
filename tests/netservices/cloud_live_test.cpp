#include <ostra/netservices.h>

#include "tests/rig/rig.h"
#include "tests/rig/test.h"

#include <string>

// The real curl posting a request to a local server, and Python's parsers reading the form and the mail.

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char service[] = "ZAVO DDNS Service";

/// Answers one POST with a code and keeps its body and content type.
constexpr char server[] = R"(
import http.server
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        open("/tmp/body", "wb").write(body)
        open("/tmp/type", "w").write(self.headers["Content-Type"])
        self.send_response(200)
        self.end_headers()
        self.wfile.write(b"<html>\n <returnCode>-103</returnCode>\n</html>\n")
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 8731), Handler)
open("/tmp/server.ready", "w").close()
server.handle_request()
)";

constexpr char form_reader[] = R"(
import urllib.parse
for name, value in urllib.parse.parse_qsl(open("/tmp/body").read(), keep_blank_values=True, separator="&"):
    print(f"{name}={value!r}")
)";

constexpr char mail_reader[] = R"(
import email, email.policy, sys
mail = email.message_from_binary_file(open("/tmp/sent", "rb"), policy=email.policy.default)
for name in ("To", "From", "Subject"):
    print(f"{name}: {mail[name]}")
print(mail.get_content_type())
)";

} // namespace

TEST(CloudLive, CurlPostsTheRequestAsOneFormThatParsesBack) {
    rig::put("/tmp/server.py", server);
    rig::put("/tmp/form.py", form_reader);
    rig::shell("python3 /tmp/server.py >/tmp/server.log 2>&1 &");
    ASSERT_TRUE(rig::eventually([] { return rig::present("/tmp/server.ready"); }))
        << rig::content("/tmp/server.log");
    rig::put_link("/sbin/curl", "/usr/bin/curl");
    rig::set(service, "Server URL", "http://127.0.0.1:8731/cgi-bin/dnsRequest.cgi", record_file);
    rig::set("Hardware", "serial number", "S+N#1", "/var/hw_serial_number");
    rig::set(service, "Wan IP", "203.0.113.7", "/var/zavoddns.conf");

    EXPECT_EQ(Check_SkyRelay_Name_Ex("my.nas01", "relay&example=%x"), -201);
    EXPECT_EQ(rig::content("/tmp/type"), "application/x-www-form-urlencoded");
    const std::string form = rig::shell("python3 /tmp/form.py").output;
    EXPECT_EQ(form.substr(0, form.find("key=")), "subfunc='check'\nsn='S+N#1'\nmac='000000000509'\n"
                                                 "dname='my.nas01'\nqname='relay&example=%x'\n");
    EXPECT_NE(form.find("\nver='1.1'\n"), std::string::npos);
}

TEST(CloudLive, TheMailsHeadersParse) {
    rig::put("/home/httpd/cgi-bin/sky_relay/mail/eng/Beginning.html",
             "$MAIL_TO$\n$MAIL_FROM$\n$MAIL_SUBJECT$\nContent-Type: text/html; charset=UTF-8\n\n<html>\n");
    rig::put("/home/httpd/cgi-bin/sky_relay/mail/eng/Ending.html", "</html>\n");
    rig::put("/etc/config/ssmtp/ssmtp.conf", "mailhub=mail.example\n");
    rig::set("System", "Server Name", "Gärtnerei");
    rig::put("/etc/config/user_group.db", "[ann]\nEmail = ann@example.com\n");
    rig::put("/etc/config/zddns_users.conf", "ann:1:0\n");
    rig::stand_in("/usr/sbin/sendmail", {.script = "cat >/tmp/sent"});
    ASSERT_EQ(ZAVODDNS_Send_Mail("ann", "ENG", 0), 0);

    rig::put("/tmp/mail.py", mail_reader);
    EXPECT_EQ(
        rig::shell("python3 /tmp/mail.py").output,
        "To: ann <ann@example.com>\nFrom: Gärtnerei <ann@example.com>\n"
        "Subject: Gärtnerei has shared files or services with you through SkyRelay by ZAVO Systems, Inc.\n"
        "text/html\n");
}
