#include "fuzz/fuzz.h"

#include <ostra/backup/rsync_control.h>

// Whatever an rsync error log holds, its class is the one that its first line (up to the first line feed,
// and no longer than 4,095 characters) gives by the rules below, whatever follows it; a line that begins
// with one of rsync's own messages and holds that message's code is classified as that message says,
// whatever fuzzed text stands around the code and whatever lines come after it.

namespace {

constexpr char log_file[] = "/tmp/rsync-err.log";
constexpr size_t longest_line = 4095;

/// The rules as a reader of the log would put them, one branch for each kind of message.
int expected_class(std::string_view log) {
    if (log.empty())
        return 0;
    std::string_view line = log.substr(0, longest_line);
    line = line.substr(0, line.find('\n'));
    const auto begins = [line](std::string_view text) { return line.starts_with(text); };
    const auto holds = [line](std::string_view text) { return line.find(text) != std::string_view::npos; };
    if (begins("rsync: ")) {
        if (begins("rsync: failed to connect to ")) {
            if (holds("(113)"))
                return RSYNC_NO_ROUTE;
            if (holds("(111)"))
                return RSYNC_REFUSED;
            return RSYNC_OTHER_ERROR; // a connection that timed out, or failed otherwise, is a failure
        }
        if (begins("rsync: readdir(\"/.\" (in ") && holds("(5)"))
            return RSYNC_NO_SUCH_PATH;
        for (const char *call : {"change_dir ", "stat ", "rename ", "mkstemp "})
            if (begins(std::string{"rsync: "} + call) && holds("(2)"))
                return RSYNC_NO_SUCH_PATH;
        if (begins("rsync: writefd_unbuffered failed ") && holds("(104)"))
            return RSYNC_RESET;
        return RSYNC_OTHER_ERROR;
    }
    if (begins("@ERROR:")) {
        if (begins("@ERROR: Unknown module") || begins("@ERROR: chroot failed"))
            return RSYNC_NO_SUCH_PATH;
        if (begins("@ERROR: auth failed on module"))
            return RSYNC_AUTH_FAILED;
        if (begins("@ERROR: Unknown command"))
            return -E2BIG;
        return RSYNC_OTHER_ERROR;
    }
    if (begins("io timeout after ") && holds(" exiting"))
        return RSYNC_TIMED_OUT;
    if (begins("file has vanished: "))
        return RSYNC_FILE_VANISHED;
    if (begins("Ignoring unknown parameter"))
        return 0;
    return RSYNC_OTHER_ERROR;
}

/// One of rsync's messages: how it begins, its code (or nothing) and its class.
struct Message {
    const char *begins;
    const char *code;
    int result;
};

// Only messages whose beginning no other rule's beginning extends, so that fuzzed text after it keeps it.
constexpr Message messages[] = {
    {"rsync: failed to connect to ", "(113)", RSYNC_NO_ROUTE},
    {"rsync: failed to connect to ", "(111)", RSYNC_REFUSED},
    {"rsync: failed to connect to ", "(110)", RSYNC_OTHER_ERROR},
    {"rsync: failed to connect to ", "", RSYNC_OTHER_ERROR},
    {"rsync: readdir(\"/.\" (in ", "(5)", RSYNC_NO_SUCH_PATH},
    {"rsync: change_dir ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: stat ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: stat ", "(13)", RSYNC_OTHER_ERROR},
    {"rsync: rename ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: mkstemp ", "(2)", RSYNC_NO_SUCH_PATH},
    {"rsync: writefd_unbuffered failed ", "(104)", RSYNC_RESET},
    {"rsync: writefd_unbuffered failed ", "(32)", RSYNC_OTHER_ERROR},
    {"@ERROR: Unknown module", "", RSYNC_NO_SUCH_PATH},
    {"@ERROR: chroot failed", "", RSYNC_NO_SUCH_PATH},
    {"@ERROR: auth failed on module", "", RSYNC_AUTH_FAILED},
    {"@ERROR: Unknown command", "", -E2BIG},
    {"@ERROR: max connections", "", RSYNC_OTHER_ERROR},
    {"io timeout after ", " exiting", RSYNC_TIMED_OUT},
    {"file has vanished: ", "", RSYNC_FILE_VANISHED},
    {"Ignoring unknown parameter", "", 0},
};

/// Fuzzed text of one line that cannot hold a code of its own: no line feed and no parenthesis.
std::string next_surrounding(FuzzedDataProvider &input) {
    std::string text = input.ConsumeRandomLengthString(48);
    std::erase_if(text, [](char c) { return c == '\n' || c == '(' || c == ' '; });
    // Now and then long enough to reach past the longest line that is read.
    if (input.ConsumeBool() && input.ConsumeBool())
        text.append(input.ConsumeIntegralInRange<size_t>(0, 2 * longest_line), 'x');
    return text;
}

std::string next_line_end(FuzzedDataProvider &input) {
    const char *const ends[] = {"\n", "\r\n", "\r", ""};
    return ends[input.ConsumeIntegralInRange<size_t>(0, 3)];
}

/// A log of real messages, fuzzed messages, bare fuzzed bytes and long lines.
std::string next_log(FuzzedDataProvider &input) {
    std::string log;
    for (size_t lines = input.ConsumeIntegralInRange<size_t>(0, 4); lines > 0; --lines) {
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            const Message &message =
                messages[input.ConsumeIntegralInRange<size_t>(0, std::size(messages) - 1)];
            log += message.begins + input.ConsumeRandomLengthString(16) + message.code;
            break;
        }
        case 1:
            log += input.ConsumeRandomLengthString(64);
            break;
        default:
            log.append(input.ConsumeIntegralInRange<size_t>(0, 2 * longest_line), ' ');
            break;
        }
        log += next_line_end(input);
    }
    return log;
}

int classified(const std::string &log) {
    rig::put(log_file, log);
    return RSync_Check_Error_From_Log(log_file);
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    if (input.ConsumeBool()) {
        // A known message first, the code somewhere in fuzzed text, and anything after it.
        const Message &message = messages[input.ConsumeIntegralInRange<size_t>(0, std::size(messages) - 1)];
        const std::string before = next_surrounding(input);
        const std::string after = next_surrounding(input);
        const std::string line = message.begins + before + message.code + after;
        const std::string end = next_line_end(input);
        const std::string log = line + end + next_log(input);
        const int result = classified(log);
        CHECK(result == expected_class(log));
        // Unless a line that is not ended runs on into what follows.
        if (line.size() <= longest_line && (end.ends_with('\n') || log.size() == line.size() + end.size()))
            CHECK(result == message.result);
        // The same message after a first line of its own decides nothing.
        const std::string first = next_log(input);
        if (!first.empty() && first.find('\n') != std::string::npos)
            CHECK(classified(first + log) == expected_class(first));
        return;
    }
    const std::string log = input.ConsumeRemainingBytesAsString();
    CHECK(classified(log) == expected_class(log));
}
