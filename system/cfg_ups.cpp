#include <ostra/system/ups.h>

#include "built_in.h"
#include "core/file_edit.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"
#include "system/render_ups.h"

#include <algorithm>
#include <fcntl.h>
#include <fmt/core.h>
#include <span>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(UPS_INFO) == 296 && sizeof(UPS_CLIENT_SLOT) == 36);

namespace {

constexpr char section[] = "UPS";
constexpr Switch supported{section, "Support", Default::off, OnWhen::boolean};
constexpr Switch serial_supported{section, "Serial UPS", Default::off, OnWhen::boolean};
constexpr Switch snmp_supported{section, "SNMP UPS", Default::off, OnWhen::boolean};
constexpr Switch usb_supported{section, "USB UPS", Default::on, OnWhen::boolean};
constexpr Switch enabled{section, "Enable", Default::off, OnWhen::is_true};
constexpr Number daemon_type{section, "Daemon Type", UPS_DAEMON_NUT};
constexpr Text ups_ip{section, "UPS IP", "0.0.0.0"};
constexpr Switch network_server{section, "Enable Network UPS Server", Default::off, OnWhen::boolean};
constexpr Text server_mode{section, "Server Mode"};
constexpr Text power_loss_mode{section, "Power Loss Mode", "Shutdown"};
constexpr Text ups_type{section, "UPS Type"};
constexpr Number shutdown_in{section, "Shutdown System In", 5};
constexpr Number standby_in{section, "Standby System In", 2};
constexpr Text ac_power{section, "AC Power", "OK"};
constexpr Text battery_power{section, "Battery Power", "OK"};
constexpr Text community{section, "community", built_in::ups_read_community};
constexpr Text valid_com{section, "ValidCOM", "1"};
constexpr Switch status_from_apcupsd{section, "Use Apcupsd", Default::off, OnWhen::is_true};
constexpr Switch status_from_nut{section, "Use Nut", Default::off, OnWhen::is_true};
constexpr Switch usb_by_apcupsd{section, "Apcupsd", Default::off, OnWhen::is_true};
constexpr Secret monitor_password{section, "Monitor Password"};
constexpr Secret write_community{section, "SNMP Write Community"};

constexpr char ups_conf[] = "/etc/config/ups/ups.conf";
constexpr Text driver{"zavoups", "driver", "", ups_conf};
constexpr Text driver_community{"zavoups", "community", "", ups_conf};
constexpr char upsmon_conf[] = "/etc/config/ups/upsmon.conf";
constexpr char upsd_conf[] = "/etc/config/ups/upsd.conf";
constexpr char factory_upsd_conf[] = "/etc/default_config/ups/upsd.conf";
constexpr char apcupsd_conf[] = "/etc/apcupsd/apcupsd.conf";
constexpr char kept_apcupsd_conf[] = "/etc/config/apcupsd.conf";
constexpr char snmp_script[] = "/etc/init.d/snmp_ups.sh";
constexpr char snmp_lock[] = "/var/lock/subsys/genpowerd";
constexpr char server_flag[] = "/tmp/ups_temp";
constexpr char standby_marker[] = "/tmp/ups_stop_service";

constexpr Daemon ups_tool{"upsutil"};
constexpr char ups_at_localhost[] = "zavoups@localhost";
constexpr size_t status_size = 256, apcupsd_line_size = 1024;

std::string password_or(const Secret &secret, const char *fallback) {
    std::string value = secret.get();
    return value.empty() ? fallback : value;
}

/// Texts that the monitor's and the server's files take as one word.
bool is_one_word(std::string_view text) { return !contains_any(text, " \t#\"\\\r\n"); }

/// The address of a network client, "Client<n>_IP".
constexpr Text client_ip_at{section, "", "0.0.0.0"};
Text client_ip(const std::string &key) { return client_ip_at.named(key); }
std::string client_key(int number) { return fmt::format("Client{}_IP", number); }

/// The monitor's line of the UPS; nothing when a text that goes into it is not one word. Only a unit that is
/// served by another names that server's address.
std::optional<std::string> monitor_line() {
    const std::string password = password_or(monitor_password, built_in::ups_monitor_password);
    const bool drives_the_ups = Is_UPS_Server_Mode() == 1;
    const std::string server = drives_the_ups ? "" : ups_ip.get();
    if (!is_one_word(server) || !is_one_word(password))
        return std::nullopt;
    return render_monitor_line(drives_the_ups, server, password);
}

/// The rest of the first line of a status tool's output that begins with `key`, its line feed kept: what
/// follows ": " in the NUT client's "key: value", or what follows the first 11 columns of the APC daemon's
/// "KEY      : value".
std::optional<std::string> status_value(const Command &tool, std::string_view key, bool after_colon) {
    const Outcome outcome = tool.capture();
    if (!outcome.started())
        return std::nullopt;
    std::string_view text = outcome.output;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == text.npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (!begins_with_key(line, key, "."))
            continue;
        if (!after_colon)
            return std::string{line.substr(std::min<size_t>(11, line.size()))};
        const size_t colon = line.find(':');
        return colon == line.npos ? std::string{}
                                  : std::string{line.substr(std::min(colon + 2, line.size()))};
    }
    return std::nullopt;
}

