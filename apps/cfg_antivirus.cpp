/*
 * Gives C callers the virus scanner's global settings and its numbered scan jobs, which lie in two
 * ini files under /etc/config. The calls for one job setting pick a row of job_keys by a Job
 * enumerator and read or write that key in the section "Job <n>". Antivirus_Jobs_List walks the
 * same table to fill whole records from one reading of the file, and release_jobs_list gives back
 * what it allocated. Schedules are checked and rebuilt before they are stored. Progress comes from
 * counter files in /tmp, and the update times from the signature files themselves.
 */
#include <ostra/apps/antivirus.h>

#include "core/ini_file.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fmt/core.h>
#include <vector>

using namespace ostra;

// C callers read this record by its layout, and take() writes into it by byte offset. A field
// added, moved or resized stops the build here.
static_assert(sizeof(ANTIVIRUS_JOB) == 424 && offsetof(ANTIVIRUS_JOB, scan_dirs) == 80 &&
              offsetof(ANTIVIRUS_JOB, schedule) == 120 && offsetof(ANTIVIRUS_JOB, max_file_size) == 252 &&
              offsetof(ANTIVIRUS_JOB, last_scan_time) == 348 && offsetof(ANTIVIRUS_JOB, progress) == 416);

namespace {

constexpr char global_file[] = "/etc/config/antivirus.global";
constexpr char jobs_file[] = "/etc/config/antivirus.jobs";
constexpr char mcafee_signatures[] = "/mcafee/dat/avvscan.dat";
// Antivirus_Last_Update_Time tries these in order and reads the first that exists, so the order
// decides which database's time is told.
constexpr const char *clam_signatures[] = {"/usr/share/clamav/daily.cvd", "/usr/share/clamav/daily.cld",
                                           "/usr/share/clamav/main.cld"};

constexpr Key global{"Antivirus", "", global_file};
constexpr Text enabled = global.named("AntivirusEnable").as_text("FALSE");
constexpr Text engine = global.named("AntivirusEngine").as_text("LEGACY");
constexpr Text last_scan = global.named("LastScan").as_text();
constexpr Text last_infected = global.named("LastInfected").as_text();
constexpr Text status = global.named("AntivirusStatus").as_text();
constexpr Text auto_update = global.named("AutoUpdateDBEnable").as_text("TRUE");
constexpr Text update_checks = global.named("AutoUpdateDBCheckTimes").as_text("1");
constexpr Text archive_log = global.named("ArchiveLogEnable").as_text("FALSE");
constexpr Text archive_log_path = global.named("ArchiveLogPath").as_text();
constexpr Text keep_log_live = global.named("KeepLogLive").as_text();

/// How the job list takes a key's value.
enum class Kind { number, text, list };

// One row of the job table: the setting as the ini file has it, and where its value goes in an
// ANTIVIRUS_JOB. The calls for a single value need only the setting; take() uses the rest.
struct JobKey {
    Text setting;
    Kind kind;
    size_t offset = 0;
    // Room in the record for a text; 0 for numbers and lists, where take() doesn't look at it.
    size_t size = 0;
};

// The section is left empty, since it depends on the job: get_job, set_job and fill_job put it in
// with in() at each use.
constexpr Key job_key{"", "", jobs_file};
constexpr JobKey number_key(const char *name, const char *fallback, size_t offset) {
    return {job_key.named(name).as_text(fallback), Kind::number, offset};
}
constexpr JobKey text_key(const char *name, const char *fallback, size_t offset, size_t size) {
    return {job_key.named(name).as_text(fallback), Kind::text, offset, size};
}
// A list needs no size, because the record holds only a pointer to a string allocated to the
// value's own length.
constexpr JobKey list_key(const char *name, size_t offset) {
    return {job_key.named(name).as_text(), Kind::list, offset};
}

// TEXT_AT expands to two arguments, the offset and the size of text_key, so that both are taken
// from the same field.
#define AT(field) offsetof(ANTIVIRUS_JOB, field)
#define TEXT_AT(field) offsetof(ANTIVIRUS_JOB, field), sizeof(ANTIVIRUS_JOB::field)
// Indexes into job_keys, so both must keep the same order. The enumerators are unscoped and share
// this namespace with the settings above: job_status and last_infected_count could not be called
// status and last_infected.
enum Job : size_t {
    name,
    job_status,
    execution_times,
    scan_all_dirs,
    scan_dirs,
    include_all_files,
    include_files,
    exclude_enable,
    exclude_files_dirs,
    schedule,
    interval,
    daily,
    weekly,
    max_file_size_enable,
    max_file_size,
    max_scan_size_enable,
    max_scan_size,
    scan_compress_file,
    scan_document_file,
    scan_mail_file,
    try_to_clean,
    action,
    infected_mail,
    end_scan_mail,
    last_scan_time,
    last_spend_time,
    last_infected_count,
};
// Row n belongs to the Job enumerator with the value n. A number whose fallback is empty stays 0
// in a listed record, as fill_job passes over empty values. The two size limits are kept as text,
// not as numbers.
constexpr JobKey job_keys[] = {
    text_key("JobName", "", TEXT_AT(name)),
    number_key("JobStatus", "", AT(status)),
    number_key("JobExecutionTimes", "0", AT(execution_times)),
    number_key("JobScanAllDirs", "0", AT(scan_all_dirs)),
    list_key("JobScanDirs", AT(scan_dirs)),
    number_key("JobIncludeAllFiles", "", AT(include_all_files)),
    list_key("JobIncludeFiles", AT(include_files)),
    number_key("JobExcludeEnable", "0", AT(exclude_enable)),
    list_key("JobExcludeFilesDirs", AT(exclude_files_dirs)),
    text_key("JobSchedule", "interval", TEXT_AT(schedule)),
    text_key("JobScheduleInterval", ",,,", TEXT_AT(schedule_interval)),
    text_key("JobScheduleDaily", ",,,", TEXT_AT(schedule_daily)),
    text_key("JobScheduleWeekly", ",,,", TEXT_AT(schedule_weekly)),
    number_key("JobMaxFileSizeEnable", "0", AT(max_file_size_enable)),
    text_key("JobMaxFileSize", "25", TEXT_AT(max_file_size)),
    number_key("JobMaxScanSizeEnable", "0", AT(max_scan_size_enable)),
    text_key("JobMaxScanSize", "100", TEXT_AT(max_scan_size)),
    number_key("JobScanCompressFile", "0", AT(scan_compress_file)),
    number_key("JobScanDocumentFile", "0", AT(scan_document_file)),
    number_key("JobScanMailFile", "0", AT(scan_mail_file)),
    number_key("JobTryToClean", "0", AT(try_to_clean)),
    number_key("JobAction", "", AT(action)),
    number_key("JobInfectedMailEnable", "0", AT(infected_mail_enable)),
    number_key("JobEndScanMailEnable", "0", AT(end_scan_mail_enable)),
    text_key("LogLastScanTime", "Never", TEXT_AT(last_scan_time)),
    text_key("LogLastSpendTime", "--", TEXT_AT(last_spend_time)),
    number_key("LogLastInfected", "0", AT(last_infected)),
};
#undef AT
#undef TEXT_AT
// Catches a row or an enumerator added on one side only, as long as last_infected_count stays the
// last one. It can't notice two rows that changed places; those would read and write each other's
// keys.
static_assert(std::size(job_keys) == last_infected_count + 1);

// Jobs are numbered from 1. The 0 that Antivirus_Get_New_Job_ID returns when no number is free is
// refused here.
constexpr bool is_job(int job) { return job >= 1 && job <= ANTIVIRUS_MAX_JOBS; }
std::string job_section(int job) { return fmt::format("Job {}", job); }

int get_job(Job key, int job, char *buf, int size) {
    // A refused call returns 0 and leaves the buffer untouched, so the caller must not read it
    // then.
    if (!is_job(job) || !buf || size <= 0)
        return 0;
    const std::string section = job_section(job);
    return job_keys[key].setting.in(section).copy_to(buf, size);
}

// The files hold one key to a line: a value with a line break would end early, and its rest would
// be read as a line of its own.
bool storable(const char *text) { return text && !has_line_break(text); }

int store(const Key &key, const char *text) { return storable(text) ? key.store(text) : 0; }

// Returns 0 without writing for a job number out of range, a null text or a text with a line
// break; otherwise what the setting's store returns.
int set_job(Job key, int job, const char *text) {
    if (!is_job(job))
        return 0;
    const std::string section = job_section(job);
    return store(job_keys[key].setting.in(section), text);
}

/// "Anything but FALSE", as read into a buffer of `size` bytes: an empty value is off.
bool is_on(const Text &setting, size_t size) {
    // Only the first size - 1 characters count, as in a buffer with its terminating zero: with 8,
    // seven are compared. "false" is off, while "no" or "0" is on.
    const std::string value = setting.get().substr(0, size - 1);
    return !value.empty() && !equals_ignoring_case(value, "FALSE");
}

// The text is read as a number, not as a word: "1" stores TRUE and "0" stores FALSE, but so does
// "TRUE", which atoi reads as 0. Null stores nothing.
int set_switch(const Text &setting, const char *text) {
    return text ? setting.write(std::atoi(text) != 0 ? "TRUE" : "FALSE") : 0;
}

/// Decimal digits only, and not too many for an int.
std::optional<int> plain_number(std::string_view text) {
    // Nine digits reach at most 999999999, which fits a 32-bit int; ten could exceed 2147483647. A
    // sign or a blank is refused too, so the result is never negative.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return scan_int(text);
}

/// Numbers separated by commas, each no higher than its limit; nothing for another text.
std::optional<std::vector<int>> bounded_numbers(const char *text, std::initializer_list<int> limits) {
    if (!text)
        return std::nullopt;
    const auto fields = split(text, ',');
    // The number of fields must match exactly. With the limits 23 and 59, "8,30" gives 8 and 30,
    // while "8" and "8,30,1" give nothing.
    if (fields.size() != limits.size())
        return std::nullopt;
    std::vector<int> numbers;
    for (size_t index = 0; index < fields.size(); ++index) {
        const auto number = plain_number(fields[index]);
        // Only the upper limit needs a test, as plain_number lets no minus sign through. One bad
        // field refuses the whole text.
        if (!number || *number > limits.begin()[index])
            return std::nullopt;
        numbers.push_back(*number);
    }
    return numbers;
}

// A malformed schedule gives -1 and leaves the stored one as it was, which tells it apart from the
// 0 of set_job for a bad job number. The text is judged first, so a bad text for a bad job gives
// -1.
int set_schedule(Job key, int job, const std::optional<std::string> &text) {
    return text ? set_job(key, job, text->c_str()) : -1;
}

/// A progress file's number; nothing when the file is missing or holds less than two bytes.
std::optional<long long> progress_count(const std::string &path) {
    const auto text =
        read_file_not_linked(path); // it lies in /tmp, where a FIFO at its name would hold the read
    // "5" alone counts as no number yet, while "5" with a line end is 5.
    if (!text || text->size() < 2)
        return std::nullopt;
    return std::atoll(text->substr(0, 64).c_str());
}

/// False when memory runs out.
bool take(ANTIVIRUS_JOB &record, const JobKey &key, const std::string &value) {
    // The table's offset leads to the field, so a row's kind must match the field's type: int32_t
    // for a number, a char array for a text, char * for a list.
    auto *at = reinterpret_cast<char *>(&record) + key.offset;
    switch (key.kind) {
    case Kind::number:
        *reinterpret_cast<int32_t *>(at) = std::atoi(value.c_str());
        return true;
    case Kind::text:
        (void)copy_text(at, static_cast<long>(key.size), value);
        return true;
    // The record owns this copy from here on; free_lists releases it. A null result means that
    // memory ran out, the only failure there is.
    case Kind::list:
        return (*reinterpret_cast<char **>(at) = malloc_copy(value)) != nullptr;
    }
    return true;
}

// Expects a zeroed record, as empty values are skipped and leave their fields alone. After false
// the record may already own some lists, which the caller must free.
bool fill_job(ANTIVIRUS_JOB &record, const IniFile &jobs, const std::string &section) {
    for (const JobKey &key : job_keys)
        if (const std::string value = key.setting.in(section).get(jobs);
            !value.empty() && !take(record, key, value))
            return false;
    // Still empty when the file holds the key with an empty value, which the loop skipped.
    if (record.last_spend_time[0] == '\0')
        (void)copy_text(record.last_spend_time, "--");
    return true;
}

/// The first line of a file, of at most `limit` characters, without reading further: a signature database
/// runs to hundreds of megabytes.
std::optional<std::string> first_line_of(const char *path, size_t limit) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return std::nullopt;
    std::string head(limit, '\0');
    size_t used = 0;
    // One read may bring less than was asked for, so it goes on until the limit or the end of the
    // file.
    while (used < limit) {
        const ssize_t count =
            retry_interrupted([&] { return ::read(file.get(), head.data() + used, limit - used); });
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        used += static_cast<size_t>(count);
    }
    // Drops the unread zeros first, so that the search for the line end sees only what came from
    // the file.
    head.resize(used);
    head.resize(first_line(head).size());
    return head;
}

