#include <ostra/apps/package_jobs.h>

#include "core/ini_file.h"
#include "core/record.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <utility>

using namespace ostra;

static_assert(sizeof(ZPKG_DEPENDENCY) == 264 + sizeof(void *) &&
              offsetof(ZPKG_PLATFORM, dependencies) == 1064 && offsetof(ZPKG_ITEM, dependencies) == 680);
static_assert(offsetof(ZPKG_JOB, policy) == 3424 && offsetof(ZPKG_JOB, sub_option) == 3440 &&
              offsetof(ZPKG_JOB, next) == 3456 && offsetof(ZPKG_JOB, display_name) == 3464 &&
              offsetof(ZPKG_JOB, url) == 4072 && offsetof(ZPKG_JOB, dependencies) == 5136 &&
              offsetof(ZPKG_JOB, opcode) == 5144 && offsetof(ZPKG_JOB, download_percentage) == 5184 &&
              offsetof(ZPKG_JOB, sub_jobs) == 7848 && sizeof(ZPKG_JOB) == 7856);
static_assert(sizeof(ZPKGD_LOCK_RECORD) == 12 && offsetof(ZPKGD_LOCK_RECORD, tag) == 4 &&
              offsetof(ZPKGD_LOCK_RECORD, time) == 8);

namespace {

constexpr char job_conf[] = "/etc/config/zpkg_job.conf";
constexpr char zpkg_cli[] = "/sbin/zpkg_cli";
constexpr char queue_lock[] = "/var/lock/zpkgd.lck";
constexpr int cancel_opcode = 6;
/// The mark of a job whose cancel request was folded into it.
constexpr int cancel_mark = 99;
/// A cancel request is named after its job with a suffix of this length.
constexpr size_t cancel_suffix = 7;

constexpr Number update_policy = Key{"ZPKG Management", "policy"}.as_number(0);

using Job = ZPKG_JOB;
constexpr Key in_job{"", "", job_conf, Via::field};
constexpr Number job_stcode = in_job.named("stcode").as_number(-1);
constexpr Number job_opcode = in_job.named("opcode").as_number(-1);
constexpr Number job_priority = in_job.named("priority").as_number(-1);
constexpr Number job_policy = in_job.named("policy").as_number(-1);
constexpr Text job_display_name = in_job.named("display_name").as_text();
constexpr Text job_internal_name = in_job.named("internal_name").as_text();

/// The texts that both readers take.
constexpr std::array job_texts{
    Field<Job>::text<&Job::store>(in_job.named("store").as_text()),
    Field<Job>::text<&Job::lang>(in_job.named("lang").as_text()),
    Field<Job>::text<&Job::filepath>(in_job.named("filepath").as_text()),
    Field<Job>::text<&Job::unzip_filepath>(in_job.named("unzip_filepath").as_text()),
    Field<Job>::text<&Job::url>(in_job.named("url").as_text()),
    Field<Job>::text<&Job::class_name>(in_job.named("class").as_text()),
    Field<Job>::text<&Job::category>(in_job.named("category").as_text()),
    Field<Job>::text<&Job::version>(in_job.named("version").as_text()),
    Field<Job>::text<&Job::destpath>(in_job.named("destpath").as_text()),
};

template <size_t count>
constexpr std::array<Field<Job>, count + job_texts.size()>
with_texts(const std::array<Field<Job>, count> &own) {
    return [&]<size_t... mine, size_t... shared>(std::index_sequence<mine...>,
                                                 std::index_sequence<shared...>) {
        return std::array<Field<Job>, count + job_texts.size()>{own[mine]..., job_texts[shared]...};
    }
    (std::make_index_sequence<count>{}, std::make_index_sequence<job_texts.size()>{});
}

/// One job, as a caller asks for it by name.
constexpr auto entry_fields = with_texts(std::array{
    Field<Job>{&Job::stcode, job_stcode},
    Field<Job>::text<&Job::display_name>(job_display_name),
    Field<Job>::text<&Job::internal_name>(job_internal_name),
    Field<Job>{&Job::opcode, job_opcode},
    Field<Job>{&Job::priority, job_priority},
    Field<Job>{&Job::policy, job_policy},
    Field<Job>{&Job::sub_option, in_job.named("sub_option").as_number(0)},
    Field<Job>{&Job::type, in_job.named("type").as_number(0)},
});
constexpr Fields entry_record{std::span<const Field<Job>>{entry_fields}};

/// Each job of the whole queue, whose names default to its section's.
constexpr auto listed_fields = with_texts(std::array{
    Field<Job>{&Job::stcode, job_stcode},
    Field<Job>{&Job::opcode, job_opcode},
    Field<Job>{&Job::priority, job_priority},
    Field<Job>{&Job::policy, job_policy},
    Field<Job>{&Job::install_status, in_job.named("install_status").as_number(0)},
    Field<Job>{&Job::Install_Percentage, in_job.named("Install_Percentage").as_number(0)},
    Field<Job>{&Job::download_status, in_job.named("download_status").as_number(0)},
    Field<Job>{&Job::is_update, in_job.named("is_update").as_number(0)},
    Field<Job>::text<&Job::download_percentage>(in_job.named("download_percentage").as_text()),
    Field<Job>::text<&Job::display_name>(job_display_name),
    Field<Job>::text<&Job::internal_name>(job_internal_name),
});
constexpr Fields listed_record{std::span<const Field<Job>>{listed_fields}};

/// A job that the package manager is installing or downloading.
bool is_live(const Job &job) {
    const int state = job.stcode;
    if (job.opcode == 0)
        return state == 0 || state == 3 || state == 4;
    if (job.opcode == 1)
        return state == 2 || state == 3 || state == 4;
    return false;
}

void free_dependencies(ZPKG_DEPENDENCY *dependency) { free_chain(dependency); }

/// Seconds since the open file last changed; nothing when that cannot be told.
std::optional<time_t> age_of(const Fd &file) {
    struct stat info {};
    return file && ::fstat(file.get(), &info) == 0 ? std::optional<time_t>{std::time(nullptr) - info.st_mtime}
                                                   : std::nullopt;
}

/// Removes the lock file only while `path` still names the file that was judged stale: another taker may
/// have broken that one and taken the lock in a new file meanwhile.
void break_lock(const char *path, const Fd &judged) {
    struct stat seen {};
    const auto now = file_info(path);
    if (::fstat(judged.get(), &seen) == 0 && now && is_same_file(seen, *now))
        (void)remove_file(path);
}

Fd create_lock(const char *path) { return open_fd(path, O_RDWR | O_CREAT | O_EXCL, 0777); }

/// One look at a lock that is held: one that its holder left behind is broken, and the next try follows at
/// once; else the taker pauses.
void break_if_stale(const char *path) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return;
    ZPKGD_LOCK_RECORD record{};
    if (::read(file.get(), &record, sizeof record) == static_cast<ssize_t>(sizeof record)) {
        if (std::time(nullptr) - record.time > 10) {
            break_lock(path, file);
            return;
        }
    } else if (const auto age = age_of(file); age && *age > 10) {
        break_lock(path, file);
    }
    ::usleep(100'000);
}

int write_lock_record(const char *path, Fd file, int tag) {
    const ZPKGD_LOCK_RECORD record{.pid = ::getpid(),
                                   .tag = static_cast<uint8_t>(tag & 0xff),
                                   .padding = {},
                                   .time = static_cast<int32_t>(std::time(nullptr))};
    if (::write(file.get(), &record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        file = Fd{};
        (void)remove_file(path);
        return 0;
    }
    return 1;
}

} // namespace

int Init_ZPKG_Job(ZPKG_JOB *job) {
    if (job) {
        std::memset(job, 0, sizeof *job);
        job->opcode = job->stcode = job->install_status = job->download_status = -1;
    }
    return 0;
}

int Load_ZPKG_Job_Entry(ZPKG_JOB *job) {
    const auto name = job ? record_text(job->name) : std::nullopt;
    if (!name)
        return -1;
    entry_record.read(IniFile{job_conf}, *job, {.section = std::string{*name}});
    return 0;
}

int Get_ZPKG_Job_List_Ex(ZPKG_JOB **list, int refresh) {
    if (!list || !exists(job_conf))
        return -1;
    if (refresh == 1)
        (void)Command{zpkg_cli, "-l"}.run();
    const IniFile queue{job_conf};
    if (!queue)
        return -1;
    ZPKG_JOB *first = nullptr;
    int count = 0;
    for (const std::string &section : queue.sections()) {
        auto *job = allocate<ZPKG_JOB>();
        if (!job)
            break;
        copy_text(job->name, section);
        listed_record.read(queue, *job, {.section = section});
        for (const auto &[field, text] : {std::pair{job->display_name, job_display_name},
                                          std::pair{job->internal_name, job_internal_name}})
            if (!text.in(section).find(queue))
                copy_text(field, sizeof job->display_name, section);
        job->next = first;
        first = job;
        ++count;
    }
    *list = first;
    return count;
}

int Get_ZPKG_Job_List(ZPKG_JOB **list) { return Get_ZPKG_Job_List_Ex(list, 1); }

int ZPKG_Migrate_Canceling_Job(ZPKG_JOB **list) {
    if (!list || !*list)
        return 0;
    // The jobs of each name, in list order, so that the walk stays linear.
    std::map<std::string, std::vector<ZPKG_JOB *>, std::less<>> by_name;
    for (ZPKG_JOB *job = *list; job; job = job->next)
        by_name[std::string{field_text(job->name)}].push_back(job);
    std::unordered_set<const ZPKG_JOB *> freed;

    for (ZPKG_JOB **link = list; *link;) {
        ZPKG_JOB *job = *link;
        if (job->opcode != cancel_opcode) {
            link = &job->next;
            continue;
        }
        const std::string_view name = field_text(job->name);
        if (name.size() > cancel_suffix) {
            const auto found = by_name.find(name.substr(0, name.size() - cancel_suffix));
            for (ZPKG_JOB *target : found != by_name.end() ? found->second : std::vector<ZPKG_JOB *>{})
                if (!freed.contains(target)) {
                    target->saved_opcode = target->opcode;
                    target->opcode = cancel_mark;
                    break;
                }
        }
        *link = job->next;
        job->next = nullptr;
        freed.insert(job);
        Free_ZPKG(job);
    }
    int count = 0;
    for (ZPKG_JOB *job = *list; job; job = job->next, ++count)
        if (job->opcode == cancel_mark)
            job->opcode = cancel_opcode;
    return count;
}

int Remove_ZPKG_Job_Conf(const char *name, int force) {
    if (!name)
        return 0;
    // The job is judged under the lock, so that one the daemon starts meanwhile is not taken from it.
    if (!zpkgd_File_Lock(queue_lock, 1))
        return 0;
    if (force != 1) {
        const std::unique_ptr<ZPKG_JOB, decltype(&std::free)> job{allocate<ZPKG_JOB>(), &std::free};
        const bool known = job && copy_whole_text(job->name, name);
        if (known)
            (void)Load_ZPKG_Job_Entry(job.get());
        if (!known || is_live(*job)) {
            (void)zpkgd_File_Unlock(queue_lock);
            return 0;
        }
    }
    (void)Conf_Remove_Section(job_conf, name); // what counts is whether the job is gone
    const std::vector<std::string> sections = IniFile{job_conf}.sections();
    const bool gone = std::find(sections.begin(), sections.end(), name) == sections.end();
    (void)zpkgd_File_Unlock(queue_lock);
    return gone ? 1 : 0;
}

int Free_ZPKG(ZPKG_JOB *job) {
    if (job) {
        free_dependencies(job->dependencies);
        Free_ZPKG_Job_List(job->sub_jobs);
        std::free(job);
    }
    return 0;
}

int Free_ZPKG_Job_List(ZPKG_JOB *list) {
    while (list) {
        ZPKG_JOB *next = list->next;
        Free_ZPKG(list);
        list = next;
    }
    return 0;
}

int Free_ZPKG_Dependency(ZPKG_DEPENDENCY *dependency) {
    free_dependencies(dependency);
    return 0;
}

int Free_ZPKG_Platform(ZPKG_PLATFORM *platform) {
    if (platform) {
        free_dependencies(platform->dependencies);
        for (ZPKG_PLATFORM *child : platform->children)
            Free_ZPKG_Platform(child);
        std::free(platform);
    }
    return 0;
}

int Free_ZPKG_Item(ZPKG_ITEM *item) {
    while (item) {
        ZPKG_ITEM *next = item->next;
        free_dependencies(item->dependencies);
        Free_ZPKG_Platform(item->platform);
        std::free(item);
        item = next;
    }
    return 0;
}

int Set_ZPKG_Update_Policy(int policy) { return update_policy.store(std::to_string(policy)); }
int Get_ZPKG_Update_Policy() { return update_policy.get(); }

int zpkgd_File_Lock(const char *path, int tag) {
    if (!path)
        return 0;
    constexpr int tries = 30;
    for (int tried = 0; tried < tries; ++tried) {
        if (Fd file = create_lock(path))
            return write_lock_record(path, std::move(file), tag);
        break_if_stale(path);
    }
    // A holder that died long ago, whatever its record says.
    const Fd left = open_fd(path, O_RDONLY);
    if (const auto age = age_of(left); age && *age > 20) {
        break_lock(path, left);
        if (Fd file = create_lock(path))
            return write_lock_record(path, std::move(file), tag);
    }
    return 0;
}

int zpkgd_File_Unlock(const char *path) {
    if (!path)
        return 0;
    (void)remove_file(path);
    return 1;
}
