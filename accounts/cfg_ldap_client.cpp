#include <ostra/accounts/ldap_client.h>

#include "accounts/ldap_client.h"
#include "accounts/secret_file.h"
#include "core/events.h"
#include "core/keys/main_conf.h"
#include "core/keys/smb_conf.h"
#include "core/record.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cerrno>
#include <fmt/format.h>
#include <ostra/platform/encoders.h>
#include <ostra/platform/log.h>
#include <ostra/platform/shares.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/ftp_service.h>

using namespace ostra;

namespace {

constexpr Switch ldap_enabled = keys::ldap_enable.as_switch(Default::off, OnWhen::not_false);
constexpr Number server_type = Key{"LDAP", "LDAP Server Type"}.as_number(2);
constexpr Number bind_time_limit = Key{"LDAP", "bind_timelimit"}.as_number(2);
constexpr Text remote_host = Key{"LDAP", "remote nas host"}.as_text();
constexpr Text remote_domain = Key{"LDAP", "remote nas ldap domain"}.as_text();
constexpr int domino_type = 3;

constexpr Field<LDAP_INFO> info_fields[] = {
    Field<LDAP_INFO>::text<&LDAP_INFO::host>(keys::ldap_host.as_text()),
    Field<LDAP_INFO>::text<&LDAP_INFO::base>(Key{"LDAP", "base"}.as_text()),
    {&LDAP_INFO::ssl, Key{"LDAP", "ssl"}.as_number(0)},
    Field<LDAP_INFO>::text<&LDAP_INFO::rootbindn>(keys::ldap_root_bind_dn.as_text()),
    Field<LDAP_INFO>::text<&LDAP_INFO::nss_base_passwd>(keys::ldap_user_base.as_text()),
    Field<LDAP_INFO>::text<&LDAP_INFO::nss_base_shadow>(Key{"LDAP", "nss_base_shadow"}.as_text()),
    Field<LDAP_INFO>::text<&LDAP_INFO::nss_base_group>(keys::ldap_group_base.as_text()),
    {&LDAP_INFO::encrypt, Key{"LDAP", "encrypt"}.as_number(0)},
    Field<LDAP_INFO>::text<&LDAP_INFO::nss_map_uidNumber>(Key{"LDAP", "nss_map_uidNumber"}.as_text()),
    {&LDAP_INFO::hash_uidNumber, Key{"LDAP", "hash_uidNumber"}.as_number(0)},
    Field<LDAP_INFO>::text<&LDAP_INFO::nss_map_gidNumber>(Key{"LDAP", "nss_map_gidNumber"}.as_text()),
    {&LDAP_INFO::hash_gidNumber, Key{"LDAP", "hash_gidNumber"}.as_number(0)},
};
constexpr Fields info_record{info_fields};

// The SMB server's password database.
constexpr Key admin_dn{"global", "ldap admin dn", smb_conf};
constexpr Key ldap_suffix{"global", "ldap suffix", smb_conf};
constexpr Key user_suffix{"global", "ldap user suffix", smb_conf};
constexpr Key group_suffix{"global", "ldap group suffix", smb_conf};
constexpr Text passdb_backend = Key{"global", "passdb backend", smb_conf}.as_text("smbpasswd");
constexpr Key ldap_ssl{"global", "ldap ssl", smb_conf};
constexpr char own_passdb[] = "smbpasswd";

constexpr char encoded_secret[] = "/etc/config/nss_ldap.ensecret";
constexpr char clear_secret[] = "/etc/config/nss_ldap.secret";
constexpr char nss_conf[] = "/etc/config/nss_ldap.conf";
constexpr char nss_conf_temporary[] = "/etc/config/nss_ldap.conf.tmp";
constexpr char user_list_cache[] = "/tmp/ldap_user_list_cache";
constexpr char smbpasswd[] = "/usr/local/samba/bin/smbpasswd";
constexpr char net[] = "/usr/local/samba/bin/net";
constexpr char default_smb_conf[] = "/etc/default_config/smb.conf";
constexpr char ldap_service[] = "/etc/init.d/ldap.sh";
constexpr char check_ldap[] = "/sbin/check_ldap";
constexpr int password_kind = 3;
constexpr size_t max_password = sizeof LDAP_INFO::password - 1;
constexpr size_t max_secret_line = 255;

// Entries of the platform's LDAP catalogue.
constexpr int switched_off = 6;
constexpr int switched_on = 7;
constexpr int samba_auth_on = 15;
constexpr int samba_auth_off = 21;

using ldap::notify;

std::optional<std::string> encode(std::string_view clear) {
    const Malloced<char> encoded{
        Password_Encode(std::string{clear}.c_str(), static_cast<int>(clear.size()), password_kind)};
    if (!encoded)
        return std::nullopt;
    return std::string{encoded.get()};
}

std::optional<std::string> decode(std::string_view encoded) {
    const Malloced<char> clear{
        Password_Decode(std::string{encoded}.c_str(), static_cast<int>(encoded.size()), password_kind)};
    if (!clear)
        return std::nullopt;
    return std::string{clear.get()};
}

/// The first line of a password file, without its line end.
std::optional<std::string> secret_line(ZString path) {
    const auto line = read_first_line(path);
    if (!line)
        return std::nullopt;
    return std::string{trim_right(std::string_view{*line}.substr(0, max_secret_line), "\r\n")};
}

bool store_encoded(std::string_view encoded) {
    return static_cast<bool>(replace_file(encoded_secret, fmt::format("{}\n", encoded), owner_only));
}

std::string_view before_comma(std::string_view text) { return text.substr(0, text.find(',')); }

std::string nss_configuration(const LDAP_INFO &info) {
    std::string text = fmt::format("host {}\n", info.host);
    if (*info.base)
        text += fmt::format("base {}\n", info.base);
    switch (info.ssl) {
    case 1:
        text += fmt::format("uri ldaps://{}/\nssl on\n", info.host);
        break;
    case 2:
        text += fmt::format("uri ldap://{}/\nssl start_tls\n", info.host);
        break;
    default:
        text += fmt::format("uri ldap://{}/\nssl off\n", info.host);
        break;
    }
    text += fmt::format("rootbinddn {}\n", info.rootbindn);
    for (const auto &[name, value] : {std::pair{"nss_base_passwd", info.nss_base_passwd},
                                      std::pair{"nss_base_shadow", info.nss_base_shadow},
                                      std::pair{"nss_base_group", info.nss_base_group}})
        if (*value)
            text += fmt::format("{} {}?one\n", name, value);
    if (server_type.get() == domino_type) {
        text += "nss_schema rfc2307bis\n"
                "nss_map_objectclass posixAccount dominoPerson\n"
                "nss_map_objectclass posixGroup dominoGroup\n";
        for (const auto &[name, value, hashed] :
             {std::tuple{"uidNumber", info.nss_map_uidNumber, info.hash_uidNumber},
              std::tuple{"gidNumber", info.nss_map_gidNumber, info.hash_gidNumber}})
            if (*value)
                text += hashed ? fmt::format("nss_map_attribute {} HASH({})\n", name, value)
                               : fmt::format("nss_map_attribute {} {}\n", name, value);
    }
    text +=
        fmt::format("tls_checkpeer yes\n"
                    "bind_policy soft\n"
                    "bind_timelimit {}\n"
                    "tls_ciphers EECDH+CHACHA20:EECDH+CHACHA20-draft:EECDH+AES128:RSA+AES128:EECDH+AES256:"
                    "RSA+AES256:!MD5\n"
                    "nss_initgroups_ignoreusers admin\n",
                    bind_time_limit.get());
    return text;
}

/// False when a text of `info` lacks its NUL or holds a line end.
bool writable(const LDAP_INFO &info) {
    return record_line(info.host) && record_line(info.base) && record_line(info.rootbindn) &&
           record_line(info.nss_base_passwd) && record_line(info.nss_base_shadow) &&
           record_line(info.nss_base_group) && record_line(info.nss_map_uidNumber) &&
           record_line(info.nss_map_gidNumber);
}

/// Writes the name service's configuration and the bind password; false when any of it failed.
bool write_client_files(const LDAP_INFO &info) {
    const std::string_view password{info.password, strnlen(info.password, max_password)};
    const auto encoded = encode(password);
    if (!encoded || !store_encoded(*encoded))
        return false;
    if (exists(clear_secret) && !remove_file(clear_secret))
        return false;
    if (!write_file(nss_conf_temporary, nss_configuration(info)))
        return false;
    const bool moved = Command{"/bin/mv", "-f", nss_conf_temporary, nss_conf}.run().exit_status() == 0;
    if (!moved)
        (void)remove_file(nss_conf_temporary);
    return moved;
}

} // namespace