// Must name every field that has a list_key row in job_keys, or that list leaks. Lists that were
// never filled are null, which free ignores.
void free_lists(ANTIVIRUS_JOB &record) {
    std::free(record.scan_dirs);
    std::free(record.include_files);
    std::free(record.exclude_files_dirs);
}

} // namespace

int Is_Antivirus_Enable() { return is_on(enabled, 8); }
int Set_Antivirus_Enable(const char *text) { return set_switch(enabled, text); }
// Gives 1 for MCAFEE and 0 for anything else, the same numbers that the setter below takes.
int Antivirus_Engine() { return equals_ignoring_case(engine.get(), "MCAFEE"); }
int Set_Antivirus_Engine(int which) { return engine.write(which == 1 ? "MCAFEE" : "LEGACY"); }
int Is_Mcafee_Support() { return 0; }
int Antivirus_Last_Scan_Time(char *buf, int size) { return last_scan.copy_to(buf, size); }
int Antivirus_Last_Infected_Time(char *buf, int size) { return last_infected.copy_to(buf, size); }
int Antivirus_Status(char *buf, int size) { return status.copy_to(buf, size); }
// Unlike is_on, an empty value counts as on here: only FALSE, in any case, turns the updates off.
int Antivirus_Auto_Udpate_DB_Enable() {
    return !equals_ignoring_case(auto_update.get().substr(0, 31), "FALSE");
}
int Antivirus_Set_Auto_Update_DB_Enable(const char *text) { return set_switch(auto_update, text); }
// No size is passed, so the buffer must have room for 8 bytes.
int Antivirus_Auto_Udpate_DB_Check_Times(char *buf) { return update_checks.copy_to(buf, 8); }
int Antivirus_Set_Auto_Update_DB_Check_Times(const char *text) { return store(update_checks, text); }
int Antivirus_Archive_Log_Enable() { return is_on(archive_log, 8); }
// Stores the text as it stands, unlike the setters that go through set_switch: it takes "FALSE" to
// turn the log off, as "0" would be read back as on.
int Antivirus_Set_Archive_Log_Enable(const char *text) { return store(archive_log, text); }
int Antivirus_Archive_Log_Path(char *buf, int size) { return archive_log_path.copy_to(buf, size); }
int Antivirus_Set_Archive_Log_Path(const char *text) { return store(archive_log_path, text); }
int Antivirus_Keep_Log_Live(char *buf, int size) { return keep_log_live.copy_to(buf, size); }
int Antivirus_Set_Keep_Log_Live(const char *text) { return store(keep_log_live, text); }

