#include <ostra/core/process.h>

#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/regex.h"
#include "support/thread.h"

#include <algorithm>
#include <fmt/core.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

namespace {

using Words = std::vector<const char *>;

constexpr int appending = O_RDWR | O_CREAT | O_APPEND;
/// The mode that output files have always been made with, execute bits and all; the umask applies.
constexpr mode_t output_mode = 0774;

/// What zavo_pclose has always returned: not the command's status, but that of the process that detached it.
constexpr int closed_stream_status = W_EXITCODE(1, 0);

// Word for word as units have always had it, "pfsh" twice included.
constexpr char insecure_exec_pattern[] =
    "(\\b|/"
    ")(ash|bash|csh|jsh|ksh|ksh93|pfcsh|pfksh|pfsh|pfsh|rbash|rksh93|sh|tcsh|zsh|busybox|php|python.*)$";

// Compiled by the first pipeline that needs it, not when the library is loaded: most programs never do.
// regexec takes a lock inside the expression, which a fork must not find taken, and the process lock
// keeps a child from finding the expression half made. It is never freed, as other threads may
// outlive exit().
bool is_interpreter(const std::string &program) {
    static constinit const Regex *insecure_exec_regex = nullptr;
    const ProcessLock<Regex> lock;
    if (!insecure_exec_regex)
        insecure_exec_regex = new Regex{insecure_exec_pattern, Regex::extended};
    return !*insecure_exec_regex || insecure_exec_regex->finds(program);
}

class RunLog {
public:
    explicit RunLog(const char *path) : file_{open_fd(path, appending)} {}

    void warn(std::string_view message) const { write("WARN", message); }
    void failed(std::string_view step, std::string_view program) const {
        write("ERROR", fmt::format("{} fail: {}", step, program));
    }

private:
    void write(std::string_view level, std::string_view message) const {
        // A message that cannot be logged changes nothing of what the run does or returns.
        if (file_)
            static_cast<void>(
                write_all(file_.get(), fmt::format("[{}] [{}] {}\n", level, getpid(), message)));
    }

    Fd file_;
};

struct Streams {
    int input = -1;
    int output = -1;
    int errors = -1;
};

struct Pipeline {
    std::vector<std::vector<std::string>> stages{1};
    bool detached = false;

    explicit Pipeline(const Words &words) {
        for (const std::string_view word : words) {
            if ((detached = word == "&"))
                break;
            if (word == "|")
                stages.emplace_back();
            else
                stages.back().emplace_back(word);
        }
    }
};

bool may_run(const std::vector<std::string> &stage, bool reads_pipe, const RunLog &log) {
    if (stage.empty()) {
        log.warn("cannot execvp NULL command");
        return false;
    }
    if (reads_pipe && is_interpreter(stage.front())) {
        log.warn("insecure exec pipeline " + stage.front());
        return false;
    }
    return true;
}

// The stages before the last run detached. Where one of them is not run, the next reads an empty pipe.
int run_pipeline(const Pipeline &pipeline, Streams streams, const RunLog &log) {
    const auto &stages = pipeline.stages;
    if (stages.back().empty()) {
        may_run(stages.back(), false, log);
        return -1;
    }
    const int not_run = pipeline.detached ? 0 : 1;

    Fd previous;
    for (size_t i = 0; i + 1 < stages.size(); ++i) {
        auto pipe = make_pipe();
        if (!pipe) {
            log.failed("create pipe", stages.back().front());
            return not_run;
        }
        if (may_run(stages[i], i > 0, log))
            Command{stages[i]}
                .input_from(streams.input)
                .output_to(pipe->write_end.get())
                .errors_to(streams.errors)
                .detach();
        previous = std::move(pipe->read_end);
        streams.input = previous.get();
    }

    if (!may_run(stages.back(), stages.size() > 1, log))
        return not_run;
    Command last{stages.back()};
    last.input_from(streams.input).output_to(streams.output).errors_to(streams.errors);
    return pipeline.detached ? std::min(last.detach().exit_status(), 0) : last.run().exit_status();
}

int run_with_files(const Words &words, const char *out_path, const char *err_path, const char *log_path,
                   const char *in_path = nullptr, int out_flags = appending, int err_flags = appending) {
    const Fd input = open_fd(in_path, O_RDONLY);
    const Fd output = open_fd(out_path, out_flags, output_mode);
    const Fd errors = open_fd(err_path, err_flags, output_mode);
    return run_pipeline(Pipeline{words}, {input.get(), output.get(), errors.get()}, RunLog{log_path});
}

Words words_of(const char *program, va_list arguments) {
    if (!program)
        return {};
    Words words = texts_until_null(arguments);
    words.insert(words.begin(), program);
    return words;
}

Words words_of(const char *program, const char *const *argv) {
    if (!program || !argv || !*argv)
        return {};
    Words words{program};
    while (*++argv)
        words.push_back(*argv);
    return words;
}

// Callers have come to expect these marks in their vector.
void mark_consumed(const char **argv) {
    const char **last_bar = nullptr;
    for (; argv && *argv; ++argv) {
        if (std::string_view{*argv} == "&") {
            *argv = nullptr;
            break;
        }
        if (std::string_view{*argv} == "|")
            last_bar = argv;
    }
    store(last_bar, "&");
}

struct OpenStream {
    OpenStream *next;
    FILE *stream;
};
constinit OpenStream *open_streams = nullptr;

void remember_stream(FILE *stream) {
    const ProcessLock<OpenStream> lock;
    open_streams = new OpenStream{open_streams, stream};
}

bool forget_stream(const FILE *stream) {
    const ProcessLock<OpenStream> lock;
    OpenStream **link = &open_streams;
    while (*link && (*link)->stream != stream)
        link = &(*link)->next;
    if (!*link)
        return false;
    delete std::exchange(*link, (*link)->next);
    return true;
}

struct Channel {
    Fd ours;
    Fd theirs;
};

std::optional<Channel> make_channel(std::string_view mode) {
    if (mode == "r+") {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0)
            return Channel{Fd{ends[0]}, Fd{ends[1]}};
    } else if (auto pipe = mode == "r" || mode == "w" ? make_pipe() : Status::failure(EINVAL)) {
        if (mode == "w")
            std::swap(pipe->read_end, pipe->write_end);
        return Channel{std::move(pipe->read_end), std::move(pipe->write_end)};
    }
    return std::nullopt;
}

