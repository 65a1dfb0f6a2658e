#include <ostra/notify.h>

#include "notify/render_alert_mail.h"
#include "notify/render_mail.h"
#include "tests/notify/mail_fixture.h"
#include "tests/rig/interpose.h"

#include <algorithm>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char section[] = "Alert";
constexpr char template_file[] = "/home/httpd/cgi-bin/html/email.tpl";

std::string plain(const std::string &to, const std::string &from, const std::string &subject,
                  const std::string &facts, const std::string &body) {
    const auto named = [](const std::string &address) {
        return fmt::format("\"{}\" <{}>", address.substr(0, address.find('@')), address);
    };
    return fmt::format("To: {}\nSubject: {}\nFrom: {}\n{}\n {}\n ", named(to), subject, named(from), facts,
                       body);
}

std::string facts_with(const std::string &level) {
    return fmt::format("\n Server Name: nas1\n IP Address: 192.0.2.7\n Date/Time: {}\n {}", mail::now_text(),
                       level);
}

/// Runs once before the next mkdir: what another process does meanwhile.
std::function<void(const char *path)> before_mkdir;

} // namespace

INTERPOSED int mkdir(const char *path, mode_t mode) noexcept {
    if (before_mkdir)
        std::exchange(before_mkdir, {})(path);
    return REAL(mkdir)(path, mode);
}

TEST(AlertMail, SendsAPlainMailToEachRecipientThroughSendmail) {
    mail::set_up();
    rig::put(mail::ssmtp_conf, "mailhub=mail.example\nAuthUser=alerts\nAuthPass=secret\n");
    rig::set(section, "Alert Mail", "ann@x.example,,bob@y.example");
    rig::set(section, "Sender", "nas@home.example");
    rig::stop_clock(1700000000);

    EXPECT_EQ(Send_Alert_Mail("Disk full", "Volume 1 is full.", "Warning"), 0);
    EXPECT_COMMANDS("/usr/sbin/sendmail -aualerts -t", "/usr/sbin/sendmail -aualerts -t");
    const std::string facts = facts_with("Level: Warning");
    EXPECT_EQ(
        mail::sent(),
        (rig::Lines{plain("ann@x.example", "nas@home.example", "Disk full", facts, "Volume 1 is full."),
                    plain("bob@y.example", "nas@home.example", "Disk full", facts, "Volume 1 is full.")}));
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{".boot_done", "sent"}));

    // Without a level the separator stays; the short form carries the body alone. No user, no "-au".
    rig::erase("/tmp/sent");
    mail::record_mails(3);
    rig::put(mail::ssmtp_conf, "mailhub=mail.example\n");
    rig::set(section, "Alert Mail", "ann@x.example");
    EXPECT_EQ(Send_Alert_Mail("S", "B", nullptr), 3 << 8);
    EXPECT_EQ(Send_Alert_Mail_Without_Level("S", "B"), 3 << 8);
    EXPECT_COMMANDS("/usr/sbin/sendmail -t", "/usr/sbin/sendmail -t");
    EXPECT_EQ(mail::sent(), (rig::Lines{plain("ann@x.example", "nas@home.example", "S", facts_with(""), "B"),
                                        plain("ann@x.example", "nas@home.example", "S", "", "B")}));
}

TEST(AlertMail, FailsPerRecipientWithoutAServerOrAnAddress) {
    mail::set_up("");
    rig::set(section, "Alert Mail", "ann@x.example");
    EXPECT_EQ(Send_Alert_Mail("S", "B", "L"), 1);
    rig::put(mail::ssmtp_conf, "mailhub=mail.example\n");
    rig::set(section, "Alert Mail", "");
    EXPECT_EQ(Send_Alert_Mail("S", "B", "L"), 0);
    EXPECT_EQ(send_mail_now("S", "B", "", "L"), 1);
    EXPECT_EQ(send_mail_now("S", "B", nullptr, nullptr), 1);
    EXPECT_COMMANDS();
    rig::erase(mail::sendmail);
    EXPECT_EQ(send_mail_now("S", "B", "ann@x.example", nullptr), 127 << 8);
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{".boot_done", "sent"}));
}

