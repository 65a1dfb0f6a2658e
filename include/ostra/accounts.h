#pragma once

/* Accounts, roles and directory services. */

#include <ostra/accounts/ldap_client.h>
