#include <ostra/notify.h>

#include "tests/notify/mail_fixture.h"

#include <cstdio>
#include <cstring>
#include <fmt/format.h>

// Against real programs: ssmtp as sendmail, aiosmtpd as the mail server of it and of the SMTP client, and
// Python's email and quopri reading what they made.

namespace {

constexpr char peer[] = R"(
import os, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

class Keep:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        n = Keep.count
        Keep.count += 1
        with open(f"/tmp/received/{n}.eml", "wb") as mail:
            mail.write(envelope.original_content)
        with open(f"/tmp/received/{n}.envelope", "w") as about:
            about.write(f"{envelope.mail_from} {','.join(envelope.rcpt_tos)} {session.authenticated}\n")
        return "250 OK"

def check(server, session, envelope, mechanism, data):
    return AuthResult(success=isinstance(data, LoginPassword) and data.login == b"alerts" and data.password == b"s3cret!")

os.makedirs("/tmp/received", exist_ok=True)
server = Controller(Keep(), hostname="127.0.0.1", port=25, authenticator=check, auth_require_tls=False)
server.start()
open("/tmp/peer.ready", "w").close()
time.sleep(15)
server.stop()
)";

/// Reads a received mail with Python's parser: the headers asked for, then the body.
constexpr char reader[] = R"(
import email, email.policy, sys
mail = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
for name in sys.argv[2:]:
    print(f"{name}: {mail[name]}")
print(mail.get_content(), end="")
)";

void start_peer() {
    rig::put("/tmp/peer.py", peer);
    rig::put("/tmp/reader.py", reader);
    rig::shell("python3 /tmp/peer.py >/tmp/peer.log 2>&1 &");
    ASSERT_TRUE(rig::eventually([] { return rig::present("/tmp/peer.ready"); }))
        << rig::content("/tmp/peer.log");
}

std::string parsed(int n, const std::string &headers) {
    return rig::shell(fmt::format("python3 /tmp/reader.py /tmp/received/{}.eml {}", n, headers)).output;
}

void use_ssmtp() {
    rig::put(mail::ssmtp_conf,
             "mailhub=127.0.0.1:25\nAuthUser=alerts\nAuthPass=s3cret!\nhostname=nas1.example\n"
             "FromLineOverride=YES\n");
    rig::put_link("/etc/ssmtp", "/etc/config/ssmtp");
    rig::put("/etc/hosts", "192.0.2.7 nas1\n");
    rig::set("System", "Server Name", "nas1");
    rig::put("/tmp/.boot_done", "");
}

} // namespace

TEST(MailLive, SsmtpDeliversBothFormsThatPythonReads) {
    start_peer();
    use_ssmtp();
    rig::set("Alert", "Alert Mail", "ann@x.example,bob@y.example");
    EXPECT_EQ(Send_Alert_Mail("Disk full", "Volume 1\nis full.", "Warning"), 0);
    EXPECT_EQ(rig::content("/tmp/received/0.envelope"), "ann@x.example ann@x.example True\n");
    EXPECT_EQ(rig::content("/tmp/received/1.envelope"), "bob@y.example bob@y.example True\n");
    const std::string plain = parsed(1, "To Subject From");
    EXPECT_EQ(plain.substr(0, plain.find(" Date/Time")),
              "To: bob <bob@y.example>\nSubject: Disk full\nFrom: bob <bob@y.example>\n Server Name: nas1\n"
              " IP Address: 192.0.2.7\n");
    EXPECT_HAS(plain, "\n Level: Warning\n Volume 1\nis full.\n ");

    rig::put("/home/httpd/cgi-bin/html/email.tpl",
             "To: $MAIL_TO$\nFrom: $MAIL_FROM$\nSubject: $MAIL_SUBJECT$\nMIME-Version: 1.0\n"
             "Content-Type: text/html; charset=UTF-8\n\n<html>$CONTENT$</html>\n");
    rig::set("Alert", "Sender", "nas@home.example");
    EXPECT_EQ(Send_Alert_Mail_Without_Level("Grüße aus dem Keller", "<b>B</b>"), 0);
    EXPECT_EQ(parsed(2, "To From Subject Content-Type"),
              "To: ann <ann@x.example>\nFrom: nas <nas@home.example>\nSubject: Grüße aus dem Keller\n"
              "Content-Type: text/html; charset=\"UTF-8\"\n<html><p><b>B</b><p></html>\n");
}

TEST(MailLive, TheSmtpClientLogsInAndItsDotsSurvive) {
    start_peer();
    use_ssmtp();
    SMTP_LOGIN login{};
    std::strcpy(login.user, "alerts");
    std::strcpy(login.password, "s3cret!");
    EXPECT_EQ(
        Send_Mail_Auth("Report", "one\n.\n..two\r\nQUIT\n", "ann@x.example", "127.0.0.1", "Info", &login), 0);
    EXPECT_EQ(rig::content("/tmp/received/0.envelope"), "ann@x.example ann@x.example True\n");
    const std::string mail = parsed(0, "From Subject To");
    EXPECT_EQ(mail.substr(0, mail.find("Date/Time")), "From: nas1\nSubject: Report\nTo: ann@x.example\n"
                                                      "Server Name: nas1\nIP Address: \n");
    EXPECT_HAS(mail, "\nLevel: Info\n\none\n.\n..two\nQUIT\n\n");
}

TEST(MailLive, QuopriDecodesWhatToqpWrote) {
    const std::string text =
        "From the top = start\nFrom here \t\n." + std::string(200, 'x') + "\ncaf\xc3\xa9 \x01\nFrom";
    rig::put("/tmp/in", text);
    FILE *in = fopen("/tmp/in", "r");
    FILE *out = fopen("/tmp/out", "w");
    toqp(in, out);
    fclose(in);
    fclose(out);
    const auto decoded =
        rig::shell("python3 -c 'import quopri,sys; "
                   "sys.stdout.buffer.write(quopri.decodestring(open(\"/tmp/out\",\"rb\").read()))'");
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.output, text);
}
