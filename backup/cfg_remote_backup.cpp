#include <ostra/backup/remote_backup.h>
#include <ostra/notify/event_log.h>
#include <ostra/platform/shares.h>
#include <ostra/system/services.h>

#include "backup/private_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fmt/format.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::backup;

using Job = BACKUP_SCHEDULE;

extern "C" {
char nfsmount[256] = "/bin/mount";
char nfsumount[256] = "/bin/umount";
char cifsmount[256] = "/usr/bin/smbmount";
char cifsumount[256] = "/bin/umount";
char backupcopy[256] = "/sbin/backupcopy";
char ftpauth[256] = "/sbin/ftpls";
char ftpput[256] = "/sbin/ncftpput";
char ftpget[256] = "/sbin/ftpcopy";
char DEVNULL[64] = "2>/dev/null 1>/dev/null";
}

namespace {

constexpr char copier[] = "/sbin/backup_copy";
constexpr char tar[] = "/bin/tar";
constexpr char rm[] = "/bin/rm";
/// What the copier reports when the remote side takes no compressed copy.
constexpr int copier_wants_plain = -3;

/// A program path as an embedding program left it: cut at the array's end.
std::string program(const char (&path)[256]) { return std::string{field_text(path)}; }

std::string text_of(const auto &field) { return std::string{field_text(field)}; }

/// A name that a program would read as an option or as a line of its file.
bool unsafe_name(std::string_view name) { return name.starts_with('-') || has_line_break(name); }

int mapped(int outcome) {
    switch (outcome) {
    case 0:
        return BACKUP_OK;
    case -1:
        return BACKUP_NO_LOCAL_FOLDER;
    case -2:
        return BACKUP_NO_REMOTE_FOLDER;
    default:
        return BACKUP_COPY_FAILED;
    }
}

/// The outcome of a copy program: its exit status, and a program that did not end by itself failed.
int outcome_of(const Outcome &ran) { return ran.exit_status(); }

/// The entries of a folder, dot entries too, sorted, each with the folder before it.
std::vector<std::string> entries_of(const std::string &folder) {
    std::vector<std::string> paths;
    if (auto names = list_folder(folder)) {
        std::sort(names->begin(), names->end());
        for (const std::string &name : *names)
            paths.push_back(fmt::format("{}/{}", folder, name));
    }
    return paths;
}

std::string local_side(const Job &job, const std::string &share_path) {
    return share_path + text_of(job.local.path);
}

/// Unpacks the job's fetched archive in the local folder and removes it. A failed unpack fails the copy.
int unpack_archive(const Job &job, const std::string &local) {
    const std::string archive = fmt::format("{}/{}.tar.gz", local, job.bk_pid);
    const bool unpacked = Command{tar, "zxvf", archive, "-C", local}.run().succeeded();
    const int removed = outcome_of(Command{rm, archive, "-f"}.run());
    return unpacked ? removed : 1;
}

int ftp_copy(Job &job, const std::string &server, const std::string &local) {
    const std::string user = text_of(job.ftp.user.name);
    const std::string password = text_of(job.ftp.user.passwd);
    const std::string remote = "/" + text_of(job.remote.volume) + text_of(job.remote.path);
    const std::string address = fmt::format("{}:{}", server, job.ftp.port);
    if (job.policy == BACKUP_FROM_REMOTE) {
        const PrivateFile pass = PrivateFile::fresh(password);
        if (!pass)
            return 1;
        const std::string pass_option = "--pass-file=" + pass.path();
        if (job.bcompress) {
            const int fetched = outcome_of(Command{program(ftpget), "--user=" + user, pass_option, address,
                                                   fmt::format("{}/{}.tar.gz", remote, job.bk_pid), local}
                                               .run());
            return fetched != 0 ? fetched : unpack_archive(job, local);
        }
        return outcome_of(
            Command{program(ftpget), "--user=" + user, pass_option, address, remote, local}.run());
    }
    if (job.policy != BACKUP_TO_REMOTE)
        return 0;
    const PrivateFile login =
        PrivateFile::fresh(fmt::format("host {}\nuser {}\npass {}\n", server, user, password));
    if (!login)
        return 1;
    Command upload{program(ftpput), "-u", user, "-f", login.path()};
    if (job.bcompress)
        return outcome_of(
            upload.add({"-P", job.ftp.port, remote, fmt::format("{}/{}.tar.gz", local, job.bk_pid)}).run());
    upload.add({"-R", "-P", job.ftp.port, remote});
    for (const std::string &entry : entries_of(local))
        upload.add(entry);
    return outcome_of(upload.run());
}

/// Copies to the remote share through the copier, which reads its folders from a control file.
int copy_to_share(Job &job, const std::string &mount_point, const std::string &local) {
    const bool stop_net = (job.flags & BACKUP_STOP_NET) != 0;
    if (stop_net)
        (void)Stop_Services();
    const std::string remote = mount_point + text_of(job.remote.path);
    const std::string name = text_of(job.name);
    int outcome = 1;
    if (!has_line_break(local) && !has_line_break(remote) && !has_line_break(name)) {
        const PrivateFile control{fmt::format("/tmp/{}.rr", job.bk_pid),
                                  fmt::format("{}\n{}\n{}\n", local, remote, name)};
        if (control) {
            const auto run = [&] {
                // The copier's exit status is a signed byte.
                const int status = Command{copier, control.path(), job.flags, job.bk_pid}.run().exit_status();
                return status > 127 ? status - 256 : status;
            };
            outcome = run();
            if (outcome == copier_wants_plain) {
                job.bcompress = 0;
                job.flags &= ~BACKUP_COMPRESSED;
                outcome = run();
                job.bcompress = 1;
                job.flags |= BACKUP_COMPRESSED;
            }
        }
    }
    if (stop_net)
        (void)Start_Services();
    return outcome;
}

int share_copy(Job &job, const std::string &mount_point, const std::string &local) {
    const std::string remote = mount_point + "/" + text_of(job.remote.path);
    if (job.policy == BACKUP_FROM_REMOTE) {
        if (job.bcompress) {
            const int fetched = outcome_of(
                Command{program(backupcopy), fmt::format("{}/{}.tar.gz", remote, job.bk_pid), local}.run());
            return fetched != 0 ? fetched : unpack_archive(job, local);
        }
        Command copy{program(backupcopy), "-dpRuf"};
        for (const std::string &entry : entries_of(remote))
            copy.add(entry);
        return outcome_of(copy.add(local).run());
    }
    if (job.policy == BACKUP_TO_REMOTE)
        return copy_to_share(job, mount_point, local);
    return 0;
}

/// A mount of the job's remote share for the time of one copy; the mount point stays when the unmount fails.
template <typename Mount>
int over_mount(Job &job, const char *server, Mount mount, const std::string &unmount_program) {
    const std::string mount_point = fmt::format("/mnt/{}", getpid());
    if (create_dir(mount_point.c_str()) != 0)
        return BACKUP_NO_MOUNT_POINT;
    if (!mount(mount_point)) {
        (void)rmdir(mount_point.c_str());
        return BACKUP_AUTH_FAILED;
    }
    const int result = backup_copy(&job, mount_point.c_str(), server);
    if (Command{unmount_program, "-f", mount_point}.run().succeeded())
        (void)rmdir(mount_point.c_str());
    return result;
}

const char *event_for(int result) {
    switch (result) {
    case BACKUP_AUTH_FAILED:
        return "[Remote Replication] Remote backup schedule {} failed due to authentication failure.";
    case BACKUP_NO_MOUNT_POINT:
        return "[Remote Replication] Remote backup schedule {} failed because the remote directory does not "
               "exist.";
    case BACKUP_NO_LOCAL_FOLDER:
        return "[Remote Replication] Remote backup schedule {} failed because local directory {} does not "
               "exist.";
    case BACKUP_NO_REMOTE_FOLDER:
        return "[Remote Replication] Remote backup schedule {} failed because remote directory {} does not "
               "exist.";
    default:
        return "[Remote Replication] Remote backup schedule {} failed due to file copy failure.";
    }
}

void log_event(const std::string &text, int level) { (void)write_log(text.c_str(), level); }

} // namespace

