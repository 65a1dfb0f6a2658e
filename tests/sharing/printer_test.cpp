#include <ostra/sharing.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

namespace {

using rig::smb_config;

constexpr char printcap[] = "/etc/config/printcap";

void plug(int n) { rig::set("Printers", n == 1 ? "Phy exist" : "Phy exist" + std::to_string(n), "1"); }

std::string entry(const std::string &aliases, const std::string &folder, const std::string &device) {
    return aliases + " :\\\n\t:sd=" + folder +
           ":\\\n\t:mx#0:\\\n\t:sh:\\\n\t:sf:\\\n\t:rw=true:\\\n\t:lp=/dev/usb/" + device +
           ":\n\nprinters :\\\n\t:sd=" + folder +
           ":\\\n\t:mx#0:\\\n\t:sh:\\\n\t:sf:\\\n\t:rw=true:\\\n\t:lp=/dev/usb/lp0:\n\n";
}

} // namespace

TEST(Printers, NumberedKeysAndCapabilities) {
    rig::fact("Hardware", "USB Ports", "3");
    plug(3);
    rig::stand_in("/sbin/pidof", {.status = 1});
    rig::put_folder("/etc/atalk");
    EXPECT_EQ(Set_Printer_Name("Office", 1, 3), 0);
    EXPECT_EQ(rig::setting("Printers", "Name3"), "OfficePR3");
    EXPECT_EQ(rig::content(printcap), entry("OfficePR3|Printer3 port on NAS", "/var/spool/smb/3", "lp6"));
    EXPECT_EQ(rig::content("/etc/atalk/papd.conf"), " ");

    EXPECT_EQ(set_printer_cap_comment(), 0);
    EXPECT_EQ(rig::content(printcap), entry("officepr3|Printer3 port on NAS", "/var/spool/smb/3", "lp6"));
    plug(1);
    rig::set("Printers", "Comment", "Front desk");
    EXPECT_EQ(set_printer_cap_name("Hall"), 0);
    EXPECT_EQ(rig::content(printcap), entry("HallPR|Front desk", "/var/spool/smb", "lp0") +
                                          entry("HallPR3|Printer3 port on NAS", "/var/spool/smb/3", "lp6"));

    EXPECT_EQ(Set_Printer_Name("Hall|x", 0, 1), -EIO);
    EXPECT_EQ(Set_Printer_Name("Hall", 0, 4), -EIO);
    char name[32];
    EXPECT_EQ(Get_Printer_Name(name, sizeof name, 4), -4);
    rig::set("Printers", "Type", "Parallel");
    EXPECT_EQ(set_printer_cap_name("Hall"), -EIO);
    EXPECT_EQ(rig::content(printcap), "");
}

TEST(Printers, SmbKeysAndTheLinePrinterDaemon) {
    rig::stand_ins({"/etc/init.d/smb", "/etc/init.d/printer.sh", "/usr/bin/wbinfo"});
    rig::stand_in("/usr/bin/wbinfo", {.output = "CORP\\Domain Users\nCORP\\Staff\n"});
    EXPECT_EQ(Enable_Printer(1, 0, 1), 1);
    EXPECT_EQ(rig::setting("global", "load printers", smb_config), "yes");
    EXPECT_EQ(rig::setting("global", "print command", smb_config), "/usr/bin/lpr -r -P%p %s");
    EXPECT_EQ(rig::setting("printers", "path", smb_config), "/var/spool/smb");
    EXPECT_EQ(Is_Printer_Enabled(1), 1);
    EXPECT_EQ(Enable_Printer(1, 0, 4), -EIO);

    EXPECT_EQ(Install_Lpd(1), 0);
    EXPECT_EQ(rig::setting("Printers", "printer admin", smb_config),
              R"(@"CORP\Domain Users",@"everyone",guest)");
    rig::put(smb_config, rig::content(smb_config) + "[printers]\nprintable = yes\n");
    EXPECT_EQ(Install_Lpd(0), 0);
    EXPECT_EQ(rig::setting("Printers", "printer admin", smb_config), rig::missing);
    EXPECT_EQ(rig::setting("printers", "printable", smb_config), "yes");
    EXPECT_COMMANDS("/usr/bin/wbinfo -g", "/etc/init.d/smb restart", "/etc/init.d/printer.sh start",
                    "/etc/init.d/smb restart", "/etc/init.d/printer.sh stop");
}

