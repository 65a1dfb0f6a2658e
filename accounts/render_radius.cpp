#include "accounts/render_radius.h"

#include "support/text.h"

#include <algorithm>

#include <fmt/format.h>

namespace ostra::radius {

namespace {

/// A value in single quotes, with a backslash before a backslash or a quote.
std::string quoted(std::string_view text) { return "'" + backslash_escape(text, "\\'") + "'"; }
std::string double_quoted(std::string_view text) { return "\"" + backslash_escape(text, "\\\"") + "\""; }

bool is_plain(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return is_letter_or_digit(c); });
}

} // namespace

std::string render_client(const Client &client) {
    return fmt::format("client {}/{} {{\n  secret = {}\n  shortname = {}\n}}\n\n", client.ip,
                       client.mask_bits, client.secret, client.shortname);
}

std::string render_clients(std::string_view localhost_secret, const std::vector<Client> &clients) {
    std::string text = fmt::format("client localhost {{\n"
                                   "  ipaddr = 127.0.0.1\n"
                                   "  ipv6addr = ::\n"
                                   "  netmask = 32\n"
                                   "  secret = {}\n"
                                   "  require_message_authenticator = no\n"
                                   "  shortname\t= localhost\n"
                                   "  nastype     = other\n"
                                   "}}\n\n",
                                   localhost_secret);
    for (const Client &client : clients)
        text += render_client(client);
    return text;
}

std::string authorize_head() {
    return "DEFAULT\n\tTunnel-Type = VLAN,\n\tTunnel-Medium-Type = IEEE-802,\n\tFall-Through = Yes\n";
}

void add_authorized(std::string &text, const RADIUS_USER &user) {
    if (!user.enabled)
        return;
    fmt::format_to(std::back_inserter(text), "\"{}\"  Cleartext-Password := \"{}\"\n", user.name,
                   user.password);
    if (user.vlan >= 0 && user.vlan <= 4095)
        fmt::format_to(std::back_inserter(text), "\tTunnel-Private-Group-ID := {}\n", user.vlan);
}

void add_unusable_accounts(std::string &text, std::string_view unusable) {
    fmt::format_to(std::back_inserter(text),
                   "\"guest\"  Cleartext-Password := \"{0}\"\n\"httpdusr\"  Cleartext-Password := \"{0}\"\n",
                   unusable);
}

std::string mode_name(int effective_type) {
    switch (effective_type) {
    case 1:
        return "rad";
    case 2:
        return "local";
    case 3:
        return "rad_local";
    case 4:
        return "ldap";
    case 5:
        return "rad_ldap";
    case 6:
        return "local_ldap";
    case 7:
        return "rad_local_ldap";
    case 9:
        return "rad_ad";
    case 10:
        return "local_ad";
    case 11:
        return "rad_local_ad";
    default:
        return "ad";
    }
}

std::string render_site_def(std::string_view mode) {
    return fmt::format(
        "server {{ \n$INCLUDE /etc/raddb/zavo_radius/listen\n$INCLUDE /etc/raddb/zavo_radius/site_def_{}\n}}",
        mode);
}

std::string render_site_inn(std::string_view mode) {
    return fmt::format("$INCLUDE /etc/raddb/zavo_radius/site_inn_{}", mode);
}

std::string render_ldap_module(const LDAP_INFO &info) {
    const std::string_view password{info.password};
    const std::string bind_password = is_plain(password) ? std::string{password} : quoted(password);
    return fmt::format(
        "ldap {{\n"
        "\tserver = {}\n"
        "\tidentity = {}\n"
        "\tpassword = {}\n"
        "\tbase_dn = {}\n"
        "\tsasl {{\n\t}}\n"
        "\tupdate {{\n"
        "\t\tcontrol:\t\t\t+= 'radiusControlAttribute'\n"
        "\t\trequest:\t\t\t+= 'radiusRequestAttribute'\n"
        "\t\treply:\t\t\t\t+= 'radiusReplyAttribute'\n"
        "\t\tcontrol:NT-Password := 'sambaNTPassword'\n"
        "\t\tcontrol:LM-Password := 'sambaLMPassword'\n"
        "\t}}\n"
        "\tuser {{\n"
        "\t\tbase_dn = {}\n"
        "\t\tfilter = \"(uid=%{{%{{Stripped-User-Name}}:-%{{User-Name}}}})\"\n"
        "\t\tsasl {{\n\t\t}}\n"
        "\t}}\n"
        "\tgroup {{\n"
        "\t\tbase_dn = {}\n"
        "\t\tfilter = '(objectClass=posixGroup)'\n"
        "\t\tmembership_attribute = 'memberOf'\n"
        "\t}}\n"
        "\tprofile {{\n\t}}\n"
        "\tclient {{\n"
        "\t\tbase_dn = '${{..base_dn}}'\n"
        "\t\tfilter = '(objectClass=radiusClient)'\n"
        "\t\ttemplate {{\n\t\t}}\n"
        "\t\tattribute {{\n"
        "\t\t\tipaddr = 'radiusClientIdentifier'\n"
        "\t\t\tsecret = 'radiusClientSecret'\n"
        "\t\t}}\n"
        "\t}}\n"
        "\taccounting {{\n"
        "\t\treference = \"%{{tolower:type.%{{Acct-Status-Type}}}}\"\n"
        "\t\ttype {{\n"
        "\t\t\tstart {{\n\t\t\t\tupdate {{\n\t\t\t\t\tdescription := \"Online at %S\"\n\t\t\t\t}}\n\t\t\t}}\n"
        "\t\t\tinterim-update {{\n\t\t\t\tupdate {{\n\t\t\t\t\tdescription := \"Last seen at "
        "%S\"\n\t\t\t\t}}\n"
        "\t\t\t}}\n"
        "\t\t\tstop {{\n\t\t\t\tupdate {{\n\t\t\t\t\tdescription := \"Offline at %S\"\n\t\t\t\t}}\n\t\t\t}}\n"
        "\t\t}}\n"
        "\t}}\n"
        "\tpost-auth {{\n\t\tupdate {{\n\t\t\tdescription := \"Authenticated at %S\"\n\t\t}}\n\t}}\n"
        "\toptions {{\n"
        "\t\tchase_referrals = yes\n\t\trebind = yes\n\t\tres_timeout = 10\n\t\tsrv_timelimit = 3\n"
        "\t\tnet_timeout = 1\n\t\tidle = 60\n\t\tprobes = 3\n\t\tinterval = 3\n\t\tldap_debug = 0x0028\n"
        "\t}}\n"
        "\ttls {{\n\t\tstart_tls = yes\n#\t\ttls = tls-common\n\t\trequire_cert = 'demand'\n\t}}\n"
        "\tpool {{\n"
        "\t\tstart = ${{thread[pool].start_servers}}\n"
        "\t\tmin = ${{thread[pool].min_spare_servers}}\n"
        "\t\tmax = ${{thread[pool].max_servers}}\n"
        "\t\tspare = ${{thread[pool].max_spare_servers}}\n"
        "\t\tuses = 0\n\t\tretry_delay = 30\n\t\tlifetime = 0\n\t\tidle_timeout = 60\n"
        "\t}}\n"
        "}}",
        quoted(info.host), quoted(info.rootbindn), bind_password, quoted(info.base),
        double_quoted(info.nss_base_shadow), double_quoted(info.nss_base_group));
}

} // namespace ostra::radius
