#include <ostra/core.h>
#include <ostra/platform.h>

int main(void) {
    char name[64];
    zavo_pclose(0);
    return GetProfileString("System", "Server Name", "x", name, sizeof name) <= 0;
}