namespace ostra::ldap {

std::optional<BindPassword> bind_password() {
    if (exists(encoded_secret)) {
        if (exists(clear_secret))
            (void)remove_file(clear_secret);
        const auto line = secret_line(encoded_secret);
        const auto clear = line ? decode(*line) : std::nullopt;
        return clear ? std::optional{BindPassword{*clear, true}} : std::nullopt;
    }
    const auto clear = secret_line(clear_secret);
    if (!clear)
        return std::nullopt;
    const auto encoded = encode(*clear);
    if (!encoded)
        return std::nullopt;
    // The clear file goes only once the encoded one is there, so that the password is never lost.
    if (!store_encoded(*encoded))
        return BindPassword{*clear, false};
    const auto decoded = decode(*encoded);
    if (!decoded)
        return std::nullopt;
    return BindPassword{*decoded, static_cast<bool>(remove_file(clear_secret))};
}

} // namespace ostra::ldap

int Is_LDAP_Enable() { return ldap_enabled.get(); }

int Get_LDAP_Info(LDAP_INFO *info) {
    if (!info)
        return -1;
    *info = info_record.read(IniFile{main_config});
    if (Get_LDAP_Server_Type() != domino_type) {
        copy_text(info->nss_map_uidNumber, "dominounid");
        copy_text(info->nss_map_gidNumber, "dominounid");
        info->hash_uidNumber = info->hash_gidNumber = 1;
    }
    if (const auto password = ldap::bind_password())
        copy_text(info->password, password->clear);
    const std::string printed =
        Command{net, "getlocalsid", "-s", default_smb_conf}.capture_first_line().output;
    const size_t end = printed.find('\n');
    const std::string_view line =
        std::string_view{printed}.substr(0, end == std::string::npos ? end : end + 1).substr(0, 256);
    if (const size_t colon = line.find(':'); colon != std::string_view::npos)
        copy_text(info->local_sid, line.substr(colon + 1));
    return 0;
}