FILE *popen_core(const char *asked_mode, const char *err_path, const char *log_path, const Words &words) {
    const RunLog log{log_path};
    if (words.empty())
        return nullptr;
    const bool both_ways = asked_mode && std::strchr(asked_mode, '+');
    const std::string mode{both_ways ? "r+" : or_empty(asked_mode)};
    auto channel = make_channel(mode);
    if (!channel) {
        log.failed(both_ways ? "create socketpair" : "create pipe", words.front());
        return nullptr;
    }

    Pipeline pipeline{words};
    pipeline.detached = true;
    const Fd errors = open_fd(err_path, appending, output_mode);
    const int theirs = channel->theirs.get();
    const Streams streams{mode == "r" ? -1 : theirs, mode == "w" ? -1 : theirs, errors.get()};
    if (run_pipeline(pipeline, streams, RunLog{nullptr}) < 0 && !pipeline.stages.back().empty()) {
        log.failed("vfork", words.front());
        return nullptr;
    }

    FILE *stream = fdopen(channel->ours.get(), mode.c_str());
    if (stream) {
        channel->ours.release();
        remember_stream(stream);
    }
    return stream;
}

} // namespace

int zavo_execvp(int in_fd, int out_fd, int err_fd, const char *log_path, const char *argv[]) {
    Words words;
    // Nothing need follow an "&", not even a NULL.
    for (const char **word = argv; word && *word; ++word)
        if (std::string_view{words.emplace_back(*word)} == "&")
            break;
    mark_consumed(argv);
    return run_pipeline(Pipeline{words}, {in_fd, out_fd, err_fd}, RunLog{log_path});
}

int zavo_exec(const char *out_path, const char *err_path, const char *log_path, const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return run_with_files(words, out_path, err_path, log_path);
}

int zavo_exec_pipe(const char *out_path, const char *err_path, const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return run_with_files(words, out_path, err_path, nullptr);
}

int zavo_system(const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return run_with_files(words, nullptr, nullptr, nullptr);
}

int zavo_exec_v(const char *out_path, const char *err_path, const char *log_path, const char *path,
                const char *const argv[]) {
    return run_with_files(words_of(path, argv), out_path, err_path, log_path);
}

int zavo_exec_v2(const char *in_path, const char *out_path, const char *err_path, const char *log_path,
                 int out_flags, int err_flags, const char *path, const char *const argv[]) {
    return run_with_files(words_of(path, argv), out_path, err_path, log_path, in_path, out_flags, err_flags);
}

FILE *zavo_popen(const char *mode, const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return popen_core(mode, nullptr, nullptr, words);
}

FILE *zavo_popen_log(const char *mode, const char *err_path, const char *log_path, const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return popen_core(mode, err_path, log_path, words);
}

FILE *zavo_popen_pipe(const char *program, ...) {
    va_list arguments;
    va_start(arguments, program);
    const Words words = words_of(program, arguments);
    va_end(arguments);
    return popen_core("r", nullptr, nullptr, words);
}

int zavo_pclose(FILE *stream) {
    if (!forget_stream(stream))
        return -1;
    fclose(stream);
    return closed_stream_status;
}

int zavo_pclose_pipe(FILE *stream) { return zavo_pclose(stream); }

void zavo_auto_close_fd(int *fd) {
    if (fd && *fd >= 0)
        close(std::exchange(*fd, -1));
}

void zavo_auto_free_char(char **text) {
    if (text)
        std::free(std::exchange(*text, nullptr));
}

void zavo_auto_close_file(FILE **stream) {
    if (stream && *stream)
        fclose(std::exchange(*stream, nullptr));
}