// Returns just 1 or 0, where most of the getters below hand on the result of get_job.
int Antivirus_Job_Name(int job, char *buf, int size) { return get_job(name, job, buf, size) > 0; }
int Antivirus_Job_Status(int job, char *buf, int size) { return get_job(job_status, job, buf, size); }
int Antivirus_Job_Execution_Times(int job, char *buf, int size) {
    return get_job(execution_times, job, buf, size);
}
int Antivirus_Job_Scan_All_Dirs(int job, char *buf, int size) {
    return get_job(scan_all_dirs, job, buf, size);
}
int Antivirus_Job_Scan_Dirs(int job, char *buf, int size) { return get_job(scan_dirs, job, buf, size); }
int Antivirus_Job_Include_All_Files(int job, char *buf, int size) {
    return get_job(include_all_files, job, buf, size);
}
int Antivirus_Job_Include_Files(int job, char *buf, int size) {
    return get_job(include_files, job, buf, size);
}
int Antivirus_Job_Exclude_Enable(int job, char *buf, int size) {
    return get_job(exclude_enable, job, buf, size);
}
// The file keeps the entries on one line with ';' between them, and the caller gets one entry to a
// line: "/a;/b" becomes "/a" and "/b" with a line end between. Returns 1, or 0 when there is
// nothing to give.
int Antivirus_Job_Exclude_Files_Dirs(int job, char *buf, int size) {
    if (get_job(exclude_files_dirs, job, buf, size) <= 0)
        return 0;
    for (char *at = buf; *at; ++at)
        if (*at == ';')
            *at = '\n';
    return 1;
}
// The whole list, however long, in memory that the caller must free(). The entries stay separated
// by ';' here, and null stands for a bad job, an empty list or no memory.
char *Antivirus_Job_Exclude_Files_Dirs_Ex(int job) {
    if (!is_job(job))
        return nullptr;
    const std::string section = job_section(job);
    const auto value = job_keys[exclude_files_dirs].setting.in(section).through(Via::field_unlocked).find();
    if (!value || value->empty())
        return nullptr;
    // The list comes with 32 bytes to spare, which callers count on.
    const size_t size = value->size() + 32;
    auto *copy = static_cast<char *>(std::calloc(size, 1));
    if (copy)
        (void)copy_text(copy, static_cast<long>(size), *value);
    return copy;
}
int Antivirus_Job_Schedule(int job, char *buf, int size) { return get_job(schedule, job, buf, size); }
int Antivirus_Job_Schedule_Interval(int job, char *buf, int size) {
    return get_job(interval, job, buf, size);
}
int Antivirus_Job_Schedule_Daily(int job, char *buf, int size) { return get_job(daily, job, buf, size); }
int Antivirus_Job_Schedule_Weekly(int job, char *buf, int size) { return get_job(weekly, job, buf, size); }
int Antivirus_Job_Max_File_Size_Enable(int job, char *buf, int size) {
    return get_job(max_file_size_enable, job, buf, size);
}
int Antivirus_Job_Max_File_Size(int job, char *buf, int size) {
    return get_job(max_file_size, job, buf, size);
}
int Antivirus_Job_Max_Scan_Size_Enable(int job, char *buf, int size) {
    return get_job(max_scan_size_enable, job, buf, size);
}
int Antivirus_Job_Max_Scan_Size(int job, char *buf, int size) {
    return get_job(max_scan_size, job, buf, size);
}
int Antivirus_Job_Scan_Compress_File(int job, char *buf, int size) {
    return get_job(scan_compress_file, job, buf, size);
}
int Antivirus_Job_Scan_Document_File(int job, char *buf, int size) {
    return get_job(scan_document_file, job, buf, size);
}
int Antivirus_Job_Scan_Mail_File(int job, char *buf, int size) {
    return get_job(scan_mail_file, job, buf, size);
}
int Antivirus_Job_Try_To_Clean(int job, char *buf, int size) { return get_job(try_to_clean, job, buf, size); }
int Antivirus_Job_Action(int job, char *buf, int size) { return get_job(action, job, buf, size); }
int Antivirus_Job_Infected_Mail_Enable(int job, char *buf, int size) {
    return get_job(infected_mail, job, buf, size);
}
int Antivirus_Job_End_Scan_Mail_Enable(int job, char *buf, int size) {
    return get_job(end_scan_mail, job, buf, size);
}
int Antivirus_Job_Last_Scan_Time(int job, char *buf, int size) {
    return get_job(last_scan_time, job, buf, size);
}
int Antivirus_Job_Last_Spend_Time(int job, char *buf, int size) {
    return get_job(last_spend_time, job, buf, size);
}
int Antivirus_Job_Last_Infected(int job, char *buf, int size) {
    return get_job(last_infected_count, job, buf, size);
}

