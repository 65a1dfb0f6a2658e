#include <ostra/system/identity.h>

int main(void) {
    char name[64];
    return Get_Server_Name(name, sizeof name) != 0;
}
