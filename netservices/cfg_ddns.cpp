#include <ostra/netservices/ddns.h>

#include "core/crontab.h"
#include "core/file_edit.h"
#include "core/keys/main_conf.h"
#include "core/record.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/core/crontab.h>
#include <ostra/network/interfaces.h>
#include <ostra/platform/encoders.h>
#include <ostra/system/clock.h>
#include <type_traits>

using namespace ostra;

namespace {

constexpr char ddns[] = "DDNS";
constexpr char working_copy[] = "/var/ddns_tmp.conf";
constexpr char result_file[] = "/tmp/ddns.result";
constexpr char external_ip_file[] = "/tmp/external_ip";
constexpr char noip_config[] = "/etc/config/no-ip2.conf";
constexpr const char *address_copies[] = {"/var/ddns_extranl_ip", "/etc/config/ddns_extranl_ip"};
constexpr int password_kind = 100;
constexpr size_t longest_password = 511;
constexpr int noip_server = 5;
constexpr int selfhost_server = 9;

constexpr Key in_main(ZString name) { return Key{ddns, name}; }
constexpr Key in_copy(ZString name) { return Key{ddns, name, working_copy}; }

constexpr Switch supported = in_main("Support").as_switch(Default::on, OnWhen::is_true);
constexpr Switch enabled = in_main("Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Switch wildcard = in_main("Wildcard Support").as_switch(Default::off, OnWhen::is_true);
constexpr Switch backup_mx = in_main("Backup MX").as_switch(Default::off, OnWhen::is_true);
constexpr Text user_name = in_main("User Name").as_text();
constexpr Text host_name = in_main("Host Name").as_text();
constexpr Text mail_exchanger = in_main("Mail Exchanger").as_text();
constexpr Text device = in_main("Device").as_text("eth0");
constexpr Text config_file = in_main("Config File").as_text("/etc/ddns_update.conf");
constexpr Text ip_address = in_main("IP Address").as_text();
constexpr Number ddns_type = in_main("DDNS Type").as_number(0);
constexpr Number server_type = in_main("Server Type").as_number(0);
constexpr Number check_minutes = in_main("Check External IP").as_number(0);
constexpr Number alt_port = in_main("Alt Port").as_number(80);
constexpr Number use_local_ip = in_main("Use Local IP").as_number(0);
constexpr Text encoded_password = in_main("ePassword").as_text();
constexpr Text clear_password = in_main("Password").as_text();

constexpr Switch enabled_in_copy = in_copy("Enable").as_switch(Default::on, OnWhen::is_true);
constexpr Text last_checked = in_copy("Connection IP Last Checked").as_text("--");
constexpr Text next_check = in_copy("Next Check for Connection IP").as_text("--");
constexpr Text last_update = in_copy("Last DDNS Update Time").as_text();
constexpr Number server_response = in_copy("Update Server Response").as_number(0);

constexpr Text gateway_device = keys::default_gw_device.as_text("eth0");

using F = Field<DDNS_INFO>;

// The account and options as the main file and the working copy keep them; the working copy has its own
// defaults for the switches, and takes "Alt Port" and "Use Local IP" from the main file.
constexpr F main_fields[] = {
    {&DDNS_INFO::support, supported},
    {&DDNS_INFO::enable, enabled},
    {&DDNS_INFO::wildcard, wildcard},
    {&DDNS_INFO::backup_mx, backup_mx},
    {&DDNS_INFO::ddns_type, ddns_type},
    {&DDNS_INFO::server_type, server_type},
    F::text<&DDNS_INFO::user_name>(user_name),
    F::text<&DDNS_INFO::host_name>(host_name),
    F::text<&DDNS_INFO::mx>(mail_exchanger),
    F::text<&DDNS_INFO::device>(device),
    F::text<&DDNS_INFO::config_file>(config_file),
    F::text<&DDNS_INFO::ip>(ip_address),
    {&DDNS_INFO::check_minutes, check_minutes},
    {&DDNS_INFO::alt_port, alt_port},
    {&DDNS_INFO::use_local_ip, use_local_ip},
};
constexpr Fields main_record{main_fields};

constexpr F copy_fields[] = {
    F::text<&DDNS_INFO::user_name>(user_name.in_file(working_copy)),
    F::text<&DDNS_INFO::host_name>(host_name.in_file(working_copy)),
    F::text<&DDNS_INFO::mx>(mail_exchanger.in_file(working_copy)),
    F::text<&DDNS_INFO::device>(device.in_file(working_copy)),
    F::text<&DDNS_INFO::ip>(ip_address.in_file(working_copy)),
    F::text<&DDNS_INFO::config_file>(config_file.in_file(working_copy)),
    {&DDNS_INFO::support, supported.in_file(working_copy)},
    {&DDNS_INFO::enable, enabled_in_copy},
    {&DDNS_INFO::wildcard, wildcard.in_file(working_copy)},
    {&DDNS_INFO::backup_mx, backup_mx.in_file(working_copy)},
    {&DDNS_INFO::ddns_type, ddns_type.in_file(working_copy)},
    {&DDNS_INFO::server_type, server_type.in_file(working_copy)},
    {&DDNS_INFO::check_minutes, check_minutes.in_file(working_copy)},
    F{&DDNS_INFO::alt_port, alt_port.in_file(working_copy)}.written_when(
        [](const DDNS_INFO &info) { return info.alt_port > 0; }),
    F{&DDNS_INFO::use_local_ip, use_local_ip.in_file(working_copy)}.written_when(
        [](const DDNS_INFO &info) { return info.use_local_ip != 0; }),
};
constexpr Fields copy_record{copy_fields};

/// A field of the main file that is saved on its own terms, with the result that its failure gives.
struct Option {
    const F *field; ///< nothing for the password, which is stored encoded
    int code;
    bool (*same)(const DDNS_INFO &, const DDNS_INFO &);
};

template <auto member>
bool same(const DDNS_INFO &a, const DDNS_INFO &b) {
    if constexpr (std::is_array_v<std::remove_reference_t<decltype(a.*member)>>)
        return strncmp(a.*member, b.*member, sizeof(a.*member)) == 0;
    else
        return a.*member == b.*member;
}
template <auto member>
bool same_switch(const DDNS_INFO &a, const DDNS_INFO &b) {
    return (a.*member != 0) == (b.*member != 0);
}

constexpr Option user_option{&main_fields[6], -EINTR, same<&DDNS_INFO::user_name>};
constexpr Option password_option{nullptr, -EIO, same<&DDNS_INFO::password>};
constexpr Option host_option{&main_fields[7], -ENXIO, same<&DDNS_INFO::host_name>};
constexpr Option wildcard_option{&main_fields[2], -E2BIG, same_switch<&DDNS_INFO::wildcard>};
constexpr Option mx_option{&main_fields[8], -ENOEXEC, same<&DDNS_INFO::mx>};
constexpr Option backup_option{&main_fields[3], -EBADF, same_switch<&DDNS_INFO::backup_mx>};
constexpr Option device_option{&main_fields[9], -ECHILD, same<&DDNS_INFO::device>};
constexpr Option type_option{&main_fields[4], -EAGAIN, same<&DDNS_INFO::ddns_type>};
constexpr Option server_option{&main_fields[5], -ENOMEM, same<&DDNS_INFO::server_type>};
constexpr Option ip_option{&main_fields[11], -EFAULT, same<&DDNS_INFO::ip>};
constexpr Option check_option{&main_fields[12], -ENOTBLK, same<&DDNS_INFO::check_minutes>};
constexpr Option alt_port_option{&main_fields[13], -ENOTBLK, same<&DDNS_INFO::alt_port>};
constexpr Option local_ip_option{&main_fields[14], -EBUSY, same<&DDNS_INFO::use_local_ip>};

/// What Restore_DDNS_Info puts back, in its order.
constexpr const Option *restored[] = {&user_option,   &password_option, &host_option,   &wildcard_option,
                                      &mx_option,     &backup_option,   &device_option, &type_option,
                                      &server_option, &ip_option,       &check_option};
/// What a save compares with the stored settings before the address is looked up.
constexpr const Option *compared[] = {&user_option,   &password_option, &host_option,    &wildcard_option,
                                      &mx_option,     &backup_option,   &device_option,  &type_option,
                                      &server_option, &alt_port_option, &local_ip_option};
/// What a failed update puts back: all that a save may have written.
constexpr const Option *restored_after_update[] = {
    &user_option,   &password_option, &host_option,    &wildcard_option, &mx_option,
    &backup_option, &device_option,   &type_option,    &server_option,   &ip_option,
    &check_option,  &alt_port_option, &local_ip_option};

Malloced<char> encode(std::string_view clear) {
    const std::string text{clear};
    return Malloced<char>{Password_Encode(text.c_str(), static_cast<int>(text.size()), password_kind)};
}

std::optional<std::string> decode(std::string_view encoded) {
    const std::string text{encoded};
    const Malloced<char> clear{Password_Decode(text.c_str(), static_cast<int>(text.size()), password_kind)};
    return clear ? std::optional<std::string>{clear.get()} : std::nullopt;
}

/// Sets the encoded password and drops the clear one; false when the text cannot be stored or encoded.
bool put_password(IniFile &file, std::string_view clear) {
    if (has_line_break(clear))
        return false;
    const Malloced<char> sealed = encode(clear.substr(0, longest_password));
    if (!sealed)
        return false;
    encoded_password.set(file, sealed.get());
    file.remove(ddns, clear_password.name);
    return true;
}

/// The password of a file, moving one that an older release left in clear to its encoded key.
std::string read_password(ZString path) {
    const FileLock lock{path, FileLock::write};
    const IniFile loaded{path};
    if (const std::string encoded = encoded_password.get(loaded); !encoded.empty())
        return decode(encoded).value_or("");
    const std::string clear = clear_password.get(loaded);
    if (clear.empty())
        return {};
    const Malloced<char> sealed = encode(clear);
    if (!sealed)
        return {};
    IniFile file = IniFile::for_writing(path);
    if (file) {
        encoded_password.set(file, sealed.get());
        file.remove(ddns, clear_password.name);
        (void)file.save();
    }
    return decode(sealed.get()).value_or(clear);
}

/// Writes the options that `wanted` picks into the main file in one replacement: 0, or the code of the
/// first of them when one cannot be stored or the replacement fails.
template <typename Wanted>
int write_options(const DDNS_INFO &info, std::span<const Option *const> options, Wanted wanted) {
    int first = 0;
    for (const Option *option : options)
        if (wanted(*option)) {
            first = option->code;
            break;
        }
    if (first == 0)
        return 0;
    IniFile main = IniFile::for_writing(main_config);
    if (!main)
        return first;
    for (const Option *option : options) {
        if (!wanted(*option))
            continue;
        if (!option->field) {
            const auto clear = record_text(info.password);
            if (!clear || !put_password(main, *clear))
                return option->code;
        } else if (option->field->can_store(info)) {
            option->field->write(main, info, {});
        } else {
            return option->code;
        }
    }
    return main.save() ? 0 : first;
}

int restore_options(const DDNS_INFO &info, std::span<const Option *const> options) {
    return write_options(info, options, [](const Option &) { return true; });
}

/// A moment that the working copy keeps in seconds, as the web interface shows it.
std::string time_of_day(const std::string &stored) {
    if (stored == "--")
        return stored;
    char text[64] = "";
    (void)Change_Time_To_String(static_cast<time_t>(leading_integer(stored)), text, 0);
    return std::string{field_text(text)};
}

std::string date_and_time(const std::string &stored) {
    const auto moment = static_cast<time_t>(leading_integer(stored));
    char date[64] = "";
    char time[64] = "";
    (void)Change_Date_To_String(moment, date);
    (void)Change_Time_To_String(moment, time, 0);
    return fmt::format("{} {}", field_text(date), field_text(time));
}

bool write_enable(bool on) {
    const bool main = enabled.set(on);
    const bool copy = enabled_in_copy.set(on);
    return main && copy;
}

int remove_crontab_lines(std::string_view pattern) {
    return Command{"/bin/sed", "-i", pattern, crontab_file}.run().wait_status();
}

void append_crontab_line(std::string_view line) { (void)append_file(crontab_file, std::string{line} + '\n'); }

std::string check_line(int minutes) {
    constexpr char script[] = "/etc/init.d/check_ddns_external_ip.sh 1>/dev/null 2>/dev/null";
    if (minutes == 60)
        return fmt::format("0 * * * * {}", script);
    if (minutes > 0)
        return fmt::format("*/{} * * * * {}", minutes, script);
    return {};
}

void drop_crontab_lines() {
    {
        const FileLock lock{crontab_file, FileLock::write};
        (void)remove_crontab_lines("/ddns_update.sh/d");
        (void)remove_crontab_lines("/check_ddns_external_ip.sh/d");
    }
    (void)Reload_Crontab();
}

void install_crontab_lines() {
    {
        const FileLock lock{crontab_file, FileLock::write};
        (void)remove_crontab_lines("/ddns_update.sh/d");
        append_crontab_line("0 5 * * * /etc/init.d/ddns_update.sh");
        (void)remove_crontab_lines("/check_ddns_external_ip.sh/d");
        append_crontab_line(check_line(check_minutes.get()));
    }
    (void)Reload_Crontab();
}

void stop_noip() {
    (void)Command{"/sbin/daemon_mgr", "noip2", "stop", "/usr/sbin/noip2 1>/dev/null 2>/dev/null"}.run();
}

void selfhost_offline() { (void)init_script("selfhost-updater.sh", "offline"); }

/// The result code of the last update, when the scripts left one. Anyone may put a file or a FIFO at its
/// name in /tmp: only the system's own file tells a result.
std::optional<int> update_result() {
    const auto text = read_own_file_not_linked(result_file);
    if (!text)
        return std::nullopt;
    return leading_int(first_line(*text).substr(0, 15));
}

/// The address that the provider should see, and the two files that keep it for the scripts.
void find_external_address(DDNS_INFO &info) {
    if (info.use_local_ip) {
        NIC_INFO wan{};
        (void)NIC_Get_Info(&wan, 1);
        copy_text(info.ip, field_text(wan.ip));
        return;
    }
    (void)remove_file(external_ip_file);
    {
        const Fd output =
            open_fd(external_ip_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (!output)
            return;
        (void)Command{"/etc/init.d/get_external_ip.sh"}.output_to(output.get()).run();
    }
    const auto text = read_file(external_ip_file);
    if (!text)
        return;
    std::string_view address = std::string_view{*text}.substr(0, 19);
    address = address.substr(0, address.find('\n'));
    if (address.empty())
        return;
    copy_text(info.ip, address);
    for (const char *copy : address_copies)
        (void)replace_file(copy, std::string{address} + '\n');
}

/// Hands the account to the No-IP client, which keeps the name current by itself.
void set_up_noip(const DDNS_INFO &info) {
    (void)remove_file(result_file);
    (void)remove_file(noip_config);
    const int interval = info.check_minutes ? info.check_minutes : 5;
    const std::string gateway = gateway_device.get();
    Command client{"/usr/sbin/noip2c",
                   "-C",
                   "-u",
                   field_text(info.user_name),
                   "-p",
                   field_text(info.password),
                   "-n",
                   field_text(info.host_name),
                   "-U",
                   interval};
    const std::string state = fmt::format("/sys/class/net/{}/operstate", gateway);
    if (Command{"/bin/grep", "up", state}.run().succeeded())
        client.add({"-I", gateway});
    (void)client.run();
}

int read_record(DDNS_INFO &info, const Fields<DDNS_INFO> &record, ZString password_file) {
    const IniFile loaded{record.file()};
    record.read(loaded, info);
    copy_text(info.password, read_password(password_file));
    return 1;
}

} // namespace

int Is_DDNS_Support() { return supported.get() ? 1 : 0; }
int Is_DDNS_Enable() { return enabled.get() ? 1 : 0; }
int Is_Wildcard_Support() { return wildcard.get() ? 1 : 0; }
int Is_DDNS_BackupMX() { return backup_mx.get() ? 1 : 0; }
int Wildcard_Support(int value) { return wildcard.store(wildcard.word(value == 1)); }
int DDNS_BackupMX(int value) { return backup_mx.store(backup_mx.word(value == 1)); }

int Get_DDNS_User_Name(char *buffer, int size) { return user_name.copy_to(buffer, size); }
int Get_DDNS_Host(char *buffer, int size) { return host_name.copy_to(buffer, size); }
int Get_DDNS_MX(char *buffer, int size) { return mail_exchanger.copy_to(buffer, size); }
int Get_DDNS_Device(char *buffer, int size) { return device.copy_to(buffer, size); }
int Get_DDNS_Config_File(char *buffer, int size) { return config_file.copy_to(buffer, size); }
int Get_DDNS_IP_Address(char *buffer, int size) { return ip_address.copy_to(buffer, size); }
int Set_DDNS_User_Name(const char *text) { return user_name.store(text); }
int Set_DDNS_Host(const char *text) { return host_name.store(text); }
int Set_DDNS_MX(const char *text) { return mail_exchanger.store(text); }
int Set_DDNS_Device(const char *text) { return device.store(text); }
int Set_DDNS_IP_Address(const char *text) { return ip_address.store(text); }
int Get_DDNS_Type() { return ddns_type.get(); }
int Get_DDNS_Server() { return server_type.get(); }
int Get_DDNS_Check_IP() { return check_minutes.get(); }
int Set_DDNS_Type(int type) { return ddns_type.set(type) ? 1 : 0; }
int Set_DDNS_Server(int type) { return server_type.set(type) ? 1 : 0; }
int Set_DDNS_Check_IP(int minutes) { return check_minutes.set(minutes) ? 1 : 0; }

int Get_DDNS_User_Password(char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    copy_text(buffer, size, read_password(main_config));
    return 0;
}

int Set_DDNS_User_Password(const char *text) {
    if (!text)
        return 0;
    const FileLock lock{main_config, FileLock::write};
    IniFile main = IniFile::for_writing(main_config);
    return main && put_password(main, text) && main.save() ? 1 : 0;
}

int Check_DDNS_Info(const DDNS_INFO *info) {
    if (!info)
        return -1;
    if (!info->user_name[0])
        return 14;
    if (!info->password[0])
        return 15;
    if (!info->host_name[0])
        return 16;
    return 0;
}

int Get_DDNS_Info(DDNS_INFO *info) {
    if (!info)
        return 0;
    (void)read_record(*info, main_record, main_config);
    const IniFile copy{working_copy};
    copy_text(info->last_check, time_of_day(last_checked.get(copy)));
    copy_text(info->next_check, time_of_day(next_check.get(copy)));
    copy_text(info->last_update, date_and_time(last_update.get(copy)));
    info->response = server_response.get(copy);
    return 1;
}

int Get_DDNS_TEMP_Info(DDNS_INFO *info) {
    if (!info)
        return 0;
    (void)read_record(*info, copy_record, working_copy);
    const IniFile main{main_config};
    info->alt_port = alt_port.get(main);
    info->use_local_ip = use_local_ip.get(main);
    return 1;
}

int Set_DDNS_TEMP_Info(const DDNS_INFO *info) {
    if (!info)
        return 0;
    const auto clear = record_text(info->password);
    if (!clear)
        return 0;
    const FileLock lock{working_copy, FileLock::write};
    IniFile copy = IniFile::for_writing(working_copy);
    return copy && copy_record.write(copy, *info) && put_password(copy, *clear) && copy.save() ? 1 : 0;
}

int Restore_DDNS_Info(const DDNS_INFO *info) {
    if (!info)
        return -EINTR;
    return restore_options(*info, restored);
}

int Enable_DDNS(int on) {
    const int server = server_type.get();
    if (on == 0) {
        (void)write_enable(false);
        if (server == selfhost_server)
            selfhost_offline();
        if (server == noip_server) {
            stop_noip();
            return 0;
        }
        drop_crontab_lines();
        return 0;
    }
    if (on != 1)
        return 0;
    const bool was_on = enabled.get();
    (void)write_enable(true);
    if (server != noip_server)
        install_crontab_lines();
    (void)init_script("ddns_update_for_cgi.sh");
    const std::optional<int> code = update_result();
    if (!code && server != noip_server)
        return 0;
    if (code && *code != 0) {
        (void)write_enable(was_on);
        if (!was_on && server != noip_server)
            drop_crontab_lines();
        return *code;
    }
    if (server != noip_server)
        return 0;
    drop_crontab_lines();
    return 0;
}

int Set_DDNS_Info(DDNS_INFO *info) {
    if (!info)
        return -EINVAL;
    if (info->enable != 1) {
        const int result = Enable_DDNS(0);
        (void)Set_DDNS_TEMP_Info(info);
        return result;
    }
    if (const int missing = Check_DDNS_Info(info))
        return missing;
    DDNS_INFO stored{};
    if (!Get_DDNS_Info(&stored))
        return -EACCES;

    const auto differs = [&](const Option &option) { return !option.same(*info, stored); };
    bool changed = std::ranges::any_of(compared, [&](const Option *option) { return differs(*option); });
    if (const int failed = write_options(*info, compared, differs))
        return failed;
    changed = changed || !stored.enable;

    find_external_address(*info);
    const bool new_address = differs(ip_option);
    if (const int failed =
            write_options(*info, std::array{&ip_option, &check_option}, [&](const Option &option) {
                return differs(option) && (&option == &check_option || new_address);
            }))
        return failed;
    if (!new_address && !changed && !differs(check_option))
        return 0;

    (void)Set_DDNS_TEMP_Info(info);
    if (stored.server_type == noip_server)
        stop_noip();
    if (info->server_type != selfhost_server) {
        if (stored.server_type == selfhost_server)
            selfhost_offline();
        if (info->server_type == noip_server)
            set_up_noip(*info);
    }
    const int update = Enable_DDNS(1);
    if (update == 0)
        return 0;
    (void)Set_DDNS_TEMP_Info(&stored);
    (void)restore_options(stored, restored_after_update);
    if (stored.server_type == noip_server)
        (void)write_enable(false);
    return update;
}
