#include <ostra/netservices.h>

#include "netservices/render_cloud_mail.h"
#include "support/base64.h"
#include "tests/rig/interpose.h"
#include "tests/rig/rig.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <string>

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char service[] = "ZAVO DDNS Service";
constexpr char mail_folder[] = "/home/httpd/cgi-bin/sky_relay/mail/";
constexpr char status_file[] = "/var/send_mail.status";
constexpr char sendmail[] = "/usr/sbin/sendmail";
const std::string separator = "<div>" + std::string(117, '-') + "</div>\n";

/// English templates that show which part they are, and a German beginning.
void lay_out_templates() {
    const std::string eng = std::string{mail_folder} + "eng/";
    rig::put(eng + "Beginning.html", "$MAIL_TO$\n$MAIL_FROM$\n$MAIL_SUBJECT$\n\n<p>$SENDER$ shares $NOPE$ "
                                     "with $USER_NAME$ ($EMAIL_USER$)</p>\n");
    rig::put(eng + "website.html", "[web $SKYRELAY_ADDRESS$ $SKYRELAY_NAME$]\n");
    rig::put(eng + "vpn.html", "[vpn code $ACCESS_CODE$, costs 5 $]\n");
    rig::put(eng + "changpwd.html", "[pwd $USER_NAME$ $KEY$ $ENDTIME$ $WEB_ADMIN_PORT$ $CHANGE_PWD_URL$]\n");
    rig::put(eng + "Ending.html", "[end]\n");
    rig::put(std::string{mail_folder} + "ger/Beginning.html", "$MAIL_TO$\n\n<p>Hallo $USER_NAME$</p>\n");
}

/// A unit with a mail server, a cloud name and a cloud user `ann` who has an address.
void mail_ready() {
    lay_out_templates();
    rig::put("/etc/config/ssmtp/ssmtp.conf", "mailhub=mail.example\n");
    rig::set("System", "Server Name", "Garden");
    rig::set(service, "Host Name", "mybox", record_file);
    rig::set(service, "Domain Name Server", "relay.example", record_file);
    rig::set(service, "Cloud Key", "opensesame", record_file);
    rig::put("/etc/config/user_group.db", "[ann]\nEmail = ann@example.com\n[guest]\nEmail = g@example.com\n");
    rig::put("/etc/config/zddns_users.conf", "ann:1:1\nguest:0:1\nbob:0:0\n");
    rig::stand_in(sendmail, {.script = "cat >/tmp/sent"});
    rig::stand_in("/sbin/uuidgen", {.output = "6f1c2a4e-0d3b-4c5e-9a7b-1e2f3a4b5c6d\n"});
}

std::string encoded(const std::string &text) { return ostra::base64_encode(text); }

} // namespace

TEST(CloudMail, TemplateLinesSplitIntoTextAndTokens) {
    using ostra::TemplatePiece;
    const struct {
        const char *line;
        std::vector<TemplatePiece> pieces;
    } lines[] = {
        {"a $X$ b", {{"a ", false}, {"X", true}, {" b", false}}},
        {"$A$$B$", {{"A", true}, {"B", true}}},
        {"costs 5 $", {{"costs 5 $", false}}},
        {"$A$ and $", {{"A", true}, {" and $", false}}},
        {"$$", {{"", true}}},
    };
    for (const auto &[line, pieces] : lines)
        EXPECT_EQ(ostra::template_pieces(line, "$"), pieces) << line;
    EXPECT_EQ(ostra::mail_subject_text("%n %s %x %s", "Garden"), "%n Garden %x %s");
    EXPECT_EQ(ostra::mail_subject_text(std::string(300, 'a'), "").size(), 255u);

    rig::put("/tmp/page.html", "x $A$ y $B$\n$ z\n");
    FILE *out = std::fopen("/tmp/out.html", "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Output_Html_To_File(out, "/tmp/page.html", "$", nullptr, nullptr), 0);
    EXPECT_EQ(Output_Html_To_File(
                  out, "/tmp/page.html", "$",
                  [](FILE *to, const char *token, void *) {
                      return std::string{token} == "A" ? fputs("1", to), 0 : 1;
                  },
                  nullptr),
              0);
    EXPECT_EQ(Output_Html_To_File(out, "/tmp/missing.html", "$", nullptr, nullptr), 2);
    std::fclose(out);
    EXPECT_EQ(rig::content("/tmp/out.html"), "x $A$ y $B$\n$ z\nx 1 y $B$\n$ z\n");
}

TEST(CloudMail, TheMailTellsWhatIsSharedWithALinkForAPassword) {
    mail_ready();
    rig::stop_clock(1'767'000'000);
    EXPECT_EQ(ZAVODDNS_Send_Mail("ann", "ENG", 1), 0);
    EXPECT_EQ(rig::commands(), (rig::Lines{"/sbin/uuidgen", "/usr/sbin/sendmail -t"}));
    RESET_PWD_INFO key{};
    ASSERT_EQ(Is_Valid_Key_Change_PWD_User(&key, reset_pwd.Key, reset_pwd.Expiry), 1);
    const std::string k = reset_pwd.Key, end = std::to_string(reset_pwd.Expiry);
    const std::string subject =
        "Garden has shared files or services with you through SkyRelay by ZAVO Systems, Inc.";
    EXPECT_EQ(rig::content("/tmp/sent"),
              "To: \"ann\" <ann@example.com>\nFrom: \"Garden\" <ann@example.com>\nSubject: =?UTF-8?B?" +
                  encoded(subject) +
                  "?=\n\n<p>Garden shares $NOPE$ with ann (ann@example.com)</p>\n"
                  "[web mybox.relay.example mybox]\n" +
                  separator + "[vpn code opensesame, costs 5 $]\n" + separator + "[pwd ann " + k + " " + end +
                  " 8080 http://mybox.relay.example:8080/cgi-bin/HVX.cgi?key=" + k + "&endtime=" + end +
                  "]\n[end]\n\n ");
    EXPECT_EQ(rig::content(status_file), "ann:3\n");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"sent"}));
}

