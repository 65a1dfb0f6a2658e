#include <ostra/backup/rsync_control.h>
#include <ostra/core/section_cache.h>
#include <ostra/platform/ini.h>

#include "backup/rsync_job_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ostra;
using namespace ostra::backup;

using Job = BACKUP_SCHEDULE;

namespace {

constexpr char job_script[] = "/etc/init.d/rsyncRR.sh";
constexpr char pid_key[] = "PID";
constexpr char script_pid_key[] = "ScriptPID";
constexpr char paused_key[] = "Paused";
constexpr char progress_key[] = "Progress";
constexpr char remaining_key[] = "RemainTime";
constexpr char error_key[] = "ErrorCode";
constexpr char retry_key[] = "Retry";
constexpr char status_key[] = "Status";
constexpr char start_key[] = "Start Time";
constexpr char finished_key[] = "Finished Time";
constexpr size_t max_jobs = 256;

bool alive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

int signal_result() { return errno == EPERM ? -ENOTDIR : -ENXIO; }

/// Reads a number of a job's keys: 0 with the value, or the read's negative result.
using Reader = std::function<int(const char *key, int64_t &value)>;

int read_number(const char *text, int64_t &value) {
    value = strtoll(text, nullptr, 10);
    return 0;
}

Reader file_reader(int job_number) {
    return [section = rsync_section(job_number)](const char *key, int64_t &value) {
        char buffer[32] = "";
        const int read = Conf_Get_Field(rsync_jobs_file, section.c_str(), key, buffer, sizeof buffer);
        return read == 0 ? read_number(buffer, value) : read;
    };
}

Reader section_reader(const SECT_NODE &section) {
    return [&section](const char *key, int64_t &value) {
        char *text = nullptr;
        if (Get_Pair_String_Buffer(section.pairs, key, &text) != 0 || !text)
            return CONF_NOT_FOUND;
        return read_number(std::string{text}.substr(0, 31).c_str(), value);
    };
}

struct Progress {
    int state = RSYNC_IDLE, progress = 0, remaining = 0, error_code = 0;
    int64_t finished = 0;
};

int progress_of(const Reader &read, Progress &out) {
    int64_t pid = 0;
    if (read(pid_key, pid) == 0 && alive(static_cast<int>(pid))) {
        int64_t value = 0;
        out.state = RSYNC_TRANSFERRING;
        int result = 0;
        if (read(paused_key, value) == 0 && value != 0)
            out.state = RSYNC_PAUSED;
        value = 0;
        result |= read(progress_key, value);
        out.progress = static_cast<int>(value);
        value = 0;
        result |= read(remaining_key, value);
        out.remaining = static_cast<int>(value);
        return result;
    }
    int64_t script = 0;
    if (read(script_pid_key, script) == 0 && alive(static_cast<int>(script))) {
        int64_t value = 0;
        out.state = RSYNC_RETRYING;
        int result = read(error_key, value);
        out.error_code = static_cast<int>(value);
        value = 0;
        result |= read(retry_key, value);
        out.progress = static_cast<int>(value);
        value = 0;
        result |= read(remaining_key, value);
        out.remaining = static_cast<int>(value);
        return result;
    }
    int64_t value = 0;
    (void)read(error_key, value);
    out.error_code = static_cast<int>(-value);
    value = 0;
    (void)read(finished_key, value);
    out.finished = value;
    return 0;
}

struct LogRule {
    const char *begins;
    const char *holds; // or null
    int result;
};

// In order: the first rule that fits decides.
constexpr LogRule log_rules[] = {
    {"rsync: failed to connect to ", "(113)", RSYNC_NO_ROUTE},
    {"rsync: failed to connect to ", "(111)", RSYNC_REFUSED},
    {"rsync: readdir(\"/.\" (in ", "(5)", RSYNC_NO_SUCH_PATH},
    {"rsync: change_dir ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: stat ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: rename ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: mkstemp ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: writefd_unbuffered failed ", "(104)", RSYNC_RESET},
    {"rsync: ", nullptr, RSYNC_OTHER_ERROR},
    {"@ERROR: Unknown module", nullptr, RSYNC_NO_SUCH_PATH},
    {"@ERROR: chroot failed", nullptr, RSYNC_NO_SUCH_PATH},
    {"@ERROR: auth failed on module", nullptr, RSYNC_AUTH_FAILED},
    {"@ERROR: Unknown command", nullptr, -E2BIG},
    {"@ERROR:", nullptr, RSYNC_OTHER_ERROR},
    {"io timeout after ", " exiting", RSYNC_TIMED_OUT},
    {"file has vanished: ", nullptr, RSYNC_FILE_VANISHED},
    {"Ignoring unknown parameter", nullptr, 0},
};

int classify(std::string_view line) {
    for (const LogRule &rule : log_rules)
        if (line.starts_with(rule.begins) && (!rule.holds || contains(line, rule.holds)))
            return rule.result;
    return RSYNC_OTHER_ERROR;
}

} // namespace

