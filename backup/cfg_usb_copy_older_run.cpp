#include <ostra/backup/usb_copy_older_run.h>

#include "backup/usb_copy.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fmt/format.h>
#include <optional>
#include <ostra/backup/usb_copy_engine.h>
#include <ostra/backup/usb_copy_notices.h>
#include <ostra/backup/usb_copy_settings.h>
#include <ostra/platform/hardware.h>
#include <pthread.h>
#include <sys/stat.h>

using namespace ostra;

static_assert(offsetof(OTB_COPY_PARAM_V1, mode) == 1024 && offsetof(OTB_COPY_PARAM_V1, to_usb) == 1028 &&
              sizeof(OTB_COPY_PARAM_V1) == 1032);

namespace {

constexpr char error_log[] = "/tmp/do_usb_copy.log";
constexpr int panel_busy = 0x61;
constexpr int panel_done = 0x62;

constexpr Text share_path = keys::share_path.in_file(smb_conf_in_config).as_text();

constexpr std::string_view rsync_excludes[] = {"--zavo-mode=2",
                                               "--delete",
                                               "--exclude=:2eDS_Store",
                                               "--exclude=.AppleDB/",
                                               "--exclude=.AppleDesktop/",
                                               "--exclude=.AppleDouble/"};

bool keeps_owners(int fs_code) { return fs_code == 7 || fs_code == 8; }

/// The copy command of the table, without its two folders; empty for a mode without one.
std::vector<std::string> copy_command(int mode, bool to_usb, int fs_code) {
    if (mode == 0 || mode == 1) {
        if (!to_usb || keeps_owners(fs_code))
            return {"/bin/cp", "-af"};
        return {"/bin/cp", "-rf", "--preserve=timestamps"};
    }
    if (mode != 2)
        return {};
    const char *options = keeps_owners(fs_code)                    ? "-a"
                          : to_usb && fs_code >= 2 && fs_code <= 4 ? "-rltD"
                                                                   : "-rlptD";
    std::vector<std::string> words{"/usr/bin/rsync", options};
    words.insert(words.end(), std::begin(rsync_excludes), std::end(rsync_excludes));
    if (Get_Usb_Handle_Sparse() != 0)
        words.emplace_back("--sparse");
    return words;
}

/// The last line of more than 4 characters, or nothing.
std::optional<std::string> last_long_line(const char *path) {
    const auto text = path ? read_file(path) : Result<std::string>{Status::from_errno()};
    if (!text)
        return std::nullopt;
    std::optional<std::string> found;
    for (const std::string_view line : split_lines(*text))
        if (line.size() > 4)
            found = std::string{line};
    return found;
}

bool only_existing_files(const char *path) {
    const auto line = last_long_line(path);
    return line && contains(*line, ": File exists");
}

int run_copy(std::vector<std::string> words) {
    // The log lies in /tmp: a FIFO that another user put at its name would hold the open.
    const Fd errors = make_file_anew(error_log, O_WRONLY, 0644);
    // Only the copy runs with an open file-creation mask, so that what it makes is open to all.
    const mode_t previous = umask(0);
    const int status = Command{std::move(words)}.errors_to(errors ? errors.get() : -1).run().exit_status();
    umask(previous);
    return status;
}

/// Opens up every top folder copied from the drive, but no link on either side.
void open_up(const std::string &nas, const std::string &usb) {
    const auto names = list_folder(usb);
    if (!names)
        return;
    for (const std::string &name : *names) {
        if (name == "lost+found")
            continue;
        const auto from = link_info(fmt::format("{}/{}", usb, name));
        const std::string target = fmt::format("{}/{}", nas, name);
        const auto to = link_info(target);
        if (!from || !S_ISDIR(from->st_mode) || (to && S_ISLNK(to->st_mode)))
            continue;
        (void)Command{"/bin/chmod", "-R", "777", target}.run();
    }
}

std::string share_folder(const char *share) { return share ? share_path.in(share).get() : ""; }

int drive_count(const USB_MOUNT_SHARE &shares) {
    return std::min(shares.count, static_cast<int>(USB_MOUNT_MAX));
}

/// Lets the copy's thread be cancelled when it waits; without that, or without a request, the thread ends
/// here and frees the lock.
void make_cancellable(const OTB_COPY_PARAM_V1 *param) {
    const bool state_failed = pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr) != 0;
    if (param && !state_failed && pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr) == 0)
        return;
    std::perror(state_failed ? "Thread set cancel state fail" : "Thread set cancel type fail");
    (void)Pic_Send_Raw_Cmd(panel_done);
    (void)Set_Usb_Lock_Flag(0);
    pthread_exit(nullptr);
}