TEST(AlertMail, LineEndsInHeadersNeitherAddRecipientsNorHeaders) {
    mail::set_up();
    rig::set(section, "Sender", "x@y.example>, evil@z.example");
    rig::set(section, "Alert Mail", "a@x.example,b@x.example>,d@x.example");
    EXPECT_EQ(Send_Alert_Mail("Hi\r\nBcc: e@x.example", "Line 1\nLine 2 <b>", "Info\nBcc: f@x.example"), 0);
    const rig::Lines mails = mail::sent();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0], plain("a@x.example", "a@x.example", "Hi  Bcc: e@x.example",
                              facts_with("Level: Info Bcc: f@x.example"), "Line 1\nLine 2 <b>"));
    EXPECT_HAS(mails[1], "To: \"d\" <d@x.example>\n");
    EXPECT_EQ(send_mail_now("S", "B", "b@x.example\r\nBcc: c@x.example", nullptr), 1);
    EXPECT_EQ(Send_Mail_To_Queue("S", "B", "<b@x.example", nullptr), 1);
    EXPECT_EQ(mail::sent().size(), 2u);
}

TEST(AlertMail, FillsTheTemplateTokenByToken) {
    mail::set_up();
    rig::stop_clock(1700000000);
    const int year = [] {
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        return local.tm_year + 1900;
    }();
    rig::put(template_file, "To: $MAIL_TO$\nFrom: $MAIL_FROM$\nSubject: $MAIL_SUBJECT$\n\n"
                            "<h1>$MAIL_SUBJECT_TXT$</h1>$CONTENT$\n(c) $YEAR$ $ZAVO$ $UNKNOWN$ 5$ left\n" +
                                std::string(2046, 'a') + "$YE" + "AR$\n");
    rig::set(section, "Sender", "s");
    EXPECT_EQ(send_mail_now("Grüße", "B<br>", "ann@x.example", "Error"), 0);
    EXPECT_EQ(Send_Mail_Now_Without_Level("Grüße", "B<br>", "ann@x.example"), 0);
    const std::string content =
        fmt::format("<p>Server Name: nas1<br>IP Address: 192.0.2.7<br>Date/Time: {}<br>"
                    "Level: Error<br><br>B<br><p>",
                    mail::now_text());
    const std::string tail = fmt::format("\n(c) {} ZAVO Systems, Inc. $UNKNOWN$ 5$ left\n{}$YE"
                                         "AR$\n",
                                         year, std::string(2046, 'a'));
    const std::string head = "To: \"ann\" <ann@x.example>\nFrom: \"ann\" <ann@x.example>\n"
                             "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n\n<h1>Grüße</h1>";
    EXPECT_EQ(mail::sent(), (rig::Lines{head + content + tail, head + "<p>B<br><p>" + tail}));

    // A sender of two characters is used; the maker's name goes on some units; plain text wins over the
    // template.
    rig::set(section, "Sender", "s@");
    rig::put("/etc/IS_G", "");
    rig::put(template_file, "$MAIL_FROM$|$ZAVO$|");
    EXPECT_EQ(Send_Mail_Now_Without_Level("S", "B", "ann@x.example"), 0);
    EXPECT_EQ(mail::sent().back(), "\"s\" <s@>||");
    Set_Alert_SMTP_Plain_Text(1);
    EXPECT_EQ(Send_Mail_Now_Without_Level("S", "B", "ann@x.example"), 0);
    EXPECT_EQ(mail::sent().back(), plain("ann@x.example", "s@", "S", "", "B"));
}

TEST(AlertMail, SpoolsUntilBootAndSendsTheSpoolWithTheNewAddress) {
    mail::set_up();
    rig::erase("/tmp/.boot_done");
    rig::set(section, "Alert Mail", "a@x.example,b@x.example,c@x.example");
    EXPECT_EQ(Send_Alert_Mail("S", "B", "L"), 0);
    EXPECT_COMMANDS();
    EXPECT_EQ(rig::mode_of(mail::spool), 0777);
    rig::Lines spooled = rig::names_in(mail::spool);
    ASSERT_EQ(spooled.size(), 3u);

    // An empty file stays for a mail that could not be composed.
    EXPECT_EQ(Send_Mail_To_Queue_Without_Level("S", "B", ""), 1);
    EXPECT_EQ(rig::names_in(mail::spool).size(), 4u);

    rig::put("/etc/hosts", "198.51.100.9 nas1\n");
    rig::stand_in(mail::sendmail, {.status = 1, .script = "cat >/tmp/sent/$(ls /tmp/sent | wc -l)"});
    EXPECT_EQ(Send_Mail_From_Queue(), 0);
    EXPECT_EQ(rig::names_in(mail::spool), rig::Lines{});
    char folder[64];
    EXPECT_STREQ(getcwd(folder, sizeof folder), "/");
    const rig::Lines mails = mail::sent();
    ASSERT_EQ(mails.size(), 4u);
    EXPECT_EQ(std::count(mails.begin(), mails.end(), ""), 1);
    for (const std::string &sent : mails)
        if (!sent.empty()) {
            EXPECT_HAS(sent, "\n IP Address: 198.51.100.9\n Date/Time");
            EXPECT_LACKS(sent, "192.0.2.7");
        }
}

