#include <ostra/notify.h>
#include <ostra/platform/locks.h>

#include "notify/render_sms.h"
#include "tests/notify/http_server.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char sms_conf[] = "/etc/config/sms_config.conf";
constexpr char wget[] = "/usr/bin/wget";
constexpr char gateway_template[] =
    "http://api.sms-gateway.example/http/sendmsg?user=@@UserName@@&password=@@Password@@"
    "&api_id=@@Other@@&to=@@PhoneNumber@@&text=@@Text@@";

SMS_PROVIDER provider(const char *name, const char *url, const char *user = "u", const char *password = "pw",
                      const char *other = "api") {
    SMS_PROVIDER made{.SSL = 0, .SSL_Port = 443};
    std::strcpy(made.Provider, name);
    std::strcpy(made.Url_Type, url);
    std::strcpy(made.User, user);
    std::strcpy(made.Password, password);
    std::strcpy(made.Other, other);
    return made;
}

/// A wget that keeps the URL that it was handed in its list file, with the file's mode.
void record_fetches(int status = 0) {
    rig::stand_in(wget,
                  {.status = status,
                   .script = "while [ $# -gt 0 ]; do [ \"$1\" = -i ] && { stat -c %a \"$2\" >>/tmp/urls;"
                             " cat \"$2\" >>/tmp/urls; }; shift; done"});
}

/// The commands, with the list file's random name made plain.
rig::Lines fetches() {
    rig::Lines ran = rig::commands();
    for (std::string &command : ran)
        if (const size_t at = command.find("/tmp/sms_url-"); at != std::string::npos)
            command.replace(at, std::strlen("/tmp/sms_url-XXXXXX"), "LIST");
    return ran;
}

void use_provider(const SMS_PROVIDER &chosen, const char *code = "+44", const char *phone1 = "07700",
                  const char *phone2 = "") {
    SMS_CONFIG config{};
    Get_SMS_config(&config);
    ASSERT_EQ(Set_SMS_provider_config(&chosen, 0), 0);
    std::strcpy(config.Country_Code, code);
    std::strcpy(config.Phone1, phone1);
    std::strcpy(config.Phone2, phone2);
    ASSERT_EQ(Set_SMS_config(&config), 0);
}

} // namespace

TEST(Sms, JoinsNumbersAndEncodesTexts) {
    EXPECT_EQ(ostra::join_phone_number("+1-808", "00912"), "1808912");
    EXPECT_EQ(ostra::join_phone_number("", "0"), "");
    EXPECT_EQ(ostra::encode_sms_text("a b&c!"), "a+b+c+");
    EXPECT_EQ(ostra::encode_sms_text("~#%^\"`?=+/\xc3\xa9"), "%7e%23%25%5e%22%60?=+/\xc3\xa9");

    char out[256];
    EXPECT_EQ(Phone_Change_TO("+1-808", "00912", out), 0);
    EXPECT_STREQ(out, "1808912");
    EXPECT_EQ(Phone_Change_TO("1", std::string(40, '9').c_str(), out), 0);
    EXPECT_EQ(std::strlen(out), 31u);
    EXPECT_EQ(Message_Change_Text(std::string(300, '#').c_str(), out), 0);
    std::string escaped;
    for (int n = 0; n < 85; ++n)
        escaped += "%23";
    EXPECT_EQ(out, escaped);
    EXPECT_EQ(Message_Change_Text("x", nullptr), -1);

    const SMS_PROVIDER chosen = provider("Mine", "", "user", "secret", "id");
    for (const auto &[field, value] : {std::pair{"UserName", "user"},
                                       {"Password", "secret"},
                                       {"Other", "id"},
                                       {"PhoneNumber", "44123"},
                                       {"Text", "hi+there"}}) {
        EXPECT_EQ(my_replace_url_string(out, field, &chosen, "44123", "hi+there"), 0);
        EXPECT_STREQ(out, value);
    }
    EXPECT_EQ(my_replace_url_string(out, "username", &chosen, "1", "t"), -1);
    EXPECT_STREQ(out, "");
}

