#include <ostra/backup/backup_jobs.h>

#include "backup/job_list.h"
#include "core/record_list.h"
#include "support/c_api.h"
#include "support/lock_file.h"
#include "support/replace_file.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string_view>

using namespace ostra;
using namespace ostra::backup;

using Job = BACKUP_SCHEDULE;

static_assert(offsetof(Job, policy) == 64 && offsetof(Job, usage) == 68 && offsetof(Job, remote.path) == 72 &&
              offsetof(Job, remote.volume) == 1096 && offsetof(Job, local.path) == 1161 &&
              offsetof(Job, local.volume) == 2185 && offsetof(Job, ftp.server.location) == 2252 &&
              offsetof(Job, ftp.user.name) == 2317 && offsetof(Job, ftp.user.passwd) == 2350 &&
              offsetof(Job, ftp.port) == 2416 && offsetof(Job, cifs.server.location) == 2420 &&
              offsetof(Job, cifs.user.name) == 2485 && offsetof(Job, cifs.user.passwd) == 2518 &&
              offsetof(Job, nfs.server.location) == 2583);
static_assert(offsetof(Job, t_type) == 2648 && offsetof(Job, interval_hour) == 2668 &&
              offsetof(Job, bk_pid) == 2672 && offsetof(Job, status) == 2676 &&
              offsetof(Job, latest_time) == 2680 && offsetof(Job, bcompress) == 2688 &&
              offsetof(Job, flags) == 2692 && offsetof(Job, ssh_port) == 2696 &&
              offsetof(Job, rsync_port) == 2700 && offsetof(Job, rsync_mode) == 2704 &&
              offsetof(Job, next) == 2712);
static_assert(offsetof(Job, bSuspended) == 2720 && offsetof(Job, sparse) == 2724 &&
              offsetof(Job, pid) == 2728 && offsetof(Job, script_pid) == 2732 &&
              offsetof(Job, slimit_rate) == 2736 && offsetof(Job, exattr) == 2744 &&
              offsetof(Job, progress) == 2748 && offsetof(Job, remain_time) == 2752 &&
              offsetof(Job, start_time) == 2760 && offsetof(Job, error_code) == 2768 &&
              offsetof(Job, retry) == 2772 && offsetof(Job, speed) == 2776 &&
              offsetof(Job, reserved) == 2796 && offsetof(Job, profile_id) == 2828 &&
              offsetof(Job, section) == 2860 && offsetof(Job, create_time) == 2872 && sizeof(Job) == 2880);

namespace {

constexpr RecordListLayout jobs_list = layout_of<Job>("/etc/config/backup_schedule.conf");
/// Records of the older form end before the fields that the rsync jobs added.
constexpr size_t older_record_size = 2720;
static_assert(offsetof(Job, bSuspended) == older_record_size);

bool same_name(const Job &a, const Job &b) { return strncmp(a.name, b.name, sizeof a.name) == 0; }

Job *find_named(Job *list, const Job &like, const Job *besides = nullptr) {
    return find_job_in(
        list, [&](const Job &job) { return same_name(job, like); }, besides);
}

/// Owns a list read from the file, which other writers keep out of until it is written back.
struct List {
    LockFile lock = lock_record_list(jobs_list.path);
    Job *head = lock ? Backup_Get_Schedule() : nullptr;
    List() = default;
    List(const List &) = delete;
    List &operator=(const List &) = delete;
    ~List() { Backup_Free_Schedule(head); }
};

int written(const Job *list) { return backup_write_schedule(list) == 0 ? 0 : -EIO; }

} // namespace

