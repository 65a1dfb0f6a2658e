#include <ostra/backup/external_copy.h>

#include "backup/copy_engine.h"
#include "backup/job_crontab.h"
#include "backup/process_names.h"
#include "core/keys/smb_conf.h"
#include "core/record.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <fmt/format.h>
#include <ostra/platform/hardware.h>
#include <ostra/platform/log_engine.h>
#include <unistd.h>

using namespace ostra;

static_assert(offsetof(HDCOPYUSB_CONF, sharepath) == 8 && offsetof(HDCOPYUSB_CONF, remotename) == 66568 &&
              offsetof(HDCOPYUSB_CONF, week) == 66633 && offsetof(HDCOPYUSB_CONF, t_hour) == 66668 &&
              offsetof(HDCOPYUSB_CONF, last_Status) == 66684 &&
              offsetof(HDCOPYUSB_CONF, last_start_time) == 66688 && sizeof(HDCOPYUSB_CONF) == 66704);

extern "C" {
int ret_of_settingresult = 0;
}

namespace {

constexpr char job_file[] = "/etc/config/hdcopyusb.conf";
constexpr char job_section[] = "BACKUPUSB";
constexpr char pid_file[] = "/var/run/hdcopyusb.pid";
constexpr char rsync_pid_file[] = "/var/run/rsync-hdcopyusb.pid";
constexpr char progress_file[] = "/tmp/hdcopyusb_process_log";
constexpr char debug_file[] = "/debug";
constexpr char crontab_marker[] = "hdusb_copy";
constexpr char copy_tool[] = "/sbin/hdusb_copy";
constexpr int panel_copying = 0x61;
constexpr size_t max_share_name = 65;
constexpr size_t max_target_path = 256;
constexpr size_t scheduled_days = 14;
constexpr int no_file_system = 11;

constexpr Words true_false_words{"True", "False"};
constexpr Key in_job(ZString name) { return Key{job_section, name, job_file}; }
constexpr Key delete_extra = in_job("Delete Extra");
constexpr Key status_key = in_job("Last Status");
constexpr Key start_key = in_job("Last Start Time");
constexpr Key finish_key = in_job("Last Finished Time");

constexpr Field<HDCOPYUSB_CONF> job_fields[] = {
    {&HDCOPYUSB_CONF::Mode, in_job("Mode").as_number(0)},
    {&HDCOPYUSB_CONF::sharenum, in_job("Share Number").as_number(0)},
    Field<HDCOPYUSB_CONF>::text<&HDCOPYUSB_CONF::sharepath>(in_job("Share Path").as_text()),
    Field<HDCOPYUSB_CONF>::text<&HDCOPYUSB_CONF::remotename>(in_job("Remote Name").as_text()),
    Field<HDCOPYUSB_CONF>::text<&HDCOPYUSB_CONF::week>(in_job("Week").as_text()),
    {&HDCOPYUSB_CONF::t_hour, in_job("Hour").as_number(0)},
    {&HDCOPYUSB_CONF::t_min, in_job("Minute").as_number(0)},
    {&HDCOPYUSB_CONF::bdelete, delete_extra.as_switch(Default::off, OnWhen::is_true, true_false_words)},
    {&HDCOPYUSB_CONF::bSparse,
     in_job("Handle Sparse").as_switch(Default::off, OnWhen::not_false, true_false_words)},
    {&HDCOPYUSB_CONF::last_Status, status_key.as_number(0)},
    Field<HDCOPYUSB_CONF>::whole<&HDCOPYUSB_CONF::last_start_time>(start_key.as_text("0")),
    Field<HDCOPYUSB_CONF>::whole<&HDCOPYUSB_CONF::last_end_time>(finish_key.as_text("0")),
};
constexpr Fields job_record{job_fields};

constexpr Number last_status = status_key.as_number(0);
constexpr Text last_start = start_key.as_text("0");
constexpr Text last_finished = finish_key.as_text("0");
constexpr Number rsync_count = in_job("Rsync Count").as_number(0);
constexpr Number rsync_sum = in_job("Rsync Sum").as_number(1);
constexpr Switch synchronising = delete_extra.as_switch(Default::off, OnWhen::is_true, true_false_words);
constexpr Number lock_flag = Key{"usb copy", "lock flag"}.as_number(0);
constexpr Text drive_device = backup::drive_mapping.as_text("");
constexpr Text share_path = keys::share_path.as_text();
constexpr Text target_share_path = keys::share_path.in_file(smb_conf_in_config).as_text();

HDCOPYUSB_CONF read_job() {
    HDCOPYUSB_CONF job;
    job_record.read(IniFile{job_file}, job);
    return job;
}

void set_lock(int value) { (void)lock_flag.set(value); }
void progress(const char *text) { backup::write_process_log(text, 0); }
std::string progress_text() { return read_file_not_linked(progress_file).value_or(""); }

void store_status(HDCOPYUSB_CONF &job, int status) {
    job.last_Status = status;
    (void)last_status.set(status);
}
void store_start(HDCOPYUSB_CONF &job) {
    job.last_start_time = time(nullptr);
    (void)last_start.set(std::to_string(job.last_start_time));
}
void store_finish(HDCOPYUSB_CONF &job) {
    job.last_end_time = time(nullptr);
    (void)last_finished.set(std::to_string(job.last_end_time));
}

/// The event and the same notice for the notification centre.
void announce(const std::string &text) {
    (void)backup::log_event(text, 0);
    (void)SendNoticeToLogEngine(6, 0, 0, "", 3, "", 0, -1, 0, "---", "---", "---", "0", 0, nullptr,
                                text.c_str());
}

struct Target {
    std::string name;   ///< as the events show it
    std::string key;    ///< "USBDisk<n>" or "eSATADisk<n>"
    std::string device; ///< from the drive mapping
    std::string folder; ///< the share folder of the drive
};

/// The drive that a remote name means; nothing for a name of no known form.
std::optional<Target> find_target(std::string_view remote) {
    const size_t digits = remote.find_first_of("0123456789");
    const int number = digits == std::string_view::npos ? 1 : leading_int(remote.substr(digits));
    struct Form {
        std::string_view prefix, kind;
        const char *mapping;
        bool alias;
    };
    constexpr Form forms[] = {{"USBDisk", "USBDisk", backup::usb_mapping, false},
                              {"eSATADisk", "eSATADisk", backup::esata_mapping, false},
                              {"eSATA_Disk_", "eSATADisk", backup::esata_mapping, true},
                              {"USB_Disk", "USBDisk", backup::usb_mapping, true}};
    for (const Form &form : forms) {
        if (!remote.starts_with(form.prefix))
            continue;
        Target target;
        target.key = fmt::format("{}{}", form.kind, number);
        target.name = form.alias ? target.key : std::string{remote};
        target.device = drive_device.in_file(form.mapping).named(target.key).get();
        return target;
    }
    return std::nullopt;
}

int file_system_of(const Target &target) {
    if (target.device.empty() || target.device == "0" || target.device == "none")
        return no_file_system;
    DISK_INFO *list = Get_Disk_Info_From_Config();
    const DISK_INFO *disk = backup::find_disk_by_name(list, target.device, DISK_KIND_EXTERNAL);
    const int code = disk ? disk->file_system : no_file_system;
    Free_Disk_Info_List(list);
    return code;
}

std::vector<std::string> share_names(const HDCOPYUSB_CONF &job, const std::string &target_name) {
    std::vector<std::string> names;
    for (const std::string_view name : split(field_text(job.sharepath), ';'))
        if (!name.empty() && name != target_name)
            names.emplace_back(name.substr(0, max_share_name));
    return names;
}

std::string copy_text_of(const HDCOPYUSB_CONF &job, const std::string &target) {
    return fmt::format("Copy to [{}] from share ({}).", target,
                       backup::shorten_share_list(field_text(job.sharepath)));
}

std::string ending(const HDCOPYUSB_CONF &job, const std::string &target, std::string_view how) {
    return fmt::format("[External Drive] Copy out: Copying to [{}] from share ({}) {}.", target,
                       backup::shorten_share_list(field_text(job.sharepath)), how);
}

int nothing_to_copy(HDCOPYUSB_CONF &job) {
    progress("fail");
    store_start(job);
    store_status(job, HDCOPYUSB_FAILED);
    store_finish(job);
    (void)backup::log_event("[External Drive] Copy out: No directory to back up", 0);
    set_lock(0);
    return HDCOPYUSB_FAILED;
}

int failed(HDCOPYUSB_CONF &job, const std::string &target, int status) {
    // A stop during this run has recorded its own end.
    if (progress_text() == "UserStop")
        return status;
    store_status(job, status);
    store_finish(job);
    backup::update_copy_led();
    set_lock(0);
    progress("fail");
    (void)backup::log_event(ending(job, target, "failed"), 2);
    return status;
}

/// An unusable target found before the copy began: the start is recorded first.
int unusable(HDCOPYUSB_CONF &job, const std::string &target, int status) {
    if (job.sharenum < 1)
        return nothing_to_copy(job);
    (void)backup::log_event("[External Drive] Copy out: " + copy_text_of(job, target), 0);
    store_start(job);
    return failed(job, target, status);
}

/// Removes from the drive what is not one of the shares.
void remove_extras(const std::string &folder, const std::vector<std::string> &names) {
    const auto entries = list_folder(folder);
    if (!entries)
        return;
    for (const std::string &entry : *entries) {
        if (std::find(names.begin(), names.end(), entry) != names.end())
            continue;
        if (entry == "lost+found" && (usb_file_system == 7 || usb_file_system == 8))
            continue;
        std::string path = folder;
        (void)remove_tree(path.append("/").append(entry));
    }
}

bool synchronise(const HDCOPYUSB_CONF &job, const std::string &source, const std::string &destination) {
    const bool keeps_owners = usb_file_system == 7 || usb_file_system == 8;
    Command rsync{"/usr/bin/rsync",
                  keeps_owners ? "-aP" : "-rptDP",
                  "--zavo-mode=3",
                  "--delete",
                  "--exclude=:2eDS_Store",
                  "--exclude=.AppleDB/",
                  "--exclude=.AppleDesktop/",
                  "--exclude=.AppleDouble/"};
    if (job.bSparse)
        rsync.add("--sparse");
    rsync.add({source + "/", destination});
    const Outcome ran = rsync.run();
    return ran.started() && (ran.exit_status() == 0 || ran.exit_status() == 23);
}

/// The drive's share folder in `folder`, and 0 when the drive can take the copy; else the status that the job
/// fails with.
int target_folder(const Target &target, std::string &folder) {
    std::array<char, 64> mirror{};
    if (Is_ZRAID1_running() == 1 && Get_ZRAID1_Device_Name(mirror.data(), mirror.size()) == 0 &&
        target.device == mirror.data())
        return HDCOPYUSB_UNUSABLE_TARGET;
    folder = target_share_path.in(target.key).get();
    folder.resize(std::min(folder.size(), max_target_path));
    if (folder.empty())
        return HDCOPYUSB_NO_TARGET;
    return Get_Total_Disk_Size(folder.c_str()) < 1 ? HDCOPYUSB_UNUSABLE_TARGET : 0;
}

/// Records the start and gives the shares to copy.
std::vector<std::string> begin_copy(HDCOPYUSB_CONF &job, const Target &target) {
    announce("[External Drive] Copy out: " + copy_text_of(job, target.name));
    store_start(job);
    (void)write_file(pid_file, fmt::format("{}\n", getpid()));
    progress("Initialize");
    usb_file_system = file_system_of(target);
    return share_names(job, target.name);
}

/// What the shares hold, for the progress of a plain copy.
void count_shares(const std::vector<std::string> &names) {
    hdusb_total_file_count = hdusb_total_dir_count = hdusb_total_size = 0;
    hdusb_last = 0;
    for (const std::string &share : names)
        if (const std::string path = share_path.in(share).get(); backup::check_backup_path(path) == 0)
            (void)backup::count_tree(path, hdusb_total_file_count, hdusb_total_dir_count, hdusb_total_size);
    hdusb_file_count = hdusb_total_file_count;
    hdusb_dir_count = hdusb_total_dir_count;
    hdusb_size = hdusb_total_size;
}

/// Before a synchronising copy, removes from the drive what is no share; before a plain one, counts.
void prepare(const HDCOPYUSB_CONF &job, const std::string &folder, const std::vector<std::string> &names) {
    if (job.bdelete) {
        progress("delete file");
        remove_extras(folder, names);
        (void)Pic_Send_Raw_Cmd(panel_copying);
        return;
    }
    (void)Pic_Send_Raw_Cmd(panel_copying);
    count_shares(names);
}

/// Copies each share that can be read into its folder on the drive; false at the first that fails.
bool copy_shares(const HDCOPYUSB_CONF &job, const std::string &folder,
                 const std::vector<std::string> &names) {
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string source = share_path.in(names[i]).get();
        if (backup::check_backup_path(source) != 0)
            continue;
        const std::string destination = folder + "/" + names[i];
        if (job.bdelete) {
            (void)rsync_count.set(static_cast<int>(i));
            (void)rsync_sum.set(static_cast<int>(names.size()));
            if (!synchronise(job, source, destination))
                return false;
        } else if (backup::copy_tree(source, destination, true) != 0) {
            return false;
        }
    }
    return true;
}