TEST(Sms, MakesItsSettingsWithDefaultsAndKeepsPasswordsEncoded) {
    SMS_CONFIG config{};
    EXPECT_EQ(Get_SMS_config(&config), 0);
    EXPECT_EQ(config.Mode, 0);
    EXPECT_EQ(config.Max_Provider, 5);
    EXPECT_EQ(config.Now_Provider, 1);
    EXPECT_EQ(config.Using_Provider, 0);
    EXPECT_EQ(rig::setting("VOL0", "provider", sms_conf), "Clickatell");
    EXPECT_EQ(rig::setting("VOL0", "url_type", sms_conf), gateway_template);
    EXPECT_EQ(rig::setting("VOL0", "SSL port", sms_conf), "443");
    EXPECT_EQ(rig::setting("SMS", "Phone1", sms_conf), "");

    SMS_PROVIDER stored = provider("Mine", "http://x/?n=@@PhoneNumber@@&t=@@Text@@", "me", "pass word");
    stored.SSL = 1;
    EXPECT_EQ(Set_SMS_provider_config(&stored, 1), 0);
    const std::string encoded = rig::setting("VOL1", "enpassword", sms_conf);
    EXPECT_NE(encoded, "pass word");
    EXPECT_EQ(rig::setting("VOL1", "password", sms_conf), rig::missing);
    SMS_PROVIDER read{};
    EXPECT_EQ(Get_SMS_provider_config(&read, 1), 0);
    EXPECT_EQ(std::memcmp(&read, &stored, sizeof read), 0);

    // A password that an older release stored in clear is encoded on the first read.
    rig::set("VOL2", "password", "old one", sms_conf);
    EXPECT_EQ(Get_SMS_provider_config(&read, 2), 0);
    EXPECT_STREQ(read.Password, "old one");
    EXPECT_EQ(read.SSL_Port, 443);
    EXPECT_EQ(rig::setting("VOL2", "password", sms_conf), rig::missing);
    EXPECT_NE(rig::setting("VOL2", "enpassword", sms_conf), rig::missing);
    EXPECT_EQ(Get_SMS_provider_config(&read, 2), 0);
    EXPECT_STREQ(read.Password, "old one");
    // One that cannot be decoded reads as empty; a clear copy beside an encoded one is dropped.
    rig::set("VOL2", "enpassword", "garbage", sms_conf);
    rig::set("VOL2", "password", "stale", sms_conf);
    EXPECT_EQ(Get_SMS_provider_config(&read, 2), 0);
    EXPECT_STREQ(read.Password, "");
    EXPECT_EQ(rig::setting("VOL2", "password", sms_conf), rig::missing);

    std::strcpy(config.Phone1, "1\n[VOL0]");
    EXPECT_EQ(Set_SMS_config(&config), -1);
    std::strcpy(stored.User, "a\nprovider=x");
    EXPECT_EQ(Set_SMS_provider_config(&stored, 1), -1);
    EXPECT_EQ(Set_SMS_provider_config(nullptr, 1), -1);
    EXPECT_EQ(Get_SMS_provider_config(&read, -1), -1);
    EXPECT_EQ(Get_SMS_config(nullptr), -1);

    EXPECT_EQ(Set_SMS_Mode(3), 0);
    EXPECT_EQ(Get_SMS_Mode(), 3);
    EXPECT_EQ(rig::setting("SMS", "Mode", sms_conf), "3");
    EXPECT_EQ(Get_SMS_FW_Update(), 1);
    EXPECT_EQ(Set_SMS_FW_Update(0), 0);
    EXPECT_EQ(Get_SMS_FW_Update(), 0);
    const rig::ReadOnly settings;
    EXPECT_EQ(Set_SMS_Mode(1), -1);
    EXPECT_EQ(Set_SMS_FW_Update(1), -1);
    EXPECT_EQ(Set_SMS_config(&config), -1);
}

