#include <ostra/backup/rsync_jobs.h>
#include <ostra/core/crontab.h>
#include <ostra/platform/encoders.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/locks.h>

#include "backup/job_crontab.h"
#include "backup/job_list.h"
#include "backup/render_rsync_jobs.h"
#include "backup/rsync_job_file.h"
#include "core/kept_secret.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <set>
#include <span>
#include <string>
#include <vector>

using namespace ostra;
using namespace ostra::backup;

using Job = BACKUP_SCHEDULE;

namespace ostra::backup {
std::string rsync_section(int job_number) { return fmt::format("Schedule{}", job_number); }
} // namespace ostra::backup

namespace {

constexpr char job_lock[] = "/etc/config/rsync_job.lock";
constexpr char marker[] = "rsyncRR.sh";
constexpr int password_kind = 100;
constexpr size_t max_password = 64;
constexpr char encoded_password_key[] = "EnPassword";
/// Where older files kept the password in clear.
constexpr char clear_password_key[] = "Password";
constexpr char paused_key[] = "Paused";

/// How a key is stored.
enum class Kind {
    number,        // "%d"
    text,          // up to its width less the NUL; longer reads as absent
    flag,          // a bit of `flags`, "True" or "False"
    boolean,       // an int that is 1 or 0, "True" or "False"
    time,          // 64-bit, "%lu"
    time_or_empty, // 64-bit, "%lu", and empty for 0
    error_code,    // "%d", and "0" while the job never started
    empty,         // always the empty text
};

struct JobKey {
    const char *name;
    Kind kind;
    size_t offset;
    size_t size; // the text's width, or the flag's bit
    int required = 0;
};

#define AT(member) offsetof(Job, member), sizeof(Job::member)

// The keys of a job's section in the order they are written; the password stands between "User Name" and
// "Schedule Type".
constexpr JobKey leading_keys[] = {
    {"ID", Kind::number, AT(bk_pid), RSYNC_NO_ID},
    {"ProfileID", Kind::text, AT(profile_id)},
    {"Name", Kind::text, AT(name), RSYNC_NO_NAME},
    {"Remote Volume", Kind::text, AT(remote.volume), RSYNC_NO_REMOTE_VOLUME},
    {"Remote Path", Kind::text, AT(remote.path), RSYNC_NO_REMOTE_PATH},
    {"Local Volume", Kind::text, AT(local.volume), RSYNC_NO_LOCAL_VOLUME},
    {"Local Path", Kind::text, AT(local.path), RSYNC_NO_LOCAL_PATH},
    {"Protocol", Kind::number, AT(usage)},
    {"Remote IP", Kind::text, AT(cifs.server.location), RSYNC_NO_REMOTE_IP},
    {"User Name", Kind::text, AT(cifs.user.name)},
};
constexpr JobKey trailing_keys[] = {
    {"Schedule Type", Kind::number, AT(t_type)},
    {"Week", Kind::number, AT(week)},
    {"Month", Kind::number, AT(month)},
    {"Hour", Kind::number, AT(t_hour)},
    {"Minute", Kind::number, AT(t_min)},
    {"Interval Hour", Kind::number, AT(interval_hour)},
    {"Compressed", Kind::flag, offsetof(Job, flags), BACKUP_COMPRESSED},
    {"Incremental", Kind::flag, offsetof(Job, flags), BACKUP_INCREMENTAL},
    {"Delete Extra", Kind::flag, offsetof(Job, flags), BACKUP_DELETE_EXTRA},
    {"Stop Net", Kind::flag, offsetof(Job, flags), BACKUP_STOP_NET},
    {"Use of SSH", Kind::flag, offsetof(Job, flags), BACKUP_USE_SSH},
    {"SSH PORT", Kind::number, AT(ssh_port)},
    {"RSYNC PORT", Kind::number, AT(rsync_port), RSYNC_NO_PORT},
    {"RSYNC MODE", Kind::number, AT(rsync_mode)},
    {"Status", Kind::number, AT(status)},
    {"CreateTime", Kind::time, AT(create_time)},
    {"Finished Time", Kind::time_or_empty, AT(latest_time)},
    {"Suspended", Kind::boolean, AT(bSuspended)},
    {"Sparse", Kind::boolean, AT(sparse)},
    {"Speed", Kind::empty, AT(speed)},
    {"SLimitRate", Kind::number, AT(slimit_rate)},
    {"RLimitRate", Kind::number, AT(rlimit_rate)},
    {"Exattr", Kind::boolean, AT(exattr)},
    {"PID", Kind::number, AT(pid)},
    {"ScriptPID", Kind::number, AT(script_pid)},
    {"Progress", Kind::number, AT(progress)},
    {"RemainTime", Kind::time, AT(remain_time)},
    {"ErrorCode", Kind::error_code, AT(error_code)},
    {"Retry", Kind::number, AT(retry)},
    {"Start Time", Kind::time_or_empty, AT(start_time)},
};

#undef AT

template <typename T>
T &member(Job &job, size_t offset) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&job) + offset);
}
template <typename T>
const T &member(const Job &job, size_t offset) {
    return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&job) + offset);
}