int Set_LDAP_Info(const LDAP_INFO *info) { return info && info_record.store(*info) ? 0 : -1; }

int Enable_LDAP(int mode, LDAP_INFO *info, int samba_auth) {
    if (mode == 1 && (!info || !writable(*info)))
        return -1;
    const bool was_on = Is_LDAP_Enable();
    if (!ldap_enabled.set(mode != 0))
        return -EIO;
    (void)remove_file(user_list_cache);
    if (mode == 1) {
        if (!write_client_files(*info))
            return -1;
        (void)Set_LDAP_Info(info);
        (void)Enable_LDAP_Samba_Auth(samba_auth, info);
        notify(switched_on);
        (void)Command{ldap_service, "start"}.run();
        (void)Restart_Ftp();
        (void)Command{check_ldap}.detach();
    } else if (mode == 0) {
        (void)Enable_LDAP_Samba_Auth(0, nullptr);
        notify(switched_off);
        (void)Command{ldap_service, "stop"}.run();
        if (was_on)
            (void)Remove_Domain_User_Share_Privilege();
    }
    (void)Reconfig_AFP();
    return 0;
}

int Enable_LDAP_Samba_Auth(int on, LDAP_INFO *info) {
    if (!on) {
        (void)passdb_backend.set(own_passdb);
        (void)ldap_ssl.remove();
        notify(samba_auth_off);
        return 0;
    }
    if (!info || !writable(*info))
        return -1;
    const std::string backend = fmt::format("ldapsam:{}://{}", info->ssl == 1 ? "ldaps" : "ldap", info->host);
    (void)admin_dn.write(info->rootbindn);
    (void)ldap_suffix.write(info->base);
    (void)user_suffix.write(std::string{before_comma(info->nss_base_passwd)});
    (void)group_suffix.write(std::string{before_comma(info->nss_base_group)});
    (void)passdb_backend.set(backend);
    (void)ldap_ssl.write(info->ssl == 2 ? "start tls" : "off");
    // The tool asks for the password twice, on its standard input.
    const std::string_view password{info->password, strnlen(info->password, max_password)};
    if (const SecretFile input{fmt::format("{0}\n{0}\n", password)})
        (void)Command{smbpasswd, "-s", "-W"}.input_from(input.fd()).run();
    notify(samba_auth_on);
    return 0;
}

int Get_LDAP_Status(const char *host, const char *base) {
    if (Is_LDAP_Enable() != 1)
        return -1;
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    const ldap::Server server{info.ssl, or_empty(host)};
    const std::vector<std::string> query{"-b", std::string{or_empty(base)}, "-o", "nettimeout=2"};
    if (contains(ldap::search(server, query).errors, "Can't contact LDAP server"))
        return 1;
    const SecretFile password{info.password};
    if (!password)
        return 0;
    std::vector<std::string> bound{"-D", info.rootbindn, "-y", password.path()};
    bound.insert(bound.end(), query.begin(), query.end());
    return contains(ldap::search(server, bound).errors, "Invalid credentials") ? 2 : 0;
}

int Is_LDAP_Samba_Auth_Enable() { return passdb_backend.get() != own_passdb ? 1 : 0; }

int get_ldap_root_pass(char *out) {
    if (!out)
        return -1;
    const auto password = ldap::bind_password();
    if (!password || !password->encoded)
        return -1;
    copy_text(out, sizeof LDAP_INFO::password, password->clear);
    return 0;
}

int Set_LDAP_Server_Type(int type) { return server_type.store(std::to_string(type)); }
int Get_LDAP_Server_Type() { return server_type.get(); }

int Set_Remote_NAS_LDAP_Server_Host(const char *host) { return host ? remote_host.store(host) : 0; }
int Get_Remote_NAS_LDAP_Server_Host(char *buf, int size) { return remote_host.copy_to(buf, size); }
int Set_Remote_NAS_LDAP_Server_Domain(const char *domain) { return domain ? remote_domain.store(domain) : 0; }
int Get_Remote_NAS_LDAP_Server_Domain(char *buf, int size) { return remote_domain.copy_to(buf, size); }
