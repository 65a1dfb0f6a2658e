#include <ostra/accounts/ldap_client.h>

#include "core/setting.h"

using namespace ostra;

namespace {

constexpr Switch ldap_enabled{"LDAP", "Enable", Default::off, OnWhen::not_false};

} // namespace

int Is_LDAP_Enable() { return ldap_enabled.get(); }