std::optional<std::string> nut_status(std::string_view key) {
    return status_value(Command{"/usr/bin/upsc", ups_at_localhost}, key, true);
}

std::optional<std::string> apc_status(std::string_view key) {
    return status_value(Command{"/sbin/apcaccess"}, key, false);
}

int copy_status(const std::optional<std::string> &found, char *value) {
    if (!found || !value)
        return -1;
    copy_text(value, status_size, *found);
    return 0;
}

/// A battery charge in percent, as good (1), low (0) or unknown (-1).
int charge_state(std::string_view percent) {
    const int charge = leading_int(percent);
    return charge >= 15 && charge <= 100 ? 1 : charge >= 0 && charge < 15 ? 0 : -1;
}

int word_state(std::string_view value, std::string_view good, std::string_view bad) {
    return value == good ? 1 : value == bad ? 0 : -1;
}

void end_pending_power_off() {
    for (const char *program : {"poweroff", "halt"})
        Daemon{program, "/bin/pidof"}.signal("-9");
}

/// Whether a marker that root's programs leave in /tmp is there: any account may put a file, link or FIFO of
/// its own at that name, and such a thing does not count.
bool root_left(const char *marker) { return is_own_regular_file(marker); }

void end_pending_standby() {
    if (root_left(standby_marker))
        return;
    Daemon{"ups_stop_service", "/bin/pidof"}.signal("-9");
    (void)remove_tree(standby_marker); // switching off goes on whatever is left of the marker
}

/// What follows `key` and its separator on the first line of the APC daemon's file that begins with it, and
/// a line feed.
std::optional<std::string> apcupsd_value(std::string_view text, std::string_view key) {
    for (const std::string_view line : split_lines(text))
        if (begins_with_key(line, key))
            return fmt::format("{}\n", line.substr(std::min(line.size(), key.size() + 1)));
    return std::nullopt;
}

/// Installs the APC daemon's file: the kept copy, replaced in one step, and the daemon's own copied from it.
int install_apcupsd_conf(std::string_view text) {
    // The file holds the SNMP write community: a new copy is no more open than the daemon's own file.
    const auto live = file_info(apcupsd_conf);
    const Permissions kept_as = exists(kept_apcupsd_conf) || !live
                                    ? Permissions{}
                                    : Permissions{live->st_mode & 0777, Owner{live->st_uid, live->st_gid}};
    return replace_file(kept_apcupsd_conf, text, kept_as) && copy_file(kept_apcupsd_conf, apcupsd_conf) ? 0
                                                                                                        : -1;
}

/// Sets several keys of the APC daemon's file in one installation; 0, or -1 with nothing written.
int set_apcupsd_keys(std::initializer_list<std::pair<std::string_view, std::string>> changes_list) {
    const std::span changes{changes_list.begin(), changes_list.size()};
    if (std::ranges::any_of(changes, [](const auto &change) { return has_line_break(change.second); }))
        return -1;
    const auto text = read_file(apcupsd_conf);
    if (!text)
        return -1;
    return install_apcupsd_conf(render_apcupsd_conf(*text, changes));
}

} // namespace

int Is_UPS_Support() { return supported.get(); }
int Has_Serial_UPS_Support() { return serial_supported.get(); }
int Has_SNMP_UPS_Support() { return snmp_supported.get(); }
int Has_USB_UPS_Support() { return usb_supported.get(); }
int Is_UPS_Enable() { return 1; }
int Get_Daemon_Type() { return daemon_type.get(); }
int Is_Network_UPS_Server_Enable() { return network_server.get(); }

int Set_UPS_IP(const char *ip) { return ups_ip.set(ip); }
int Set_UPS_Server_IP(const char *ip) { return zero_or_eio(ups_ip.set(ip)); }
int Enable_Network_UPS_Server(int on) { return zero_or_eio(network_server.set(on == 1)); }
int Set_Power_Loss_Mode(const char *mode) { return power_loss_mode.set(mode); }
int Set_UPS_Type(const char *type) { return ups_type.set(type); }
int Set_UPS_Shutdown_In(int minutes) { return shutdown_in.set(minutes); }
int Set_UPS_Standby_In(int minutes) { return standby_in.set(minutes); }
int Set_UPS_Community(const char *text) { return community.set(text); }
int Set_Power_Status(int value) { return ac_power.set(value == 1 ? "OK" : value == 0 ? "FAIL" : "UNKNOWN"); }
int Set_Battery_Status(int value) {
    return battery_power.set(value == 1 ? "OK" : value == 0 ? "LOW" : "UNKNOWN");
}

