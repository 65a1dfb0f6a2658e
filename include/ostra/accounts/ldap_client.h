#pragma once

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** 1 when the unit takes accounts from an LDAP directory, else 0. */
int Is_LDAP_Enable(void);

OSTRA_END_DECLS