/// Records the end of a copy that went through.
int completed(HDCOPYUSB_CONF &job, const std::string &target) {
    store_status(job, HDCOPYUSB_COMPLETED);
    store_finish(job);
    backup::update_copy_led();
    set_lock(0);
    progress("Success");
    announce(ending(job, target, "completed"));
    return HDCOPYUSB_COMPLETED;
}

int run(HDCOPYUSB_CONF &job) {
    const auto target = find_target(field_text(job.remotename));
    if (!target)
        return unusable(job, std::string{field_text(job.remotename)}, HDCOPYUSB_NO_TARGET);
    std::string folder;
    if (const int refused = target_folder(*target, folder); refused != 0)
        return unusable(job, target->name, refused);
    if (job.sharenum < 1)
        return nothing_to_copy(job);
    const std::vector<std::string> names = begin_copy(job, *target);
    if (names.empty())
        return nothing_to_copy(job);
    prepare(job, folder, names);
    if (!copy_shares(job, folder, names))
        return failed(job, target->name, HDCOPYUSB_FAILED);
    return completed(job, target->name);
}

} // namespace

extern "C" {

long hdcopyusb_Get_Conf(HDCOPYUSB_CONF *conf) {
    if (!conf)
        return 0;
    *conf = read_job();
    return conf->last_end_time;
}

int hdcopyusb_write_Conf(const HDCOPYUSB_CONF *conf) {
    if (!conf)
        return ret_of_settingresult = -1;
    std::vector<std::string> lines;
    if (conf->Mode == 2)
        for (const char day : field_text(conf->week).substr(0, scheduled_days))
            if (day >= '0' && day <= '6')
                lines.push_back(
                    fmt::format("{} {} * * {} {} 2 2>/dev/null", conf->t_min, conf->t_hour, day, copy_tool));
    (void)create_if_missing(job_file, 0644);
    ret_of_settingresult = job_record.store(*conf) ? 0 : -1;
    (void)backup::rewrite_crontab(crontab_marker, lines);
    return ret_of_settingresult;
}

int do_hdcopyus_fun(int mode) {
    HDCOPYUSB_CONF job = read_job();
    if (job.Mode == 0)
        return HDCOPYUSB_OFF;
    if (lock_flag.get() != 0)
        return HDCOPYUSB_RUNNING;
    if (job.Mode != mode)
        return HDCOPYUSB_OTHER_MODE;
    set_lock(1);
    // Only a stop during this run may end it early.
    progress("Initialize");
    return run(job);
}

int stop_hdcopyus_runing() {
    // The pid file outlives the run: with no copy running, its id may be another process's by now.
    if (lock_flag.get() == 0)
        return 0;
    HDCOPYUSB_CONF job = read_job();
    const auto pid = backup::pid_in_file(job.bdelete ? rsync_pid_file : pid_file);
    // The pid file may name an rsync that has ended, whose number is another process's by now.
    if (!pid || (job.bdelete && backup::command_name(*pid) != "rsync") || kill(*pid, SIGTERM) != 0)
        return 0;
    store_status(job, HDCOPYUSB_STOPPED);
    store_finish(job);
    backup::update_copy_led();
    set_lock(0);
    progress("UserStop");
    (void)backup::log_event(ending(job, std::string{field_text(job.remotename)}, "cancelled"), 1);
    return HDCOPYUSB_STOPPED;
}

int get_now_copy_status(char *buffer) {
    if (!buffer)
        return -1;
    std::string text = read_file_not_linked(progress_file).value_or("").substr(0, 256);
    if (text.empty())
        return -1;
    if (synchronising.get() && contains(text, "%")) {
        const int count = rsync_count.get();
        const int sum = std::max(1, rsync_sum.get());
        const double part = std::strtod(text.c_str(), nullptr);
        text = fmt::format("{:2.1f}%", count * 100.0 / sum + part / sum);
    }
    copy_text(buffer, 257, text);
    return 1;
}

void DEBUG_hdcopyusb_conf(const HDCOPYUSB_CONF *conf) {
    if (!conf)
        return;
    (void)append_file(
        debug_file,
        fmt::format("conf->Mode=[{}]\nconf->sharenum=[{}]\nconf->sharepath=[{}]\nconf->remotename=[{}]\n"
                    "conf->week=[{}]\nconf->t_hour=[{}]\nconf->t_min=[{}]\nconf->bdelete=[{}]\n"
                    "conf->bSparse=[{}]\nconf->last_Status=[{}]\nconf->last_start_time=[{}]\n"
                    "conf->last_end_time=[{}]\n",
                    conf->Mode, conf->sharenum, field_text(conf->sharepath), field_text(conf->remotename),
                    field_text(conf->week), conf->t_hour, conf->t_min, conf->bdelete, conf->bSparse,
                    conf->last_Status, conf->last_start_time, conf->last_end_time));
}

int DEBUG_hdcopyusb_conf_reset(HDCOPYUSB_CONF *conf) {
    if (!conf)
        return -1;
    *conf = HDCOPYUSB_CONF{};
    conf->sharenum = 2;
    copy_text(conf->sharepath, "Public;Zusb");
    copy_text(conf->remotename, "USBDisk1");
    copy_text(conf->week, "0;1;2;3;4;5;6");
    conf->bdelete = 1;
    conf->last_start_time = 1136073600;
    conf->last_end_time = 1136077200;
    return 0;
}

} // extern "C"
