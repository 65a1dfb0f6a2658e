/*
 * Reports on past virus scans: the summary of each scan log, the files in quarantine, and the
 * sorting of the lists that C callers get. Logs are files named by job and run on the volume of
 * the share "Public", and summary_of draws each summary from the text. Quarantined files are
 * recorded in an ini file with a section for each job and run, and are listed only while their
 * copy still exists on the volume they came from. The lists are built in vectors and passed on by
 * hand_over_list; antivirus_qsort then sorts them in place.
 */
#include <ostra/apps/antivirus.h>
#include <ostra/core/section_cache.h>

#include "core/ini_walk.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fmt/core.h>
#include <ostra/platform/front_port.h>
#include <unistd.h>

using namespace ostra;

// C callers read both records by this layout, and compare_elements reaches into them by offset.
static_assert(sizeof(ANTIVIRUS_LOG) == 140 && offsetof(ANTIVIRUS_LOG, last_scan_time) == 72 &&
              offsetof(ANTIVIRUS_LOG, infected) == 136);
static_assert(sizeof(ANTIVIRUS_QUARANTINE) == 1704 && offsetof(ANTIVIRUS_QUARANTINE, run) == 1028 &&
              offsetof(ANTIVIRUS_QUARANTINE, folder) == 1160 &&
              offsetof(ANTIVIRUS_QUARANTINE, virus) == 1672);

