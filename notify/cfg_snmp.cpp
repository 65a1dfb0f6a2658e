#include <ostra/notify/snmp.h>

#include "core/record.h"
#include "core/service.h"
#include "core/setting.h"
#include "notify/render_snmp.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fmt/core.h>
#include <iterator>
#include <ostra/system/app_hook.h>

using namespace ostra;

static_assert(sizeof(SNMP_CONFIG) == 596 && offsetof(SNMP_CONFIG, traps) == 76 &&
              offsetof(SNMP_CONFIG, version) == 184 && offsetof(SNMP_CONFIG, user) == 192 &&
              offsetof(SNMP_CONFIG, auth_key) == 452 && offsetof(SNMP_CONFIG, priv_protocol) == 520 &&
              offsetof(SNMP_CONFIG, notify_type) == 592);

namespace {

constexpr char section[] = "SNMP";
constexpr char snmpd_conf[] = "/etc/config/snmpd.conf";
constexpr char snmpd_var_conf[] = "/etc/config/snmpd.var.conf";
constexpr char backup_copy[] = "/tmp/snmpd.conf";
constexpr char new_user_flag[] = "/tmp/new_snmpd_conf.flag";
constexpr char agent_state[] = "/var/ucd-snmp/snmpd.conf";
constexpr char agent_files_lock[] = "/var/lock/snmpd.conf.lck";
constexpr char init_script_name[] = "snmp";
constexpr char empty_quoted[] = "\"\"";
constexpr int text_room = 128;
constexpr int copy_failed = 1 << 8; // as cp reports it

constexpr Key in_section{section, ""};
constexpr Switch service_enabled =
    in_section.named("Service Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Switch trap_enabled = in_section.named("Trap Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Number listen_port = in_section.named("Listen Port").as_number(161);
constexpr Text community = in_section.named("Trap Community").as_text();
constexpr Text trap_host_ip = in_section.named("Trap Host Ip").as_text();
constexpr Text event_mask = in_section.named("Event Mask").as_text(); // numbered: "Event Mask 1"
constexpr Text trap_host = in_section.named("Trap Host").as_text();   // numbered: "Trap Host 1"
constexpr Number version = in_section.named("Version").as_number(3);
constexpr Number auth_type = in_section.named("Auth Type").as_number(0);
constexpr Number auth_protocol = in_section.named("Auth Protocol").as_number(0);
constexpr Number priv_protocol = in_section.named("Priv Protocol").as_number(0);
constexpr Text user = in_section.named("User").as_text();
constexpr Secret auth_key = in_section.named("Auth Key").as_secret();
constexpr Secret priv_key = in_section.named("Priv Key").as_secret();
constexpr Number notify_type = in_section.named("Notify Type").as_number(0);
constexpr Text engine_id = in_section.named("Engine ID").as_text();

// The trap hosts' numbered keys, and "Notify Type", which is read but never written, stand beside the table.
using Config = SNMP_CONFIG;
constexpr Field<Config> config_fields[] = {
    {&Config::service_enable, service_enabled},
    {&Config::listen_port, listen_port},
    Field<Config>::text<&Config::community>(community),
    {&Config::version, version},
    {&Config::auth_type, auth_type},
    {&Config::auth_protocol, auth_protocol},
    {&Config::priv_protocol, priv_protocol},
    Field<Config>::text<&Config::user>(user),
    Field<Config>::secret<&Config::auth_key>(auth_key),
    Field<Config>::secret<&Config::priv_key>(priv_key),
};
constexpr Fields config_record{config_fields};

std::string numbered(const Key &key, int n) { return fmt::format("{} {}", key.name.view(), n); }

int script_result(const char *action) { return init_script(init_script_name, action).succeeded() ? 0 : -1; }

/// What a blank or a quote would do in the agent's files: add a source, an access level or a field.
bool fits_a_word(std::string_view text) { return !contains_any(text, " \t\"\\\r\n"); }
bool fits_quotes(std::string_view text) { return !contains_any(text, "\"\\\r\n"); }

const char *auth_protocol_name(unsigned protocol) {
    return protocol == 0 ? "MD5" : protocol == 1 ? "SHA" : nullptr;
}
const char *priv_protocol_name(unsigned protocol) { return protocol == 0 ? "DES" : nullptr; }

/// The record's texts, each up to its NUL; nothing when one lacks it.
struct ConfigTexts {
    std::string_view community, user, auth_key, priv_key;
    std::array<std::string_view, SNMP_TRAP_HOSTS> hosts;
};

std::optional<ConfigTexts> texts_of(const SNMP_CONFIG &config) {
    ConfigTexts texts;
    const auto take = [](const auto &field, std::string_view &into) {
        const auto text = record_text(field);
        if (text)
            into = *text;
        return text.has_value() && !has_line_break(*text);
    };
    bool whole = take(config.community, texts.community) && take(config.user, texts.user) &&
                 take(config.auth_key, texts.auth_key) && take(config.priv_key, texts.priv_key);
    for (int n = 0; n < SNMP_TRAP_HOSTS; ++n)
        whole = whole && take(config.traps[n].host, texts.hosts[n]);
    if (!whole || !fits_a_word(texts.community) || !fits_a_word(texts.user) || !fits_quotes(texts.auth_key) ||
        !fits_quotes(texts.priv_key))
        return std::nullopt;
    return texts;
}

bool names_its_protocols(const SNMP_CONFIG &config) {
    if (config.version != 3)
        return true;
    return (config.auth_type != 1 && config.auth_type != 2) ||
           (auth_protocol_name(config.auth_protocol) &&
            (config.auth_type != 2 || priv_protocol_name(config.priv_protocol)));
}

bool same_user(const SNMP_CONFIG &a, const SNMP_CONFIG &b) {
    return a.version == b.version && a.auth_type == b.auth_type && a.auth_protocol == b.auth_protocol &&
           a.priv_protocol == b.priv_protocol && std::strcmp(a.user, b.user) == 0 &&
           std::strcmp(a.auth_key, b.auth_key) == 0 && std::strcmp(a.priv_key, b.priv_key) == 0;
}

/// All settings of the record in one replacement of the main file.
bool store_settings(const SNMP_CONFIG &config, const ConfigTexts &texts) {
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded || !config_record.write(loaded, config))
        return false;
    for (int n = 1; n <= SNMP_TRAP_HOSTS; ++n) {
        event_mask.named(numbered(event_mask, n)).set(loaded, std::to_string(config.traps[n - 1].event_mask));
        trap_host.named(numbered(trap_host, n)).set(loaded, std::string{texts.hosts[n - 1]});
    }
    return loaded.save();
}

std::vector<Directive> agent_directives(const SNMP_CONFIG &config, const ConfigTexts &texts) {
    std::vector<Directive> directives{
        {"syscontact", empty_quoted},
        {"syslocation", empty_quoted},
        {"agentAddress", fmt::format("udp:{0},udp6:{0}", config.listen_port)},
    };
    if (config.version == 3) {
        const char *level = config.auth_type == 1 ? " auth" : config.auth_type == 2 ? " priv" : " noauth";
        directives.push_back({"rocommunity", empty_quoted});
        directives.push_back({"rocommunity6", empty_quoted});
        directives.push_back({"rouser", std::string{texts.user} + level});
    } else {
        directives.push_back({"rocommunity", std::string{texts.community}});
        directives.push_back({"rocommunity6", std::string{texts.community}});
    }
    return directives;
}

std::string user_definition(const SNMP_CONFIG &config, const ConfigTexts &texts) {
    if (config.version != 3)
        return "";
    return render_snmp_user({texts.user, config.auth_type, or_empty(auth_protocol_name(config.auth_protocol)),
                             texts.auth_key, or_empty(priv_protocol_name(config.priv_protocol)),
                             texts.priv_key});
}

bool write_user(const SNMP_CONFIG &config, const ConfigTexts &texts) {
    return replace_file(snmpd_var_conf, user_definition(config, texts), owner_only) &&
           replace_file_not_linked(new_user_flag, fmt::format("User {}", texts.user));
}

int copy_to_field(char *buffer, const std::optional<std::string> &value) {
    copy_text(buffer, text_room, value.value_or(""));
    return value ? 0 : -1;
}

} // namespace

