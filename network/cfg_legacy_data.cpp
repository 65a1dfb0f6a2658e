// The scratch variables of the older live queries, which the library exports under these names. No public
// header declares them, since callers' own names would clash.

#include "network/legacy_data.h"

extern "C" {
__attribute__((visibility("default"))) int af = 2;
__attribute__((visibility("default"))) int s = -1;
__attribute__((visibility("default"))) char name[30];
__attribute__((visibility("default"))) char seps[] = "\t\n";
__attribute__((visibility("default"))) char *token;
__attribute__((visibility("default"))) struct ifreq ifr;
__attribute__((visibility("default"))) int flags;
__attribute__((visibility("default"))) int nsellength = 1;
}
