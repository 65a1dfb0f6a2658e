#include <ostra/backup/usb_copy_runs.h>

#include "backup/process_names.h"
#include "backup/usb_copy.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostra/backup/usb_copy_engine.h>
#include <ostra/backup/usb_copy_notices.h>
#include <ostra/platform/front_port.h>
#include <ostra/platform/hardware.h>
#include <ostra/system/switches.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(OTB_COPY_PARAM) == 8);

namespace {

constexpr int panel_start_beep = 0x50;
constexpr int panel_end = 0x60;
constexpr size_t longest_path = 767;
constexpr std::string_view front_usb = "/FrontUSB";
constexpr char rsync_pid_file[] = "/var/run/rsync-usbcopy.pid";

constexpr Text share_path = keys::share_path.in_file(smb_conf_in_config).as_text();
constexpr Text voice = Key{"System", "Voice"}.as_text("ENG");
constexpr Number voice_support = Key{"System IO", "VOICE_ALERT_SUPPORT", "/etc/model.conf"}.as_number(0);

bool to_nas(int direction) { return direction == USB_COPY_TO_NAS; }

/// A job path split into its first component (a share) and the rest.
struct SharePath {
    std::string share;
    std::string rest;
};
std::optional<SharePath> split_share_path(std::string_view path) {
    if (!path.starts_with('/'))
        return std::nullopt;
    const size_t end = path.find('/', 1);
    return SharePath{std::string{path.substr(1, end == std::string_view::npos ? end : end - 1)},
                     end == std::string_view::npos ? "" : std::string{path.substr(end)}};
}

enum class Built { ok, no_share, too_long };

/// The folder of a share path: the share's "path" of the SMB configuration and the rest.
Built folder_of(std::string_view path, bool drop_slash, std::string &folder) {
    const auto parts = split_share_path(path);
    std::string base = parts && !parts->share.empty() ? share_path.in(parts->share).get() : "";
    if (base.empty())
        return Built::no_share;
    if (drop_slash && base.ends_with('/'))
        base.pop_back();
    folder = base + parts->rest;
    return folder.size() > longest_path ? Built::too_long : Built::ok;
}

/// The partition of a job and its USB path in share form, "/" + the partition's share + the folder.
struct Partition {
    int index = 0;
    std::string share_path;
};
std::optional<Partition> partition_of(const USB_COPY_JOB &job, const USB_MOUNT_SHARE &shares,
                                      bool multidisk) {
    const std::string_view usb_path = field_text(job.direction == USB_COPY_TO_NAS ? job.src : job.dest);
    Partition found;
    if (multidisk) {
        if (job.usb_index < 1 || job.usb_index > USB_MOUNT_MAX)
            return std::nullopt;
        found.index = job.usb_index - 1;
    }
    if (field_text(shares.mount_name[found.index]) == "none" || !usb_path.starts_with(front_usb))
        return std::nullopt;
    found.share_path = "/" + std::string{field_text(shares.share_name[found.index])};
    if (multidisk) {
        const size_t prefix = front_usb.size() + std::to_string(job.usb_index).size();
        if (usb_path.size() > prefix)
            if (const size_t second = usb_path.find('/', 1); second != std::string_view::npos)
                found.share_path += usb_path.substr(second);
    } else {
        found.share_path += usb_path.substr(front_usb.size());
    }
    return found;
}

std::string mount_folder_of(const USB_MOUNT_SHARE &shares, int index) {
    return "/share/external/" + std::string{field_text(shares.mount_name[index])};
}

bool voice_prompts() { return voice_support.get() == 1 && voice.get().substr(0, 7) != "FALSE"; }
bool beeping() { return is_buzzerwar_enabled() && Get_Usb_Beep() != 0; }
void prompt(const char *number) { (void)Command{"/sbin/user_cmd", "-t", number}.detach(); }

/// One run: its jobs, partitions, and the two paths that its messages name.
class Run {
public:
    explicit Run(const OTB_COPY_PARAM &param) : direction_{param.direction}, mode_{param.mode} {}