extern "C" {

Job *Backup_Get_Schedule() { return read_chain<Job>(jobs_list); }

int backup_write_header(FILE *stream, unsigned size, unsigned count) {
    if (!stream)
        return -1;
    const std::string header = record_list_header(size, count);
    return fwrite(header.data(), 1, header.size(), stream) == header.size() ? 0 : -1;
}

int backup_write_schedule(const Job *list) {
    const std::optional<std::string> text = render_record_list(jobs_list, records_of(list));
    // The records hold passwords in clear.
    return text && replace_file(jobs_list.path, *text, owner_only) ? 0 : -1;
}

int backup_comp_schedule(const Job *a, const Job *b) { return a && b && same_name(*a, *b) ? 0 : 1; }

int backup_fcomp_schedule(const Job *a, const Job *b) {
    return a && b && same_name(*a, *b) && a->bk_pid == b->bk_pid ? 0 : 1;
}

void Backup_Free_Schedule(Job *list) { free_chain(list); }

int Backup_Upgrade_Schedule() {
    const LockFile lock = lock_record_list(jobs_list.path);
    const Result<RecordListHeader> header = read_record_list_header(jobs_list.path);
    if (!header || header->version != 1)
        return 0;
    const std::string content = read_record_list(jobs_list.path);
    Job *head = nullptr;
    Job **tail = &head;
    for (const std::string_view older : records_in(content, older_record_size)) {
        Job *job = allocate<Job>();
        if (!job)
            break;
        std::memcpy(static_cast<void *>(job), older.data(), older_record_size);
        job->next = nullptr;
        *tail = job;
        tail = &job->next;
    }
    (void)backup_write_schedule(head);
    Backup_Free_Schedule(head);
    return 0;
}

int Backup_Add_Schedule(const Job *job) {
    if (!job || !record_text(job->name))
        return -EINVAL;
    List list;
    if (!list.lock)
        return -EIO;
    if (find_named(list.head, *job))
        return -ECHILD;
    Job *copy = copy_of(*job);
    if (!copy)
        return -ENOMEM;
    append_job(list.head, copy);
    return written(list.head);
}

int Backup_Ren_Schedule(const Job *job, const Job *old) {
    if (!job || !old || !record_text(job->name))
        return -EINVAL;
    if (backup_fcomp_schedule(job, old) == 0 && job->status == old->status)
        return 0;
    List list;
    if (!list.lock)
        return -EIO;
    if (!list.head)
        return -EAGAIN;
    Job *stored = find_named(list.head, *old);
    if (!stored)
        return 0;
    if (find_named(list.head, *job, stored))
        return -ECHILD;
    overwrite_job(*stored, *job);
    return written(list.head);
}

int Backup_Update_Status(const Job *job, int status) {
    if (!job)
        return 1;
    Job copy{};
    std::memcpy(static_cast<void *>(&copy), job, sizeof copy);
    copy.status = status;
    copy.latest_time = time(nullptr);
    (void)Backup_Ren_Schedule(&copy, job);
    return 1;
}

int Backup_Del_Schedule(const char *name) {
    if (!name)
        return -EAGAIN;
    List list;
    if (!list.lock)
        return -EIO;
    Job **link = &list.head;
    while (*link && strncmp((*link)->name, name, sizeof(*link)->name) != 0)
        link = &(*link)->next;
    if (!*link)
        return -EAGAIN;
    Job *gone = *link;
    *link = gone->next;
    std::free(gone);
    return written(list.head);
}

void DEBUG_Schedule(const Job *list) {
    constexpr char masked[] = "********";
    for (const Job *job = list; job; job = job->next) {
        const auto text = [](const char *label, const char *field, size_t size) {
            printf("schedule->%s=[%.*s]<br>\n", label, static_cast<int>(strnlen(field, size)), field);
        };
        const auto number = [](const char *label, long value) {
            printf("schedule->%s=[%ld]<br>\n", label, value);
        };
        text("name", job->name, sizeof job->name);
        number("policy", job->policy);
        number("usage", job->usage);
        text("remote.volume", job->remote.volume, sizeof job->remote.volume);
        text("remote.path", job->remote.path, sizeof job->remote.path);
        text("local.volume", job->local.volume, sizeof job->local.volume);
        text("local.path", job->local.path, sizeof job->local.path);
        text("ftp.server.location", job->ftp.server.location, sizeof job->ftp.server.location);
        text("ftp.user.name", job->ftp.user.name, sizeof job->ftp.user.name);
        text("ftp.user.passwd", masked, sizeof masked);
        number("ftp.port", job->ftp.port);
        text("cifs.server.location", job->cifs.server.location, sizeof job->cifs.server.location);
        text("cifs.user.name", job->cifs.user.name, sizeof job->cifs.user.name);
        text("cifs.user.passwd", masked, sizeof masked);
        text("nfs.server.location", job->nfs.server.location, sizeof job->nfs.server.location);
        number("t_type", job->t_type);
        number("week", job->week);
        number("month", job->month);
        number("t_hour", job->t_hour);
        number("t_min", job->t_min);
        number("bk_pid", job->bk_pid);
        number("status", job->status);
        number("latest_time", static_cast<long>(job->latest_time));
        printf("schedule->bcompress=[%d]<br>\n\n", job->bcompress);
    }
    fflush(stdout);
}

} // extern "C"