TEST(AlertMail, ASpoolThatAnotherSenderMakesMeanwhileTakesTheMail) {
    mail::set_up();
    rig::erase("/tmp/.boot_done");
    before_mkdir = [](const char *path) { REAL(mkdir)(path, 0777); };
    EXPECT_EQ(Send_Mail_To_Queue("S", "B", "a@x.example", "L"), 0);
    EXPECT_EQ(rig::names_in(mail::spool).size(), 1u);
}

TEST(AlertMail, ASpoolPassThatSendmailCannotServeKeepsTheRest) {
    mail::set_up();
    rig::erase("/tmp/.boot_done");
    rig::set(section, "Alert Mail", "a@x.example,b@x.example,c@x.example");
    Send_Alert_Mail_Without_Level("S", "B");
    const rig::Lines spooled = rig::names_in(mail::spool);
    ASSERT_EQ(spooled.size(), 3u);

    // sendmail fails at once on the first mail, and cannot go on at the second.
    rig::stand_in(mail::sendmail,
                  {.script = "n=$(ls /tmp/sent | wc -l); cat >/tmp/sent/$n; [ $n = 0 ] && exit 1;"
                             "[ $n = 1 ] && exit 4"});
    EXPECT_EQ(Send_Mail_From_Queue(), 0);
    EXPECT_EQ(rig::names_in(mail::spool), (rig::Lines{spooled[1], spooled[2]}));
    EXPECT_EQ(mail::sent().size(), 2u);

    // Without a sendmail, nothing can be sent, and nothing is thrown away.
    rig::erase(mail::sendmail);
    EXPECT_EQ(Send_Mail_From_Queue(), 0);
    EXPECT_EQ(rig::names_in(mail::spool), (rig::Lines{spooled[1], spooled[2]}));

    rig::erase(mail::spool);
    EXPECT_EQ(Send_Mail_From_Queue(), 3);
}

TEST(AlertMail, SplitsRecipientListsAtEitherSeparator) {
    using ostra::split_recipients;
    EXPECT_EQ(split_recipients("a,b\nc", ",\n"), (std::vector<std::string_view>{"a", "b", "c"}));
    EXPECT_EQ(split_recipients(",a\r\n\r\n,b\r", ",\n"), (std::vector<std::string_view>{"a", "b"}));
    EXPECT_EQ(split_recipients("a;b\nc,d", ";\n"), (std::vector<std::string_view>{"a", "b", "c,d"}));
    std::string many;
    for (int n = 0; n < 25; ++n)
        many += fmt::format("u{}@x.example,", n);
    const auto first = split_recipients(many, ",");
    ASSERT_EQ(first.size(), 20u);
    EXPECT_EQ(first.back(), "u19@x.example");
    EXPECT_EQ(ostra::name_and_address("plain"), "\"plain\" <plain>");
}

TEST(AlertMail, ASpooledMailThatCannotBeRewrittenGoesAsItWas) {
    mail::set_up();
    rig::erase("/tmp/.boot_done");
    EXPECT_EQ(Send_Mail_To_Queue("S", "B", "a@x.example", "L"), 0);
    rig::put("/etc/hosts", "198.51.100.9 nas1\n");
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(Send_Mail_From_Queue(), 0);
    const rig::Lines mails = mail::sent();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_HAS(mails[0], "\n IP Address: 192.0.2.7\n");
    EXPECT_EQ(rig::names_in(mail::spool), rig::Lines{});
}

// Anyone may put a link at the spool's name in /tmp: no mail is put into the folder that it names, and a
// queue pass neither sends nor removes the files there.
TEST(AlertMail, ALinkAtTheSpoolsNameIsNeitherFilledNorEmptied) {
    mail::set_up();
    rig::erase("/tmp/.boot_done");
    rig::put_folder("/tmp/elsewhere");
    rig::put("/tmp/elsewhere/kept", "precious");
    rig::put_link(mail::spool, "/tmp/elsewhere");
    EXPECT_EQ(Send_Mail_To_Queue("S", "B", "a@x.example", "L"), 2);
    rig::stand_in(mail::sendmail, {.status = 1, .script = "cat >/tmp/sent/$(ls /tmp/sent | wc -l)"});
    EXPECT_EQ(Send_Mail_From_Queue(), 3);
    EXPECT_EQ(rig::names_in("/tmp/elsewhere"), rig::Lines{"kept"});
    EXPECT_EQ(rig::content("/tmp/elsewhere/kept"), "precious");
    EXPECT_EQ(mail::sent(), rig::Lines{});
}