TEST(Sms, AddsAndRemovesProvidersKeepingTheOneInUse) {
    SMS_CONFIG config{};
    Get_SMS_config(&config);
    for (const char *name : {"one", "two", "three", "four"}) {
        const SMS_PROVIDER added = provider(name, "u", "user", name);
        EXPECT_EQ(Add_SMS_provider_config(&added), 0) << name;
    }
    const SMS_PROVIDER sixth = provider("six", "u");
    EXPECT_EQ(Add_SMS_provider_config(&sixth), -1);
    Get_SMS_config(&config);
    EXPECT_EQ(config.Now_Provider, 5);

    const auto name_of = [](int index) {
        SMS_PROVIDER read{};
        Get_SMS_provider_config(&read, index);
        return std::string{read.Provider} + "/" + read.Password;
    };
    // The provider in use stays the same account as the later ones move down.
    const struct { int removed, using_before, using_after; } cases[] = {{2, 4, 3}, {1, 1, 0}, {1, 0, 0}};
    for (const auto &[removed, before, after] : cases) {
        Get_SMS_config(&config);
        config.Using_Provider = before;
        Set_SMS_config(&config);
        const std::string in_use = name_of(before);
        EXPECT_EQ(Del_SMS_provider_config(removed), 0);
        Get_SMS_config(&config);
        EXPECT_EQ(config.Using_Provider, after) << removed;
        if (before != removed) {
            EXPECT_EQ(name_of(after), in_use);
        }
    }
    Get_SMS_config(&config);
    EXPECT_EQ(config.Now_Provider, 2);
    EXPECT_EQ(name_of(1), "four/four");
    EXPECT_EQ(name_of(2), "four/four"); // the stale copy
    {
        // Moving the later providers and the count is one replacement of the file.
        const SMS_PROVIDER added = provider("five", "u");
        ASSERT_EQ(Add_SMS_provider_config(&added), 0);
        const rig::Replacements replaced{sms_conf};
        EXPECT_EQ(Del_SMS_provider_config(1), 0);
        EXPECT_EQ(replaced.count(), 1);
        EXPECT_EQ(name_of(1), "five/pw");
    }
    EXPECT_EQ(Del_SMS_provider_config(0), -1);
    EXPECT_EQ(Del_SMS_provider_config(2), -1);
    const rig::ReadOnly settings;
    EXPECT_EQ(Del_SMS_provider_config(1), -1);
}

// While a reader holds the settings file, a change waits for its write; the reader adds a provider first.
// The change that waited must count the providers as they are once it may write, not as it found them.
TEST(Sms, AddingAndRemovingCountTheProvidersUnderTheLock) {
    const auto name_of = [](int index) {
        SMS_PROVIDER read{};
        Get_SMS_provider_config(&read, index);
        return std::string{read.Provider};
    };
    const auto while_locked = [](const std::function<void()> &waiting, const std::function<void()> &holder) {
        std::thread other;
        {
            ASSERT_TRUE(NAS_File_Lock(sms_conf, 'r'));
            other = std::thread{waiting};
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            holder();
            NAS_File_Unlock(sms_conf);
        }
        other.join();
    };
    SMS_CONFIG config{};
    Get_SMS_config(&config);
    const SMS_PROVIDER first = provider("first", "u"), later = provider("later", "u"),
                       third = provider("third", "u");
    int added = 1, removed = 1;
    while_locked([&] { added = Add_SMS_provider_config(&later); },
                 [&] { ASSERT_EQ(Add_SMS_provider_config(&first), 0); });
    EXPECT_EQ(added, 0);
    Get_SMS_config(&config);
    EXPECT_EQ(config.Now_Provider, 3);
    EXPECT_EQ(name_of(1) + "," + name_of(2), "first,later");

    while_locked([&] { removed = Del_SMS_provider_config(1); },
                 [&] { ASSERT_EQ(Add_SMS_provider_config(&third), 0); });
    EXPECT_EQ(removed, 0);
    Get_SMS_config(&config);
    EXPECT_EQ(config.Now_Provider, 3);
    EXPECT_EQ(name_of(1) + "," + name_of(2), "later,third");
}