std::string_view text_member(const Job &job, const JobKey &key) {
    const char *text = &member<char>(job, key.offset);
    return {text, strnlen(text, key.size)};
}

bool is_true(const char *value) {
    return value && equals_ignoring_case(std::string_view{value}.substr(0, 63), "True");
}

/// Reads one key into the record; false when a required key is absent or does not fit.
bool read_key(const PAIR_NODE *pairs, const JobKey &key, Job &job) {
    char *value = nullptr;
    if (Get_Pair_String_Buffer(pairs, key.name, &value) != 0 || !value)
        return false;
    switch (key.kind) {
    case Kind::number:
    case Kind::error_code: {
        int32_t number = 0;
        if (Get_Pair_Int32_Value(pairs, key.name, &number) != 0)
            return false;
        member<int>(job, key.offset) = number;
        return true;
    }
    case Kind::text:
    case Kind::empty: {
        const size_t length = strlen(value);
        if (length >= key.size)
            return false;
        std::memcpy(&member<char>(job, key.offset), value, length + 1);
        return true;
    }
    case Kind::flag:
        if (is_true(value))
            member<int>(job, key.offset) |= static_cast<int>(key.size);
        return true;
    case Kind::boolean:
        member<int>(job, key.offset) = is_true(value) ? 1 : 0;
        return true;
    case Kind::time:
    case Kind::time_or_empty: {
        int64_t number = 0;
        if (Get_Pair_Int64_Value(pairs, key.name, &number) != 0)
            return false;
        member<int64_t>(job, key.offset) = number;
        return true;
    }
    }
    return false;
}

std::string decode(std::string_view encoded) {
    const Malloced<char> clear{
        Password_Decode(std::string{encoded}.c_str(), static_cast<int>(encoded.size()), password_kind)};
    return clear && strlen(clear.get()) <= max_password ? std::string{clear.get()} : std::string{};
}

std::string encode(std::string_view clear) {
    const Malloced<char> sealed{
        Password_Encode(std::string{clear}.c_str(), static_cast<int>(clear.size()), password_kind)};
    return sealed ? std::string{sealed.get()} : std::string{};
}

/// The password of a job's section, moving one stored in clear to its encoded form.
void read_password(const SECT_NODE &section, Job &job) {
    char *value = nullptr;
    std::string clear;
    if (Get_Pair_String_Buffer(section.pairs, encoded_password_key, &value) == 0 && value) {
        clear = decode(value);
    } else if (Get_Pair_String_Buffer(section.pairs, clear_password_key, &value) == 0 && value) {
        const std::string encoded = encode(value);
        (void)Set_Private_Profile_String(section.name, encoded_password_key, encoded.c_str(),
                                         rsync_jobs_file);
        (void)Conf_Remove_Field(rsync_jobs_file, section.name, clear_password_key);
        clear = decode(encoded);
    }
    (void)copy_whole_text(job.cifs.user.passwd, clear);
}

/// The job of a section, or the failure value that leaves it out.
int read_job(const SECT_NODE &section, Job &job) {
    (void)copy_text(job.section, section.name);
    int failure = 0;
    for (const std::span<const JobKey> keys :
         {std::span<const JobKey>{leading_keys}, std::span<const JobKey>{trailing_keys}})
        for (const JobKey &key : keys)
            if (!read_key(section.pairs, key, job) && key.required)
                failure |= key.required;
    if (job.rsync_port < 1 || job.rsync_port > 65535)
        failure = -EL2HLT;
    job.interval_hour = rsync_interval(job.interval_hour);
    read_password(section, job);
    return failure;
}

