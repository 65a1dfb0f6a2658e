#include <ostra/backup/cloud_jobs.h>

#include "backup/job_crontab.h"
#include "backup/job_list.h"
#include "backup/render_rsync_jobs.h"
#include "core/crontab.h"
#include "core/file_edit.h"
#include "core/kept_secret.h"
#include "core/record.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/encoders.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

static_assert(offsetof(AMAZONS3_SCHEDULE, Type) == 68 && offsetof(AMAZONS3_SCHEDULE, S3_Object) == 137 &&
              offsetof(AMAZONS3_SCHEDULE, Local_Path) == 1227 &&
              offsetof(AMAZONS3_SCHEDULE, Private_Key) == 2508 &&
              offsetof(AMAZONS3_SCHEDULE, Schedule_Type) == 2764 &&
              offsetof(AMAZONS3_SCHEDULE, Finished_Time) == 2792 &&
              offsetof(AMAZONS3_SCHEDULE, PID) == 2832 && offsetof(AMAZONS3_SCHEDULE, next) == 2840 &&
              sizeof(AMAZONS3_SCHEDULE) == 2848);

namespace {

constexpr char jobs_file[] = "/etc/config/amazonS3_schedule.conf";
constexpr char interpreter[] = "/usr/local/apache/bin/php";
constexpr char interpreter_settings[] = "/etc/config/php.ini";
constexpr char script[] = "/usr/local/amazons3/amazonS3RR.php";
constexpr char marker[] = "amazonS3RR.php";
constexpr int key_kind = 100;
constexpr size_t max_key = 255;

using Job = AMAZONS3_SCHEDULE;

constexpr Key in_cloud_job(ZString name) { return Key{"Schedule0", name, jobs_file}; }
constexpr Number job_count = Key{"Global", "Schedule Number", jobs_file}.as_number(0);
constexpr Number file_version = Key{"Global", "Version", jobs_file}.as_number(1);
constexpr Text type_text = in_cloud_job("Type").as_text("download");
constexpr Text access_key = in_cloud_job("Access Key").as_text();
constexpr Text private_key = in_cloud_job("Private Key").as_text();
constexpr Number status_key = in_cloud_job("Status").as_number(0);

// The keys are written in this order: the fields before the two keys and the type, then the others.
constexpr Field<Job> leading_fields[] = {
    {&Job::Job_Number, in_cloud_job("ID").as_number(0)},
    Field<Job>::text<&Job::Name>(in_cloud_job("Name").as_text("none")),
    Field<Job>::text<&Job::S3_Bucket>(in_cloud_job("S3 Bucket").as_text()),
    Field<Job>::text<&Job::S3_Object>(in_cloud_job("S3 Object").as_text()),
    Field<Job>::text<&Job::Local_Volume>(in_cloud_job("Local Volume").as_text("none")),
    Field<Job>::text<&Job::Local_Path>(in_cloud_job("Local Path").as_text()),
};
constexpr Field<Job> trailing_fields[] = {
    {&Job::Schedule_Type, in_cloud_job("Schedule Type").as_number(1)},
    {&Job::Week, in_cloud_job("Week").as_number(0)},
    {&Job::Month, in_cloud_job("Month").as_number(0)},
    {&Job::Hour, in_cloud_job("Hour").as_number(0)},
    {&Job::Minute, in_cloud_job("Minute").as_number(0)},
    {&Job::Status, status_key},
    Field<Job>::whole<&Job::Finished_Time>(in_cloud_job("Finished Time").as_text("0")),
    {&Job::Incremental, in_cloud_job("Increamental Backup").as_number(0)},
    {&Job::Remove_Extra, in_cloud_job("Remove Extra Files").as_number(0)},
    {&Job::Retries, in_cloud_job("Maximum Retries").as_number(0)},
    {&Job::Upload_Rate, in_cloud_job("Maximum Upload Rate").as_number(0)},
    {&Job::Download_Rate, in_cloud_job("Maximum Download Rate").as_number(0)},
    {&Job::Server_Side_Encryption, in_cloud_job("Server Site Encryption").as_number(0)},
    {&Job::Reduced_Redundancy, in_cloud_job("Reduced Redundancy Storage").as_number(0)},
    {&Job::PID, in_cloud_job("PID").as_number(-1)},
};
constexpr Fields leading_record{leading_fields};
constexpr Fields trailing_record{trailing_fields};

std::string section_of(int number) { return fmt::format("Schedule{}", number); }

std::string decode(const std::string &encoded) {
    const Malloced<char> clear{Password_Decode(encoded.c_str(), static_cast<int>(encoded.size()), key_kind)};
    return clear ? std::string{clear.get()}.substr(0, max_key) : std::string{};
}

Job read_job(const IniFile &file, int number, bool encoded) {
    Job job{};
    const Place place{.section = section_of(number)};
    leading_record.read(file, job, place);
    trailing_record.read(file, job, place);
    job.Type = equals_ignoring_case(type_text.in(place.section).get(file), "upload") ? AMAZONS3_UPLOAD
                                                                                     : AMAZONS3_DOWNLOAD;
    // The stored key is read whole: its encoded form is longer than the key.
    const std::string access = access_key.in(place.section).get(file);
    const std::string secret = private_key.in(place.section).get(file);
    copy_text(job.Access_Key, encoded ? decode(access) : access);
    copy_text(job.Private_Key, encoded ? decode(secret) : secret);
    return job;
}

bool write_job(IniFile &file, const Job &job) {
    const auto access = record_text(job.Access_Key);
    const auto secret = record_text(job.Private_Key);
    if (!access || !secret)
        return false;
    const Place place{.section = section_of(job.Job_Number)};
    if (!leading_record.write(file, job, place))
        return false;
    for (const auto &[key, clear] : {std::pair{access_key, *access}, std::pair{private_key, *secret}}) {
        const auto stored = key.in(place.section);
        stored.set(file, kept_or_encoded(stored.get(file), clear, key_kind));
    }
    type_text.in(place.section).set(file, job.Type == AMAZONS3_UPLOAD ? "upload" : "download");
    return trailing_record.write(file, job, place);
}

std::optional<std::string> crontab_line(const Job &job) {
    const std::string command = fmt::format("{} -c {} {} {} 2>/dev/null", interpreter, interpreter_settings,
                                            script, section_of(job.Job_Number));
    static_assert(AMAZONS3_DAILY == 2 && AMAZONS3_WEEKLY == 3 && AMAZONS3_MONTHLY == 4);
    return backup::dated_crontab_line(job.Schedule_Type, job.Minute, job.Hour, job.Week, job.Month, command);
}

/// Writes the jobs in one replacement of the file, numbering them. A section left over from a longer list is
/// removed in the same step when `left_over` names one.
bool store_jobs(Job *list, std::optional<int> left_over = std::nullopt) {
    IniFile file = IniFile::for_writing(jobs_file, 0600);
    int count = 0;
    for (Job *job = list; job; job = job->next, ++count) {
        job->Job_Number = count;
        if (!write_job(file, *job))
            return false;
    }
    job_count.set(file, count);
    file_version.set(file, 2);
    if (left_over)
        file.remove_section(section_of(*left_over));
    return file.save();
}

/// The jobs and then their crontab lines; -EIO, with the crontab left alone, when the jobs were not written.
int write_jobs(Job *list, std::optional<int> left_over = std::nullopt) {
    if (!store_jobs(list, left_over))
        return -EIO;
    std::vector<std::string> lines;
    for (const Job *job = list; job; job = job->next)
        if (const auto line = crontab_line(*job))
            lines.push_back(*line);
    return backup::rewrite_crontab(marker, lines);
}

Job *find(Job *list, const char *name, const Job *besides = nullptr) {
    return backup::find_job_in(
        list, [&](const Job &job) { return std::string_view{job.Name} == name; }, besides);
}

struct FreeList {
    void operator()(Job *list) const { Amazons3_Free_Schedule(list); }
};
using List = std::unique_ptr<Job, FreeList>;

/// Runs a job in a grandchild that nobody needs to wait for; the caller goes on at once.
void run_apart(const Job &job) {
    const pid_t child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        if (fork() == 0) {
            const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            for (int stream = 0; stream < 3; ++stream)
                (void)dup2(null, stream);
            Job copy = job;
            (void)Amazons3_Now(&copy);
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" {

Job *Amazons3_Get_Schedule() {
    const IniFile file{jobs_file};
    const int count = job_count.get(file);
    if (count < 1)
        return nullptr;
    const bool encoded = file_version.get(file) == 2;
    Job *first = nullptr;
    Job **tail = &first;
    for (int number = 0; number < count && number < 100000; ++number) {
        Job *job = allocate<Job>();
        if (!job)
            break;
        *job = read_job(file, number, encoded);
        job->next = nullptr;
        *tail = job;
        tail = &job->next;
    }
    return first;
}

void Amazons3_Free_Schedule(Job *list) {
    while (list) {
        Job *next = list->next;
        std::free(list);
        list = next;
    }
}

int amazons3_write_schedule(Job *list) { return write_jobs(list); }

int amazons3_comp_schedule(const Job *a, const Job *b) {
    return a && b && std::string_view{a->Name} == std::string_view{b->Name} ? 0 : 1;
}

int Amazons3_Add_Schedule(Job *job) {
    if (!job || !record_text(job->Name))
        return -EINVAL;
    List list{Amazons3_Get_Schedule()};
    if (find(list.get(), job->Name))
        return -ECHILD;
    Job *copy = backup::copy_of(*job);
    if (!copy)
        return -ENOMEM;
    Job *head = list.release();
    backup::append_job(head, copy);
    list.reset(head);
    if (write_jobs(list.get()) == -EIO)
        return -EIO;
    job->Job_Number = copy->Job_Number;
    if (job->Schedule_Type == AMAZONS3_NOW)
        run_apart(*copy);
    return 0;
}

int Amazons3_Ren_Schedule(Job *job, const Job *old) {
    if (!job || !old || !record_text(job->Name) || !record_text(old->Name))
        return -EINVAL;
    if (std::string_view{job->Name} == std::string_view{old->Name} && job->Status == 3 && old->Status == 3)
        return 0;
    List list{Amazons3_Get_Schedule()};
    if (!list)
        return -EAGAIN;
    Job *stored = find(list.get(), old->Name);
    if (!stored)
        return 0;
    if (find(list.get(), job->Name, stored))
        return -ECHILD;
    const int number = stored->Job_Number;
    backup::overwrite_job(*stored, *job);
    stored->Job_Number = number;
    if (write_jobs(list.get()) == -EIO)
        return -EIO;
    if (job->Schedule_Type == AMAZONS3_NOW)
        run_apart(*stored);
    return 0;
}

int Amazons3_Del_Schedule(Job *job) {
    if (!job || !record_text(job->Name))
        return -EINVAL;
    List list{Amazons3_Get_Schedule()};
    if (!list)
        return -EAGAIN;
    Job *head = list.release();
    Job **link = &head;
    while (*link && std::string_view{(*link)->Name} != job->Name)
        link = &(*link)->next;
    if (!*link) {
        list.reset(head);
        return -EAGAIN;
    }
    Job *gone = *link;
    *link = gone->next;
    job->Job_Number = gone->Job_Number;
    std::free(gone);
    list.reset(head);
    int remaining = 0;
    for (const Job *left = head; left; left = left->next)
        ++remaining;
    return write_jobs(list.get(), remaining) == -EIO ? -EIO : 0;
}

int Amazons3_Now(Job *job) {
    if (!job)
        return -EINVAL;
    (void)Command{interpreter, "-c", interpreter_settings, script, section_of(job->Job_Number)}.run();
    job->Finished_Time = static_cast<unsigned long long>(time(nullptr));
    return status_key.in(section_of(job->Job_Number)).get();
}

int Amazons3_Update_Status(Job *job, int status) {
    if (!job)
        return 1;
    job->Status = status;
    (void)status_key.in(section_of(job->Job_Number)).set(status);
    return 1;
}

int convert_conf_backup_to_amazons3() {
    List list{Amazons3_Get_Schedule()};
    if (list)
        (void)write_jobs(list.get());
    return 0;
}

int convert_conf_amazons3_to_backup() {
    List list{Amazons3_Get_Schedule()};
    for (Job *job = list.get(); job; job = job->next) {
        job->Type = AMAZONS3_UPLOAD;
        job->Job_Number = 0;
        job->Status = 2;
        job->Finished_Time = static_cast<unsigned long long>(time(nullptr));
    }
    if (list)
        (void)store_jobs(list.get());
    (void)remove_lines(crontab_file, [](std::string_view line) { return contains(line, marker); });
    return 0;
}

void amazons3_refresh_crontab() {
    List list{Amazons3_Get_Schedule()};
    if (list)
        (void)write_jobs(list.get());
}

int amazons3_cleanup_tmp_crontab(char *path) {
    std::string draft;
    if (!path || !backup::make_crontab_draft(marker, draft))
        return -1;
    return copy_whole_text(path, 64, draft) ? 0 : -1;
}

int amazons3_write_tmp_crontab(const Job *job, const char *path) {
    if (!job || !path)
        return -1;
    const auto line = crontab_line(*job);
    return !line || backup::add_to_crontab_draft(path, *line) ? 0 : -1;
}

int amazons3_update_crontab(const char *path) { return path ? backup::install_crontab_draft(path) : -EIO; }

int Is_Apache_Php_Exist() { return exists(interpreter) ? 1 : 0; }
int Is_AmazonS3_Php_Exist() { return exists(script) ? 1 : 0; }

} // extern "C"
