#pragma once

#include <ostra/accounts/ldap_client.h>
#include <ostra/accounts/radius_users.h>

#include <string>
#include <string_view>
#include <vector>

// The RADIUS server's generated files, from plain data.

namespace ostra::radius {

struct Client {
    std::string ip;
    int mask_bits;
    std::string secret;
    std::string shortname;
};

/// The clients file: the localhost block, then one block per client.
std::string render_clients(std::string_view localhost_secret, const std::vector<Client> &clients);
std::string render_client(const Client &client);

/// The users file, in steps for a list that is read one user at a time: the VLAN default, each enabled user,
/// and the two built-in accounts with the password `unusable`.
std::string authorize_head();
void add_authorized(std::string &text, const RADIUS_USER &user);
void add_unusable_accounts(std::string &text, std::string_view unusable);

/// The name of the site files for an effective authentication type.
std::string mode_name(int effective_type);
std::string render_site_def(std::string_view mode);
std::string render_site_inn(std::string_view mode);

/// The LDAP module, with the directory of `info` and its bind password.
std::string render_ldap_module(const LDAP_INFO &info);

} // namespace ostra::radius
