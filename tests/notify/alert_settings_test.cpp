#include <ostra/notify.h>

#include "tests/notify/mail_fixture.h"

#include <cerrno>

namespace {

constexpr char section[] = "Alert";

} // namespace

TEST(AlertSettings, TextsAreStoredAndEmptyOnesReadAsFailures) {
    const struct {
        int (*set)(const char *);
        int (*get)(char *, int);
        const char *unset;
        int unset_result;
    } texts[] = {{Set_Alert_SMTP_Auth, Get_Alert_SMTP_Auth, "OFF", 0},
                 {Set_Alert_SMTP_Username, Get_Alert_SMTP_Username, "", -EINTR},
                 {Set_Alert_SMTP_Password, Get_Alert_SMTP_Password, "", -EINTR}};
    for (const auto &[set, get, unset, unset_result] : texts) {
        char buffer[64] = "x";
        EXPECT_EQ(get(buffer, sizeof buffer), unset_result) << unset;
        EXPECT_STREQ(buffer, unset);
        EXPECT_EQ(set("ON ok"), 0);
        EXPECT_EQ(get(buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "ON ok");
        EXPECT_EQ(get(nullptr, 8), -EINTR);
        EXPECT_EQ(set(nullptr), -EIO);
    }
    EXPECT_EQ(Is_SMTP_auth_on(), 0);
    Set_Alert_SMTP_Auth("on");
    EXPECT_EQ(Is_SMTP_auth_on(), 1);

    // The password is stored encoded; one that an older release stored in clear still reads.
    EXPECT_NE(rig::setting(section, "SMTP Password"), "ON ok");
    rig::set(section, "SMTP Password", "old clear");
    char password[64];
    EXPECT_EQ(Get_Alert_SMTP_Password(password, sizeof password), 0);
    EXPECT_STREQ(password, "old clear");

    char server[64];
    EXPECT_EQ(Get_Alert_SMTP_Server_IP(server, sizeof server), 0);
    EXPECT_STREQ(server, "smtp");
    rig::put(mail::ssmtp_conf, "mailhub=\nAuthUser=u\n");
    EXPECT_EQ(Get_Alert_SMTP_Server_IP(server, sizeof server), -EINTR);
    EXPECT_EQ(Set_Alert_SMTP_Server_IP("relay.example"), 0);
    EXPECT_EQ(rig::setting(section, "SMTP IP"), "relay.example");
    EXPECT_EQ(rig::content(mail::ssmtp_conf), "mailhub=\nAuthUser=u\n");

    const rig::ReadOnly settings;
    EXPECT_EQ(Set_Alert_SMTP_Username("u"), -EIO);
    EXPECT_EQ(Set_Alert_Level(1), -EIO);
    EXPECT_EQ(Set_Alert_SMTP_Plain_Text(1), -1);
    EXPECT_EQ(Set_SMTP_FW_Update(0), -1);
}

TEST(AlertSettings, NumbersAndTheLevel) {
    EXPECT_EQ(Get_Alert_SMTP_Plain_Text(), 0);
    EXPECT_EQ(Get_SMTP_FW_Update(), 1);
    EXPECT_EQ(Set_Alert_SMTP_Plain_Text(1), 0);
    EXPECT_EQ(Set_SMTP_FW_Update(0), 0);
    EXPECT_EQ(Get_Alert_SMTP_Plain_Text(), 1);
    EXPECT_EQ(Get_SMTP_FW_Update(), 0);

    unsigned int level = 9;
    EXPECT_EQ(Get_Alert_Level(&level), 0);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(Set_Alert_Level(3), 0);
    EXPECT_EQ(Get_Alert_Level(&level), 0);
    EXPECT_EQ(level, 3u);
    for (const char *stored : {"", "2a", "-1", "0x2"}) {
        rig::set(section, "Alert Level", stored);
        level = 9;
        EXPECT_EQ(Get_Alert_Level(&level), -EINTR) << stored;
        EXPECT_EQ(level, 0u);
    }
    EXPECT_EQ(Get_Alert_Level(nullptr), -EINTR);
}

TEST(AlertSettings, RecipientsFallBackToTheSenderAndKeepTheirLines) {
    char list[64] = "x";
    EXPECT_EQ(Get_Alert_Mail_Address(list, sizeof list), -EINTR);
    EXPECT_STREQ(list, "");
    rig::set(section, "Sender", "me@nas.example");
    EXPECT_EQ(Get_Alert_Mail_Address(list, sizeof list), 0);
    EXPECT_STREQ(list, "me@nas.example");

    // A list of lines is stored as one value.
    EXPECT_EQ(Set_Alert_Mail_Address("a@x.example\r\nb@y.example\nc@z.example"), 0);
    EXPECT_EQ(rig::setting(section, "Alert Mail"), "a@x.example,b@y.example,c@z.example");
    EXPECT_EQ(Get_Alert_Mail_Address(list, sizeof list), 0);
    EXPECT_STREQ(list, "a@x.example,b@y.example,c@z.example");

    Set_Alert_Mail_Address(",a@x.example");
    EXPECT_EQ(Get_Alert_Mail_Address(list, sizeof list), 0);
    EXPECT_STREQ(list, "me@nas.example");
    EXPECT_EQ(Get_Alert_Mail_Address(nullptr, 0), -EINTR);
    EXPECT_EQ(Set_Alert_Mail_Address(nullptr), -EIO);
}