extern "C" {

int RSync_Check_Error_From_Log(const char *path) {
    struct stat info {};
    if (!path || stat(path, &info) != 0)
        return path && errno == ENOENT ? -ENOENT : -ESRCH;
    if (S_ISDIR(info.st_mode))
        return -ESRCH;
    std::ifstream log{path, std::ios::binary};
    if (!log)
        return -ESRCH;
    std::string line(4095, '\0');
    log.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<size_t>(log.gcount()));
    if (line.empty())
        return 0;
    return classify(line.substr(0, line.find('\n')));
}

int RSync_Schedule_Get_Integer(int job_number, const char *key, int *value, int64_t *wide) {
    if (!key)
        return -EINVAL;
    int64_t number = 0;
    const int read = file_reader(job_number)(key, number);
    if (read == 0) {
        store(value, number);
        store(wide, number);
    }
    return read;
}

int RSync_Schedule_Set_String(int job_number, const char *key, const char *value) {
    if (!key)
        return -EINVAL;
    const std::string section = rsync_section(job_number);
    return value ? Conf_Set_Field(rsync_jobs_file, section.c_str(), key, value)
                 : Conf_Remove_Field(rsync_jobs_file, section.c_str(), key);
}

int RSync_Pause(int job_number) {
    int pid = 0;
    if (const int read = RSync_Schedule_Get_Integer(job_number, pid_key, &pid, nullptr))
        return read;
    if (pid < 1)
        return -ENXIO;
    if (kill(pid, SIGSTOP) != 0)
        return signal_result();
    const int written = RSync_Schedule_Set_String(job_number, paused_key, "1");
    if (written == 0)
        return 0;
    (void)kill(pid, SIGCONT);
    return written;
}

int RSync_Resume(int job_number) {
    (void)RSync_Schedule_Set_String(job_number, paused_key, nullptr);
    int pid = 0;
    if (const int read = RSync_Schedule_Get_Integer(job_number, pid_key, &pid, nullptr))
        return read;
    if (pid < 1)
        return -ENXIO;
    return kill(pid, SIGCONT) == 0 ? 0 : signal_result();
}

int RSync_Stop(int job_number) {
    (void)RSync_Schedule_Set_String(job_number, paused_key, nullptr);
    int pid = 0;
    if (RSync_Schedule_Get_Integer(job_number, pid_key, &pid, nullptr) == 0 && pid > 0)
        (void)kill(pid, SIGKILL);
    int script = 0;
    if (RSync_Schedule_Get_Integer(job_number, script_pid_key, &script, nullptr) != 0 || script < 1)
        return -ENXIO;
    return kill(script, SIGINT) == 0 ? 0 : signal_result();
}

int RSync_Get_Progress(int job_number, int *state, int *progress, int *remaining, int *error_code,
                       int64_t *finished) {
    if (!state || !progress || !remaining || !error_code || !finished)
        return -ENOENT;
    Progress found;
    const int result = progress_of(file_reader(job_number), found);
    *state = found.state;
    *progress = found.progress;
    *remaining = found.remaining;
    *error_code = found.error_code;
    *finished = found.finished;
    return result;
}

int Is_RSync_Running() {
    SECT_NODE *sections = nullptr;
    if (Read_Conf_File(rsync_jobs_file, &sections) < 0)
        return 0;
    int running = 0;
    size_t seen = 0;
    // One load serves every job's keys.
    for (const SECT_NODE *section = sections; section && seen < max_jobs; section = section->next) {
        if (!std::string_view{section->name}.starts_with("Schedule"))
            continue;
        ++seen;
        Progress found;
        (void)progress_of(section_reader(*section), found);
        if (found.state != RSYNC_IDLE)
            ++running;
    }
    Free_Sect_Node(sections);
    return running;
}

int rsync_Update_Status(Job *job, int status) {
    if (!job)
        return 1;
    job->status = status;
    (void)RSync_Schedule_Set_String(job->bk_pid, status_key, std::to_string(status).c_str());
    return 1;
}

int backup_via_rsync(Job *job) {
    if (!job)
        return 0;
    const std::string section = rsync_section(job->bk_pid);
    (void)RSync_Schedule_Set_String(job->bk_pid, start_key, std::to_string(time(nullptr)).c_str());
    (void)Command{job_script, section}.run();
    return Get_Private_Profile_Integer(section.c_str(), status_key, 0, rsync_jobs_file);
}

int rsync_Now(Job *job) {
    if (!job)
        return 0;
    if (job->usage == BACKUP_RSYNC_NOW)
        if (const int status = backup_via_rsync(job)) {
            (void)rsync_Update_Status(job, status);
            return status;
        }
    (void)rsync_Update_Status(job, BACKUP_STATUS_DONE);
    return 0;
}

} // extern "C"