int Is_SNMP_Enable() { return service_enabled.get(); }
int Enable_SNMP() { return service_enabled.set(true) ? 0 : -1; }

int Disable_SNMP() {
    if (!service_enabled.set(false))
        return -1;
    return Stop_SNMP_Service();
}

int Start_SNMP_Service() { return script_result("start"); }
int Stop_SNMP_Service() { return script_result("stop"); }
int restart_snmpd() { return script_result("restart"); }

int Is_SNMPTrap_Enable() { return trap_enabled.get(); }
int Enable_SNMPTrap() { return trap_enabled.store(trap_enabled.word(true)); }
int Disable_SNMPTrap() { return trap_enabled.store(trap_enabled.word(false)); }

int Set_SNMPTrap_Conf(const char *trap_community, const char *host) {
    if (!trap_community || !host)
        return -EIO;
    IniFile loaded = IniFile::for_writing(main_config);
    community.set(loaded, trap_community);
    trap_host_ip.set(loaded, host);
    return zero_or_eio(loaded && loaded.save());
}

int Get_SNMPTrap_Conf(char *trap_community, char *host) {
    if (!trap_community || !host)
        return -1;
    const IniFile loaded{main_config};
    copy_text(trap_community, text_room, community.get(loaded));
    copy_text(host, text_room, trap_host_ip.get(loaded));
    return 0;
}

