#include <ostra/backup/replication.h>
#include <ostra/platform/ini.h>

#include "backup/process_names.h"
#include "backup/rsync_modules.h"
#include "core/file_edit.h"
#include "core/ini_file.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ostra;
using namespace ostra::backup;

extern "C" {
const char *VORL_Models[] = {"NAS-1388", "NAS-1388", nullptr};
char RSYNC_CMD[256] = "/usr/bin/rsync ";
}

namespace {

constexpr char jobs_file[] = "/etc/config/vorl.conf";
constexpr char daemon_file[] = "/etc/rsyncd.conf";
constexpr char daemon_script[] = "/etc/init.d/rsyncd.sh";
constexpr char daemon_globals[] = "uid = admin\n"
                                  "gid = administrators\n"
                                  "#use chroot = no\n"
                                  "log file = /var/log/rsyncd.log\n"
                                  "pid file = /var/run/rsyncd.pid\n"
                                  "read only = false\n"
                                  "hosts deny = 0.0.0.0/0\n"
                                  "#end of golbal config\n"
                                  "\n";

constexpr Key in_job(ZString key) { return Key{"", key, jobs_file}; }
constexpr Text job_number = in_job("ID").as_text();
constexpr Text job_enable = in_job("Enable").as_text();
constexpr Text local_share = in_job("Local Share Name").as_text();
constexpr Text local_dir = in_job("Local Dir Name").as_text();
constexpr Text local_path = in_job("Local Path").as_text();
constexpr Text remote_ip = in_job("Remote Server IP").as_text();
constexpr Text remote_port = in_job("Remote Server Port").as_text();
constexpr Text remote_share = in_job("Remote Share Name").as_text();
constexpr Text remote_dir = in_job("Remote Dir Name").as_text();

constexpr Text module_path = Key{"", "path", daemon_file}.as_text();
constexpr Text module_hosts = Key{"", "hosts allow", daemon_file}.as_text();
constexpr Text share_folder = keys::share_path.as_text();
constexpr Text share_comment = Key{"", "comment", smb_conf}.as_text();

constexpr Text vorl_support = Key{"VORL", "Support"}.as_text();
constexpr Text vorl_enable = Key{"VORL", "Enable"}.as_text();
constexpr Text vorl_port = Key{"VORL", "Port"}.as_text();
constexpr Text model_name = Key{"System", "Model"}.as_text();

bool is_true(const std::string &value) {
    return equals_ignoring_case(std::string_view{value}.substr(0, 9), "True");
}

/// A name that can stand as a section header, which in the daemon's file must not end in a backslash.
bool header_name(std::string_view name, bool daemon = false) {
    return !name.empty() && name.find_first_of("[]\r\n") == std::string_view::npos &&
           !(daemon && name.ends_with('\\'));
}

bool daemon_value(std::string_view value) { return !has_line_break(value) && !value.ends_with('\\'); }

std::vector<std::string> section_names(const char *path) {
    std::vector<std::string> names;
    const int before = Conf_Case_Sensitive(0);
    (void)Conf_Enum_Section(
        path,
        [](const char *name, void *list) {
            if (name && *name)
                static_cast<std::vector<std::string> *>(list)->emplace_back(name);
            return 0;
        },
        &names);
    (void)Conf_Case_Sensitive(before);
    return names;
}

/// The jobs in section-name order, each read over what `base` holds.
std::vector<VORL_JOB> read_jobs(const std::vector<VORL_JOB> &base = {}) {
    std::vector<std::string> names = section_names(jobs_file);
    std::sort(names.begin(), names.end());
    const IniFile file{jobs_file};
    std::vector<VORL_JOB> jobs;
    for (size_t i = 0; i < names.size(); ++i) {
        VORL_JOB job = i < base.size() ? base[i] : VORL_JOB{};
        const std::string &section = names[i];
        (void)copy_text(job.job_name, section);
        job.job_id = std::atoi(job_number.in(section).get(file).c_str());
        job.job_enable = is_true(job_enable.in(section).get(file)) ? 1 : 0;
        job.remote_server_port = std::atoi(remote_port.in(section).get(file).c_str());
        const auto text = [&](const Text &key, auto &field) {
            if (const auto value = key.in(section).find(file))
                (void)copy_text(field, *value);
        };
        text(local_share, job.local_share_name);
        text(local_dir, job.local_dir_name);
        text(local_path, job.local_path);
        text(remote_ip, job.remote_server_ip);
        text(remote_share, job.remote_share_name);
        text(remote_dir, job.remote_dir_name);
        jobs.push_back(job);
    }
    return jobs;
}

/// Writes a job's keys into the loaded file; false when a text cannot be stored.
bool put_job(IniFile &file, VORL_JOB &job) {
    const auto name = record_text(job.job_name);
    if (!name || !header_name(*name))
        return false;
    const std::string section{*name};
    const auto texts = {record_line(job.local_share_name),  record_line(job.local_dir_name),
                        record_line(job.local_path),        record_line(job.remote_server_ip),
                        record_line(job.remote_share_name), record_line(job.remote_dir_name)};
    for (const auto &text : texts)
        if (!text)
            return false;
    job_number.in(section).set(file, std::to_string(job.job_id));
    job_enable.in(section).set(file, job.job_enable ? "True" : "False");
    local_share.in(section).set(file, std::string{field_text(job.local_share_name)});
    local_dir.in(section).set(file, std::string{field_text(job.local_dir_name)});
    local_path.in(section).set(file, std::string{field_text(job.local_path)});
    // The caller's record goes on with the whole local folder.
    const std::string joined =
        std::string{field_text(job.local_path)} + std::string{field_text(job.local_dir_name)};
    (void)copy_text(job.local_path, joined);
    remote_ip.in(section).set(file, std::string{field_text(job.remote_server_ip)});
    remote_port.in(section).set(file, std::to_string(job.remote_server_port));
    remote_share.in(section).set(file, std::string{field_text(job.remote_share_name)});
    remote_dir.in(section).set(file, std::string{field_text(job.remote_dir_name)});
    return true;
}

bool has_number(const IniFile &file, const std::string &name) {
    return job_number.in(name).find(file).has_value();
}

void make_daemon_file() {
    if (!exists(daemon_file))
        (void)append_file(daemon_file, daemon_globals, 0644);
}

} // namespace