TEST(Printers, EachFileIsReplacedOnceForAllItsKeys) {
    rig::fact("Hardware", "USB Ports", "2");
    {
        const rig::Replacements replaced{"/etc/config/smb.conf"};
        EXPECT_EQ(set_load_printer(0), 1);
        EXPECT_EQ(replaced.count(), 1);
    }
    EXPECT_EQ(rig::setting("global", "load printers", smb_config), "no");
    EXPECT_EQ(rig::setting("printers", "guest ok", smb_config), "yes");

    const rig::Replacements replaced{rig::main_config};
    EXPECT_EQ(Write_Printer_Info_To_config2(1, "HP", nullptr, "SN1", 2), -1);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(rig::setting("Printers", "SZ_SN_FIELD2"), "SN1");
    EXPECT_EQ(rig::setting("Printers", "Manufacture2"), "HP");
    EXPECT_EQ(rig::setting("Printers", "Model2"), rig::missing);
    EXPECT_EQ(Write_Printer_Info_To_config2(2, "HP", "Laser", "SN1", 2), 1);
    EXPECT_EQ(replaced.count(), 2);
    EXPECT_EQ(rig::setting("Printers", "Phy exist2"), "0");
    EXPECT_EQ(rig::setting("Printers", "Manufacture2"), "");
    EXPECT_EQ(Write_Printer_Info_To_config(1, "Canon", "Pixma", 1), -1);
    EXPECT_EQ(replaced.count(), 3);
    EXPECT_EQ(rig::setting("Printers", "Phy exist"), "1");
    EXPECT_EQ(rig::setting("Printers", "Model"), "Pixma");
    EXPECT_EQ(rig::setting("Printers", "SZ_SN_FIELD"), rig::missing);

    const rig::ReadOnly settings;
    EXPECT_EQ(Write_Printer_Info_To_config(0, "HP", "Laser", 1), 0);
}

TEST(Printers, IdentificationFromTheKernel) {
    char maker[32], model[32], serial[32];
    rig::put("/sys/class/usb/lp3/device/ieee1284_id", "MFG:HP;MDL:LaserJet;CLS:PRINTER;");
    EXPECT_EQ(Get_Printer_Info_Ex2(maker, sizeof maker, model, sizeof model, serial, sizeof serial, 2), 0);
    EXPECT_STREQ(maker, "HP");
    EXPECT_STREQ(model, "LaserJet");
    EXPECT_STREQ(serial, "unknow");
    rig::put("/sys/class/usb/lp0/device/ieee1284_id", "CLS:PRINTER");
    EXPECT_EQ(Get_Printer_Info_Ex(maker, sizeof maker, model, sizeof model, 1), 0);
    EXPECT_STREQ(maker, "unknow");
    EXPECT_STREQ(model, "unknow");
    rig::put("/sys/class/usb/lp0/device/ieee1284_id", "MANUFACTURER:Canon;MODEL:Pixma");
    EXPECT_EQ(Get_Printer_Info_Ex(maker, sizeof maker, model, sizeof model, 1), -1);
    EXPECT_EQ(Get_Printer_Info_Ex2(maker, sizeof maker, model, sizeof model, serial, sizeof serial, 1), -1);
    rig::put("/sys/class/usb/lp0/device/ieee1284_id", "");
    EXPECT_EQ(Get_Printer_Info_Ex(maker, sizeof maker, model, sizeof model, 1), -1);
    EXPECT_STREQ(model, "unknow");
    EXPECT_EQ(Get_Printer_Info_Ex(maker, sizeof maker, model, sizeof model, 3), -1);
}

