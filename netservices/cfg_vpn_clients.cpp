#include <ostra/netservices/vpn_clients.h>

#include "netservices/vpn_records.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/ini.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::vpn;

namespace {

constexpr char lock_file[] = "/tmp/vpn_config.lock";
constexpr int most_profiles = 20;
constexpr int new_profile = 99;
constexpr int lock_attempts = 5;
constexpr useconds_t lock_pause = 500000;

constexpr Text pptp_country = vpn_key("PPTP", "Country Code").as_text();
constexpr Text openvpn_country = vpn_key("OPENVPN_CLIENT", "Country Code").as_text();

bool is_pptp(const char *kind) { return kind && std::strcmp(kind, "pptp") == 0; }

std::string profile_section(bool pptp, int n) { return pptp ? pptp_profile(n) : openvpn_profile(n); }

/// The two characters of a country code, which the record holds without a terminator.
void read_country(const IniFile &file, const Text &setting, const std::string &section, char (&code)[2]) {
    const std::string text = setting.in(section).get(file);
    code[0] = text.empty() ? '\0' : text[0];
    code[1] = text.size() < 2 ? '\0' : text[1];
}

int vendor_length(const char (&vendor)[64]) { return static_cast<int>(strnlen(vendor, sizeof vendor)); }

/// What the two kinds of profile differ in.
template <typename Record>
struct Kind;

template <>
struct Kind<PPTP_CONFIG> {
    static constexpr bool pptp = true;
    static constexpr const Fields<PPTP_CONFIG> &read = pptp_client_read;
    static constexpr const Fields<PPTP_CONFIG> &listed = pptp_client_listed;
    static constexpr const Fields<PPTP_CONFIG> &connected = pptp_client_connected;
    static constexpr const Fields<PPTP_CONFIG> &write = pptp_client_write;
    static constexpr const Text &country = pptp_country;
};

template <>
struct Kind<OPENVPN_CONFIG> {
    static constexpr bool pptp = false;
    static constexpr const Fields<OPENVPN_CONFIG> &read = openvpn_client_read;
    static constexpr const Fields<OPENVPN_CONFIG> &listed = openvpn_client_listed;
    static constexpr const Fields<OPENVPN_CONFIG> &connected = openvpn_client_connected;
    static constexpr const Fields<OPENVPN_CONFIG> &write = openvpn_client_write;
    static constexpr const Text &country = openvpn_country;
};

template <typename Record>
int get_profiles(int count, Record *array) {
    using K = Kind<Record>;
    if (!array)
        return -1;
    if (count < 1)
        return 0;
    (void)ensure_files();
    const IniFile file{settings_file};
    int filled = 0;
    int result = 0;
    for (int n = 1; n <= count && filled < count; ++n) {
        const std::string section = profile_section(K::pptp, n);
        Record profile{};
        K::listed.read(file, profile, {.section = section});
        if (profile.Index == 0)
            continue;
        if (profile.Status == 1)
            K::connected.read(file, profile, {.section = section});
        read_country(file, K::country, section, profile.Country_Code);
        result = vendor_length(profile.Vendor);
        array[filled++] = profile;
    }
    return result;
}

template <typename Record>
int get_one_profile(int n, Record *profile) {
    using K = Kind<Record>;
    if (!profile)
        return -1;
    (void)ensure_files();
    const IniFile file{settings_file};
    const std::string section = profile_section(K::pptp, n);
    *profile = Record{};
    K::read.read(file, *profile, {.section = section});
    read_country(file, K::country, section, profile->Country_Code);
    if constexpr (!K::pptp)
        profile->Index = n;
    return vendor_length(profile->Vendor);
}

template <typename Record>
int set_profile(int n, const Record *profile) {
    using K = Kind<Record>;
    if (!profile)
        return VPN_ERR_SETTING;
    const ConfigLock lock;
    if (!lock)
        return VPN_ERR_LOCK;
    if (n == new_profile) {
        n = Get_New_Client_Section_Index(K::pptp ? "pptp" : "openvpn");
        if (n == 0)
            return VPN_ERR_FILE;
    }
    Record stored = *profile;
    stored.Index = n;
    if (!ensure_files() || (stored.AccessCode[0] && !seal_settings_file()))
        return VPN_ERR_SETTING;
    return K::write.store(stored, {.section = profile_section(K::pptp, n)}) ? n : VPN_ERR_SETTING;
}

} // namespace

namespace ostra::vpn {

ConfigLock::ConfigLock() {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        if (attempt > 0)
            usleep(lock_pause);
        const int fd = open(lock_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            held_ = true;
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

ConfigLock::~ConfigLock() {
    if (held_)
        (void)unlink(lock_file);
}

bool seal_settings_file() {
    const auto info = file_info(settings_file);
    return info && ((info->st_mode & 07777) == 0600 || chmod(settings_file, 0600) == 0);
}

} // namespace ostra::vpn

int Get_New_Client_Section_Index(const char *kind) {
    const bool pptp = is_pptp(kind);
    const IniFile file{settings_file};
    // "Index" is read as a number: a boolean read would take 2 to 20 for free numbers.
    const Number &index = pptp ? pptp_index : openvpn_index;
    for (int n = 1; n <= most_profiles; ++n)
        if (index.in(profile_section(pptp, n)).get(file) < 1)
            return n;
    return 0;
}

int Count_VPN_ClientSettings(int *count, const char *kind) {
    store(count, 0);
    if (!kind)
        return -1;
    const auto text = read_file(settings_file);
    if (!text)
        return VPN_ERR_FILE;
    const std::string_view head = is_pptp(kind) ? "[PPTP_CLIENT" : "[OPENVPN_CLIENT";
    int found = 0;
    for (const std::string_view line : split_lines(*text))
        found += line.starts_with(head) ? 1 : 0;
    store(count, found);
    return 0;
}

int Delete_VPN_ClientSettings(int n, const char *kind) {
    (void)Conf_Remove_Section(settings_file, profile_section(is_pptp(kind), n).c_str());
    return 0;
}

int Get_PPTP_ClientSettings(int count, PPTP_CONFIG *array) { return get_profiles(count, array); }
int Get_OPENVPN_ClientSettings(int count, OPENVPN_CONFIG *array) { return get_profiles(count, array); }
int Get_PPTP_One_ClientSettings(int n, PPTP_CONFIG *profile) { return get_one_profile(n, profile); }
int Get_OPENVPN_One_ClientSettings(int n, OPENVPN_CONFIG *profile) { return get_one_profile(n, profile); }
int Set_PPTP_ClientSettings(int n, PPTP_CONFIG *profile) { return set_profile(n, profile); }
int Set_OPENVPN_ClientSettings(int n, OPENVPN_CONFIG *profile) { return set_profile(n, profile); }

int Is_PPTP_Client_Enable(int n) {
    (void)ensure_files();
    return pptp_enabled.in(pptp_profile(n)).get();
}

int Is_OPENVPN_Client_Enable(int n) {
    (void)ensure_files();
    return openvpn_client_enabled.in(openvpn_profile(n)).get();
}

int Is_PPTP_Client_Workable() {
    return exists("/usr/sbin/pppd") && exists("/usr/sbin/pptp") && exists("/sbin/xtables-multi");
}
