#include <ostra/apps.h>

#include "apps/xml.h"
#include "tests/rig/test.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr char script[] = "/etc/init.d/init_iTune.sh";

} // namespace

TEST(Daap, DefaultsAndTheBuiltInPassword) {
    EXPECT_EQ(Is_iTune_Available(), 0);
    rig::put("/usr/sbin/mt-daapd", "", 0755);
    EXPECT_EQ(Is_iTune_Available(), 1);
    EXPECT_EQ(Is_iTune_Enabled(), 0);
    char password[257];
    EXPECT_EQ(GetiTunesPassword(password), 5);
    EXPECT_STREQ(password, "qorvu");
    EXPECT_EQ(Get_iTune_Web_Password(password, sizeof password), 0);
    EXPECT_STREQ(password, "qorvu");
    rig::set("iTune", "Web Password", "");
    EXPECT_EQ(Get_iTune_Web_Password(password, sizeof password), -1);
    EXPECT_EQ(GetiTunesPassword(nullptr), -1);

    EXPECT_EQ(Set_iTune_Web_Password("web one"), 0);
    EXPECT_EQ(rig::setting("iTune", "Web Password"), "web one");
    EXPECT_EQ(rig::setting("general", "admin_pw", "/etc/config/mt-daapd.conf"), "web one");
    EXPECT_EQ(Set_iTune_Web_Password("two\nlines"), -1);
    EXPECT_EQ(Set_iTune_Web_Password(nullptr), -1);
    EXPECT_EQ(Enable_iTune_Web(1), 0);
    EXPECT_EQ(Is_iTune_Web_Enabled(), 1);
}

TEST(Daap, CodePages) {
    rig::set("System", "Code Page", "437");
    int codepage = 0;
    EXPECT_EQ(Get_iTune_Codepage(&codepage), 0);
    EXPECT_EQ(codepage, 437); // UTF-8 reads as the system's
    EXPECT_EQ(Set_iTune_Codepage(1252), 0);
    EXPECT_EQ(rig::setting("iTune", "Code Page"), "CP1252");
    EXPECT_EQ(Get_iTune_Codepage(&codepage), 0);
    EXPECT_EQ(codepage, 1252);
    EXPECT_EQ(Set_iTune_Codepage(999), 0);
    EXPECT_EQ(rig::setting("iTune", "Code Page"), "UTF-8");
    EXPECT_EQ(Get_iTune_Codepage(nullptr), -1);
}

TEST(Daap, TheSwitchStartsTheServerEitherWay) {
    rig::stand_in(script);
    EXPECT_EQ(Enable_iTune(1), 0);
    EXPECT_EQ(Enable_iTune(0), 0);
    EXPECT_COMMANDS(std::string{script} + " start", std::string{script} + " start");
    EXPECT_EQ(rig::setting("iTune", "Enable"), "FALSE");
    {
        rig::ReadOnly config;
        EXPECT_EQ(Enable_iTune(1), -EIO);
    }
    EXPECT_COMMANDS(std::string{script} + " start");

    rig::stand_in(script, {.status = 2});
    EXPECT_EQ(Reset_iTune_Config(), -1);
    EXPECT_COMMANDS(std::string{script} + " reset");
    rig::stand_in(script);
    EXPECT_EQ(Reset_iTune_Config(), 0);
}

TEST(Daap, AllSettingsAtOnceKeepAPasswordThatTheFormLeftEmpty) {
    rig::stand_in(script);
    EXPECT_EQ(SetiTunesSetting(1, 1, "secret", 1252), 0);
    EXPECT_EQ(rig::setting("iTune", "Password"), "secret");
    EXPECT_EQ(rig::setting("iTune", "Password Enabled"), "1");
    EXPECT_EQ(Is_iTunes_Pass_Enabled(), 1);
    EXPECT_EQ(SetiTunesSetting(1, 1, "", 1252), 0);
    EXPECT_EQ(SetiTunesSetting(1, 1, nullptr, 1252), 0);
    EXPECT_EQ(SetiTunesSetting(0, 0, "other", 999), 0);
    EXPECT_EQ(rig::setting("iTune", "Password"), "secret");
    EXPECT_EQ(rig::setting("iTune", "Password Enabled"), "0");
    EXPECT_EQ(SetiTunesSetting(1, 1, "a\nb", 1252), -EIO);
    {
        rig::ReadOnly config;
        EXPECT_EQ(SetiTunesSetting(1, 1, "x", 1252), -EIO);
    }

    const std::string printed = rig::printed_by([] { EXPECT_EQ(GenerateiTuneSetting(), 0); });
    EXPECT_EQ(printed,
              "<iTunesSetting>\n  <iTunesEnabled>1</iTunesEnabled>\n  <PasswordEnabled>1</PasswordEnabled>\n"
              "  <Password></Password>\n  <Codepage>850</Codepage>\n</iTunesSetting>\n");
    rig::put("/tmp/setting.xml", printed);
    const rig::Ran lint = rig::shell("xmllint --noout /tmp/setting.xml");
    EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST(Daap, XmlElementsEscapeTheirValues) {
    EXPECT_EQ(ostra::xml_element("Name", "Rock & <Roll> > Pop"),
              "  <Name>Rock &amp; &lt;Roll&gt; &gt; Pop</Name>\n");
    EXPECT_EQ(ostra::xml_element("Empty", "", 0), "<Empty></Empty>\n");
    rig::put("/tmp/names.xml", "<List>\n" + ostra::xml_element("Name", "A & B <C>") + "</List>\n");
    const rig::Ran lint = rig::shell("xmllint --xpath 'string(/List/Name)' /tmp/names.xml");
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "A & B <C>\n");
}