/// Announces a copy from a share to the first drive; the share's folder.
std::string start_to_usb(const OTB_COPY_PARAM_V1 &param, const USB_MOUNT_SHARE &shares) {
    const std::string share{field_text(param.nas_to_usb_share)};
    (void)backup::send_copy_message(171, {share, field_text(shares.share_name[0])});
    return share_folder(share.c_str());
}

/// Announces a copy from every drive to a share; the share's folder, or a new dated one in it for mode 0.
std::string start_to_nas(const OTB_COPY_PARAM_V1 &param, const USB_MOUNT_SHARE &shares, int count) {
    const std::string share{field_text(param.usb_to_nas_share)};
    std::vector<std::string_view> names;
    names.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        names.push_back(field_text(shares.share_name[i]));
    (void)backup::send_copy_message(170, {join(names, ", "), share});
    const std::string nas = share_folder(share.c_str());
    return param.mode == 0 && !nas.empty() ? backup::new_dated_folder(nas) : nas;
}

/// Copies between the NAS folder and drive `i`, unless the drive is not fine, and tells how it went. From
/// more than one drive each goes to a folder of its own.
void copy_drive(int mode, bool to_usb, const std::string &nas, const USB_MOUNT_SHARE &shares, int i) {
    std::string usb = "/share/external/" + std::string{field_text(shares.mount_name[i])};
    if (If_USB_Device_Fine(nullptr, usb.c_str()) != 0)
        return;
    int status = 0;
    if (to_usb) {
        if (mode == 0)
            usb = backup::new_dated_folder(usb);
        status = do_usb_copy(mode, nas.c_str(), usb.c_str(), 1, shares.volume[i]);
    } else {
        const std::string to = drive_count(shares) > 1 ? fmt::format("{}/Partition{:02}", nas, i) : nas;
        status = do_usb_copy(mode, to.c_str(), usb.c_str(), 0, shares.volume[i]);
    }
    (void)backup::send_copy_message(status != 0 ? 164 : to_usb ? 173 : 172);
}

/// Frees the panel and the lock, and ends the copy's thread.
[[noreturn]] void end_thread() {
    (void)Pic_Send_Raw_Cmd(panel_done);
    (void)Set_Usb_Copying(0);
    (void)Set_Usb_Lock_Flag(0);
    if (pthread_detach(pthread_self()) == 0) {
        std::fputs("detach success\n", stdout);
        std::fflush(stdout);
    }
    pthread_exit(nullptr);
}

} // namespace

extern "C" {

int _have_error_code(const char *log_path) {
    const auto line = last_long_line(log_path);
    return line && !contains(*line, ": File exists") ? 1 : 0;
}

int do_usb_copy(int mode, const char *nas_path, const char *usb_path, int to_usb, int volume) {
    // An empty folder would make the copy start at the root.
    if (!nas_path || !*nas_path || !usb_path || !*usb_path)
        return -1;
    const int fs_code = get_volume_fs_type(volume);
    const std::string nas = nas_path, usb = usb_path;
    (void)make_folders(nas);
    (void)make_folders(usb);
    if (mode == 0)
        (void)touch(to_usb ? nas : usb);
    std::vector<std::string> words = copy_command(mode, to_usb != 0, fs_code);
    if (words.empty())
        return 0;
    const std::string &from = to_usb ? nas : usb;
    const std::string &to = to_usb ? usb : nas;
    if (mode == 2) {
        words.push_back(from + "/");
        words.push_back(to);
    } else {
        words.push_back(from + "/.");
        words.push_back(mode == 0 ? to + "/." : to + "/");
    }
    int status = run_copy(std::move(words));
    if (status != 0 && only_existing_files(error_log))
        status = 0;
    if (!to_usb)
        open_up(nas, usb);
    return status;
}

void Do_Usb_Copy_Button(OTB_COPY_PARAM_V1 *param) {
    USB_MOUNT_SHARE shares{};
    (void)Get_USB_Mount_Share(&shares);
    make_cancellable(param);
    (void)Pic_Send_Raw_Cmd(panel_busy);
    const bool to_usb = param->to_usb != 0;
    const int count = drive_count(shares);
    const std::string nas = to_usb ? start_to_usb(*param, shares) : start_to_nas(*param, shares, count);
    if (nas.empty()) {
        // A share without a folder: nothing is copied, rather than the root file system.
        (void)backup::send_copy_message(to_usb ? 165 : 166);
    } else {
        for (int i = 0; i < (to_usb ? std::min(count, 1) : count); ++i)
            copy_drive(param->mode, to_usb, nas, shares, i);
    }
    end_thread();
}

} // extern "C"