// Two processes find the settings file missing at once; the one that makes its defaults second keeps what
// the first one stored meanwhile.
TEST(Sms, DefaultsNeverOverwriteSettingsStoredMeanwhile) {
    ASSERT_FALSE(rig::present(sms_conf));
    SMS_CONFIG read{};
    int result = 1;
    std::thread other;
    {
        ASSERT_TRUE(NAS_File_Lock(sms_conf, 'r'));
        other = std::thread{[&] { result = Get_SMS_config(&read); }};
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const SMS_PROVIDER stored = provider("mine", "http://sms.example/?to=@@PhoneNumber@@&m=@@Text@@");
        EXPECT_EQ(Set_SMS_provider_config(&stored, 0), 0);
        NAS_File_Unlock(sms_conf);
    }
    other.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rig::setting("VOL0", "provider", sms_conf), "mine");
}

TEST(Sms, FetchesTheUrlWithoutShowingThePassword) {
    EXPECT_EQ(Set_SMS_Mode(1), 0);
    EXPECT_EQ(rig::setting("VOL0", "provider", sms_conf), "Clickatell");
    rig::set("System", "Server Name", "nas1");
    record_fetches();
    SMS_PROVIDER mine = provider(
        "Mine", "-http://gw/@@UserName@@?p=@@Password@@&n=@@PhoneNumber@@&t=@@Text@@", "u", "s3cret");
    EXPECT_EQ(Combination_Send_SMS(&mine, "4477", "Copy done\r\nJob 1 ~ok", nullptr), 0);
    EXPECT_EQ(fetches(), (rig::Lines{"/usr/bin/wget -i LIST -O /tmp/sms_result"}));
    EXPECT_EQ(rig::content("/tmp/urls"),
              "600\n-http://gw/u?p=s3cret&n=4477&t=(nas1)+Copy+done%0d%0aJob+1+%7eok\n");
    // The list with the password is gone; the answer's file is made for wget before it runs.
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"sms_result", "urls"}));

    mine.SSL = 1;
    char printed[512] = {};
    FILE *debug = fmemopen(printed, sizeof printed, "w");
    EXPECT_EQ(Combination_Send_SMS(&mine, "4477", "hi", debug), 0);
    fclose(debug);
    EXPECT_STREQ(printed,
                 "cmd \t[/usr/bin/wget --secure-protocol=auto \"-http://gw/u?p=******&n=4477&t=(nas1)+hi\" "
                 "-O /tmp/sms_result]\n");
    EXPECT_EQ(Combination_Send_SMS(&mine, "4477", "hi", nullptr), 0);
    EXPECT_EQ(fetches(), (rig::Lines{"/usr/bin/wget --secure-protocol=auto -i LIST -O /tmp/sms_result"}));

    // The gateway's own template wins for its name, spelt exactly so.
    SMS_PROVIDER gateway = provider("Clickatell", "http://ignored/@@PhoneNumber@@@@Text@@", "u", "p", "7");
    EXPECT_EQ(Combination_Send_SMS(&gateway, "1", "x", nullptr), 0);
    EXPECT_HAS(rig::content("/tmp/urls"),
               "http://api.sms-gateway.example/http/sendmsg?user=u&password=p&api_id=7&to=1"
               "&text=(nas1)+x\n");
    SMS_PROVIDER lower = provider("clickatell", "http://own/?@@PhoneNumber@@=@@Text@@");
    EXPECT_EQ(Combination_Send_SMS(&lower, "1", "x", nullptr), 0);
    EXPECT_HAS(rig::content("/tmp/urls"), "http://own/?1=(nas1)+x\n");
    fetches();

    SMS_PROVIDER no_text = provider("Mine", "http://gw/?n=@@PhoneNumber@@");
    EXPECT_EQ(Combination_Send_SMS(&no_text, "1", "x", nullptr), -EINTR);
    SMS_PROVIDER unknown = provider("Mine", "http://gw/?n=@@PhoneNumber@@&t=@@Text@@&k=@@Key@@");
    EXPECT_EQ(Combination_Send_SMS(&unknown, "1", "x", nullptr), -ENOENT);
    EXPECT_EQ(fetches(), rig::Lines{});
    record_fetches(8);
    EXPECT_EQ(Combination_Send_SMS(&mine, "1", "x", nullptr), 8);
}