TEST(CloudMail, LanguagesSendersAndTheGuestShapeTheMail) {
    mail_ready();
    rig::put(std::string{mail_folder} + "multilanguage", "[ger]\nSubject = %s teilt %d mit dir\n");
    rig::set("Alert", "Sender", "alerts@unit.test");
    EXPECT_EQ(ZAVODDNS_Send_Mail("guest", "GER", 1), 0);
    EXPECT_EQ(rig::content("/tmp/sent"), "To: \"guest\" <g@example.com>\n\n<p>Hallo guest</p>\n"
                                         "[vpn code opensesame, costs 5 $]\n[end]\n\n ");
    EXPECT_FALSE(rig::present("/etc/config/.reset_pwd.conf"));
    EXPECT_STREQ(mail_from, "From: \"alerts\" <alerts@unit.test>");
    EXPECT_EQ(std::string{mail_subject}, "Subject: =?UTF-8?B?" + encoded("alerts teilt %d mit dir") + "?=");
    EXPECT_EQ(rig::content(status_file), "guest:3\n");
}

TEST(CloudMail, FailuresAreKeptAsTheUsersStatus) {
    mail_ready();
    EXPECT_EQ(ZAVODDNS_Send_Mail("bob", "en", 0), 0);
    EXPECT_EQ(ZAVODDNS_Send_Mail("cid", "en", 0), -213);
    EXPECT_EQ(ZAVODDNS_Send_Mail("bob", "en", 1), -214); // bob has no address
    rig::put("/etc/config/user_group.db", "[ann]\nEmail = \"x\" <evil@example.com>\n");
    EXPECT_EQ(ZAVODDNS_Send_Mail("ann", "en", 0), -214);
    EXPECT_EQ(rig::content(status_file), "bob:4\ncid:4\nann:4\n");
    EXPECT_EQ(rig::commands(), rig::Lines{});

    mail_ready();
    rig::stand_in(sendmail, {.status = 75});
    EXPECT_EQ(ZAVODDNS_Send_Mail("ann", "en", 0), 75);
    EXPECT_EQ(rig::content(status_file), "bob:4\ncid:4\nann:4\n");
    rig::put("/etc/config/ssmtp/ssmtp.conf", "mailhub=\n");
    EXPECT_EQ(ZAVODDNS_Send_Mail("ann", "en", 0), -213);
    EXPECT_EQ(rig::names_in("/tmp"), rig::Lines{});
}

TEST(CloudMail, MissingTemplatesAreUnpacked) {
    mail_ready();
    rig::erase(std::string{mail_folder} + "eng");
    rig::stand_in("/bin/tar");
    EXPECT_EQ(ZAVODDNS_Send_Mail("ann", "en", 0), 0);
    EXPECT_EQ(rig::commands(),
              (rig::Lines{"/bin/tar -xzf /home/httpd/cgi-bin/sky_relay/sky_relay_mail.tgz -C "
                          "/home/httpd/cgi-bin/sky_relay/",
                          "/usr/sbin/sendmail -t"}));
}

TEST(CloudMail, TheStatusFileKeepsOneLineAUser) {
    rig::put(status_file, "ann:2\nbroken\nbob:3\nodd:line:here\n");
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status("bob", 4), 0);
    EXPECT_EQ(rig::content(status_file), "ann:2\nbob:4\nodd:line:here\n");
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status("cid", 3), 0);
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status("ann", 0), 0);
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status("nobody", 0), 0);
    EXPECT_EQ(rig::content(status_file), "bob:4\ncid:3\n");
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status(nullptr, 3), -210);
    EXPECT_EQ(Set_ZAVODDNS_Send_Mail_Status("a:b", 3), -206);

    int count = -1, error = 1;
    SEND_MAIL_STATUS *all = Get_ZAVODDNS_Send_Mail_Status(&count, &error);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(all[1].Name, "cid");
    EXPECT_EQ(all[1].Code, 3);
    std::free(all);

    EXPECT_EQ(Clean_ZAVODDNS_Send_Mail_Status(), 0);
    EXPECT_EQ(rig::content(status_file), "");
    all = Get_ZAVODDNS_Send_Mail_Status(&count, &error);
    EXPECT_NE(all, nullptr);
    EXPECT_EQ(count, 0);
    std::free(all);
    rig::erase(status_file);
    EXPECT_EQ(Get_ZAVODDNS_Send_Mail_Status(&count, &error), nullptr);
    EXPECT_EQ(error, -207);
}
