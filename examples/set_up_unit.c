/* Sets up a new unit. It changes the system that it runs on: try it with "make demo". */

#include <ostra/accounts.h>
#include <ostra/apps.h>
#include <ostra/backup.h>
#include <ostra/core.h>
#include <ostra/netservices.h>
#include <ostra/network.h>
#include <ostra/notify.h>
#include <ostra/platform/local_accounts.h>
#include <ostra/sharing.h>
#include <ostra/storage.h>
#include <ostra/system.h>
#include <stdio.h>
#include <string.h>

/* Number of steps that printed FAILED so far. check adds to it and main returns it, so a run
   without failures exits with 0. */
static int failures;

/* A scan of the share Photos every night at 02:30, under the next free job number. */
static int add_nightly_scan(void) {
    /* A job number of 0 or less ends the chain below before the scanner is switched on. */
    int job = Antivirus_Get_New_Job_ID();
    /* Runs left to right and stops at the first call that does not succeed; nothing here takes
       back the calls before it. The last result is compared with 0 because a negative one would
       otherwise count as true. */
    return job > 0 && Set_Antivirus_Enable("1") && Antivirus_Set_Job_Name(job, "Nightly scan") &&
           Antivirus_Set_Job_Scan_Dirs(job, "Photos") && Antivirus_Set_Job_Schedule(job, "daily") &&
           Antivirus_Set_Job_Schedule_Daily(job, "2,30") > 0;
}

/* The steps come in groups, one for each part of the library that they show. */
static void group(const char *name) { printf("\n%s\n", name); }

/* The step has already run when this is called, since it is the argument: anything it prints comes
   before its own line. A failed step is counted and the run goes on. */
static void check(const char *step, int succeeded) {
    printf("  %-28s%s\n", step, succeeded ? "done" : "FAILED");
    failures += !succeeded;
}

/* The firmware ships an empty delegation file, which a new unit lacks here. */
static int delegate_shares(const char *user) {
    /* Append mode creates the file when it is missing and keeps what an existing one holds. */
    FILE *delegations = fopen("/etc/config/role_delegation.conf", "a");
    /* role_destroy runs on each path, even when the chain stops before role_init, so the pointer
       needs a defined value from the start. */
    role_handle *roles = NULL;
    /* fclose is reached only with an open file. The account is created before it gets a role, and
       the role is set before the data is saved. */
    int done = delegations && fclose(delegations) == 0 && Create_NAS_User(user, "") == 0 &&
               role_init(&roles) == 0 && roles->set_user_role(roles, user, 6, ROLE_LOCAL_USER) == 1 &&
               roles->save_role_data(roles) == 1;
    role_destroy(roles);
    return done;
}

/* The functions have no common value for success: some return 0, some 1, some any nonzero or
   nonnegative number. Each check spells out its own comparison, and a new step needs the one that
   fits its function. */