int Get_UPS_CLient_IP(UPS_CLIENT_SLOT *slots) {
    if (!slots)
        return -1;
    const IniFile config{main_config};
    for (int number = 1; number <= UPS_CLIENT_COUNT; ++number) {
        const std::string key = client_key(number);
        slots[number - 1] = {.number = number};
        copy_text(slots[number - 1].ip, client_ip(key).get(config));
    }
    return 0;
}

int Set_UPS_Client_IP(const UPS_CLIENT_SLOT *slots, int n) {
    if (n < 0 || n > UPS_CLIENT_COUNT || (n > 0 && !slots))
        return -1;
    const std::span clients{slots, static_cast<size_t>(n)};
    // An address that fills its field has no known end.
    const bool acceptable = std::ranges::all_of(clients, [](const UPS_CLIENT_SLOT &slot) {
        const auto ip = record_text(slot.ip);
        return slot.number >= 1 && slot.number <= UPS_CLIENT_COUNT && ip && is_one_word(*ip) &&
               !contains(*ip, "/");
    });
    if (!acceptable)
        return -1;
    bool allows_local = false;
    if (!edit_file(upsd_conf, [&](std::string_view text) {
            UpsdConf conf = render_upsd_conf(text, clients);
            allows_local = conf.allows_local;
            return std::move(conf.text);
        }))
        return -1;
    if (!allows_local)
        return 0;
    // The addresses are noted after the server's file is in place, all in one replacement.
    IniFile config = IniFile::for_writing(main_config);
    for (const UPS_CLIENT_SLOT &slot : clients)
        client_ip(client_key(slot.number)).set(config, std::string{field_text(slot.ip)});
    return config.save() ? 0 : -1;
}

int Get_UPS_Info(UPS_INFO *info) {
    if (!info)
        return -1;
    const IniFile config{main_config};
    *info = UPS_INFO{.support = Is_UPS_Support(),
                     .enable = Is_UPS_Enable(),
                     .shutdown_in = shutdown_in.get(config),
                     .power_status = Get_Power_Status(),
                     .battery_status = Get_Battery_Status(),
                     .daemon_type = daemon_type.get(config),
                     .standby_in = standby_in.get(config),
                     .network_server_enabled = network_server.get(config)};
    copy_text(info->ups_type, ups_type.get(config));
    copy_text(info->valid_com, valid_com.get(config));
    copy_text(info->ups_ip, ups_ip.get(config));
    copy_text(info->power_loss_mode, power_loss_mode.get(config));
    copy_text(info->community, community.get(config));
    return 0;
}

int Enable_UPS(int on) {
    if (!enabled.set(on == 1))
        return -EIO;
    const bool snmp = daemon_type.get() == UPS_DAEMON_SNMP;
    if (on == 1 && snmp) {
        driver_community.set(community.get());
        Command{snmp_script, "start"}.run();
        // The lock only tells the power daemon that a driver runs; the switch is what Enable_UPS answers.
        (void)touch(snmp_lock);
    } else if (on == 1) {
        ups_tool.signal("-USR1");
        Enable_UPSMON(Is_UPS_Server_Mode() == 1 && !Is_Network_UPS_Server_Enable() ? 0 : 1);
        driver_community.remove();
    } else {
        if (snmp) {
            Command{snmp_script, "stop"}.run();
            (void)remove_file(snmp_lock); // as when it is made; a lock that is not there needs no removing
        } else {
            ups_tool.signal("-USR2");
            Enable_UPSMON(0);
        }
        const std::string mode = power_loss_mode.get();
        if (mode == "Shutdown")
            end_pending_power_off();
        else if (mode == "Standby")
            end_pending_standby();
    }
    return 0;
}

int S_Enable_UPS(int on, const char *script) {
    if (!script)
        return -EINVAL;
    if (!enabled.set(on == 1))
        return -EIO;
    Command{script, on == 1 ? "start" : "stop"}.run();
    return 0;
}

int Enable_SNMP_UPS(int on) { return S_Enable_UPS(on, snmp_script); }