extern "C" {

int create_dir(const char *path) {
    if (!path)
        return -1;
    if (mkdir(path, 0777) != 0 && (errno != EEXIST || !is_folder(path)))
        return -1;
    return chmod(path, 0777) == 0 ? 0 : -1;
}

int BACKUP_Get_Volume_Path(char *buffer, int size, const char *share) {
    if (!buffer || size < 1 || !share)
        return 0;
    SMB_SHARE_INFO *const shares = SMB_Get_Share_Info();
    int found = 0;
    for (const SMB_SHARE_INFO *node = shares; node; node = node->next) {
        if (field_text(node->name) != share)
            continue;
        const std::string_view path = field_text(node->path);
        found = path.starts_with("/share/") && copy_whole_text(buffer, size, path) ? 1 : 0;
        break;
    }
    SMB_Free_Share_Info(shares);
    return found;
}

int backup_copy(Job *job, const char *mount_point, const char *server) {
    if (!job)
        return BACKUP_COPY_FAILED;
    char share_path[1024];
    if (!BACKUP_Get_Volume_Path(share_path, sizeof share_path, job->local.volume))
        return BACKUP_NO_LOCAL_FOLDER;
    const std::string local = local_side(*job, share_path);
    int outcome = 0;
    if (job->usage == BACKUP_VIA_FTP) {
        if (job->policy != BACKUP_FROM_REMOTE && job->policy != BACKUP_TO_REMOTE)
            return BACKUP_OK;
        outcome = ftp_copy(*job, or_empty(server).data(), local);
    } else if (job->usage == BACKUP_VIA_SMB || job->usage == BACKUP_VIA_NFS) {
        if (!mount_point || (job->policy != BACKUP_FROM_REMOTE && job->policy != BACKUP_TO_REMOTE))
            return BACKUP_OK;
        outcome = share_copy(*job, mount_point, local);
    } else {
        return BACKUP_OK;
    }
    return mapped(outcome);
}

int backup_via_ftp(Job *job) {
    if (!job)
        return BACKUP_AUTH_FAILED;
    const std::string server = text_of(job->ftp.server.location);
    const std::string user = text_of(job->ftp.user.name);
    if (unsafe_name(server) || unsafe_name(user) || has_line_break(text_of(job->ftp.user.passwd)))
        return BACKUP_AUTH_FAILED;
    const PrivateFile pass = PrivateFile::fresh(text_of(job->ftp.user.passwd));
    if (!pass || !Command{program(ftpauth), "--user=" + user, "--pass-file=" + pass.path(),
                          fmt::format("{}:{}", server, job->ftp.port), "/"}
                      .run()
                      .succeeded())
        return BACKUP_AUTH_FAILED;
    return backup_copy(job, nullptr, server.c_str());
}

int backup_via_nfs(Job *job) {
    if (!job)
        return BACKUP_AUTH_FAILED;
    const std::string server = text_of(job->nfs.server.location);
    if (unsafe_name(server))
        return BACKUP_AUTH_FAILED;
    const std::string remote = fmt::format("{}:/{}", server, text_of(job->remote.volume));
    return over_mount(
        *job, server.c_str(),
        [&](const std::string &mount_point) {
            return Command{program(nfsmount), remote, mount_point}.run().succeeded();
        },
        program(nfsumount));
}

int backup_via_cifs(Job *job) {
    if (!job)
        return BACKUP_AUTH_FAILED;
    const std::string server = text_of(job->cifs.server.location);
    const std::string user = text_of(job->cifs.user.name);
    const std::string password = text_of(job->cifs.user.passwd);
    // The user name stands among the mount options, where a "," would add options of its own.
    if (unsafe_name(server) || unsafe_name(user) || user.find(',') != std::string::npos ||
        has_line_break(password))
        return BACKUP_AUTH_FAILED;
    const std::string share = fmt::format("//{}/{}", server, text_of(job->remote.volume));
    return over_mount(
        *job, server.c_str(),
        [&](const std::string &mount_point) {
            const PrivateFile credentials = PrivateFile::fresh(fmt::format("password={}\n", password));
            return credentials &&
                   Command{program(cifsmount), share, mount_point, "-o",
                           fmt::format("sync,lfs,fmask=664,dmask=755,username={},credentials={}", user,
                                       credentials.path())}
                       .run()
                       .succeeded();
        },
        program(cifsumount));
}

int Backup_Now(Job *job) {
    if (!job)
        return 0;
    const std::string name = text_of(job->name);
    log_event(fmt::format("Remote backup schedule {} starting", name), 0);
    int result = BACKUP_OK;
    switch (job->usage) {
    case BACKUP_VIA_FTP:
        result = backup_via_ftp(job);
        break;
    case BACKUP_VIA_SMB:
        result = backup_via_cifs(job);
        break;
    case BACKUP_VIA_NFS:
        result = backup_via_nfs(job);
        break;
    default:
        break;
    }
    job->latest_time = time(nullptr);
    if (result != BACKUP_OK) {
        (void)Backup_Update_Status(job, result);
        const std::string path =
            result == BACKUP_NO_REMOTE_FOLDER ? text_of(job->remote.path) : text_of(job->local.path);
        log_event(fmt::vformat(event_for(result), fmt::make_format_args(name, path)), 2);
        return result;
    }
    (void)Backup_Update_Status(job, BACKUP_STATUS_DONE);
    job->status = BACKUP_STATUS_DONE;
    log_event(fmt::format("Remote backup schedule {} finished successfully", name), 0);
    return BACKUP_OK;
}

} // extern "C"
