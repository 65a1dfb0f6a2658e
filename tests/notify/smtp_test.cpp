/*
 * Checks mail delivery from both ends: the return value and the reply log show what the sender
 * made of the dialogue, and a ScriptedServer shows which lines reached the other side. The helpers
 * build the expected transcript, delivery() joining the greeting, envelope, headers, facts and
 * body in the order they are sent. Further tests call the message renderer and the
 * quoted-printable encoder directly, without a connection. Tests that compare a transcript stop
 * the clock first, since the message carries the time.
 */
#include <ostra/notify.h>

#include "notify/render_smtp.h"
#include "tests/notify/mail_fixture.h"
#include "tests/notify/smtp_server.h"
#include "tests/rig/interpose.h"

#include <cstring>
#include <fmt/format.h>

namespace {

using Lines = std::vector<std::string>;

constexpr char reply_log[] = "/tmp/SMTP_tmp.log";

// The envelope sender is the recipient's own address, so one argument fills MAIL FROM, RCPT TO and
// the To header. An empty line ends the headers and another one separates the facts from the body.
Lines delivery(const std::string &to, const Lines &greeting, const std::string &subject, const Lines &facts,
               const Lines &body) {
    Lines lines{"<connect>"};
    lines.insert(lines.end(), greeting.begin(), greeting.end());
    for (const std::string &line : {fmt::format("MAIL FROM: <{}>", to), fmt::format("RCPT TO: <{}>", to),
                                    std::string{"DATA"}, std::string{"From: nas1"}, "Subject: " + subject,
                                    std::string{"Sender: nas1"}, "To: " + to, std::string{}})
        lines.push_back(line);
    lines.insert(lines.end(), facts.begin(), facts.end());
    lines.push_back("");
    lines.insert(lines.end(), body.begin(), body.end());
    lines.push_back(".");
    lines.push_back("QUIT");
    return lines;
}

// The time is taken when this is called, so it matches the message only while the clock stands
// still. An empty level leaves its line out.
Lines unit_facts(const std::string &level) {
    Lines facts{"Server Name: nas1", "IP Address: ", "Date/Time: " + mail::now_text()};
    if (!level.empty())
        facts.push_back("Level: " + level);
    return facts;
}

Lines concatenated(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

SMTP_LOGIN login(const char *user, const char *password) {
    SMTP_LOGIN account{};
    std::strcpy(account.user, user);
    std::strcpy(account.password, password);
    return account;
}

// finish() is needed even after the last text: it writes what the encoder still holds and closes
// an unfinished line with "=" and CR LF.
std::string quoted_printable(std::string_view text) {
    ostra::QuotedPrintable encoder;
    std::string encoded;
    encoder.add(text, encoded);
    encoder.finish(encoded);
    return encoded;
}

} // namespace

TEST(Smtp, DeliversToEachRecipientWithItsOwnConnection) {
    mail::set_up();
    rig::stop_clock(1700000000);
    mail::ScriptedServer server{{}, 3};
    EXPECT_EQ(Send_Mail("Disk\r\nBcc: x@y.example", "one\n.\r\n..two\n",
                        "a@x.example;b@x.example\n;c@x.example", "127.0.0.1", "Warning"),
              0);
    const Lines facts = unit_facts("Warning");
    // A line that begins with a dot gets one more, so "." becomes ".." and "..two" becomes
    // "...two"; a lone "." would end the message. The newline at the end of the body yields the
    // empty last line.
    const Lines body{"one", "..", "...two", ""};
    const Lines hello{"HELO nas1"};
    // CR and LF each become a space, which keeps the Bcc text inside the subject instead of making
    // it a header.
    const std::string subject = "Disk  Bcc: x@y.example";
    EXPECT_EQ(server.heard(), concatenated({delivery("a@x.example", hello, subject, facts, body),
                                            delivery("b@x.example", hello, subject, facts, body),
                                            delivery("c@x.example", hello, subject, facts, body)}));
    EXPECT_FALSE(rig::present(reply_log));
    // A list that holds only separators has nobody to deliver to and counts as success.
    EXPECT_EQ(Send_Mail("S", "B", ";\n", "127.0.0.1", nullptr), 0);
}

TEST(Smtp, LogsInAfterEhloOrElseHelo) {
    mail::set_up();
    rig::stop_clock(1700000000);
    {
        // The inner block destroys this server before the next one is built, as both need port 25.
        mail::ScriptedServer server;
        const SMTP_LOGIN account = login("alerts", "pa ss");
        EXPECT_EQ(send_single_mail_auth("nas1", "S", "B", "a@x.example", "127.0.0.1", nullptr, &account), 0);
        EXPECT_EQ(server.heard(), delivery("a@x.example", {"EHLO nas1", "AUTH LOGIN YWxlcnRz", "cGEgc3M="},
                                           "S", unit_facts(""), {"B"}));
    }
    mail::ScriptedServer refusing{{{"EHLO", "502 not here"}}};
    const SMTP_LOGIN account = login("u", "p");
    EXPECT_EQ(Send_Mail_Auth("S", "B", "a@x.example", "127.0.0.1", nullptr, &account), 0);
    EXPECT_EQ(refusing.heard(), delivery("a@x.example", {"EHLO nas1", "HELO nas1", "AUTH LOGIN dQ==", "cA=="},
                                         "S", unit_facts(""), {"B"}));
    // The refused EHLO stays in the log although the delivery went on with HELO and succeeded.
    EXPECT_EQ(rig::content(reply_log), "502 not here\r\n");

    const SMTP_LOGIN long_user = login(std::string(94, 'u').c_str(), "p");
    EXPECT_EQ(send_single_mail_auth("nas1", "S", "B", "a@x.example", "127.0.0.1", nullptr, &long_user), 1);
    EXPECT_EQ(Send_Mail_Auth("S", "B", "a@x.example", "127.0.0.1", nullptr, nullptr), 1);
}

TEST(Smtp, AFailingReplyEndsTheDeliveryWithItsCode) {
    mail::set_up();
    // The result is the code of the failing reply, or 1 where no code could be read. A reply of
    // several lines counts by its last: "550-no such user" only continues, and "550 really not" is
    // what gets logged. "250-first" has no last line, so the client waits until the server hangs
    // up after a second of silence, and nothing is logged.
    const struct {
        mail::ScriptedServer::Script script;
        int result;
        const char *logged;
    } cases[] = {
        {{{"", "554 no service"}}, 554, "554 no service\r\n"},
        {{{"", ""}}, 1, rig::missing},
        {{{"RCPT", "550-no such user\r\n550 really not"}}, 550, "550 really not\r\n"},
        {{{"MAIL", "250-first"}}, 1, rig::missing},
        {{{"HELO", "what now"}}, 1, "what now\r\n"},
        {{{"HELO", "oops"}}, 1, "oops\r\n"},
        {{{"DATA", ""}}, 1, rig::missing},
        {{{".", "452 full"}}, 452, "452 full\r\n"},
        {{{"QUIT", "250-a\r\n250 b"}}, 0, rig::missing},
    };
    for (const auto &[script, result, logged] : cases) {
        rig::erase(reply_log);
        // Each case gets a fresh server and an erased log. The body of 100000 bytes is larger than
        // the server's 4096-byte buffer and takes at least 25 reads.
        mail::ScriptedServer server{script};
        EXPECT_EQ(
            send_single_mail("nas1", "S", std::string(100000, 'b').c_str(), "a@x.example", "127.0.0.1", "L"),
            result)
            << logged;
        EXPECT_EQ(rig::content(reply_log), logged);
    }
    // Nothing is connected for an address that would break its command, or without a server.
    EXPECT_EQ(
        send_single_mail("nas1", "S", "B", "a@x.example>\r\nRCPT TO: <b@x.example", "127.0.0.1", nullptr), 1);
    EXPECT_EQ(send_single_mail("nas1", "S", "B", "a@x.example", nullptr, nullptr), 1);
    EXPECT_EQ(send_single_mail("nas1", "S", "B", "a@x.example", "127.0.0.1", nullptr), 1);
    EXPECT_EQ(chat("NOOP\r\n"), 1);
    EXPECT_EQ(get_response(), 1);
}

TEST(Smtp, AReplyIsReadWithinItsOwnBytes) {
    mail::set_up();
    // A line that a NUL begins, or an empty one, reads as a reply without a code.
    for (const std::string &greeting : {std::string{"\0"
                                                    "53",
                                                    3},
                                        std::string{"\n"}}) {
        rig::erase(reply_log);
        mail::ScriptedServer server{{{"", greeting}}};
        EXPECT_EQ(send_single_mail("nas1", "S", "B", "a@x.example", "127.0.0.1", nullptr), 1);
        EXPECT_EQ(rig::content(reply_log), "\n");
    }
}

// A server may take a carriage return alone for a line end, so none goes out bare: a "." after one would end
// the message there and what follows would be read as commands.
TEST(Smtp, EveryLineOfTheBodyEndsInCrLf) {
    // A CR alone, an LF alone and CR LF each end one line: "a\r\r\nb" is "a", an empty line and
    // "b". Dots are doubled after this split, so the one behind a bare CR is caught too.
    const struct {
        std::string_view body, lines;
    } cases[] = {
        {"one\ntwo", "one\r\ntwo\r\n"},
        {"one\r\n.two\r\n", "one\r\n..two\r\n\r\n"},
        {"x\r.\rRSET\r", "x\r\n..\r\nRSET\r\n\r\n"},
        {"a\r\r\nb", "a\r\n\r\nb\r\n"},
        {"", "\r\n"},
    };
    for (const auto &[body, lines] : cases) {
        const std::string text =
            ostra::render_smtp_message({.name = "nas1", .recipient = "a@x.example", .body = body});
        // The blank line after the headers comes before "Date/Time", so the search starts there
        // and finds the one that opens the body; 4 skips its two line ends.
        EXPECT_EQ(text.substr(text.find("\r\n\r\n", text.find("Date/Time")) + 4), lines) << body;
    }
}

TEST(Smtp, EncodesQuotedPrintable) {
    // "From " is escaped at the start of a line but not at the very start of the text, and "Frog"
    // or "From" without the space stays as it is. A space or tab before a line end is kept by a
    // soft break behind it.
    const struct {
        std::string_view in, out;
    } cases[] = {
        {"From the start\nFrom the start\n", "From the start\n=46rom the start\n"},
        {"a = b\n", "a =3D b\n"},
        {"tail \nnext\t\n", "tail =\n\nnext\t=\n\n"},
        {".\n.x\n", "=2E\n=2Ex\n"},
        {"\nFro\nFrog\nFrom\n", "\nFro\nFrog\nFrom\n"},
        {"\nFrom", "\nFrom=\r\n"},
        {"caf\xc3\xa9\x01\n", "caf=C3=A9=01\n"},
        {"no line end", "no line end=\r\n"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(quoted_printable(in), out) << in;
    // The soft break falls after 73 characters, which leaves 27 of the 100 for the next line.
    const std::string long_line(100, 'x');
    EXPECT_EQ(quoted_printable(long_line + "\n"),
              std::string(73, 'x') + "=\r\n" + std::string(27, 'x') + "\n");
    EXPECT_EQ(quoted_printable(std::string(71, 'x') + "\n" + "From "),
              std::string(71, 'x') + "\n=46rom =\r\n");

    // The 10 is the length of the text without its NUL, which would otherwise be encoded too.
    // Closing out flushes it, so written is compared only afterwards.
    FILE *in = fmemopen(const_cast<char *>("x=y\nFrom z"), 10, "r");
    char written[64] = {};
    FILE *out = fmemopen(written, sizeof written, "w");
    toqp(in, out);
    fclose(in);
    fclose(out);
    EXPECT_STREQ(written, "x=3Dy\n=46rom z=\r\n");
    toqp(nullptr, nullptr);
}