    /// 0 when every job was copied, else the job result code that ended the run.
    int go();
    const std::string &first() const { return first_; }
    const std::string &second() const { return second_; }

private:
    int load();
    int copy(const USB_COPY_JOB &job);
    int check_destination(std::string &folder, std::string &dated);
    void beep_once();

    int direction_;
    int mode_;
    bool multidisk_ = false;
    bool beeped_ = false;
    int total_ = 0;
    USB_COPY_JOB jobs_[USB_COPY_MAX_JOBS] = {};
    USB_MOUNT_SHARE shares_{};
    std::string first_, second_;
};

int Run::load() {
    (void)Set_Usb_FileSystem(0);
    multidisk_ = Get_Usb_MultiDisk() == 1;
    // A stored count above the array's size is cut to it.
    total_ = std::clamp(Get_Usb_Total(direction_), 0, static_cast<int>(USB_COPY_MAX_JOBS));
    for (int n = 0; n < total_; ++n) {
        USB_COPY_JOB &job = jobs_[n];
        (void)Get_Usb_Src_Path(direction_, job.src, n);
        (void)Get_Usb_Dest_Path(direction_, job.dest, n);
        job.src[USB_COPY_PATH_SIZE - 1] = job.dest[USB_COPY_PATH_SIZE - 1] = '\0';
        if (multidisk_ && (direction_ == USB_COPY_TO_NAS || direction_ == USB_COPY_TO_USB)) {
            job.usb_index = parse_front_usb_index(to_nas(direction_) ? job.src : job.dest);
            if (job.usb_index < 0)
                return 1;
        }
        job.direction = direction_;
        job.mode = mode_;
        job.total = total_;
    }
    if (Get_USB_Mount_Share(&shares_) != 0 || shares_.count == 0)
        return 1;
    return 0;
}

void Run::beep_once() {
    if (beeped_ || !beeping())
        return;
    beeped_ = true;
    if (!to_nas(direction_))
        (void)usleep(300000);
    if (voice_prompts())
        prompt("008");
    else
        (void)Pic_Send_Raw_Cmd(panel_start_beep);
}

int Run::check_destination(std::string &folder, std::string &dated) {
    if (mode_ == 0 && folder.size() + 10 >= longest_path + 1)
        return 6;
    if (!is_folder(folder))
        return 4;
    if (mode_ == 0) {
        folder = backup::new_dated_folder(folder);
        dated = "/" + std::string{base_name(folder)};
    }
    return 0;
}

int Run::copy(const USB_COPY_JOB &job) {
    const bool in = to_nas(direction_);
    first_.clear();
    second_.clear();
    const auto partition = partition_of(job, shares_, multidisk_);
    if (!partition)
        return 1;
    const std::string_view job_nas_path = field_text(in ? job.dest : job.src);
    std::string nas_folder, usb_folder, dated;
    if (const Built built = folder_of(job_nas_path, true, nas_folder); built != Built::ok)
        return built == Built::no_share ? (in ? 4 : 3) : (in ? 6 : 5);
    if (!in && !link_info(nas_folder))
        return 3;
    if (in)
        if (const int failed = check_destination(nas_folder, dated))
            return failed;
    const std::string mount_folder = mount_folder_of(shares_, partition->index);
    if (If_USB_Device_Fine(nullptr, mount_folder.c_str()) != 0)
        return 1;
    if (const Built built = folder_of(partition->share_path, false, usb_folder); built != Built::ok)
        return built == Built::no_share ? (in ? 3 : 4) : (in ? 5 : 6);
    if (in && !is_folder(usb_folder))
        return 3;
    if (!in)
        if (const int failed = check_destination(usb_folder, dated))
            return failed;
    beep_once();
    first_ = in ? partition->share_path : std::string{job_nas_path};
    second_ = (in ? std::string{job_nas_path} : partition->share_path) + dated;
    (void)do_copy_log(0, direction_, first_.c_str(), second_.c_str());

    const std::string device = "/dev/" + std::string{field_text(shares_.mount_name[partition->index])};
    (void)Get_Ignore_Copyed_List(&ignore_copyed_list, &ignore_copyed_count);
    const int copied = do_usb_copyV2(mode_, nas_folder.c_str(), usb_folder.c_str(), direction_,
                                     device.c_str(), shares_.volume[partition->index]);
    (void)Free_Ignore_Copyed_List(ignore_copyed_list, &ignore_copyed_count);
    ignore_copyed_list = nullptr;
    switch (copied) {
    case 0:
        (void)do_copy_log(200, direction_, first_.c_str(), second_.c_str());
        return 0;
    case -ENOENT:
        return 3;
    case -ESRCH:
        return 4;
    case -EINTR:
        return 7;
    default:
        return 1;
    }
}

[[noreturn]] void scan_in_child(int direction, USB_MOUNT_SHARE *shares, USB_COPY_JOB *jobs, int total) {
    (void)Get_Ignore_Copyed_List(&ignore_copyed_list, &ignore_copyed_count);
    (void)scan_otb_all_job_file(direction, shares, jobs, total);
    (void)Free_Ignore_Copyed_List(ignore_copyed_list, &ignore_copyed_count);
    _exit(0);
}

int Run::go() {
    if (const int failed = load())
        return failed;
    backup::copy_counts() = {};
    (void)create_otb_status_tmp();
    (void)Set_Usb_Copy_Finished(-1);
    backup::send_copy_notice(to_nas(direction_) ? 1 : 4);
    // Without a scanner the run goes on; only its percentage stays 0.
    if (const pid_t scanner = backup::fork_unwaited(); scanner == 0)
        scan_in_child(direction_, &shares_, jobs_, total_);
    (void)sleep(1);
    for (int n = 0; n < total_; ++n)
        if (const int failed = copy(jobs_[n]))
            return failed;
    return 0;
}

[[noreturn]] void end_run() {
    if (beeping() && voice_prompts())
        prompt("009");
    (void)Set_Usb_Copying(0);
    (void)Set_Usb_Lock_Flag(0);
    (void)remove_otb_status_tmp();
    if (pthread_detach(pthread_self()) == 0) {
        std::fputs("detach success\n", stdout);
        std::fflush(stdout);
    }
    pthread_exit(nullptr);
}

void clear_run_flags() {
    (void)Set_Usb_Copying(0);
    (void)Set_Usb_Lock_Flag(0);
}

/// The source folder of a job for the scanner, or nothing where the run would fail.
std::optional<std::string> scan_source(const USB_COPY_JOB &job, const USB_MOUNT_SHARE &shares, int direction,
                                       bool multidisk, bool &device_failed) {
    std::string folder;
    if (!to_nas(direction)) {
        if (folder_of(field_text(job.src), true, folder) != Built::ok || !link_info(folder))
            return std::nullopt;
        return folder;
    }
    const auto partition = partition_of(job, shares, multidisk);
    if (!partition)
        return std::nullopt;
    device_failed = If_USB_Device_Fine(nullptr, mount_folder_of(shares, partition->index).c_str()) != 0;
    if (folder_of(partition->share_path, false, folder) != Built::ok || !is_folder(folder))
        return std::nullopt;
    return folder;
}

} // namespace

