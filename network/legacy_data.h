#pragma once

#include <net/if.h>

// The exported scratch variables of the older live queries. Only the files that define and use them include
// this, since the names are short.

extern "C" {
extern int af;
extern int s;
extern char name[30];
extern char seps[3];
extern char *token;
extern struct ifreq ifr;
extern int flags;
extern int nsellength;
}