extern "C" {

int get_vorl_section_List(const char *path, VORL_SECTION_NAME **names) {
    if (!path || !names)
        return -1;
    std::vector<std::string> found = section_names(path);
    std::sort(found.begin(), found.end());
    std::vector<VORL_SECTION_NAME> records;
    for (const std::string &name : found) {
        VORL_SECTION_NAME record{};
        (void)copy_text(record.name, std::string_view{name}.substr(0, 64));
        records.push_back(record);
    }
    return hand_over(records, names);
}

int get_all_vorlc_jobs(VORL_JOB *jobs, int *count) {
    if (!count)
        return -1;
    const bool fill = jobs && *count >= 0;
    // A count given is the array's size, and 0 leaves it to the caller to have made room for every job: no
    // more jobs go into it than that, and what it holds stands for the keys that are absent.
    const size_t room = !fill        ? 0
                        : *count > 0 ? static_cast<size_t>(*count)
                                     : section_names(jobs_file).size();
    const std::vector<VORL_JOB> base(jobs, jobs + room);
    const std::vector<VORL_JOB> found = read_jobs(base);
    if (fill)
        std::copy_n(found.begin(), std::min(found.size(), room), jobs);
    *count = static_cast<int>(found.size());
    return *count;
}

int get_vorl_jobs(VORL_JOB **jobs) {
    if (!jobs)
        return -1;
    *jobs = nullptr;
    const std::vector<VORL_JOB> found = read_jobs();
    if (found.empty())
        return 0;
    VORL_JOB *array = allocate<VORL_JOB>(found.size() + 1);
    if (!array)
        return -1;
    std::copy(found.begin(), found.end(), array);
    *jobs = array;
    return static_cast<int>(found.size());
}

int add_vorlc_job(VORL_JOB *job) {
    if (!job)
        return -1;
    const auto name = record_text(job->job_name);
    if (!name)
        return -1;
    // From the load to the save, so that a job another writer adds meanwhile is not lost.
    const FileLock lock{jobs_file, FileLock::write};
    if (!lock)
        return -1;
    IniFile file = IniFile::for_writing(jobs_file, 0600);
    if (has_number(file, std::string{*name}))
        return VORL_JOB_EXISTS;
    job->job_id = static_cast<int>(read_jobs().size());
    VORL_JOB stored = *job;
    return put_job(file, stored) && file.save() ? 0 : -1;
}

int ren_vorlc_job(VORL_JOB *job, const VORL_JOB *old) {
    if (!job || !old)
        return -1;
    const auto name = record_text(job->job_name);
    const auto old_name = record_text(old->job_name);
    if (!name || !old_name)
        return -1;
    const FileLock lock{jobs_file, FileLock::write};
    if (!lock)
        return -1;
    IniFile file = IniFile::for_writing(jobs_file, 0600);
    const bool renamed = *name != *old_name;
    if (renamed && has_number(file, std::string{*name}))
        return VORL_NEW_NAME_EXISTS;
    job->job_id = old->job_id;
    VORL_JOB stored = *job;
    if (!put_job(file, stored))
        return -1;
    // In one replacement of the file: the new section is there before the old one goes.
    if (renamed)
        file.remove_section(std::string{*old_name});
    return file.save() ? 0 : -1;
}

int write_vorl_jobs(VORL_JOB *jobs, int count) {
    if (!jobs || count <= 0)
        return -1;
    const FileLock lock{jobs_file, FileLock::write};
    if (!lock)
        return -1;
    IniFile file = IniFile::for_writing(jobs_file, 0600);
    for (int i = 0; i < count; ++i)
        if (jobs[i].job_id != -1 && !put_job(file, jobs[i]))
            return -1;
    return file.save() ? 0 : -1;
}

int del_vorlc_job(const char *name) {
    if (!name)
        return -1;
    const int removed = Conf_Remove_Section(jobs_file, name);
    return removed == 0 || removed == CONF_NOT_FOUND ? 0 : -1;
}

int chk_vorlc_conf_exist(const char *path) {
    if (path && !exists(path))
        (void)create_if_missing(path, 0600);
    return 0;
}

void DEBUG_vorl(const VORL_JOB *job) {
    if (!job)
        return;
    printf("job->job_id=[%d]<br>\n", job->job_id);
    printf("job->job_enable=[%s]<br>\n", job->job_enable ? "True" : "False");
    const auto text = [](const char *label, std::string_view value) {
        printf("job->%s=[%.*s]<br>\n", label, static_cast<int>(value.size()), value.data());
    };
    text("job_name", field_text(job->job_name));
    text("local_share_name", field_text(job->local_share_name));
    text("local_dir_name", field_text(job->local_dir_name));
    text("local_path", field_text(job->local_path));
    text("remote_server_ip", field_text(job->remote_server_ip));
    printf("job->remote_server_port=[%d]<br>\n", job->remote_server_port);
    text("remote_share_name", field_text(job->remote_share_name));
    text("remote_dir_name", field_text(job->remote_dir_name));
    fflush(stdout);
}

int chk_vorls_conf_exist(const char *path) {
    if (path && !exists(path))
        (void)append_file(path, daemon_globals, 0644);
    return 0;
}

int add_vorls_job(VORL_SHARE *module) {
    if (!module)
        return -1;
    const auto name = record_text(module->name);
    const auto hosts = record_text(module->hosts_allow);
    if (!name || !hosts || !header_name(*name, true) || !daemon_value(*hosts))
        return -1;
    make_daemon_file();
    const std::string section{*name};
    if (module_path.in(section).exists())
        return VORL_MODULE_EXISTS;
    const std::string folder = share_folder.in(section).get().substr(0, 1023);
    if (!daemon_value(folder))
        return -1;
    (void)copy_text(module->path, folder);
    IniFile file{daemon_file};
    module_path.in(section).set(file, folder);
    module_hosts.in(section).set(file, std::string{*hosts});
    return file.save() ? 0 : -1;
}

int ren_vorls_job(const VORL_SHARE *module, const char *name) {
    if (!module || !name)
        return -1;
    const auto hosts = record_text(module->hosts_allow);
    if (!hosts || !header_name(name, true) || !daemon_value(*hosts))
        return -1;
    return module_hosts.in(name).set(std::string{*hosts}) ? 0 : -1;
}

int del_vorls_job(const char *name) {
    if (!name)
        return -1;
    const int removed = Conf_Remove_Section(daemon_file, name);
    return removed == 0 || removed == CONF_NOT_FOUND ? 0 : -1;
}

int get_vorl_server_shares(VORL_SHARE **modules) {
    if (!modules)
        return -1;
    const IniFile file{daemon_file};
    const IniFile shares{smb_conf};
    std::vector<VORL_SHARE> found;
    for (const std::string &section : section_names(daemon_file)) {
        VORL_SHARE module{};
        if (!copy_whole_text(module.name, section))
            continue;
        (void)copy_text(module.comment, share_comment.in(section).get(shares));
        (void)copy_text(module.path, module_path.in(section).get(file));
        (void)copy_text(module.hosts_allow, module_hosts.in(section).get(file).substr(0, 31));
        found.push_back(module);
    }
    return hand_over(found, modules);
}

int is_vorl_support() { return is_true(vorl_support.get()) ? 1 : 0; }
int is_vorl_enabled() { return is_true(vorl_enable.get()) ? 1 : 0; }

int init_vorl_system() {
    if (vorl_support.exists())
        return 1;
    const std::string model = model_name.get().substr(0, 9);
    for (const char *const *known = VORL_Models; *known; ++known) {
        if (!equals_ignoring_case(model, *known))
            continue;
        (void)vorl_support.set("True");
        (void)vorl_enable.set("False");
        (void)vorl_port.set("873");
        make_daemon_file();
        return 2;
    }
    return 0;
}

int start_rsyncd() { return Command{daemon_script, "start"}.run().exit_status(); }
int stop_rsyncd() { return Command{daemon_script, "stop"}.run().exit_status(); }

int exist_another_instance(const char *program) {
    if (!program)
        return 0;
    const std::string_view path{program};
    const std::string name{path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1)};
    const auto entries = list_folder("/proc");
    if (!entries)
        return 0;
    for (const std::string &entry : *entries) {
        if (entry.empty() || !is_all_digits(entry))
            continue;
        const long pid = std::strtol(entry.c_str(), nullptr, 10);
        if (pid > 0 && pid != getpid() && command_name(static_cast<pid_t>(pid)) == name)
            return 1;
    }
    return 0;
}

int vorl_get_remote_server_share_list(const char *server, int port, char ***modules) {
    if (!modules)
        return -1;
    free_modules(modules);
    // The address is the server's name followed by "::": a name that begins with "-" would be an option,
    // and one with ":", "/" or "[" would have the client log in by remote shell or read a local folder.
    if (!server || std::string_view{server}.starts_with('-') ||
        std::string_view{server}.find_first_of(":/[") != std::string_view::npos)
        return -1;
    const std::string client{trim(field_text(RSYNC_CMD))};
    return hand_over_modules(enterable_modules({client, std::string{server} + "::", port}), modules);
}

} // extern "C"