std::string stored_text(const Job &job, const JobKey &key) {
    switch (key.kind) {
    case Kind::number:
        return std::to_string(member<int>(job, key.offset));
    case Kind::text:
        return std::string{text_member(job, key)};
    case Kind::flag:
        return member<int>(job, key.offset) & static_cast<int>(key.size) ? "True" : "False";
    case Kind::boolean:
        return member<int>(job, key.offset) ? "True" : "False";
    case Kind::time:
        return std::to_string(static_cast<uint64_t>(member<int64_t>(job, key.offset)));
    case Kind::time_or_empty: {
        const int64_t time = member<int64_t>(job, key.offset);
        return time ? std::to_string(static_cast<uint64_t>(time)) : std::string{};
    }
    case Kind::error_code:
        return job.start_time ? std::to_string(member<int>(job, key.offset)) : "0";
    case Kind::empty:
        return {};
    }
    return {};
}

/// False for a job whose texts cannot be stored as they are.
bool storable(const Job &job) {
    for (const std::span<const JobKey> keys :
         {std::span<const JobKey>{leading_keys}, std::span<const JobKey>{trailing_keys}})
        for (const JobKey &key : keys)
            if (key.kind == Kind::text) {
                const char *text = &member<char>(job, key.offset);
                if (!record_text(text, key.size) || has_line_break(text_member(job, key)))
                    return false;
            }
    return record_text(job.cifs.user.passwd).has_value();
}

struct Sections {
    SECT_NODE *head = nullptr;
    SECT_NODE **tail = &head;
    Sections() = default;
    Sections(const Sections &) = delete;
    Sections &operator=(const Sections &) = delete;
    ~Sections() { Free_Sect_Node(head); }

    SECT_NODE *add(const std::string &name) {
        SECT_NODE *node = nullptr;
        if (Create_Sect_Node(&node, name.c_str()) != 0)
            return nullptr;
        *tail = node;
        tail = &node->next;
        return node;
    }
};

const SECT_NODE *find_section(const SECT_NODE *list, std::string_view name) {
    for (; list; list = list->next)
        if (name == list->name)
            return list;
    return nullptr;
}

/// Appends a pair at the end of a section's list, whose end the caller keeps.
int append(PAIR_NODE **&tail, const char *key, const std::string &value) {
    PAIR_NODE *pair = nullptr;
    if (const int made = Create_Pair_Node(&pair, key, value.c_str()))
        return made;
    *tail = pair;
    tail = &pair->next;
    return 0;
}

int add_job_section(Sections &sections, const Job &job, const SECT_NODE *previous) {
    const std::string name = rsync_section(job.bk_pid);
    SECT_NODE *section = sections.add(name);
    if (!section)
        return -ENOMEM;
    PAIR_NODE **tail = &section->pairs;
    for (const JobKey &key : leading_keys)
        if (const int added = append(tail, key.name, stored_text(job, key)))
            return added;
    const SECT_NODE *old = find_section(previous, name);
    if (job.cifs.user.passwd[0]) {
        char *stored = nullptr;
        if (!old || Get_Pair_String_Buffer(old->pairs, encoded_password_key, &stored) != 0)
            stored = nullptr;
        const std::string encoded =
            kept_or_encoded(or_empty(stored), field_text(job.cifs.user.passwd), password_kind);
        if (const int added = append(tail, encoded_password_key, encoded))
            return added;
    }
    for (const JobKey &key : trailing_keys)
        if (const int added = append(tail, key.name, stored_text(job, key)))
            return added;
    // A paused transfer stays paused through the rewrite.
    char *paused = nullptr;
    if (old && Get_Pair_String_Buffer(old->pairs, paused_key, &paused) == 0 && paused)
        return append(tail, paused_key, paused);
    return 0;
}

std::optional<std::string> line_of(const Job &job) {
    return rsync_crontab_line({.schedule_type = job.t_type,
                               .minute = job.t_min,
                               .hour = job.t_hour,
                               .week = job.week,
                               .month = job.month,
                               .interval_hours = job.interval_hour,
                               .suspended = job.bSuspended != 0},
                              job.bk_pid);
}

