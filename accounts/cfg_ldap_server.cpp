#include <ostra/accounts/ldap_server.h>

#include "accounts/secret_file.h"
#include "core/keys/main_conf.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstddef>
#include <cstdio>
#include <fmt/format.h>
#include <ostra/core/crontab.h>
#include <ostra/platform/encoders.h>

using namespace ostra;

static_assert(sizeof(LDAP_SERVER_INFO) == 2570 && offsetof(LDAP_SERVER_INFO, SSLProtocol) == 2560 &&
              offsetof(LDAP_SERVER_INFO, MaxSSLProtocol) == 2565);
static_assert(sizeof(LDAP_EXPORT_DB_INFO) == 524 && offsetof(LDAP_EXPORT_DB_INFO, destination) == 4 &&
              offsetof(LDAP_EXPORT_DB_INFO, overwrite) == 516);

namespace {

constexpr char section[] = "LDAP Server";
constexpr Switch server_enabled = Key{section, "Enable"}.as_switch(Default::off, OnWhen::not_false);
constexpr Text fqdn = Key{section, "fqdn"}.as_text("ostra.local");
constexpr Text base = Key{section, "base"}.as_text("dc=ostra,dc=local");
constexpr Text root_dn = Key{section, "rootdn"}.as_text("cn=admin,dc=ostra,dc=local");
constexpr Text root_password = Key{section, "rootpw"}.as_text();
constexpr Text provider = Key{section, "provider"}.as_text();
constexpr Text ssl_protocol = Key{section, "SSLProtocol"}.as_text("1.2");
constexpr Text max_ssl_protocol = keys::max_ssl_protocol.as_text("1.2");

constexpr Switch export_enabled = Key{section, "Export DB"}.as_switch(Default::off, OnWhen::not_false);
constexpr Number export_frequency = Key{section, "Backup frequency"}.as_number(7);
constexpr Number export_start = Key{section, "Backup start"}.as_number(0);
constexpr Text export_destination = Key{section, "Backup destination"}.as_text();
constexpr Switch export_overwrites = Key{section, "Overwrite"}.as_switch(Default::on, OnWhen::is_true);
constexpr Switch export_new_file = Key{section, "Create new file"}.as_switch(Default::off, OnWhen::is_true);
constexpr Text public_path = keys::share_path.in("Public").in_file(smb_conf_in_config).as_text();

constexpr char slapd_conf[] = "/etc/config/openldap/slapd.conf";
constexpr char slappasswd[] = "/usr/sbin/slappasswd";
constexpr char export_script[] = "/etc/init.d/ldap_backup_db.sh";
constexpr char export_marker[] = "ldap_backup_db.sh";
constexpr int password_kind = 100;
constexpr size_t max_hash = 127;
constexpr int every_day = 7;
constexpr int last_hour = 23;

std::string decoded_password(const std::string &stored) {
    const Malloced<char> clear{
        Password_Decode(stored.c_str(), static_cast<int>(stored.size()), password_kind)};
    if (clear)
        return clear.get();
    // Older releases kept it in base64.
    return base64_decode(stored).value_or("");
}

/// The password as slappasswd hashes it, or nothing.
std::optional<std::string> hashed(std::string_view password) {
    const SecretFile secret{password};
    if (!secret)
        return std::nullopt;
    const Outcome outcome = Command{slappasswd, "-T", secret.path()}.capture_first_line();
    if (!outcome.succeeded())
        return std::nullopt;
    std::string hash = outcome.first_line().substr(0, max_hash);
    hash = std::string{trim_right(hash, "\r\n")};
    if (hash.empty())
        return std::nullopt;
    return hash;
}

std::string slapd_text(std::string_view old, const LDAP_SERVER_INFO &info, std::string_view hash,
                       const char *directory) {
    std::string text;
    while (!old.empty()) {
        const size_t end = old.find('\n');
        const std::string_view line = old.substr(0, end == std::string_view::npos ? old.size() : end + 1);
        old.remove_prefix(line.size());
        if (line.starts_with('#')) {
            text += line;
            continue;
        }
        if (contains(line, "suffix"))
            text += fmt::format("suffix\t{}\n", info.base);
        else if (contains(line, "rootdn"))
            text += fmt::format("rootdn\t{}\n", info.rootdn);
        else if (contains(line, "rootpw"))
            text += fmt::format("rootpw\t{}\n", hash);
        else if (directory && contains(line, "directory"))
            text += fmt::format("directory    {}\n", directory);
        else
            text += line;
    }
    return text;
}

std::string export_line(const LDAP_EXPORT_DB_INFO &info) {
    const char weekday = info.frequency == every_day ? '*' : static_cast<char>('0' + info.frequency);
    return fmt::format("0 {} * * {} {}", info.start, weekday, export_script);
}

} // namespace

int Is_LDAP_Server_Enable() { return server_enabled.get(); }