namespace {

constexpr char quarantine_file[] = "/etc/config/antivirus.quarantine";
constexpr Text public_path = keys::share_path.in("Public").as_text();
constexpr Key quarantine{"", "", quarantine_file};
constexpr Text infected_count = quarantine.named("InfectedFileNum").as_text("0");
constexpr Key infected_file = quarantine.named("InfectedFile");
constexpr Key infected_virus = quarantine.named("InfectedVirus");
constexpr std::string_view job_name_key = "JobName";

// The buffer size taken for granted by the two getters that are given none.
constexpr int log_line = 1024;

/// The log folder on the volume of the share "Public", with its trailing '/'.
std::string log_folder() {
    // The share's path without its last part is the volume: "/share/vol1/Public" leads to
    // "/share/vol1/.antivirus/log/".
    std::string volume = public_path.get();
    if (const size_t slash = volume.rfind('/'); slash != std::string::npos)
        volume.resize(slash);
    return volume + "/.antivirus/log/";
}

// Job 3, run 2 is "log.3-2"; Antivirus_Logs_List takes the numbers back out of that name.
std::string log_path(int job, int run) { return fmt::format("{}log.{}-{}", log_folder(), job, run); }

/// What a scan log tells of its run.
struct LogSummary {
    std::string job_name;
    std::string scan_time;
    std::optional<std::string> spend_time; ///< the whole seconds
    std::optional<std::string> infected;   ///< with the line end that follows it
};

// Reads the log twice: first as ini lines for the job's name and start, then as plain text for the
// scanner's closing figures. The first match wins for each of the four.
LogSummary summary_of(std::string_view log) {
    LogSummary summary;
    bool in_section = false;
    std::optional<std::string> name, scan;
    walk_ini_lines(log, {.section = [&](std::string_view) { in_section = true; },
                         .pair =
                             [&](std::string_view key, std::string_view value) {
                                 // Only pairs ahead of the first section count, so a later line
                                 // that looks like one can't replace them.
                                 if (in_section)
                                     return;
                                 if (!name && key == job_name_key)
                                     name = value;
                                 else if (!scan && key == "LogLastScanTime")
                                     scan = value;
                             }});
    summary.job_name = name.value_or("");
    summary.scan_time = scan.value_or("");
    for (std::string_view rest = log; !rest.empty() && (!summary.spend_time || !summary.infected);) {
        // Asked before take_line, which moves rest past the line and its end.
        const bool ended = rest.find('\n') != std::string_view::npos;
        const std::string_view line = take_line(rest);
        if (const size_t at = line.find("Time:"); !summary.spend_time && at != std::string_view::npos) {
            // " 12.345 sec" loses its blank and everything from the point on, which leaves "12".
            // Without a point the whole rest of the line is kept.
            std::string_view seconds = line.substr(at + 5);
            if (seconds.starts_with(' '))
                seconds.remove_prefix(1);
            summary.spend_time = seconds.substr(0, seconds.find('.'));
        }
        constexpr std::string_view infected = "Infected files:";
        if (const size_t at = line.find(infected); !summary.infected && at != std::string_view::npos) {
            // Drops the one character after the colon: "Infected files: 3" gives "3", with a line
            // end unless the log stops right there.
            std::string_view count = line.substr(at + infected.size());
            if (!count.empty())
                count.remove_prefix(1);
            summary.infected = std::string{count} + (ended ? "\n" : "");
        }
    }
    return summary;
}

std::optional<LogSummary> read_log(int job, int run) {
    // Runs are numbered from 1.
    if (run < 1)
        return std::nullopt;
    const auto text = read_file(log_path(job, run));
    return text ? std::optional{summary_of(*text)} : std::nullopt;
}

// A missing text is no failure: the fallback is copied and 0 returned. Only a null buffer gives
// -1.
int copy_or(char *buf, int size, const std::optional<std::string> &text, std::string_view fallback) {
    if (!buf)
        return -1;
    (void)copy_text(buf, size, text ? std::string_view{*text} : fallback);
    return 0;
}

std::string section_of(int job, int run) { return fmt::format("Infected-{}.{}", job, run); }

/// The external volume's root for a path below "/share/USBDisk<n>" or "/share/eSATADisk<n>", or below a
/// share that lies on an external volume; nothing for another path.
std::optional<std::string_view> external_root(std::string_view path) {
    // The search starts behind the prefix, so the disk's number stays in:
    // "/share/USBDisk1/films/a" gives "/share/USBDisk1". With no further '/', the whole path is
    // the root. The result points into the caller's path.
    for (const std::string_view prefix : {"/share/USBDisk", "/share/eSATADisk"})
        if (path.starts_with(prefix))
            return path.substr(0, path.find('/', prefix.size()));
    constexpr std::string_view shares = "/share/";
    if (!path.starts_with(shares))
        return std::nullopt;
    const size_t end = path.find('/', shares.size());
    // When no '/' follows, end is npos and the length is still huge after the subtraction, so
    // substr takes the name up to the end of the path.
    const std::string share{path.substr(shares.size(), end - shares.size())};
    if (!share.empty() && External_Vol_Is_External_Share(share.c_str()) == 1)
        return path.substr(0, end);
    return std::nullopt;
}

/// The path up to its third '/'.
std::string_view up_to_third_slash(std::string_view path) {
    // "/share/Public/docs/a" has its third '/' at 13, which leaves "/share/Public". A path with
    // fewer than three comes back whole.
    size_t at = 0;
    for (int slashes = 0; at != std::string_view::npos && slashes < 3; ++slashes)
        at = path.find('/', slashes ? at + 1 : 0);
    return path.substr(0, at);
}

/// The root of the volume that holds a share: "/share/" and the volume's folder when the share's folder is
/// a link into it.
std::string share_root(std::string_view path) {
    std::string root{up_to_third_slash(path)};
    char target[4096];
    const ssize_t length = ::readlink(root.c_str(), target, sizeof target - 1);
    // Not a link, or not there: the share's folder itself serves as the root.
    if (length <= 0)
        return root;
    // readlink puts no zero at the end, so the length has to bound the text.
    std::string_view leads_to{target, static_cast<size_t>(length)};
    // Makes absolute and relative links alike: "/share/vol1/Public" and "vol1/Public" both lead to
    // "/share/vol1".
    if (leads_to.starts_with("/share/"))
        leads_to.remove_prefix(7);
    leads_to = trim_left(leads_to, "/");
    return "/share/" + std::string{leads_to.substr(0, leads_to.find('/'))};
}

// The quarantine repeats the whole original path below its folder: "/share/Public/a" on
// "/share/vol1" lies at "/share/vol1/.antivirus/quarantine/share/Public/a".
bool quarantined_copy_exists(std::string_view root, std::string_view path) {
    return exists(fmt::format("{}/.antivirus/quarantine{}", root, path));
}

/// The number after `prefix` and the one after the separator, as atoi reads them.
std::pair<int, int> numbers_of(std::string_view name, std::string_view prefix, char separator) {
    // The name must begin with the prefix, which the callers have checked. "log.3-2" leaves "3-2",
    // of which atoi reads 3 up to the separator and 2 after it; without a separator the second
    // number is 0.
    const std::string rest{name.substr(prefix.size())};
    const size_t at = rest.find(separator);
    return {std::atoi(rest.c_str()), at == std::string::npos ? 0 : std::atoi(rest.c_str() + at + 1)};
}

// Passes the records to the caller as a C array. On failure it returns null and doesn't write the
// count.
template <typename T>
T *hand_over_list(const std::vector<T> &records, int *count) {
    T *list = nullptr;
    const int handed = hand_over(records, &list);
    if (handed < 0)
        return nullptr;
    *count = handed;
    return list;
}

// Relies on the order of the pairs, not on their keys: the pair right after a file's path names
// its virus.
void add_quarantined(std::vector<ANTIVIRUS_QUARANTINE> &records, const SECT_NODE &section) {
    const auto [job, run] = numbers_of(section.name, "Infected-", '.');
    std::string_view job_name;
    for (const PAIR_NODE *pair = section.pairs; pair; pair = pair->next)
        if (pair->key == job_name_key) {
            job_name = pair->value;
            break;
        }
    for (const PAIR_NODE *pair = section.pairs; pair; pair = pair->next) {
        const std::string_view path = pair->value;
        // A value without '/' is no path, and a path in the last pair has no virus after it.
        if (path.find('/') == std::string_view::npos || !pair->next)
            continue;
        const auto external = external_root(path);
        if (!quarantined_copy_exists(external ? std::string{*external} : share_root(path), path))
            continue;
        // Moves on to the virus, which the loop's own step then leaves behind, so it is not taken
        // for a path.
        pair = pair->next; // it names the virus
        ANTIVIRUS_QUARANTINE &record = records.emplace_back();
        record.job_id = job;
        record.run = run;
        // There is a '/', as tested above. "/share/Public/docs/a.exe" is split into the folder
        // "/share/Public/docs" and the name "a.exe".
        const size_t slash = path.rfind('/');
        (void)copy_text(record.job_name, job_name);
        (void)copy_text(record.file_name, path.substr(slash + 1));
        (void)copy_text(record.folder, path.substr(0, slash));
        (void)copy_text(record.virus, pair->value);
    }
}

/// How the lists are sorted by each key.
struct SortKey {
    std::string_view name;
    // The size of a whole record, by which qsort_r steps through the list.
    size_t element;
    size_t offset;
    size_t size; ///< of a text; 0 for a number
};
#define TEXT_FIELD(type, field) sizeof(type), offsetof(type, field), sizeof(type::field)
#define NUMBER_FIELD(type, field) sizeof(type), offsetof(type, field), 0
// The key alone decides the type of the records, by the sizes in its row. Nothing checks the list
// against it, so a "log_" key must come with a list of ANTIVIRUS_LOG.
constexpr SortKey sort_keys[] = {
    {"job_name", TEXT_FIELD(ANTIVIRUS_JOB, name)},
    {"job_last_scan_time", TEXT_FIELD(ANTIVIRUS_JOB, last_scan_time)},
    {"job_last_spend_time", TEXT_FIELD(ANTIVIRUS_JOB, last_spend_time)},
    {"job_last_infected", NUMBER_FIELD(ANTIVIRUS_JOB, last_infected)},
    {"log_job_name", TEXT_FIELD(ANTIVIRUS_LOG, job_name)},
    {"log_last_scan_time", TEXT_FIELD(ANTIVIRUS_LOG, last_scan_time)},
    {"log_last_spend_time", TEXT_FIELD(ANTIVIRUS_LOG, last_spend_time)},
    {"log_last_infected", NUMBER_FIELD(ANTIVIRUS_LOG, infected)},
    {"quarantine_job_name", TEXT_FIELD(ANTIVIRUS_QUARANTINE, job_name)},
    {"quarantine_file_name", TEXT_FIELD(ANTIVIRUS_QUARANTINE, file_name)},
    {"quarantine_file_path", TEXT_FIELD(ANTIVIRUS_QUARANTINE, folder)},
    {"quarantine_virus_name", TEXT_FIELD(ANTIVIRUS_QUARANTINE, virus)},
};
#undef TEXT_FIELD
#undef NUMBER_FIELD

struct SortOrder {
    const SortKey *key;
    int direction; ///< 1 ascending, -1 descending
};

int compare_elements(const void *a, const void *b, void *context) {
    const auto &[key, direction] = *static_cast<const SortOrder *>(context);
    const auto *left = static_cast<const char *>(a) + key->offset;
    const auto *right = static_cast<const char *>(b) + key->offset;
    int order = 0;
    if (key->size) {
        // Texts are compared byte by byte, also those that hold figures: a spend time of "100"
        // comes before "20".
        order = std::strncmp(left, right, key->size);
    } else {
        int32_t x = 0, y = 0;
        std::memcpy(&x, left, sizeof x);
        std::memcpy(&y, right, sizeof y);
        // A plain x - y could overflow for numbers far apart; this gives just -1, 0 or 1.
        order = (x > y) - (x < y);
    }
    return direction * order;
}

} // namespace