/// Holds one of the platform's file locks.
class Locked {
public:
    explicit Locked(const char *path) : path_{path}, held_{NAS_File_Lock(path, 'w') == 1} {}
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
    ~Locked() { release(); }
    explicit operator bool() const { return held_; }
    int release() {
        const int result = held_ ? NAS_File_Unlock(path_) : 0;
        held_ = false;
        return result;
    }

private:
    const char *path_;
    bool held_;
};

/// Both locks, for a rewrite of the file: the job lock keeps out the other rewrites, and the file's own lock
/// the add, the locked read and the single keys that the runs store meanwhile, which the rewrite would
/// otherwise put back as they were when it read them. The file's lock comes first, always.
struct RewriteLocks {
    Locked file{rsync_jobs_file};
    Locked jobs{job_lock};
    RewriteLocks() = default;
    explicit operator bool() const { return file && jobs; }
    int release() {
        const int result = jobs.release();
        (void)file.release();
        return result;
    }
};

/// What one read of the file gives, freed at the end.
struct Loaded {
    Job *jobs = nullptr;
    SECT_NODE *sections = nullptr;
    int result = rsync_get_Schedule_SectionNode(&jobs, &sections);
    Loaded() = default;
    /// A file that is there but could not be read, or read as a whole: a rewrite would lose its jobs. A
    /// missing one, or one of which single sections were left out, is no hindrance.
    bool unreadable() const { return result == -EINVAL || (!sections && result < 0 && result != -ENOENT); }
    Loaded(const Loaded &) = delete;
    Loaded &operator=(const Loaded &) = delete;
    ~Loaded() {
        rsync_Free_Schedule(jobs);
        Free_Sect_Node(sections);
    }
};

Job *find_job(Job *list, const Job &like, const Job *besides = nullptr) {
    return find_job_in(
        list, [&](const Job &job) { return rsync_comp_schedule(&job, &like) == 0; }, besides);
}

int least_free_number(const Job *list) {
    std::set<int> taken;
    for (const Job *job = list; job; job = job->next)
        taken.insert(job->bk_pid);
    int number = 0;
    while (taken.contains(number))
        ++number;
    return number;
}

void remove_logs(int job_number) {
    const std::string ending = "-" + rsync_section(job_number);
    const auto names = list_folder(rsync_logs_folder);
    if (!names)
        return;
    for (const std::string &name : *names)
        if (name.starts_with("rsync-") && name.ends_with(ending) && name.size() > 6 + ending.size() - 1)
            (void)remove_file(fmt::format("{}/{}", rsync_logs_folder, name));
}

/// Writes the job file and then the crontab lines: the file's error, or 0 with the crontab installer's result
/// in `installed`.
int write_jobs(const Job *jobs, const SECT_NODE *previous, int &installed) {
    installed = 0;
    for (const Job *job = jobs; job; job = job->next)
        if (!storable(*job))
            return -EINVAL;
    Sections sections;
    SECT_NODE *global = sections.add("Global");
    if (!global)
        return -ENOMEM;
    if (const SECT_NODE *kept = find_section(previous, "Global")) {
        for (const PAIR_NODE *pair = kept->pairs; pair; pair = pair->next)
            if (const int set = Set_Pair_String_Value(&global->pairs, pair->key, pair->value))
                return set;
    } else {
        for (const auto &[key, value] : {std::pair{"Schedule Number", "0"}, std::pair{"Timeout", "600"},
                                         std::pair{"Retry Times", "6"}, std::pair{"Retry Intervals", "60"}})
            if (const int set = Set_Pair_String_Value(&global->pairs, key, value))
                return set;
    }
    int count = 0;
    std::vector<std::string> lines;
    for (const Job *job = jobs; job; job = job->next, ++count) {
        if (const int added = add_job_section(sections, *job, previous))
            return added;
        if (const auto line = line_of(*job))
            lines.push_back(*line);
    }
    if (const int set = Set_Pair_Integer_Value(&global->pairs, "Schedule Number", count))
        return set;
    if (const int written = Update_Conf_File(rsync_jobs_file, sections.head))
        return written;
    std::string draft;
    if (!make_crontab_draft(marker, draft)) {
        installed = Reload_Crontab();
        return 0;
    }
    for (const std::string &line : lines)
        (void)add_to_crontab_draft(draft, line);
    installed = install_crontab_draft(draft);
    return 0;
}

