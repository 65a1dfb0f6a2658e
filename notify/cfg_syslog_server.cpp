#include <ostra/notify/syslog_server.h>

#include "core/file_edit.h"
#include "core/ini_walk.h"
#include "core/record.h"
#include "core/service.h"
#include "notify/render_syslog_server.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cstddef>
#include <fmt/core.h>
#include <ostra/system/app_hook.h>

using namespace ostra;

static_assert(offsetof(SYSLOG_SERVER_SETTING, log_file_path) == 28 &&
              offsetof(SYSLOG_SERVER_SETTING, filter_count) == 1312 && sizeof(SYSLOG_SERVER_SETTING) == 1336);
static_assert(offsetof(SYSLOG_SERVER_FILTER, enable) == 2116 && sizeof(SYSLOG_SERVER_FILTER) == 2136);

namespace {

constexpr char syslog_server_conf[] = "/etc/config/syslog_server.conf";
constexpr char global[] = "Global";
constexpr char init_script_name[] = "rsyslog.sh";
constexpr char filter_prefix[] = "filter";
constexpr int filter_slots = 10;
constexpr int one_filter_size = 10485760;

constexpr Key in_global{global, "", syslog_server_conf};
constexpr Switch enabled = in_global.named("Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Text log_file_share = in_global.named("log file share").as_text();
constexpr Text download_path = Key{"Download", "path", "/etc/config/smb.conf"}.as_text();

using ServerSetting = SYSLOG_SERVER_SETTING;
constexpr Field<ServerSetting> setting_fields[] = {
    {&ServerSetting::kernel_log, in_global.named("KLog Enable").as_switch(Default::off, OnWhen::is_true)},
    {&ServerSetting::tcp_enable, in_global.named("TCP Enable").as_switch(Default::off, OnWhen::is_true)},
    {&ServerSetting::tcp_port, in_global.named("TCP Port").as_number(514)},
    {&ServerSetting::udp_enable, in_global.named("UDP Enable").as_switch(Default::off, OnWhen::is_true)},
    {&ServerSetting::udp_port, in_global.named("UDP Port").as_number(514)},
    {&ServerSetting::log_file_size, in_global.named("log file size").as_number(50)},
    Field<ServerSetting>::text<&ServerSetting::log_file_path>(
        in_global.named("log file path").as_text("messages")),
    Field<ServerSetting>::text<&ServerSetting::log_file_share>(log_file_share),
    {&ServerSetting::alert_mail, in_global.named("alert mail").as_switch(Default::off, OnWhen::is_true)},
    {&ServerSetting::alert_mail_severity, in_global.named("alert mail severity").as_number(0)},
};
constexpr Fields setting_record{setting_fields};

// The section of a filter is its name.
constexpr Key in_filter{"", "", syslog_server_conf};
constexpr Text filter_log_file = in_filter.named("Log-file").as_text("null");
using Filter = SYSLOG_SERVER_FILTER;
constexpr Field<Filter> filter_fields[] = {
    {&Filter::enable, in_filter.named("Enable").as_switch(Default::off, OnWhen::is_true)},
    {&Filter::manual_edit, in_filter.named("Munual-edit").as_switch(Default::off, OnWhen::is_true)},
    Field<Filter>::text<&Filter::expression>(in_filter.named("Expr").as_text()),
    Field<Filter>::text<&Filter::log_file>(filter_log_file),
    {&Filter::use_global_log, in_filter.named("Use global log").as_switch(Default::off, OnWhen::not_false)},
};
constexpr Fields filter_record{filter_fields};

int run_script(const char *action) { return init_script(init_script_name, action).wait_status(); }

/// A filter's name as a section name: nothing for one that would end the header early or add a line.
std::optional<std::string_view> section_of(const Filter &filter) {
    const auto name = record_text(filter.name);
    if (!name || name->empty() || contains_any(*name, "]\r\n"))
        return std::nullopt;
    return name;
}

bool write_filter(IniFile &loaded, const Filter &filter, std::string_view section) {
    return filter_record.write(loaded, filter, {.section = std::string{section}});
}

/// Stores filters in one replacement of the file; `sections` gives the section of each.
int store_filter(const Filter &filter, std::string_view section) {
    IniFile loaded = IniFile::for_writing(syslog_server_conf);
    return zero_or_eio(loaded && write_filter(loaded, filter, section) && loaded.save());
}

void set_bounded(char (&field)[1025], std::string_view value) { copy_text(field, value.substr(0, 1024)); }

/// The hand-made reader of the filters, which takes sections in any letter case.
std::vector<Filter> parse_filters(std::string_view text) {
    std::vector<Filter> filters;
    bool in_filter_section = false;
    walk_ini_lines(text, {.section =
                              [&](std::string_view name) {
                                  in_filter_section = starts_with_ignoring_case(name, filter_prefix);
                                  if (in_filter_section) {
                                      copy_text(filters.emplace_back().name, name);
                                  }
                              },
                          .pair =
                              [&](std::string_view key, std::string_view value) {
                                  if (!in_filter_section)
                                      return;
                                  Filter &filter = filters.back();
                                  if (equals_ignoring_case(key, "Expr"))
                                      set_bounded(filter.expression, value);
                                  else if (equals_ignoring_case(key, "Log-file"))
                                      set_bounded(filter.log_file, value);
                                  else if (equals_ignoring_case(key, "Enable"))
                                      filter.enable = equals_ignoring_case(value, "TRUE");
                                  else if (equals_ignoring_case(key, "Munual-edit"))
                                      filter.manual_edit = equals_ignoring_case(value, "TRUE");
                                  else if (equals_ignoring_case(key, "Use global log"))
                                      filter.use_global_log = !equals_ignoring_case(value, "FALSE");
                              }});
    return filters;
}

/// A chain for the caller to free; null when it is empty or memory runs out.
Filter *chain_of(const std::vector<Filter> &filters) {
    Filter *first = nullptr, **link = &first;
    for (const Filter &filter : filters) {
        *link = allocate<Filter>();
        if (!*link) {
            free_chain(first);
            return nullptr;
        }
        **link = filter;
        (*link)->next = nullptr;
        link = &(*link)->next;
    }
    return first;
}

std::optional<std::vector<Filter>> read_filters() {
    const auto text = read_file(syslog_server_conf);
    if (!text)
        return std::nullopt;
    return parse_filters(*text);
}

TrialFilter trial_filter(const Filter &filter, int64_t size) {
    return {record_text(filter.name).value_or(","), record_text(filter.log_file).value_or(","),
            record_text(filter.expression).value_or("\n"), size};
}

/// Lets rsyslogd check a trial configuration; 2 when it cannot be written.
int check_trial(const TrialConfig &config) {
    const auto text = render_rsyslog_trial(config);
    if (!text)
        return 2;
    const TemporaryFile trial{"/tmp/rsyslog-XXXXXX"};
    if (!trial || !write_file(trial.path(), *text))
        return 2;
    return Command{"/usr/sbin/rsyslogd",      "-u2", "-c4",       "-N1", "-M",
                   "/usr/local/lib/rsyslog/", "-f",  trial.path()}
        .run()
        .wait_status();
}

} // namespace

int Is_Syslog_Server_Enable() { return enabled.get(); }

int Enable_Syslog_Server(int on) {
    App_Post_Process("rsyslog", on ? "start" : "stop");
    const int status = run_script(on ? "start" : "stop");
    return enabled.set(on != 0) ? status : -EIO;
}

int Syslog_Server_Reload() { return run_script("reload"); }
int Syslog_Server_Restart() { return run_script("restart"); }

SYSLOG_SERVER_SETTING *Get_Syslog_Server_Setting() {
    auto *setting = allocate<ServerSetting>();
    if (!setting)
        return nullptr;
    const IniFile loaded{syslog_server_conf};
    setting_record.read(loaded, *setting);
    setting->enable = enabled.get(loaded);
    if (!setting->log_file_share[0])
        copy_text(setting->log_file_share, download_path.get().empty() ? "Public" : "Download");
    const std::vector<Filter> filters = read_filters().value_or(std::vector<Filter>{});
    setting->filters = chain_of(filters);
    if (!filters.empty() && !setting->filters) {
        std::free(setting);
        return nullptr;
    }
    setting->filter_count = static_cast<unsigned>(filters.size());
    return setting;
}

// The service is switched before its settings are stored, which then take one replacement of the file.
int Set_Syslog_Server_Setting(const SYSLOG_SERVER_SETTING *setting) {
    if (!setting || !setting_record.can_store(*setting))
        return -EIO;
    std::vector<std::pair<const Filter *, std::string_view>> filters;
    for (const Filter *filter = setting->filters; filter; filter = filter->next) {
        const auto section = section_of(*filter);
        if (!section || !filter_record.can_store(*filter))
            return -EIO;
        filters.emplace_back(filter, *section);
    }
    if (!create_if_missing(syslog_server_conf, 0644))
        return -EIO;
    App_Post_Process("rsyslog", setting->enable ? "start" : "stop");
    run_script(setting->enable ? "start" : "stop");
    IniFile loaded = IniFile::for_writing(syslog_server_conf);
    if (!loaded)
        return -EIO;
    enabled.set(loaded, setting->enable != 0);
    bool written = setting_record.write(loaded, *setting);
    for (const auto &[filter, section] : filters)
        written = write_filter(loaded, *filter, section) && written;
    return zero_or_eio(written && loaded.save());
}

void Free_Syslog_Server_Setting(SYSLOG_SERVER_SETTING *setting) {
    if (!setting)
        return;
    free_chain(setting->filters);
    std::free(setting);
}

void Free_Syslog_Server_Filter(SYSLOG_SERVER_FILTER *list) { free_chain(list); }

SYSLOG_SERVER_FILTER *Read_Syslog_Server_Filter(unsigned int *count) {
    const auto filters = read_filters();
    Filter *chain = filters ? chain_of(*filters) : nullptr;
    store(count, chain ? static_cast<unsigned>(filters->size()) : 0U);
    return chain;
}

int Set_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter) {
    const auto section = filter ? section_of(*filter) : std::nullopt;
    return section ? store_filter(*filter, *section) : -EIO;
}