// Two different fallbacks: "--" for a run below 1, an empty text when the log is missing or tells
// no time.
int Antivirus_Log_Job_Last_Scan_Time(int job, int run, char *buf, int size) {
    if (run < 1)
        return copy_or(buf, size, std::nullopt, "--");
    const auto log = read_log(job, run);
    return copy_or(buf, size, log ? std::optional{log->scan_time} : std::nullopt, "");
}

// The arguments after buf are not read, so buf must have room for log_line bytes whatever the
// caller passes there.
int Antivirus_Log_Job_Last_Spend_Time(int job, int run, char *buf, ...) {
    const auto log = read_log(job, run);
    return copy_or(buf, log_line, log ? log->spend_time : std::nullopt, "--");
}

// The copied text can end with the line end that summary_of keeps. The buffer must be as large as
// for the spend time.
int Antivirus_Log_Job_Last_Infected(int job, int run, char *buf, ...) {
    const auto log = read_log(job, run);
    return copy_or(buf, log_line, log ? log->infected : std::nullopt, "0");
}

// 0 means that the log exists and -1 that it doesn't, so the result can't be used as a truth
// value.
int Antivirus_Log_exist(int job, int run) { return run >= 1 && exists(log_path(job, run)) ? 0 : -1; }

int Antivirus_Quarantined_File_exist(const char *path) {
    if (!path)
        return -1;
    const auto external = external_root(path);
    // For a path on no external volume the share's own folder is the root, without following its
    // link as add_quarantined does.
    return quarantined_copy_exists(external ? *external : up_to_third_slash(path), path) ? 0 : -1;
}