/// The result of a change to the jobs: -EIO, or -EINVAL, when the file was not written.
int changed(const Job *jobs, const SECT_NODE *previous) {
    int installed = 0;
    const int written = write_jobs(jobs, previous, installed);
    return written == -EINVAL ? -EINVAL : written < 0 ? -EIO : 0;
}

} // namespace

extern "C" {

int RRJob_Conf_From_Sect_Node(const SECT_NODE *sections, Job **jobs) {
    if (!sections || !jobs || !sections->pairs)
        return -EINVAL;
    *jobs = nullptr;
    Job **tail = jobs;
    int result = 0;
    for (const SECT_NODE *section = sections; section; section = section->next) {
        if (equals_ignoring_case(section->name, "Global"))
            continue;
        Job *job = allocate<Job>();
        if (!job)
            break;
        if (const int failure = read_job(*section, *job)) {
            std::free(job);
            result = failure;
            continue;
        }
        *tail = job;
        tail = &job->next;
    }
    return result;
}

int rsync_get_Schedule_SectionNode(Job **jobs, SECT_NODE **sections) {
    if (!jobs || !sections)
        return -EINVAL;
    *jobs = nullptr;
    *sections = nullptr;
    SECT_NODE *loaded = nullptr;
    const int count = Read_Conf_File(rsync_jobs_file, &loaded);
    if (count < 0)
        return count;
    if (!loaded)
        return 0;
    *sections = loaded;
    return RRJob_Conf_From_Sect_Node(loaded, jobs);
}

Job *rsync_get_Schedule() {
    Job *jobs = nullptr;
    SECT_NODE *sections = nullptr;
    (void)rsync_get_Schedule_SectionNode(&jobs, &sections);
    Free_Sect_Node(sections);
    return jobs;
}

Job *rsync_Get_Schedule() {
    const Locked lock{rsync_jobs_file};
    return lock ? rsync_get_Schedule() : nullptr;
}

int rsync_write_schedule(const Job *jobs, const SECT_NODE *previous) {
    int installed = 0;
    const int written = write_jobs(jobs, previous, installed);
    return written ? written : installed;
}

int rsync_Add_Schedule(Job *job) {
    if (!job)
        return -EINVAL;
    const RewriteLocks lock;
    if (!lock)
        return -EIO;
    Loaded loaded;
    if (loaded.unreadable())
        return -EIO;
    if (find_job(loaded.jobs, *job))
        return -ECHILD;
    Job *copy = copy_of(*job);
    if (!copy)
        return -ENOMEM;
    copy->bk_pid = least_free_number(loaded.jobs);
    append_job(loaded.jobs, copy);
    if (const int written = changed(loaded.jobs, loaded.sections))
        return written;
    job->bk_pid = copy->bk_pid;
    return 0;
}

int rsync_Ren_Schedule(Job *job, const Job *old) {
    if (!job || !old)
        return -EINVAL;
    const RewriteLocks lock;
    if (!lock)
        return -EIO;
    Loaded loaded;
    if (!loaded.jobs)
        return -EAGAIN;
    Job *stored = find_job(loaded.jobs, *old);
    if (!stored)
        return 0;
    if (find_job(loaded.jobs, *job, stored))
        return -ECHILD;
    const int number = stored->bk_pid;
    overwrite_job(*stored, *job);
    stored->bk_pid = number;
    return changed(loaded.jobs, loaded.sections);
}

int rsync_Del_Schedule(Job *job) {
    if (!job)
        return -EINVAL;
    const RewriteLocks lock;
    if (!lock)
        return -EIO;
    Loaded loaded;
    const Job *stored = find_job(loaded.jobs, *job);
    if (!stored)
        return -EAGAIN;
    job->bk_pid = stored->bk_pid;
    (void)remove_From_Schedule(job, &loaded.jobs);
    return changed(loaded.jobs, loaded.sections);
}

int remove_From_Schedule(const Job *job, Job **list) {
    if (!job || !list)
        return 0;
    Job **link = list;
    while (*link && rsync_comp_schedule(*link, job) != 0)
        link = &(*link)->next;
    if (!*link)
        return 0;
    Job *gone = *link;
    remove_logs(gone->bk_pid);
    *link = gone->next;
    std::free(gone);
    return 1;
}

int rsync_comp_schedule(const Job *a, const Job *b) {
    return a && b && strncmp(a->name, b->name, sizeof a->name) == 0 && a->rsync_mode == b->rsync_mode ? 0 : 1;
}

int rsync_fcomp_schedule(const Job *a, const Job *b) {
    return a && b && strncmp(a->name, b->name, sizeof a->name) == 0 ? 0 : 1;
}

void rsync_Free_Schedule(Job *list) { free_chain(list); }

int rsync_refresh_crontab() {
    RewriteLocks lock;
    if (!lock)
        return 0;
    {
        const Loaded loaded;
        if (!loaded.unreadable())
            (void)rsync_write_schedule(loaded.jobs, loaded.sections);
    }
    return lock.release();
}

int convert_conf_backup_to_rsync() {
    const Loaded loaded;
    Job *jobs = Backup_Get_Schedule();
    // A list converted the other way has every number at 0: each job keeps a number of its own.
    for (Job *job = jobs; job; job = job->next)
        for (const Job *earlier = jobs; earlier != job; earlier = earlier->next)
            if (earlier->bk_pid == job->bk_pid) {
                job->bk_pid = least_free_number(jobs);
                break;
            }
    if (jobs)
        (void)rsync_write_schedule(jobs, loaded.sections);
    Backup_Free_Schedule(jobs);
    return 0;
}

int convert_conf_rsync_to_backup() {
    const RewriteLocks lock;
    if (!lock)
        return -EIO;
    const Loaded loaded;
    if (loaded.jobs) {
        for (Job *job = loaded.jobs; job; job = job->next) {
            job->policy = BACKUP_TO_REMOTE;
            job->usage = BACKUP_VIA_SMB;
            job->bk_pid = 0;
            job->status = BACKUP_STATUS_DONE;
            job->latest_time = time(nullptr);
            job->bcompress = job->flags & BACKUP_COMPRESSED;
        }
        (void)backup_write_schedule(loaded.jobs);
    }
    (void)rewrite_crontab(marker, {});
    return 0;
}

int rsync_cleanup_tmp_crontab(char *path) {
    std::string draft;
    if (!path || !make_crontab_draft(marker, draft))
        return -1;
    return copy_whole_text(path, 64, draft) ? 0 : -1;
}

int rsync_write_tmp_crontab(const Job *job, const char *path) {
    if (!job || !path)
        return -1;
    const auto line = line_of(*job);
    return !line || add_to_crontab_draft(path, *line) ? 0 : -1;
}

int rsync_update_crontab(const char *path) { return path ? install_crontab_draft(path) : -EIO; }

void DEBUG_rsync_Schedule(const Job *list) {
    for (const Job *job = list; job; job = job->next) {
        const auto line = [](const std::string &text) {
            fputs(text.c_str(), stdout);
            fflush(stdout);
        };
        const auto text = [&](const char *label, std::string_view value) {
            line(fmt::format("schedule->{}=[{}]<br>\n", label, value));
        };
        const auto number = [&](const char *label, long value) {
            line(fmt::format("schedule->{}=[{}]<br>\n", label, value));
        };
        line("#######################<br>\n");
        text("name", field_text(job->name));
        number("bk_pid", job->bk_pid);
        number("policy", job->policy);
        number("usage", job->usage);
        text("remote.volume", field_text(job->remote.volume));
        text("remote.path", field_text(job->remote.path));
        text("local.volume", field_text(job->local.volume));
        text("local.path", field_text(job->local.path));
        text("cifs.server.location", field_text(job->cifs.server.location));
        text("cifs.user.name", field_text(job->cifs.user.name));
        text("cifs.user.passwd", "********");
        text("nfs.server.location", field_text(job->nfs.server.location));
        number("t_type", job->t_type);
        number("week", job->week);
        number("month", job->month);
        number("t_hour", job->t_hour);
        number("t_min", job->t_min);
        number("status", job->status);
        number("latest_time", static_cast<long>(job->latest_time));
        text("bSuspended", job->bSuspended ? "True" : "False");
    }
}

} // extern "C"
