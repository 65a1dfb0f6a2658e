#include <ostra/accounts/ldap_client.h>

#include "core/keys/main_conf.h"

using namespace ostra;

namespace {

constexpr Switch ldap_enabled = keys::ldap_enable.as_switch(Default::off, OnWhen::not_false);

} // namespace

int Is_LDAP_Enable() { return ldap_enabled.get(); }
