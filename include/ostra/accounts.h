#pragma once

/* Accounts, roles and directory services. */

#include <ostra/accounts/directory_accounts.h>
#include <ostra/accounts/ldap_auth.h>
#include <ostra/accounts/ldap_client.h>
#include <ostra/accounts/ldap_server.h>
#include <ostra/accounts/login_shield.h>
#include <ostra/accounts/password_policy.h>
#include <ostra/accounts/password_reset.h>
#include <ostra/accounts/radius.h>
#include <ostra/accounts/radius_users.h>
#include <ostra/accounts/role_cache.h>
#include <ostra/accounts/roles.h>
#include <ostra/accounts/user_email.h>