int Antivirus_Set_Job_Name(int job, const char *text) { return set_job(name, job, text); }
int Antivirus_Set_Job_Status(int job, const char *text) { return set_job(job_status, job, text); }
int Antivirus_Set_Job_Execution_Times(int job, const char *text) {
    return set_job(execution_times, job, text);
}
int Antivirus_Set_Job_Scan_All_Dirs(int job, const char *text) { return set_job(scan_all_dirs, job, text); }
int Antivirus_Set_Job_Scan_Dirs(int job, const char *text) { return set_job(scan_dirs, job, text); }
int Antivirus_Set_Job_Include_All_Files(int job, const char *text) {
    return set_job(include_all_files, job, text);
}
int Antivirus_Set_Job_Include_Files(int job, const char *text) { return set_job(include_files, job, text); }
int Antivirus_Set_Job_Exclude_Enable(int job, const char *text) { return set_job(exclude_enable, job, text); }
// Changes the caller's text in place, so it must be writable and comes back with ';' for each line
// end.
int Antivirus_Set_Job_Exclude_Files_Dirs(int job, char *text) {
    if (!text || !is_job(job))
        return 0;
    // Has to happen before set_job, which refuses a text that still holds a line break.
    for (char *at = text; *at; ++at)
        if (*at == '\n')
            *at = ';';
    return set_job(exclude_files_dirs, job, text);
}
int Antivirus_Set_Job_Schedule(int job, const char *text) { return set_job(schedule, job, text); }
// Takes a count and a one-letter unit, such as "30,m". "30,min" fails on the length of the unit
// and "-5,h" on the sign; both give -1.
int Antivirus_Set_Job_Schedule_Interval(int job, const char *text) {
    const auto parts = text ? cut(text, ",") : std::nullopt;
    const auto count = parts ? plain_number(parts->before) : std::nullopt;
    const bool unit = parts && parts->after.size() == 1 && contains_any(parts->after, "dhm");
    // The text is put together anew from the checked parts, so nothing of the caller's own
    // spelling of the number is stored.
    return set_schedule(interval, job,
                        count && unit ? std::optional{fmt::format("{},{}", *count, parts->after)}
                                      : std::nullopt);
}
// Two numbers, up to 23 and up to 59: "8,30" is stored, "24,0" gives -1.
int Antivirus_Set_Job_Schedule_Daily(int job, const char *text) {
    const auto numbers = bounded_numbers(text, {23, 59});
    return set_schedule(daily, job,
                        numbers ? std::optional{fmt::format("{},{}", (*numbers)[0], (*numbers)[1])}
                                : std::nullopt);
}
// As for the daily schedule, with a third number from 0 to 6: "8,30,6" is stored, "8,30,7" gives
// -1.
int Antivirus_Set_Job_Schedule_Weekly(int job, const char *text) {
    const auto numbers = bounded_numbers(text, {23, 59, 6});
    return set_schedule(
        weekly, job,
        numbers ? std::optional{fmt::format("{},{},{}", (*numbers)[0], (*numbers)[1], (*numbers)[2])}
                : std::nullopt);
}
int Antivirus_Set_Job_Max_File_Size_Enable(int job, const char *text) {
    return set_job(max_file_size_enable, job, text);
}
int Antivirus_Set_Job_Max_File_Size(int job, const char *text) { return set_job(max_file_size, job, text); }
int Antivirus_Set_Job_Max_Scan_Size_Enable(int job, const char *text) {
    return set_job(max_scan_size_enable, job, text);
}
int Antivirus_Set_Job_Max_Scan_Size(int job, const char *text) { return set_job(max_scan_size, job, text); }
int Antivirus_Set_Job_Scan_Compress_File(int job, const char *text) {
    return set_job(scan_compress_file, job, text);
}
int Antivirus_Set_Job_Scan_Document_File(int job, const char *text) {
    return set_job(scan_document_file, job, text);
}
int Antivirus_Set_Job_Scan_Mail_File(int job, const char *text) { return set_job(scan_mail_file, job, text); }
int Antivirus_Set_Job_Try_To_Clean(int job, const char *text) { return set_job(try_to_clean, job, text); }
int Antivirus_Set_Job_Action(int job, const char *text) { return set_job(action, job, text); }
int Antivirus_Set_Job_Infected_Mail_Enable(int job, const char *text) {
    return set_job(infected_mail, job, text);
}
int Antivirus_Set_Job_End_Scan_Mail_Enable(int job, const char *text) {
    return set_job(end_scan_mail, job, text);
}