extern "C" {

void Do_Usb_Copy_ButtonV2(OTB_COPY_PARAM *param) {
    if (!param || pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr) != 0 ||
        pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr) != 0) {
        (void)Pic_Send_Raw_Cmd(panel_end);
        clear_run_flags();
        (void)Set_Usb_Copy_Finished(-1);
        pthread_exit(nullptr);
    }
    const int direction = param->direction;
    const bool in = to_nas(direction);
    // The run lives on the heap, so that a cancel that unwinds this thread has nothing large to give back.
    auto run = std::make_unique<Run>(*param);
    if (const int failed = run->go()) {
        (void)do_copy_log(failed, direction, run->first().c_str(), run->second().c_str());
        (void)usleep(300000);
        (void)Pic_Send_Raw_Cmd(panel_end);
        backup::send_copy_notice(in ? 3 : 6);
        (void)Set_Usb_Copy_Finished(-1);
    } else {
        (void)usleep(300000);
        (void)Pic_Send_Raw_Cmd(panel_end);
        backup::send_copy_notice(in ? 2 : 5);
        (void)Set_Usb_Copy_Finished(0);
    }
    run.reset();
    end_run();
}

int scan_otb_all_job_file(int direction, USB_MOUNT_SHARE *list, USB_COPY_JOB *jobs, int total) {
    int result = -1;
    if (!jobs || total < 1 || (to_nas(direction) && !list))
        return result;
    const bool multidisk = Get_Usb_MultiDisk() == 1;
    const USB_MOUNT_SHARE none{};
    const USB_MOUNT_SHARE &shares = list ? *list : none;
    bool device_failed = false;
    for (int n = 0; n < std::min(total, static_cast<int>(USB_COPY_MAX_JOBS)); ++n) {
        if (device_failed)
            break;
        const auto source = scan_source(jobs[n], shares, direction, multidisk, device_failed);
        if (!source)
            break;
        result =
            _otb_scan_file(source->c_str(), to_nas(direction) ? USB_COPY_TO_NAS : direction, jobs[n].mode);
        backup::publish_scanned();
    }
    return result;
}

