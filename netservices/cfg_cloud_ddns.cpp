#include <ostra/netservices/cloud_ddns.h>

#include "built_in.h"
#include "core/crontab.h"
#include "core/file_edit.h"
#include "netservices/cloud_relay.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstddef>
#include <ctime>
#include <fmt/format.h>
#include <ostra/core/crontab.h>
#include <ostra/platform/identity.h>
#include <sys/stat.h>

using namespace ostra;
using namespace ostra::cloud;

static_assert(sizeof(ZAVODDNS_INFO) == 824 && offsetof(ZAVODDNS_INFO, Check_Interval) == 268 &&
              offsetof(ZAVODDNS_INFO, Reserved2) == 272 && offsetof(ZAVODDNS_INFO, Wan_IP) == 529 &&
              offsetof(ZAVODDNS_INFO, Last_Check_Time) == 792 &&
              offsetof(ZAVODDNS_INFO, Next_Check_Time) == 800 &&
              offsetof(ZAVODDNS_INFO, Last_Update_Time) == 808 &&
              offsetof(ZAVODDNS_INFO, Return_Code) == 816);

namespace {

constexpr int hourly = 60;
constexpr char check_tool[] = "zddns_check";
constexpr size_t shortest_name = 3;
constexpr size_t longest_name = 30;
constexpr size_t shortest_code = 6;
constexpr size_t longest_code = 20;

constexpr Number check_interval = in_record("Check External IP").as_number(hourly);
constexpr Number check_interval_in_ram = in_ram("Check External IP").as_number(hourly);
constexpr Text host_name = in_record("Host Name").as_text();
constexpr Text service_domain = in_record("Domain Name Server").as_text(built_in::skyrelay_domain_1);
constexpr Number return_code = in_record("Return Code").as_number(1);
constexpr Number return_code_in_ram = in_ram("Return Code").as_number(1);
constexpr Number check_count = in_ram("Count").as_number(30);
constexpr Text last_check = in_ram("Last CkExIP Time").as_text("0");
constexpr Text next_check = in_ram("Next CkExIP Time").as_text("0");
constexpr Text last_update_in_ram = in_ram("Last Update Time").as_text("0");
constexpr ZString return_code_name = "Return Code";
constexpr ZString last_update_name = "Last Update Time";
constexpr ZString check_interval_name = "Check External IP";

constexpr std::string_view reserved_names[] = {
    "www",       "ftp",        "mail",      "shop",         "file",  "files",   "zavo",     "wiki",
    "community", "forum",      "download",  "firmware",     "RD",    "DQV",     "Sales",    "hr",
    "finance",   "accounting", "warehouse", "NVR",          "NMP",   "NAS",     "demo",     "tsd",
    "support",   "doc",        "marketing", "surveillance", "ODM",   "OEM",     "buffalo",  "synology",
    "thecus",    "iomaga",     "wd",        "seagate",      "dlink", "netgear", "readynas",
};
static_assert(std::size(reserved_names) == 39);

bool valid_code(const char *code) {
    const size_t length = or_empty(code).size();
    return code && length >= shortest_code && length <= longest_code;
}

/// A setting whose value is a secret: the file is made readable by its owner before the secret is in it.
int store_secret(const Key &key, const char *value) {
    static_cast<void>(chmod(key.file.c_str(), 0600));
    return key.store(value);
}

FormFields name_request(std::string_view subfunc, const char *host, const char *domain) {
    const Identity id = identity();
    FormFields fields{{"subfunc", std::string{subfunc}}, {"sn", id.serial}, {"mac", id.mac}};
    if (host)
        fields.insert(fields.end(), {{"dname", host}, {"qname", domain}});
    fields.insert(fields.end(), {{"key", id.key}, {"ver", "1.1"}});
    return fields;
}

int check_name(const char *host, const char *domain) {
    switch (Is_Valid_SkyRelay_Name(host)) {
    case 1:
        return SKYRELAY_NAME_INVALID;
    case 2:
        return SKYRELAY_NAME_TAKEN;
    default:
        return domain ? 0 : SKYRELAY_NAME_INVALID;
    }
}

/// Posts a request about the unit's name and records what the service made of it.
int name_change(std::string_view subfunc, const char *host, const char *domain) {
    const RequestFile request{name_request(subfunc, host, domain)};
    if (!request)
        return SKYRELAY_NO_FILE;
    return record_answer(post_file(request.path(), Endpoint::requests), true);
}

std::string crontab_line(int interval, const std::tm &now) {
    if (interval == hourly)
        return fmt::format("{} * * * * /sbin/zddns_check 2>/dev/null\n", now.tm_min);
    if (interval < hourly)
        return fmt::format("*/{} * * * * /sbin/zddns_check 2>/dev/null\n", interval);
    return "";
}

int64_t stored_time(const Text &setting) { return leading_integer(setting.get()); }

} // namespace

