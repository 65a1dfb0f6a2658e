#include "support/command.h"

#include "support/fd.h"
#include "support/thread.h"

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostra {
namespace {

constexpr int standard_streams = 3;

// A caller that ignores SIGCHLD leaves no status to collect; the result is then 0.
int wait_for(pid_t child) {
    int status = 0;
    retry_interrupted([&] { return waitpid(child, &status, 0); });
    return status;
}

char *writable(const char *text) { return const_cast<char *>(text); }

/// Up to and with the first line feed, or all there is when none comes.
std::string read_first_line_of(int fd) {
    constexpr size_t longest_line = size_t{64} << 10;
    std::string line;
    char piece[512];
    while (line.size() < longest_line) {
        const ssize_t count = retry_interrupted([&] { return read(fd, piece, sizeof piece); });
        if (count <= 0)
            break;
        line.append(piece, static_cast<size_t>(count));
        if (const size_t end = line.find('\n'); end != std::string::npos)
            return line.substr(0, end + 1);
    }
    return line;
}

} // namespace

bool Outcome::lacked_resources() const {
    return start_error_ == EAGAIN || start_error_ == ENOMEM || start_error_ == EMFILE ||
           start_error_ == ENFILE;
}

int Outcome::exit_status() const {
    if (!started())
        return lacked_resources() ? -1 : 1;
    return WIFSIGNALED(wait_status_) ? 128 + WTERMSIG(wait_status_) : WEXITSTATUS(wait_status_);
}

int Outcome::wait_status() const {
    if (started())
        return wait_status_;
    if (lacked_resources())
        return -1;
    return W_EXITCODE(start_error_ == ENOENT || start_error_ == ENOTDIR ? 127 : 126, 0);
}

// Everything that posix_spawn needs, made ready beforehand so that `start` allocates nothing.
class Command::Launch {
public:
    explicit Launch(const Command &command) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
        for (int stream = 0; stream < standard_streams; ++stream)
            connect(stream, command.streams_[stream]);
        note(posix_spawn_file_actions_addclosefrom_np(&actions_, standard_streams));
        if (!command.folder_.empty())
            note(posix_spawn_file_actions_addchdir_np(&actions_, command.folder_.c_str()));
        set_arguments(command.words_);
        set_environment(command.variables_);
    }
    ~Launch() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    /// A caller that ignores SIGPIPE would otherwise pass that on, and the program would not end when its
    /// reader goes away.
    void default_broken_pipe() {
        sigset_t broken_pipe;
        sigemptyset(&broken_pipe);
        sigaddset(&broken_pipe, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &broken_pipe);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
    }

    void use_new_session(const sigset_t &signal_mask) {
        posix_spawnattr_setsigmask(&attributes_, &signal_mask);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    }

    /// 0 or an errno value.
    int start(pid_t &child) const {
        const int error = error_ ? error_ : spawn(child, &arguments_[std::size(through_shell)]);
        return error == ENOEXEC ? spawn(child, arguments_.data()) : error;
    }

private:
    // Runs a script that has no "#!" line. The words that follow reach it untouched.
    static constexpr const char *through_shell[] = {"/bin/sh", "-c", R"(exec "$0" "$@")"};

    void note(int error) { error_ = error_ ? error_ : error; }

    void connect(int stream, int fd) {
        if (fd < 0 || fcntl(fd, F_GETFD) < 0)
            return note(posix_spawn_file_actions_addopen(&actions_, stream, "/dev/null", O_RDWR, 0));
        if (fd < stream) {
            // That number will already have been given to an earlier stream.
            spares_[stream].reset(fd = fcntl(fd, F_DUPFD_CLOEXEC, standard_streams));
            if (fd < 0)
                return note(errno);
        }
        note(posix_spawn_file_actions_adddup2(&actions_, fd, stream));
    }

    void set_arguments(const std::vector<std::string> &words) {
        if (words.empty())
            note(ENOENT);
        for (const char *word : through_shell)
            arguments_.push_back(writable(word));
        for (const std::string &word : words)
            arguments_.push_back(writable(word.c_str()));
        arguments_.push_back(nullptr);
    }

    void set_environment(const std::vector<std::string> &variables) {
        if (variables.empty())
            return;
        for (char **inherited = environ; inherited && *inherited; ++inherited) {
            const auto replaces = [entry = std::string_view{*inherited}](std::string_view variable) {
                return entry.starts_with(variable.substr(0, variable.find('=') + 1));
            };
            if (std::none_of(variables.begin(), variables.end(), replaces))
                environment_.push_back(*inherited);
        }
        for (const std::string &variable : variables)
            environment_.push_back(writable(variable.c_str()));
        environment_.push_back(nullptr);
    }

    int spawn(pid_t &child, char *const *arguments) const {
        return posix_spawnp(&child, arguments[0], &actions_, &attributes_, arguments,
                            environment_.empty() ? environ : environment_.data());
    }

    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    Fd spares_[standard_streams];
    std::vector<char *> arguments_;
    std::vector<char *> environment_;
    int error_ = 0;
};