// The caller owns the result and gives it to release_jobs_list with the same count. The count is
// written only on success, so the pointer has to be tested first.
ANTIVIRUS_JOB *Antivirus_Jobs_List(int *count) {
    if (!count)
        return nullptr;
    const IniFile jobs{jobs_file};
    if (!jobs)
        return nullptr;
    std::vector<ANTIVIRUS_JOB> records;
    bool complete = true;
    for (int job = 1; job <= ANTIVIRUS_MAX_JOBS && complete; ++job) {
        const std::string section = job_section(job);
        // A job exists by its name: a section without one is passed over, so job_id and not the
        // place in the list tells the number.
        if (job_keys[name].setting.in(section).get(jobs).empty())
            continue;
        // The new record starts zeroed, which fill_job and free_lists rely on. When the vector
        // grows it moves only the pointers to the lists, so each list still has one owner.
        ANTIVIRUS_JOB &record = records.emplace_back();
        record.job_id = job;
        complete = fill_job(record, jobs, section);
        record.progress = Antivirus_Show_Progress(job);
    }
    ANTIVIRUS_JOB *list = nullptr;
    // Once handed over, the lists belong to the caller's array and must not be freed here.
    if (complete && hand_over(records, &list) >= 0) {
        *count = static_cast<int>(records.size());
        return list;
    }
    // Reached when a list could not be copied or the array not handed over; the last record may be
    // only partly filled.
    for (ANTIVIRUS_JOB &record : records)
        free_lists(record);
    return nullptr;
}

