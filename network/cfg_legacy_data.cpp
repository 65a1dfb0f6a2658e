// The scratch variables of the older live queries, which the library exports under these names. No public
// header declares them, since callers' own names would clash.

#include "network/legacy_data.h"

#define EXPORTED __attribute__((visibility("default")))
#define LOCAL_NAME_OF(exported) __attribute__((alias(#exported), visibility("hidden")))

extern "C" {
EXPORTED int af = 2;
EXPORTED int s = -1;
EXPORTED char name[30];
EXPORTED char seps[] = "\t\n";
EXPORTED char *token;
EXPORTED struct ifreq ifr;
EXPORTED int flags;
EXPORTED int nsellength = 1;

extern int legacy_af LOCAL_NAME_OF(af);
extern int legacy_s LOCAL_NAME_OF(s);
extern char legacy_name[30] LOCAL_NAME_OF(name);
extern char legacy_seps[3] LOCAL_NAME_OF(seps);
extern char *legacy_token LOCAL_NAME_OF(token);
extern struct ifreq legacy_ifr LOCAL_NAME_OF(ifr);
extern int legacy_flags LOCAL_NAME_OF(flags);
extern int legacy_nsellength LOCAL_NAME_OF(nsellength);
}