Command::Command(std::initializer_list<Argument> words) { add(words); }

Command &Command::add(Argument word) {
    words_.push_back(std::move(word.text));
    return *this;
}

Command &Command::add(std::initializer_list<Argument> words) {
    for (const Argument &word : words)
        words_.push_back(word.text);
    return *this;
}

Command &Command::environment(std::string_view name, std::string_view value) {
    variables_.push_back(std::string{name}.append("=").append(value));
    return *this;
}

Command &Command::in_folder(std::string_view folder) {
    folder_ = folder;
    return *this;
}

Command &Command::redirect(int stream, int fd) {
    streams_[stream] = fd;
    return *this;
}

Outcome Command::run() const {
    pid_t child = 0;
    if (const int error = Launch{*this}.start(child))
        return Outcome::not_started(error);
    return Outcome::ended(wait_for(child));
}

Outcome Command::run_collecting(bool with_errors, bool first_line_only) const {
    auto pipe = make_pipe();
    if (!pipe)
        return Outcome::not_started(pipe.error());
    Command piped{*this};
    piped.output_to(pipe->write_end.get());
    if (with_errors)
        piped.errors_to(pipe->write_end.get());

    pid_t child = 0;
    {
        // The launch may hold copies of the write end, which must be closed before reading.
        Launch launch{piped};
        if (first_line_only)
            launch.default_broken_pipe();
        if (const int error = launch.start(child))
            return Outcome::not_started(error);
    }
    pipe->write_end.reset();
    std::string output = first_line_only ? read_first_line_of(pipe->read_end.get())
                                         : read_all(pipe->read_end.get()).value_or("");
    pipe->read_end.reset();

    Outcome outcome = Outcome::ended(wait_for(child));
    outcome.output = std::move(output);
    return outcome;
}

// A go-between starts the program and ends at once, with the errno value as its status. It borrows the
// caller's memory, so no signal handler of the caller may run in it.
Outcome Command::detach() const {
    const NoCancel no_cancel;
    Launch launch{*this};
    sigset_t all_signals, callers_mask;
    sigfillset(&all_signals);
    pthread_sigmask(SIG_SETMASK, &all_signals, &callers_mask);
    launch.use_new_session(callers_mask);

    pid_t program = 0;
    const pid_t go_between = vfork(); // NOLINT(clang-analyzer-security.insecureAPI.vfork)
    if (go_between == 0)
        _exit(launch.start(program)); // NOLINT(clang-analyzer-unix.Vfork)
    const int error = go_between < 0 ? errno : WEXITSTATUS(wait_for(go_between));
    pthread_sigmask(SIG_SETMASK, &callers_mask, nullptr);
    return error ? Outcome::not_started(error) : Outcome::ended(0);
}

} // namespace ostra
