/* Sets up a new unit. It changes the system that it runs on: try it with "make demo". */

#include <ostra/sharing.h>
#include <stdio.h>

static int failures;

static void check(const char *step, int succeeded) {
    printf("  %-28s%s\n", step, succeeded ? "done" : "FAILED");
    failures += !succeeded;
}

int main(void) {
    check("switch SMB on", Enable_Samba(1) == 0);
    check("export over NFS version 3", Enable_NFSv3(1) == 0 && Enable_Global_NFS(1) == 0);
    check("switch AFP on", Enable_Appletalk(1) == 0 && Reconfig_AFP() == 1);
    check("allow SSH logins", Enable_SSH(1) != 0 && Make_Sshd_Conf() == 0 && Remote_Login_Restart() == 0);
    return failures;
}