extern "C" {

int Enable_ZAVODDNS_Config(int on) {
    ensure_files();
    static_cast<void>(enabled_in_ram.set(on != 0));
    return enabled.set(on != 0) ? 1 : 0;
}

int Is_ZAVODDNS_Enabled(void) { return enabled.get() ? 1 : 0; }

int Get_ZAVODDNS_Check_IP(void) {
    const int minutes = check_interval.get();
    if (minutes > 0)
        return minutes;
    static_cast<void>(store_in_both(check_interval_name, std::to_string(hourly)));
    return hourly;
}

int Set_ZAVODDNS_Check_IP(int minutes) {
    ensure_files();
    const int written = store_in_both(check_interval_name, std::to_string(minutes));
    static_cast<void>(ZAVODDNS_Update_Crontab());
    return written;
}

int ZAVODDNS_Update_Crontab(void) {
    const int interval = Get_ZAVODDNS_Check_IP();
    const bool on = Is_ZAVODDNS_Enabled() == 1;
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Status edited = edit_file(crontab_file, [&](std::string_view text) {
        std::string kept;
        for (const std::string_view line : split_lines(text))
            if (!contains(line, check_tool))
                kept.append(line).append("\n");
        return on ? kept + crontab_line(interval, local) : kept;
    });
    if (!edited)
        return 1;
    static_cast<void>(Reload_Crontab());
    return 0;
}

int Get_ZAVODDNS_DNAME(char *host, int host_size, char *domain, int domain_size) {
    if (host == nullptr || domain == nullptr || host_size < 1 || domain_size < 1)
        return -1;
    copy_text(host, host_size, host_name.get());
    copy_text(domain, domain_size, service_domain.get());
    return 0;
}

int Set_ZAVODDNS_DNAME(const char *host, const char *domain) {
    if (!host || !domain)
        return -1;
    // Neither is written when the other could not be.
    if (has_line_break(host) || has_line_break(domain))
        return 0;
    ensure_files();
    const bool host_written = host_name.set(host);
    return service_domain.set(domain) && host_written ? 1 : 0;
}

int Get_ZAVODDNS_CloudKey(char *buffer, int size) { return cloud_key.copy_to(buffer, size); }

int Get_ZAVODDNS_CloudKey_Form_Ram(char *buffer, int size) { return cloud_key_in_ram.copy_to(buffer, size); }

int Set_ZAVODDNS_CloudKey(const char *code) {
    if (!valid_code(code))
        return -1;
    ensure_files();
    static_cast<void>(store_secret(cloud_key_in_ram, code));
    return store_secret(cloud_key, code);
}

int Set_ZAVODDNS_CloudKey_To_Ram(const char *code) {
    if (!valid_code(code))
        return -1;
    ensure_files();
    return store_secret(cloud_key_in_ram, code);
}

int Set_ZAVODDNS_Return_And_Update_Time(int code) {
    ensure_files();
    const std::string now = std::to_string(time(nullptr));
    const bool code_written = store_in_both(return_code_name, std::to_string(code)) != 0;
    const bool count_written = check_count.set(0);
    const bool time_written = store_in_both(last_update_name, now) != 0;
    return code_written && count_written && time_written ? 1 : 0;
}

int Set_ZAVODDNS_Check_Time(void) {
    ensure_files();
    const time_t now = time(nullptr);
    static_cast<void>(last_check.set(std::to_string(now)));
    const bool next_written = next_check.set(std::to_string(now + 60 * int64_t{check_interval_in_ram.get()}));
    static_cast<void>(check_count.set(check_count.get() + 1));
    return next_written ? 1 : 0;
}

int Get_ZAVODDNS_Information(ZAVODDNS_INFO *info) {
    if (!info)
        return -1;
    info->Enable = enabled_in_ram.get() ? 1 : 0;
    info->Check_Interval = check_interval_in_ram.get();
    copy_text(info->Wan_IP, wan_ip.get());
    info->Last_Update_Time = stored_time(last_update_in_ram);
    info->Next_Check_Time = stored_time(next_check);
    info->Last_Check_Time = stored_time(last_check);
    info->Return_Code = return_code_in_ram.get();
    return info->Return_Code;
}

int Is_Valid_SkyRelay_Name(const char *name) {
    const std::string_view text = or_empty(name);
    if (!name || text.size() < shortest_name || text.size() > longest_name)
        return 1;
    for (const char c : text)
        if (!is_letter_or_digit(c) && c != '.')
            return 1;
    return equals_any_ignoring_case(text, reserved_names) ? 2 : 0;
}

int Check_SkyRelay_Name_Ex(const char *host, const char *domain) {
    if (const int refused = check_name(host, domain))
        return refused;
    const RequestFile request{name_request("check", host, domain)};
    if (!request)
        return SKYRELAY_NO_FILE;
    switch (post_file(request.path(), Endpoint::requests).value_or(-100)) {
    case 0:
        return 0;
    case -103:
        return SKYRELAY_NAME_TAKEN;
    case -106:
        return SKYRELAY_KEY_REFUSED;
    default:
        return SKYRELAY_UNREACHABLE;
    }
}

int Check_SkyRelay_Name(const char *host, const char *domain) {
    const int first = Check_SkyRelay_Name_Ex(host, domain);
    if (first != SKYRELAY_KEY_REFUSED)
        return first;
    char address[64] = "";
    if (Get_External_IP(address, sizeof address) == 0)
        static_cast<void>(wan_ip.set(address));
    const int second = Check_SkyRelay_Name_Ex(host, domain);
    return second == SKYRELAY_KEY_REFUSED ? SKYRELAY_UNREACHABLE : second;
}

int Set_SkyRelay_DDNS(const char *host, const char *domain) {
    if (const int refused = check_name(host, domain))
        return refused;
    return name_change("set", host, domain);
}

int Disable_SkyRelay_DDNS(void) { return name_change("disable", nullptr, nullptr); }

int Create_Update_PostFile(char *path_out, int size, const char *wan_ip_text) {
    if (!path_out || size < 1 || !wan_ip_text)
        return SKYRELAY_NO_FILE;
    int last = return_code_in_ram.get();
    if (last == 1) {
        last = return_code.get();
        static_cast<void>(return_code_in_ram.set(last));
    }
    FormFields fields;
    if (last != 0)
        fields = {{"subfunc", "set"}, {"dname", host_name.get()}, {"qname", service_domain.get()}};
    else
        fields = {{"subfunc", "update"}};
    const Identity id = identity();
    fields.insert(
        fields.end(),
        {{"sn", id.serial}, {"mac", id.mac}, {"key", id.key}, {"wanIP", wan_ip_text}, {"ver", "1.1"}});
    return write_request_to(fields, path_out, size);
}

int Update_SkyRelay_DDNS(const char *path) { return post_update(path, Endpoint::requests); }

int Try_SkyRelay_Server(void) {
    return post_body("subfunc=try", Endpoint::requests) == -101 ? 0 : SKYRELAY_UNREACHABLE;
}

} // extern "C"