int Get_LDAP_Server_Info(LDAP_SERVER_INFO *info) {
    if (!info)
        return -1;
    const IniFile loaded{main_config};
    *info = {};
    copy_text(info->fqdn, fqdn.get(loaded));
    copy_text(info->base, base.get(loaded));
    copy_text(info->rootdn, root_dn.get(loaded));
    copy_text(info->rootpw, decoded_password(root_password.get(loaded)));
    copy_text(info->provider, provider.get(loaded));
    copy_text(info->SSLProtocol, ssl_protocol.get(loaded));
    copy_text(info->MaxSSLProtocol, max_ssl_protocol.get(loaded));
    return 0;
}

int Set_LDAP_Server_Info(const LDAP_SERVER_INFO *info) {
    if (!info)
        return -1;
    const auto domain = record_line(info->fqdn), suffix = record_line(info->base),
               admin = record_line(info->rootdn), password = record_text(info->rootpw),
               source = record_line(info->provider), protocol = record_line(info->SSLProtocol);
    if (!domain || !suffix || !admin || !password || !source || !protocol)
        return -1;
    const Malloced<char> encoded{
        Password_Encode(std::string{*password}.c_str(), static_cast<int>(password->size()), password_kind)};
    if (!encoded)
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded)
        return -1;
    fqdn.set(loaded, std::string{*domain});
    base.set(loaded, std::string{*suffix});
    root_dn.set(loaded, std::string{*admin});
    provider.set(loaded, source->size() < 2 ? std::string{} : std::string{*source});
    ssl_protocol.set(loaded, std::string{*protocol});
    root_password.set(loaded, encoded.get());
    return loaded.save() ? 0 : -1;
}

int Set_LDAP_Server_Conf(const LDAP_SERVER_INFO *info) {
    return Set_LDAP_Server_Conf_Temp(info, nullptr, nullptr);
}

int Set_LDAP_Server_Conf_Temp(const LDAP_SERVER_INFO *info, const char *directory, char **tmp_path) {
    if (!info || !record_line(info->base) || !record_line(info->rootdn) || !record_text(info->rootpw) ||
        (directory && has_line_break(directory)))
        return -1;
    const auto old = read_file(slapd_conf);
    if (!old)
        return -1;
    const auto hash = hashed(info->rootpw);
    if (!hash)
        return -1;
    const std::string text = slapd_text(*old, *info, *hash, directory);
    if (!tmp_path) {
        if (!replace_file(slapd_conf, text)) {
            std::perror("rename slapd.conf file failed");
            return -1;
        }
        return 0;
    }
    TemporaryFile made{"/etc/config/openldap/slapd.XXXXXX"};
    if (!made) {
        std::perror("create temp config file of slapd failed.");
        return -1;
    }
    char *path = malloc_copy(made.path());
    if (!path || !write_all(made.fd(), text)) {
        std::free(path);
        return -1;
    }
    made.keep();
    *tmp_path = path;
    return 0;
}

int Parse_Base_DN_From_Fqdn(char *fqdn_text, char *out, int size) {
    if (!fqdn_text || !out || size <= 0 || std::strlen(fqdn_text) > static_cast<size_t>(size))
        return -1;
    std::string dn;
    for (const std::string_view label : split_words(fqdn_text, "."))
        dn += fmt::format("{}dc={}", dn.empty() ? "" : ",", label);
    for (char *dot = std::strchr(fqdn_text, '.'); dot; dot = std::strchr(dot + 1, '.'))
        *dot = '\0';
    copy_text(out, size, dn);
    return 0;
}

int Is_Export_LDAP_DB_Enable() { return export_enabled.get(); }

int Enable_Export_LDAP_DB(int on) {
    if (export_enabled.get() == (on != 0))
        return 0;
    const int written = export_enabled.store(export_enabled.word(on != 0));
    if (!on) {
        (void)Remove_Cmd_From_Crontab(export_marker);
        (void)Reload_Crontab();
    }
    return written;
}

int Set_Export_LDAP_DB_Info(const LDAP_EXPORT_DB_INFO *info) {
    if (!info)
        return -1;
    const auto destination = record_line(info->destination);
    if (!destination || info->frequency < 0 || info->frequency > every_day || info->start < 0 ||
        info->start > last_hour)
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded)
        return -1;
    export_frequency.set(loaded, info->frequency);
    export_start.set(loaded, info->start);
    export_destination.set(loaded, std::string{*destination});
    export_overwrites.set(loaded, info->overwrite != 0);
    export_new_file.set(loaded, info->create_new_file != 0);
    if (!loaded.save())
        return -1;
    (void)Remove_Cmd_From_Crontab(export_marker);
    (void)Add_Entry_To_Crondtab(export_line(*info).c_str());
    (void)Reload_Crontab();
    return 0;
}

int Get_Export_LDAP_DB_Info(LDAP_EXPORT_DB_INFO *info) {
    if (!info)
        return -1;
    const IniFile loaded{main_config};
    *info = {};
    info->frequency = static_cast<short>(export_frequency.get(loaded));
    info->start = static_cast<short>(export_start.get(loaded));
    std::string destination = export_destination.get(loaded);
    if (destination.empty())
        destination = public_path.get();
    copy_text(info->destination, destination);
    info->overwrite = export_overwrites.get(loaded);
    info->create_new_file = export_new_file.get(loaded);
    return 0;
}