int Antivirus_Quarantined_Files_Amount(int job, int run, char *buf, int size) {
    const std::string section = section_of(job, run);
    return infected_count.in(section).copy_to(buf, size);
}

int Antivirus_Quarantined_File(int job, int run, int i, char *buf, int size) {
    const std::string section = section_of(job, run), key = fmt::format("InfectedFile{}", i);
    return infected_file.in(section).named(key).copy_to(buf, size);
}

int Antivirus_Quarantined_Virus(int job, int run, int i, char *buf, int size) {
    const std::string section = section_of(job, run), key = fmt::format("InfectedVirus{}", i);
    return infected_virus.in(section).named(key).copy_to(buf, size);
}

// The length of the external volume's root, so that the caller can cut the path there: 15 for
// "/share/USBDisk1/a", 0 for a path on no external volume.
int _is_external_share(const char *path) {
    const auto root = path ? external_root(path) : std::nullopt;
    return root ? static_cast<int>(root->size()) : 0;
}

ANTIVIRUS_LOG *Antivirus_Logs_List(int *count) {
    if (!count)
        return nullptr;
    *count = 0;
    const std::string folder = log_folder();
    const auto names = list_folder(folder);
    if (!names)
        return nullptr;
    std::vector<ANTIVIRUS_LOG> records;
    // Runs through the names backwards, so the list has the reverse of the order that list_folder
    // gives.
    for (auto name = names->rbegin(); name != names->rend(); ++name) {
        if (!name->starts_with("log."))
            continue;
        // Tested before the file is opened, since reading a FIFO with such a name could wait
        // without end.
        if (const auto info = file_info(folder + *name); !info || !S_ISREG(info->st_mode))
            continue;
        const auto text = read_file(folder + *name);
        if (!text)
            continue;
        const LogSummary summary = summary_of(*text);
        ANTIVIRUS_LOG &record = records.emplace_back();
        std::tie(record.job_id, record.run) = numbers_of(*name, "log.", '-');
        (void)copy_text(record.job_name, summary.job_name.empty() ? "--" : summary.job_name);
        (void)copy_text(record.last_scan_time, summary.scan_time);
        (void)copy_text(record.last_spend_time, summary.spend_time.value_or("--"));
        // atoi stops at the line end that may follow the count.
        record.infected = std::atoi(summary.infected.value_or("0").c_str());
    }
    return hand_over_list(records, count);
}