int Add_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter) {
    if (!filter || !create_if_missing(syslog_server_conf, 0644))
        return -EIO;
    // The free section is looked for under the lock that the write holds, so that two filters added at
    // once never take the same one.
    const FileLock lock{syslog_server_conf, FileLock::write};
    IniFile loaded = IniFile::for_writing(syslog_server_conf);
    if (!lock || !loaded)
        return -EIO;
    for (int slot = 0; slot < filter_slots; ++slot) {
        const std::string section = fmt::format("{}{}", filter_prefix, slot);
        if (filter_log_file.in(section).get(loaded) == "null")
            return zero_or_eio(write_filter(loaded, *filter, section) && loaded.save());
    }
    return -EIO;
}

int Remove_Syslog_Server_One_Filter(const char *name) {
    return name ? Conf_Remove_Section(syslog_server_conf, name) : -EINVAL;
}

int Test_Syslog_Server_Setting(const SYSLOG_SERVER_SETTING *setting) {
    if (!setting)
        return 2;
    TrialConfig config{.kernel_log = setting->kernel_log != 0,
                       .tcp = setting->tcp_enable != 0,
                       .udp = setting->udp_enable != 0,
                       .tcp_port = setting->tcp_port,
                       .udp_port = setting->udp_port};
    const int64_t size = static_cast<int64_t>(setting->log_file_size) << 20;
    for (const Filter *filter = setting->filters; filter; filter = filter->next)
        if (filter->enable)
            config.filters.push_back(trial_filter(*filter, size));
    return check_trial(config);
}

int Test_Syslog_Server_One_Filter(const SYSLOG_SERVER_FILTER *filter) {
    if (!filter)
        return 2;
    return check_trial(
        {.kernel_log = true, .tcp = true, .udp = true, .filters = {trial_filter(*filter, one_filter_size)}});
}