int Set_SNMP_Conf(const char *read_community, const char *contact, const char *location) {
    if (!read_community || !contact || !location || !fits_a_word(read_community) || has_line_break(contact) ||
        has_line_break(location))
        return -1;
    const Directive directives[] = {
        {"syscontact", contact}, {"syslocation", location}, {"rocommunity", read_community}};
    const LockFile lock{agent_files_lock};
    if (!lock)
        return -1;
    const auto text = read_file_or_empty(snmpd_conf);
    return text && replace_file(snmpd_conf, set_directives(*text, directives)) ? 0 : -1;
}

int Get_SNMP_Conf(char *read_community, char *contact, char *location) {
    if (!read_community || !contact || !location)
        return -1;
    const std::string text = read_file(snmpd_conf).value_or("");
    const int results[] = {copy_to_field(read_community, directive_value(text, "rocommunity")),
                           copy_to_field(location, directive_value(text, "syslocation")),
                           copy_to_field(contact, directive_value(text, "syscontact"))};
    return std::ranges::find(results, -1) == std::end(results) ? 0 : -1;
}

int Get_SNMP_Config(SNMP_CONFIG *config) {
    if (!config)
        return -1;
    *config = {};
    const IniFile loaded{main_config};
    config_record.read(loaded, *config);
    for (int n = 1; n <= SNMP_TRAP_HOSTS; ++n) {
        const std::string mask = event_mask.named(numbered(event_mask, n)).get(loaded);
        if (mask.empty())
            continue;
        config->traps[n - 1].event_mask = static_cast<unsigned>(leading_int(mask));
        copy_text(config->traps[n - 1].host, trap_host.named(numbered(trap_host, n)).get(loaded));
    }
    config->trap_count = SNMP_TRAP_HOSTS;
    config->notify_type = static_cast<unsigned>(notify_type.get(loaded));
    return 0;
}

// The settings are stored in one step before the agent's files, which are rewritten as a whole: a failure
// in these leaves the settings stored and the old files in place. The engine id is stored on its own, once
// the restarted agent has made it.
int Set_SNMP_Config(const SNMP_CONFIG *config) {
    const auto texts = config ? texts_of(*config) : std::nullopt;
    if (!texts || !names_its_protocols(*config))
        return -1;
    SNMP_CONFIG old;
    Get_SNMP_Config(&old);
    App_Post_Process("snmp", config->service_enable ? "start" : "stop");
    if (!store_settings(*config, *texts))
        return -EIO;
    const LockFile lock{agent_files_lock};
    if (!lock || Backup_SNMP_Config() != 0)
        return -1;
    if (!replace_file(snmpd_conf, set_directives("", agent_directives(*config, *texts)))) {
        Restore_SNMP_Config();
        return -1;
    }
    bool changed = false;
    if (!same_user(*config, old)) {
        if (!write_user(*config, *texts)) {
            Restore_SNMP_Config();
            return -1;
        }
        changed = true;
    }
    changed = changed || config->listen_port != old.listen_port ||
              config->service_enable != old.service_enable ||
              (config->version != 3 && std::strcmp(config->community, old.community) != 0);
    if (!changed)
        return 0;
    if (!config->service_enable) {
        Stop_SNMP_Service();
        return 0;
    }
    restart_snmpd();
    char id[64];
    return Get_SNMP_Engine_ID(id, sizeof id) != 0 || engine_id.set(id) ? 0 : -EIO;
}

// The copy keeps the agent's secrets in /tmp, where anyone may put a link at its name first, or a file of
// their own that a restore would make the agent's configuration.
int Backup_SNMP_Config() {
    if (!exists(snmpd_conf))
        return 0;
    const auto text = read_file(snmpd_conf);
    return text && replace_file_not_linked(backup_copy, *text, owner_only) ? 0 : copy_failed;
}

int Restore_SNMP_Config() {
    const auto text = read_own_file_not_linked(backup_copy);
    return text && replace_file(snmpd_conf, *text, owner_only) ? 0 : copy_failed;
}

int Get_SNMP_Engine_ID(char *buffer, int size) {
    const auto state = read_file(agent_state);
    if (!state)
        return -EL3RST;
    const auto id = engine_id_in(*state);
    if (!id)
        return -6;
    copy_text(buffer, size, *id);
    return 0;
}