TEST(Sms, SendsToTheConfiguredNumbersAndStopsAtAFailure) {
    rig::set("System", "Server Name", "nas1");
    record_fetches();
    const SMS_PROVIDER mine = provider("Mine", "http://gw/?n=@@PhoneNumber@@&t=@@Text@@");
    use_provider(mine, "+44", "07700", "");
    EXPECT_EQ(SMS_Sender("a"), 0);
    EXPECT_EQ(fetches().size(), 1u);
    EXPECT_EQ(rig::content("/tmp/urls"), "600\nhttp://gw/?n=447700&t=(nas1)+a\n");

    use_provider(mine, "+44", "", "0123");
    EXPECT_EQ(SMS_Sender_Test("b"), 0);
    EXPECT_EQ(fetches().size(), 1u);
    use_provider(mine, "+44", "1", "2");
    record_fetches(4);
    EXPECT_EQ(SMS_Sender("c"), -ESRCH);
    EXPECT_EQ(fetches().size(), 1u);

    use_provider(mine, "", "1", "2");
    EXPECT_EQ(SMS_Sender("d"), -ENOENT);
    use_provider(provider("Clickatell", "", "u", "p", ""), "+44", "1");
    EXPECT_EQ(SMS_Sender("e"), -ENOENT);
    EXPECT_EQ(fetches(), rig::Lines{});

    record_fetches();
    use_provider(mine, "+1", "");
    char first[] = "555";
    char empty[] = "";
    char second[] = "0666";
    char *phones[] = {first, empty, second};
    EXPECT_EQ(SMS_Custom_Sender_Test("+49", phones, 3, "f"), 0);
    EXPECT_EQ(fetches().size(), 2u);
    EXPECT_HAS(rig::content("/tmp/urls"), "n=49666&");
    EXPECT_EQ(SMS_Custom_Sender_Test("+49", phones, 0, "f"), 0);
    EXPECT_EQ(SMS_Custom_Sender_Test("", phones, 3, "f"), -ENOENT);

    use_provider(mine, "+44", "1");
    Set_SMS_FW_Update(0);
    EXPECT_EQ(SMS_Sender_FW_Update("g"), -1);
    Set_SMS_FW_Update(1);
    EXPECT_EQ(SMS_Sender_FW_Update("g"), 0);
    EXPECT_EQ(fetches().size(), 1u);
}

TEST(Sms, RealWgetFetchesTheMessageFromTheGateway) {
    rig::set("System", "Server Name", "nas1");
    web::OneRequest gateway{8080};
    const SMS_PROVIDER mine = provider(
        "Mine", "http://127.0.0.1:8080/send?to=@@PhoneNumber@@&pw=@@Password@@&text=@@Text@@", "u", "s3cret");
    EXPECT_EQ(Combination_Send_SMS(&mine, "4477", "Copy done\nJob #1 100%", nullptr), 0);
    EXPECT_EQ(gateway.request_line(),
              "GET /send?to=4477&pw=s3cret&text=(nas1)+Copy+done%0AJob+%231+100%25 HTTP/1.1");
    EXPECT_EQ(rig::content("/tmp/sms_result"), "ok");
    EXPECT_EQ(rig::names_in("/tmp"), (rig::Lines{"sms_result"}));
}

// Anyone may put a link at the answer's name in /tmp: wget never writes through it.
TEST(Sms, TheGatewaysAnswerIsNotWrittenThroughALink) {
    rig::set("System", "Server Name", "nas1");
    rig::put("/tmp/kept", "precious");
    ASSERT_EQ(symlink("/tmp/kept", "/tmp/sms_result"), 0);
    web::OneRequest gateway{8080};
    const SMS_PROVIDER mine =
        provider("Mine", "http://127.0.0.1:8080/send?to=@@PhoneNumber@@&text=@@Text@@", "u", "s3cret");
    EXPECT_EQ(Combination_Send_SMS(&mine, "4477", "hi", nullptr), 0);
    EXPECT_EQ(rig::content("/tmp/kept"), "precious");
    struct stat info {};
    ASSERT_EQ(lstat("/tmp/sms_result", &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(rig::content("/tmp/sms_result"), "ok");
}