int Enable_UPSMON(int on) {
    if (on != 1) {
        // Switching the monitor off answers 0 as its callers have it; a factory file that cannot be copied
        // leaves the last one, whose monitor line the next switch-on rewrites.
        (void)copy_file(factory_upsd_conf, upsd_conf);
        return 0;
    }
    const std::optional<std::string> monitor = monitor_line();
    if (!monitor)
        return -1;
    const Status edited = edit_lines(upsmon_conf, [&](std::string_view line) -> std::optional<std::string> {
        return contains(line, "zavoups") ? *monitor : std::string{line};
    });
    return edited ? 0 : -1;
}

int Is_UPS_Server_Mode() {
    const auto drives_it = [] {
        if (root_left(server_flag))
            return true;
        const std::string name = Is_UPS_Driver_Running() ? driver.get() : "";
        return !name.empty() && !contains(name, "snmp-ups");
    };
    if (drives_it()) {
        server_mode.set(true_false.on);
        return 1;
    }
    const std::optional<std::string> stored = server_mode.find();
    if (!stored || stored->starts_with("TRUE"))
        server_mode.set(true_false.off);
    return 0;
}

int Reload_UPS_Daemon() { return Command{"/usr/sbin/upsd", "-c", "reload"}.run().exit_status(); }

// The driver check runs the copy of the client in /sbin, the status readers the one in /usr/bin.
int Is_UPS_Driver_Running() { return Command{"/sbin/upsc", ups_at_localhost}.run().succeeded(); }

int Set_Daemon_Type(int type) {
    if (usb_by_apcupsd.get() && type == UPS_DAEMON_APCUPSD) {
        // The type is written whatever becomes of the daemon's file, as callers have it.
        (void)set_apcupsd_keys(
            {{"UPSCABLE", "usb"}, {"UPSTYPE", "usb"}, {"DEVICE", "/dev/usb/hid/hiddev[0-15]"}});
        status_from_apcupsd.set(true);
    }
    return daemon_type.set(type);
}

int Set_APC_Snmp_Conf(int type, const UPS_INFO *info) {
    // An address that fills its field has no known end.
    const auto ip = info ? record_text(info->ups_ip) : std::nullopt;
    if (type == UPS_DAEMON_SNMP && (!ip || contains(*ip, ":") || has_line_break(*ip)))
        return -1;
    const int written = daemon_type.set(type);
    if (type != UPS_DAEMON_SNMP)
        return written;
    return set_apcupsd_keys(
        {{"UPSCABLE", "ether"},
         {"UPSTYPE", "snmp"},
         {"DEVICE",
          fmt::format("{}:161:APC:{}", *ip, password_or(write_community, built_in::ups_write_community))}});
}

int rw_apcupsd_conf(const char *key, char *value, int mode) {
    if (!key || !*key || !value || (mode != 0 && mode != 1) || (mode == 1 && has_line_break(value)))
        return -1;
    const auto text = read_file(apcupsd_conf);
    if (!text)
        return -1;
    if (mode == 0) {
        if (const auto found = apcupsd_value(*text, key))
            copy_text(value, apcupsd_line_size, *found);
        return 0;
    }
    const std::pair<std::string_view, std::string> change{key, value};
    return install_apcupsd_conf(render_apcupsd_conf(*text, {&change, 1}));
}

int Get_Power_Status() {
    if (status_from_apcupsd.get()) {
        const auto status = apc_status("STATUS");
        return !status ? -1 : status->starts_with("ONLINE") ? 1 : status->starts_with("ONBATT") ? 0 : -1;
    }
    if (status_from_nut.get()) {
        const auto status = nut_status("ups.status");
        if (!status)
            return -1;
        return std::ranges::count(split_words(*status), std::string_view{"OL"}) > 0 ? 1 : 0;
    }
    return word_state(ac_power.get(), "OK", "FAIL");
}

int Get_Battery_Status() {
    if (status_from_apcupsd.get()) {
        const auto charge = apc_status("BCHARGE");
        if (!charge)
            return -1;
        // A trace for the support staff, which the status does not depend on. Anyone may put a link of its
        // name into /tmp, so none is followed.
        if (const Fd trace = open_log_not_linked("/tmp/apc.log", 0644))
            (void)write_all(trace.get(), fmt::format("apcaccess_status={}\n", *charge));
        return charge_state(std::string_view{*charge}.substr(0, 5));
    }
    if (status_from_nut.get()) {
        const auto charge = nut_status("battery.charge");
        return charge ? charge_state(*charge) : -1;
    }
    return word_state(battery_power.get(), "OK", "LOW");
}

int get_nutaccess_status(const char *key, char *value) {
    if (!key)
        return -1;
    return copy_status(nut_status(key), value);
}

int get_apcaccess_status(const char *key, char *value) {
    if (!key)
        return -1;
    return copy_status(apc_status(key), value);
}