// Frees the strings inside the records before the array, as their pointers lie in it. A count that
// is too low leaks lists, one that is too high reads past the array.
int release_jobs_list(ANTIVIRUS_JOB *list, int count) {
    if (!list)
        return 0;
    for (int index = 0; index < count; ++index)
        free_lists(list[index]);
    std::free(list);
    return 0;
}

// Percentage done, from 0 to 100, by two counter files. "50" scanned of "200" gives 25; a missing
// total gives 0.
int Antivirus_Show_Progress(int job) {
    const std::string scanning = fmt::format("/tmp/antivirous.job.{}.scanning", job);
    const auto scanned = progress_count(scanning);
    // A counter that exists but holds no number yet means the scan has just begun. This is asked
    // before the total, as a total of 0 would otherwise give 100. With no counter file at all, the
    // total decides.
    if (!scanned && exists(scanning))
        return 0;
    const auto total = progress_count(fmt::format("/tmp/antivirous.job.{}.total", job));
    if (!total)
        return 0;
    // Also keeps the division below from dividing by 0.
    if (*total < 1)
        return 100;
    // The count may pass the total: 250 of 200 makes 125, which is cut to 100.
    return static_cast<int>(std::clamp(scanned.value_or(0) * 100 / *total, 0LL, 100LL));
}