ANTIVIRUS_QUARANTINE *Antivirus_Quarantined_Files_List(int *count) {
    if (!count)
        return nullptr;
    SECT_NODE *sections = nullptr;
    if (Read_Conf_File(quarantine_file, &sections) < 0)
        return nullptr;
    std::vector<ANTIVIRUS_QUARANTINE> records;
    for (const SECT_NODE *section = sections; section; section = section->next) {
        const std::string_view name = section->name;
        // Without the '.' there would be no run number to read from the section's name.
        if (name.starts_with("Infected-") && name.find('.') != std::string_view::npos)
            add_quarantined(records, *section);
    }
    (void)Free_Sect_Node(sections);
    // The nodes are gone by now; the records hold their own copies of the texts.
    return hand_over_list(records, count);
}

// Sorts in place. A null list, an empty key, a count below 1 or an unknown order leave the list as
// it is and return 0; only an unknown key is an error, even when the order is wrong as well.
int antivirus_qsort(void *list, const char *key, const char *order, int n) {
    if (!key || !*key || n <= 0 || !list)
        return 0;
    const SortKey *found = std::find_if(std::begin(sort_keys), std::end(sort_keys),
                                        [&](const SortKey &candidate) { return candidate.name == key; });
    if (found == std::end(sort_keys))
        return -ENOENT;
    const std::string_view direction = or_empty(order);
    // Exactly these two words, in capitals.
    if (direction != "ASC" && direction != "DESC")
        return 0;
    // Handed to compare_elements as its context, so no global state is needed. Records that
    // compare equal may end up in any order.
    SortOrder sorting{found, direction == "ASC" ? 1 : -1};
    ::qsort_r(list, static_cast<size_t>(n), found->element, compare_elements, &sorting);
    return 0;
}
