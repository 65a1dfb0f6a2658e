#pragma once

#include "support/zstring.h"

#include <concepts>
#include <initializer_list>
#include <vector>

namespace ostra {

/// How a program ended. There are two ways to report it, and callers rely on which one a function uses.
class Outcome {
public:
    static Outcome not_started(int error) { return Outcome{error, 0}; }
    static Outcome ended(int wait_status) { return Outcome{0, wait_status}; }

    bool started() const { return start_error_ == 0; }
    bool succeeded() const { return started() && wait_status_ == 0; }
    /// As `zavo_exec` reports: 0 to 255, 128 plus the number of a fatal signal, 1 for a program that is
    /// missing or cannot be executed, and -1 when no process could be made.
    int exit_status() const;
    /// As system(3) reports: the raw wait status, 127 << 8 for a missing program, 126 << 8 for one that
    /// cannot be executed, and -1 when no process could be made.
    int wait_status() const;

    /// What the program printed, when it was run with `capture`.
    std::string output;
    /// The first line of `output` without its line feed.
    std::string first_line() const { return output.substr(0, output.find('\n')); }

private:
    Outcome(int start_error, int wait_status) : start_error_{start_error}, wait_status_{wait_status} {}
    bool lacked_resources() const;

    int start_error_;
    int wait_status_;
};

/// One literal argument of a program: a text or a number. A null text is empty.
struct Argument {
    Argument(const char *value) : text{ZString{value}.view()} {}
    Argument(std::string_view value) : text{value} {}
    Argument(std::string value) : text{std::move(value)} {}
    Argument(std::integral auto value) : text{std::to_string(value)} {}

    std::string text;
};

/// A program and its arguments, run without a shell and without copying the caller's address space.
/// It inherits no descriptor above 2, and its standard streams are on /dev/null unless stated otherwise.
///
///     Command{"/bin/hostname", name}.run().exit_status()
///     Command{"/sbin/pidof", "smbd"}.capture().first_line()
class Command {
public:
    Command(std::initializer_list<Argument> words);
    explicit Command(std::vector<std::string> words) : words_{std::move(words)} {}

    Command &add(Argument word);
    Command &add(std::initializer_list<Argument> words);
    /// Sets a variable in the program's environment; the caller's own is left alone.
    Command &environment(std::string_view name, std::string_view value);
    Command &in_folder(std::string_view folder);

    /// The descriptors stay the caller's. A negative one means /dev/null.
    Command &input_from(int fd) { return redirect(0, fd); }
    Command &output_to(int fd) { return redirect(1, fd); }
    Command &errors_to(int fd) { return redirect(2, fd); }
    /// Leaves output and errors on the caller's own, like a shell line without redirections.
    Command &keep_output() { return output_to(1).errors_to(2); }

    /// Runs the program and waits for it.
    Outcome run() const;
    /// The same, collecting its output.
    Outcome capture() const { return run_collecting(false); }
    /// The same, collecting its errors too, like "2>&1".
    Outcome capture_with_errors() const { return run_collecting(true); }
    /// The same, reading only the first line and then closing the pipe, as one fgets before pclose would:
    /// a program that goes on printing ends on SIGPIPE instead of being waited for.
    Outcome capture_first_line() const { return run_collecting(false, true); }
    /// Starts the program in a session of its own and leaves it to init, so that no zombie remains.
    /// A program that started counts as having succeeded.
    Outcome detach() const;

private:
    class Launch;

    Command &redirect(int stream, int fd);
    Outcome run_collecting(bool with_errors, bool first_line_only = false) const;

    std::vector<std::string> words_;
    std::vector<std::string> variables_;
    std::string folder_;
    int streams_[3] = {-1, -1, -1};
};

/// True for a text that a program would take for an option, or the exported runner for syntax.
constexpr bool looks_like_option(std::string_view text) {
    return text.starts_with('-') || text == "|" || text == "&";
}

} // namespace ostra