int main(void) {
    group("Programs and the crontab");
    check("rotate the logs at 04:00",
          Add_Entry_To_Crondtab("0 4 * * * /usr/sbin/logrotate /etc/logrotate.conf") == 0 &&
              Reload_Crontab() == 0);
    group("The unit");
    check("name the unit", Set_Server_Name("atlas", 0) >= 0);
    check("keep Berlin time",
          Set_System_Time_Zone("(GMT+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna") == 0);
    group("The network");
    check("ask 9.9.9.9 for names", NIC_Set_DNS("9.9.9.9") == 0);
    group("Shares and logins");
    check("create the share Photos", Create_Share("Photos", "/") == 0);
    check("switch SMB on", Enable_Samba(1) == 0);
    check("refuse NTLMv1 logins", Enable_Samba3_NTLMv2_Only(1) == 0);
    check("require SMB 2 at least", Set_Samba_Min_Protocol(SAMBA_PROTOCOL_SMB2_02) == 0);
    check("keep deleted files", Enable_Recycle_Bin(1) == 1);
    check("export over NFS version 3", Enable_NFSv3(1) == 0 && Enable_Global_NFS(1) == 0);
    check("switch AFP on", Enable_Appletalk(1) == 0 && Reconfig_AFP() == 1);
    /* sshd reads its configuration when it starts, so the file is written before the restart. */
    check("allow SSH logins", Enable_SSH(1) != 0 && Make_Sshd_Conf() == 0 && Remote_Login_Restart() == 0);
    check("reset the FTP settings", FTP_Reset() == 1);
    check("write the FTP server's file", FTP_First_Create_Conf() >= 0);
    check("switch FTP on", Enable_Ftp(1, 0) == 0);
    check("serve the web share by TLS", Enable_Zweb_SSL(1, 8081) == 0);
    check("switch TFTP on", Enable_TFTP(1) == 0);
    group("Accounts");
    check("ask for 10-letter passwords",
          Set_Min_Password_Limit_Enable(1) != 0 && Set_Min_Password_Limit(10) != 0);
    FORCE_CHANGE_PW_INFO expiry = {1, 180, 1};
    check("expire old passwords", Set_Force_Change_PW(&expiry) == 0);
    check("add a RADIUS user", Add_One_Radius_User("lobby", "Wifi2Lobby", 1, 20, "lobby access point") == 0);
    check("let ann manage the shares", delegate_shares("ann"));
    group("Apps");
    check("serve media over DLNA", Enable_TwonkyMedia(1) == 0 && Restart_TwonkyMedia() == 0);
    check("rescan the media at 03:30", Enable_Autoscan(1) == 0 && Set_Time(3, 30) != 0);
    check("scan Photos each night", add_nightly_scan());
    group("Alerts and the event log");
    check("mail alerts to the owner", Set_Alert_Mail_Address("owner@atlas.example") == 0);
    check("send a test alert",
          Send_Alert_Mail("Test alert", "Alerts from atlas reach you.", "Information") == 0 &&
              write_log("[Alert] A test alert went to owner@atlas.example", 0) == 0);
    group("The router and its network services");
    /* A unit's /proc/sys is read-only in the throwaway unit: forwarding is switched in a file of its own. */
    strcpy(ip_forward, "/tmp/ip_forward");
    check("switch NAT on", FW_Set_NAT(1) == 0);
    FW_VSERVER web = {.host = "192.168.1.20", .protocol = 1, .external_port = 8888, .internal_port = 80};
    check("forward a port to the LAN", FW_Add_Vserver(&web) == 0);
    /* The reload comes last, after the interface, both ends of the range and the enable flag; if
       one of them fails, it is not reached. */
    check("serve addresses on the LAN", Set_DHCP_Interface("eth1") != 0 &&
                                            Set_DHCP_Range(0, "192.168.1.100") &&
                                            Set_DHCP_Range(1, "192.168.1.199") &&
                                            set_dhcp_profile_bool("Enable", 1) && Reload_DHCP_Config() == 1);
    group("Block storage");
    /* iqn and meta are passed to the two CFG calls below with their sizes, to be filled, and are
       read by the Cmd calls after them. They start as empty strings, so they are terminated from
       the start. */
    char target_name[] = "backups", iqn[256] = "", volume[] = "/share/Vol1", meta[512] = "";
    const int target = CFG_Add_Target_Info(target_name, "Backups", 0, 0, iqn, sizeof iqn);
    const int lun = CFG_Add_LUN_Info("backup-disk", volume, "1", 1, 80, NULL, meta, sizeof meta,
                                     ISCSI_LUN_FILE, NULL, 512);
    check("offer an iSCSI target", target >= 0 && Cmd_Add_Target(iqn, "Backups", 0, 0) == 0);
    /* The size is in MiB: 1024 of them make the 1 GiB of the step's name. */
    check("give it a 1 GiB LUN", lun >= 0 && Cmd_Add_LUN(lun, meta, 1024, 1, NULL) == 0 &&
                                     CFG_Add_Target_LUN_Info_By_Index(target, lun) == 0 &&
                                     Cmd_Attach_Target_LUN_By_Index(target, lun, 0) == 0);
    const int initiator = CFG_Add_Initiator_Info("iqn.1991-05.com.example:office-pc", "Office PC");
    check("admit one initiator by CHAP",
          initiator > 0 &&
              CFG_Add_Target_Init_Info_By_Index(target, initiator, 1, "office", "Chap2Secret12", 0, NULL,
                                                NULL) == 0 &&
              Cmd_Add_Target_Init_By_Index(target, initiator, 1, "office", "Chap2Secret12", 0, NULL, NULL) ==
                  0);
    group("Backup");
    check("save the settings", Misc_Save_Profile() == 0);
    check("restore them", Misc_Restore_Profile("/etc/config/backupdata.bin") == SETTINGS_RESTORED);
    /* Fields not named here are zero. The hour and minute give 02:30, the time that
       add_nightly_scan also uses. */
    BACKUP_SCHEDULE nightly = {
        .name = "Photos nightly",
        .remote = {.path = "/atlas", .volume = "Backup"},
        .local = {.path = "/", .volume = "Photos"},
        .cifs = {.server = {"192.168.1.30"}, .user = {"atlas", "Sync2Backup"}},
        .t_type = BACKUP_SCHEDULE_DAILY,
        .t_hour = 2,
        .t_min = 30,
        .flags = BACKUP_INCREMENTAL | BACKUP_DELETE_EXTRA,
        .rsync_port = 873,
    };
    check("sync Photos nightly", rsync_Add_Schedule(&nightly) == 0);
    /* An exit status keeps only the low 8 bits on Linux. The number of checks here stays far below
       that limit; 256 failures would read as 0. */
    return failures;
}
