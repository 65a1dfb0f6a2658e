#pragma once

#include <net/if.h>

// The scratch variables of the older live queries. The library exports them as "af", "s", "name" and so on,
// and reaches them only through these local names of the same storage, bound when the library is linked:
// a program's own variable of an exported name then stays the program's.

extern "C" {
[[gnu::visibility("hidden")]] extern int legacy_af;
[[gnu::visibility("hidden")]] extern int legacy_s;
[[gnu::visibility("hidden")]] extern char legacy_name[30];
[[gnu::visibility("hidden")]] extern char legacy_seps[3];
[[gnu::visibility("hidden")]] extern char *legacy_token;
[[gnu::visibility("hidden")]] extern struct ifreq legacy_ifr;
[[gnu::visibility("hidden")]] extern int legacy_flags;
[[gnu::visibility("hidden")]] extern int legacy_nsellength;
}
