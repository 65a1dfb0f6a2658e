#include <ostra/accounts.h>
#include <ostra/core.h>
#include <ostra/notify.h>

#include "tests/rig/test.h"

namespace {

constexpr char crontab[] = "/etc/config/crontab";

template <typename Change>
std::string after(Change change, std::string text) {
    change(text.data());
    return text.c_str();
}

} // namespace

TEST(Text, TrimsAndQuotes) {
    EXPECT_EQ(after(erase_char, " \t a b\r\n"), "a b");
    EXPECT_EQ(after(erase_char, " \n"), "");
    EXPECT_EQ(after(stripe_white_space_tail, " a\n \t"), " a\n");
    EXPECT_EQ(after(strip_EOL, "a\r\r\n"), "a\r");
    EXPECT_EQ(after(strip_EOL, "\n"), "");
    EXPECT_EQ(after(strip_EOL, "a\r"), "a\r");
    EXPECT_STREQ(skip_white_space(" \t\na"), "\na");
    char quoted[7];
    Transfer_Special_Char("a;'", quoted);
    EXPECT_STREQ(quoted, R"(\a\;\')");
}

TEST(Text, ReadsLinesOfAnyLength) {
    const std::string wide(10'000, 'x');
    rig::put("/tmp/lines", wide + "\na\r\n\n" + wide + "\nb");
    FILE *stream = fopen("/tmp/lines", "r");
    EXPECT_EQ(skip_to_EOL(stream), 1);
    for (const std::string &line : rig::Lines{"a", "", wide, "b"})
        EXPECT_EQ(get_one_line_of_string(stream), line);
    EXPECT_EQ(get_one_line_of_string(stream), nullptr);
    zavo_auto_close_file(&stream);
    EXPECT_EQ(stream, nullptr);
}

TEST(Text, FindsIdsAndMakesTemporaryFiles) {
    EXPECT_EQ(get_uid_by_name("guest"), 65534);
    EXPECT_EQ(get_uid_by_name("GUEST"), uid_t(-1));
    EXPECT_EQ(get_uid_by_name_from_file("GUEST", "/etc/passwd"), 65534);
    EXPECT_EQ(get_uid_by_name_from_file("guest", "/absent"), uid_t(-1));
    EXPECT_EQ(get_gid_by_name("everyone"), 100);
    char good[] = "/tmp/aXXXXXX", bad[] = "/tmp/a";
    EXPECT_EQ(zavo_mktmpname(good), 0);
    EXPECT_EQ(rig::mode_of(good), 0600);
    EXPECT_EQ(zavo_mktmpname(bad), -1);
}

TEST(Base64, EncodesAndDecodes) {
    char text[16], bytes[16];
    for (const auto &[clear, encoded] :
         {std::pair<std::string, std::string>{"a", "YQ=="}, {"ab", "YWI="}, {"abc\xff", "YWJj/w=="}}) {
        EXPECT_EQ(to64frombits(text, clear.data(), clear.size()), text + encoded.size());
        EXPECT_EQ(text, encoded);
        EXPECT_EQ(std::string(bytes, from64tobits(bytes, text)), clear);
    }
    for (const auto &[input, result] : {std::pair{"+ YWJj\r\n", 3},
                                        {"\r", 0},
                                        {"YQ==junk", 1},
                                        {"YW*j", -1},
                                        {"YWJjY", -1},
                                        {"=WJj", -1},
                                        {"", -1}})
        EXPECT_EQ(from64tobits(bytes, input), result) << input;
}

TEST(Crontab, AddsMarksAndRemovesLines) {
    EXPECT_EQ(Remove_Cmd_From_Crontab("x"), -1);
    rig::put(crontab, "## note\n0 1 * * * auto_update", 0600);
    EXPECT_EQ(Add_Entry_To_Crondtab(R"(0 2 * * * kill \`pidof a\` $B \n\\)"), 0);
    EXPECT_EQ(Add_Entry_To_Crondtab("0 3 * * * a\n* * * * * b"), -1);
    EXPECT_EQ(Mark_Cmd_From_Crontab("auto.update") + Mark_Cmd_From_Crontab("auto.update"), 0);
    EXPECT_EQ(rig::content(crontab), "# note\n#0 1 * * * auto_update\n0 2 * * * kill `pidof a` $B \\n\\\n");
    EXPECT_EQ(Remove_Cmd_From_Crontab("^#"), 0);
    EXPECT_EQ(Remove_Cmd_From_Crontab("\\("), -1);
    EXPECT_EQ(rig::content(crontab), "0 2 * * * kill `pidof a` $B \\n\\\n");
    EXPECT_EQ(rig::mode_of(crontab), 0600);

    rig::stand_in("/usr/bin/crontab", {.status = 1});
    EXPECT_EQ(Reload_Crontab(), 256);
    EXPECT_COMMANDS("/usr/bin/crontab /etc/config/crontab -c /tmp/cron/crontabs");
}

TEST(Crontab, LosesNoLineToConcurrentEdits) {
    const auto edit = [] {
        for (int round = 0; round < 50; ++round)
            if (Add_Entry_To_Crondtab("k") || Add_Entry_To_Crondtab("gone") ||
                Remove_Cmd_From_Crontab("gone"))
                return 1;
        return 0;
    };
    for (const pid_t child : {rig::in_child(edit), rig::in_child(edit), rig::in_child(edit)})
        EXPECT_EQ(rig::exit_status_of(child), 0);
    EXPECT_EQ(rig::content(crontab).size(), 3 * 50 * 2);
}

TEST(CgiChecks, TestValuesAgainstAnExpression) {
    CGI_PARAMETER session{"SID", "a;b"}, first{"path", "a b@c:/d", &session};
    EXPECT_EQ(cgi_parameter_check(&first, 0, nullptr), 0);
    EXPECT_EQ(cgi_parameter_check(&first, 0, "@"), 1);
    EXPECT_EQ(cgi_parameter_check(&first, 1, "@"), 0);
    EXPECT_EQ(cgi_parameter_check(&first, 1, "("), -1);
    session.name = "name";
    EXPECT_EQ(cgi_parameter_check(&first, 0, nullptr), 1);
    EXPECT_EQ(cgi_parameter_check_single(&first, 0, nullptr), 0);
}

TEST(CgiChecks, ChooseForbiddenCharactersByRule) {
    CGI_PARAMETER function{"func", "save"}, list{"name", "a;b", &function};
    const struct {
        std::vector<CGI_CHECK_RULE> rules;
        int result;
    } cases[] = {
        {{}, -1},
        {{{nullptr, nullptr, "name", "|"}}, 0},
        {{{nullptr, nullptr, nullptr, "|"}}, -1},
        {{{nullptr, nullptr, "name", "|"}, {nullptr, nullptr, "name", ";"}}, -1},
        {{{nullptr, nullptr, "name", "|"}, {"func", "load", "name", ";"}}, 0},
        {{{"func", "save", nullptr, nullptr}, {nullptr, nullptr, "name", ";"}}, 0},
        {{{nullptr, "func", "name", "|"}}, 0},
    };
    for (const auto &[rules, result] : cases)
        EXPECT_EQ(Check_Input_Valid(&list, ";", rules.data(), rules.size()), result);
}

TEST(EventLog, KeepsTheBeginningOfALongEntryAndReportsALostOne) {
    EXPECT_EQ(write_log(std::string(3000, 'x').c_str(), LOG_EVENT_ERROR), 0);
    EXPECT_JOURNAL(R"(event 2 "" "" "" )" + std::string(2047, 'x'));
    const rig::ReadOnly logs{"/var/log"};
    EXPECT_EQ(write_log("lost", 0), -1);
}

TEST(Ldap, IsOnForAnythingButFalse) {
    EXPECT_EQ(Is_LDAP_Enable(), 0);
    for (const auto &[value, on] : {std::pair{"False", 0}, {"", 1}, {"no", 1}}) {
        rig::set("LDAP", "Enable", value);
        EXPECT_EQ(Is_LDAP_Enable(), on);
    }
}
