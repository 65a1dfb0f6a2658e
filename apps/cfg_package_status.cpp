#include <ostra/apps/package_status.h>

#include "apps/packages.h"
#include "core/ini_file.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <sys/sysinfo.h>

using namespace ostra;

namespace {

constexpr char run_status_file[] = "/etc/zpkg_run_status";
constexpr char stop_status_file[] = "/etc/zpkg_stop_status";
constexpr char status_key[] = "Status";
constexpr int unknown = -1;

constexpr Number stop_time = Key{"system_info", "stop_time", "/etc/zpkg_stop_info", Via::field}.as_number(-1);
constexpr Key registered_name{"", "Name", keys::zpkg_conf, Via::field};
constexpr Key operating_status{"", "Operating_Status", keys::zpkg_conf, Via::field};
constexpr Key timeout{"", "Timeout", keys::zpkg_conf, Via::field};
constexpr Key check_official_key{"ZPKG Management", "Check_Official"};
constexpr Switch check_official = check_official_key.as_switch(Default::off, OnWhen::is_true);

/// The texts of the registry are read into 32 bytes.
constexpr size_t status_width = 31;
constexpr int default_limit = 180;
constexpr unsigned longest_limit = 1800;
/// How long a status stays: a short while for a state of 0 or 1, else eight hours.
constexpr unsigned short_window = 180;
constexpr unsigned long_window = 28800;

long uptime() {
    struct sysinfo info {};
    return sysinfo(&info) == 0 ? info.uptime : 0;
}

/// A package name that can stand as a section name.
bool is_section_name(std::string_view name) { return !name.empty() && !contains_any(name, "[]\r\n"); }

/// The limit of an operation from "install,other"; none for other operations.
std::optional<unsigned> limit_of(int op, std::string_view timeouts) {
    if (op < 3 || op > 5)
        return std::nullopt;
    const size_t comma = timeouts.find(',');
    int limit = default_limit;
    if (comma != std::string_view::npos)
        limit = leading_int(op == 3 ? timeouts.substr(0, comma) : timeouts.substr(comma + 1));
    if (limit == 0)
        return default_limit;
    return std::min(static_cast<unsigned>(limit), longest_limit);
}

std::string first_chars(std::string text) {
    text.resize(std::min(text.size(), status_width));
    return text;
}

} // namespace

int set_zpkg_status(const char *name, int status, const char *key, const char *path) {
    if (!name || !key || !path || !is_section_name(name))
        return -1;
    (void)create_if_missing(path, 0600); // write failures are not reported
    (void)Key{name, key, path, Via::field}.write(std::to_string(status));
    return 0;
}

int get_zpkg_status(const char *name, const char *key, const char *path) {
    if (!name || !key || !path)
        return unknown;
    const std::string registered = registered_name.in(name).as_text().get();
    if (registered.substr(0, 127).empty())
        (void)Conf_Remove_Section(path, name); // a package that is no longer registered
    return Key{name, key, path, Via::field}.as_number(unknown).get();
}

int Set_Zpkg_Run_Status(const char *name, int status) {
    return set_zpkg_status(name, status, status_key, run_status_file);
}
int Set_Zpkg_Stop_Status(const char *name, int status) {
    return set_zpkg_status(name, status, status_key, stop_status_file);
}
int Get_Zpkg_Run_Status(const char *name) { return get_zpkg_status(name, status_key, run_status_file); }
int Get_Zpkg_Stop_Status(const char *name) { return get_zpkg_status(name, status_key, stop_status_file); }

int Update_Zpkg_Run_Status_Conf() {
    IniFile statuses{run_status_file};
    bool changed = false;
    for (const std::string &section : statuses.sections())
        if (statuses.get(section, status_key).empty()) {
            statuses.set(section, status_key, unknown);
            changed = true;
        }
    if (changed)
        (void)statuses.save(); // the gaps are filled again next time
    return 0;
}

int Get_Zpkg_Stop_Time() { return stop_time.get(); }

int Set_Zpkg_Operation_Status(const char *name, int op, int state, int flag) {
    if (!name)
        return -1;
    const std::string status = first_chars(fmt::format("{}:{}:{}:{}", op, state, uptime(), flag));
    return operating_status.in(name).store(status);
}

void Get_Zpkg_Operation_Status(const char *name, int *op, int *state, int *timed_out, int *flag) {
    if (!name)
        return;
    const std::string status = first_chars(operating_status.in(name).as_text().get());
    const std::string timeouts = first_chars(timeout.in(name).as_text().get());
    Get_Zpkg_Operation_Status_From_String(name, op, state, timed_out, flag, status.c_str(), timeouts.c_str());
}

void Get_Zpkg_Operation_Status_From_String(const char *name, int *op, int *state, int *timed_out, int *flag,
                                           const char *status_text, const char *timeout_text) {
    if (!name || !status_text || !timeout_text)
        return;
    if (!*status_text) {
        store(op, -1);
        store(state, -1);
        store(timed_out, 0);
        return;
    }
    const long now = uptime();
    const std::vector<std::string_view> fields = split(status_text, ':');
    const auto field = [&](size_t index) { return index < fields.size() ? leading_int(fields[index]) : 0; };
    const int operation = field(0), status_state = field(1), written = field(2), status_flag = field(3);
    store(op, operation);
    store(state, status_state);
    store(flag, status_flag);
    const auto since = static_cast<int32_t>(static_cast<uint32_t>(now - written));
    const auto limit = limit_of(operation, timeout_text);
    store(timed_out, limit && status_flag > 0 && (since < 0 || static_cast<unsigned>(since) > *limit));

    const unsigned window = status_state == 0 || status_state == 1 ? short_window : long_window;
    if (static_cast<uint32_t>(since) > window)
        (void)operating_status.in(name).remove(); // a later reader finds nothing either way
}

int Set_ZPKG_Check_Official(int on) {
    (void)check_official.set(on);
    return 0;
}

int Check_Official_ZPKG() { return 0; }