TEST(Printers, PluggingInIsRecordedAndAnnounced) {
    rig::stand_in("/sbin/daemon_mgr");
    rig::stand_in("/sbin/pidof", {.status = 1});
    rig::set("System", "Server Name", "VeryLongServerName");
    rig::put("/sys/class/usb/lp0/device/ieee1284_id", "MFG:HP;MDL:HP LaserJet P1005;SN:X1;");
    rig::put("/mnt/HDA_ROOT/.driver/sihpP1005.dl", "firmware");
    rig::put("/dev/usb/lp0", "");
    rig::fact("Hardware", "USB Ports", "2");
    EXPECT_EQ(Refresh_Printer(PRINTER_PLUGGED, 0, 1), 3);
    EXPECT_EQ(rig::setting("Printers", "Phy exist"), "1");
    EXPECT_EQ(rig::setting("Printers", "SZ_SN_FIELD"), "X1");
    EXPECT_EQ(rig::setting("Printers", "Name"), "VeryLongServerPR");
    EXPECT_EQ(rig::setting("Printers", "Status"), "0");
    EXPECT_EQ(rig::content("/dev/usb/lp0"), "firmware");
    EXPECT_COMMANDS("/sbin/daemon_mgr lpd start /usr/sbin/lpd");
    EXPECT_HAS(rig::journal().back(), "SendNoticeToLogEngineEx 6 0 0 \"\" 10 VeryLongServerPR 1 -1 "
                                      "\"[Printer] Printer HP LaserJet P1005 added.\"");

    rig::put("/sys/class/usb/lp0/device/ieee1284_id", "");
    EXPECT_EQ(Refresh_Printer(PRINTER_UNPLUGGED, 0, 1), 3);
    EXPECT_EQ(rig::setting("Printers", "Phy exist"), "0");
    EXPECT_EQ(rig::setting("Printers", "Model"), "");

    // Once unplugged, the kernel has taken the identification away.
    rig::erase("/sys/class/usb/lp0/device/ieee1284_id");
    EXPECT_EQ(Refresh_Printer(PRINTER_UNPLUGGED, 0, 1), 3);
    EXPECT_HAS(rig::journal().back(), "\"[Printer] Printer  removed.\"");
}

TEST(Printers, StatusAndSpool) {
    rig::set("Printers", "Status2", "2");
    EXPECT_EQ(Get_Printer_Status(2), 0);
    EXPECT_EQ(rig::setting("Printers", "Status2"), "0");
    EXPECT_EQ(Get_Printer_Status(1), -1);
    EXPECT_EQ(Init_Printer("HP LaserJet 1020", 1), -1);

    rig::put("/var/spool/smb/2/cfA001", "job");
    rig::put("/var/spool/smb/2/keep", "");
    rig::put("/var/spool/smb/smbprn.1", "job");
    EXPECT_EQ(CleanUpSpool(2), 0);
    EXPECT_EQ(rig::names_in("/var/spool/smb/2"), rig::Lines{"keep"});
    EXPECT_EQ(CleanUpSpool(2), 1 << 8);
    EXPECT_EQ(Prn_Get_Type(), PRINTER_USB);
    EXPECT_EQ(Prn_Set_Type(PRINTER_PARALLEL), 0);
    EXPECT_EQ(Prn_Get_Type(), PRINTER_PARALLEL);
}

TEST(Printers, NamesFollowTheServer) {
    rig::stand_in("/sbin/pidof", {.status = 1});
    rig::set("System", "Server Name", "Store");
    plug(2);
    EXPECT_EQ(Update_Printer_Name(), 4);
    EXPECT_EQ(rig::setting("Printers", "Name2"), "StorePR2");
    EXPECT_EQ(rig::setting("Printers", "Name"), rig::missing);

    rig::set("Bonjour Service", "PRINTER Service Name2", "OldNamePR2");
    rig::set("Bonjour Service", "PRINTER Service Name3", "OldNamePR3");
    EXPECT_EQ(Update_Bonjour_Printer_Name("OldName", "Shop"), 4);
    EXPECT_EQ(rig::setting("Bonjour Service", "PRINTER Service Name2"), "ShopPR2");
    EXPECT_EQ(rig::setting("Bonjour Service", "PRINTER Service Name3"), "OldNamePR3");
}