// The lowest number that no line of the file mentions, 0 when all are taken, -1 when the file
// can't be read. It reserves nothing: the number stays free until the job is stored.
int Antivirus_Get_New_Job_ID() {
    const auto text = read_file(jobs_file);
    if (!text)
        return -1;
    // One element more than there are jobs, so that a job's number is its index; element 0 is not
    // used.
    bool used[ANTIVIRUS_MAX_JOBS + 1] = {};
    for (const std::string_view line : split_lines(*text)) {
        const size_t at = line.find("Job ");
        if (at == std::string_view::npos)
            continue;
        const std::string_view rest = line.substr(at + 4);
        // For "[Job 3]" the rest is "3]", which atoi reads as 3. The copy gives atoi the
        // terminating zero that a view lacks.
        const int job = std::atoi(std::string{rest.substr(0, rest.find(' '))}.c_str());
        // Numbers past the end are ignored, and anything below 1, such as a word read as 0, marks
        // job 1. So the index stays within the array.
        if (job <= ANTIVIRUS_MAX_JOBS)
            used[std::max(job, 1)] = true;
    }
    for (int job = 1; job <= ANTIVIRUS_MAX_JOBS; ++job)
        if (!used[job])
            return job;
    return 0;
}

// The build time from the header of a ClamAV database, without its time zone. The buffer must have
// room for 256 bytes; -1 when there is no database or its header reads otherwise.
int Antivirus_Last_Update_Time(char *out) {
    const char *const *found = std::find_if(std::begin(clam_signatures), std::end(clam_signatures),
                                            [](const char *path) { return exists(path); });
    if (!out || found == std::end(clam_signatures))
        return -1;
    const auto line = first_line_of(*found, 255);
    if (!line)
        return -1;
    const std::string_view header = *line;
    constexpr std::string_view magic = "ClamAV-VDB:";
    // The time itself holds no ':', as its hour and minute are joined by '-', so the next ':' ends
    // it.
    const size_t end = header.find(':', magic.size());
    if (!header.starts_with(magic) || end == std::string_view::npos)
        return -1;
    std::string built{header.substr(magic.size(), end - magic.size())};
    // The zone goes first, because its own '-' would otherwise be the last one found below. "16
    // Sep 2021 08-32 -0400" becomes "16 Sep 2021 08-32", then "16 Sep 2021 08:32".
    if (const size_t blank = built.rfind(' '); blank != std::string::npos)
        built.resize(blank);
    if (const size_t dash = built.rfind('-'); dash != std::string::npos)
        built[dash] = ':';
    (void)copy_text(out, 256, built);
    return 0;
}

// This database's time is when its file was last modified, in local time. The text is that of
// asctime, with the line end it puts last.
int McAfee_Last_Update_Time(char *out, int size) {
    const auto info = file_info(mcafee_signatures);
    if (!out || size <= 0 || !info || !S_ISREG(info->st_mode))
        return -1;
    struct tm local {};
    // asctime_r needs at least 26 bytes.
    char text[32];
    if (!localtime_r(&info->st_mtime, &local) || !asctime_r(&local, text))
        return -1;
    (void)copy_text(out, size, text);
    return 0;
}