void Do_Usb_Cancel(pthread_t *thread) {
    if (Get_Usb_Copying() == 0) {
        (void)Set_Usb_Lock_Flag(0);
        pthread_exit(nullptr);
    }
    if (!thread || *thread == 0)
        pthread_exit(nullptr);
    if (const int failed = pthread_cancel(*thread)) {
        errno = failed;
        std::perror("[DUD Odu Rariz Idid] Failed to cancel thread.");
        pthread_exit(nullptr);
    }
    if (const int failed = pthread_join(*thread, nullptr)) {
        errno = failed;
        std::perror("[DUD Odu Rariz Idid] Failed to join thread.");
        pthread_exit(nullptr);
    }
    (void)Stop_Usb_Copying();
    (void)Pic_Send_Raw_Cmd(panel_end);
    clear_run_flags();
    // A cancelled copy is not a completed one: no completion message.
    pthread_exit(nullptr);
}

int Stop_Usb_Copying() {
    const int type = Get_Usb_Copy_Type();
    if (type == 0 || type == 1) {
        Command kill{"/bin/kill"};
        const std::string pids = Command{"/sbin/pidof", "cp"}.capture().output;
        for (const std::string_view pid : split_words(pids))
            kill.add(pid);
        return kill.run().wait_status();
    }
    if (type != 2)
        return -1;
    const auto line = read_first_line(rsync_pid_file);
    if (!line) {
        std::printf("open file file fail [%s]\n", rsync_pid_file);
        return -1;
    }
    // A stored 0 or less would signal a whole process group; a number of an rsync that has ended may be
    // another process's by now.
    const auto pid = backup::pid_in_text(*line);
    return pid && backup::command_name(*pid) == "rsync" ? kill(*pid, SIGTERM) : -1;
}

void Do_OTB_Unmount() {
    USB_MOUNT_SHARE shares{};
    (void)Get_USB_Mount_Share(&shares);
    bool removed = false;
    int result = 0;
    for (int k = 0; k < std::min(shares.count, static_cast<int>(USB_MOUNT_MAX)); ++k) {
        if (field_text(shares.share_name[k]).empty())
            continue;
        const int one = NAS_External_Disk_Remove(shares.volume[k]);
        removed = true;
        if (one < 0 && result >= 0)
            result = one;
    }
    if (shares.count > 0)
        (void)Set_Usb_Unmount(0);
    if (removed && result >= 0) {
        (void)Set_Usb_Copy_Avail(0);
        clear_run_flags();
        (void)backup::send_copy_message(174);
    } else if (result < 0) {
        (void)Pic_Send_Raw_Cmd(panel_end);
        (void)backup::send_copy_message(175);
    } else {
        (void)backup::send_copy_message(175);
    }
    pthread_exit(nullptr);
}

} // extern "C"
