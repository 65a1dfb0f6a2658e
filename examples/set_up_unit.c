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
    return failures;
}
