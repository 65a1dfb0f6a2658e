#include "fuzz/fuzz.h"

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <csignal>
#include <netinet/in.h>
#include <ostra/notify/smtp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Whatever a mail server answers, a delivery gives the code of the first reply that refuses it, 0 when
// every reply accepts it, or 1 when the server says nothing that could be read as a reply: each reply is
// its lines up to the first that does not continue ("250-"), and its last line decides. A refusing reply
// leaves its last line in the log.

namespace {

constexpr char reply_log[] = "/tmp/SMTP_tmp.log";
constexpr size_t longest_line = 4000;

int listener() {
    static const int socket_fd = [] {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{
            .sin_family = AF_INET, .sin_port = htons(25), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        CHECK(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && listen(fd, 4) == 0);
        return fd;
    }();
    return socket_fd;
}

/// Sends everything at once, then hears the client out, so that nothing it writes fails.
void serve(const std::string &replies) {
    const int client = accept4(listener(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    for (size_t sent = 0; sent < replies.size();) {
        const ssize_t n = send(client, replies.data() + sent, replies.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(client, SHUT_WR);
    char buffer[4096];
    while (read(client, buffer, sizeof buffer) > 0) {
    }
    close(client);
}

struct Reply {
    int code;
    std::string last_line; ///< without its line feed
    bool whole;            ///< false when the server stopped first
};

/// The next reply of a text whose lines all end in a line feed.
Reply next_reply(std::string_view &rest) {
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string line{rest.substr(0, end)};
        rest.remove_prefix(end + 1);
        if (line.size() > 3 && std::isdigit(static_cast<unsigned char>(line[0])) && line[3] == '-')
            continue;
        if (!line.empty() && line[0] >= '0' && line[0] <= '3')
            return {0, line, true};
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0])))
            return {1, line, true};
        // A code too long for an int reads as the largest.
        const long long number = std::strtoll(line.substr(0, blank).c_str(), nullptr, 10);
        const int code = static_cast<int>(std::min<long long>(number, INT_MAX));
        return {code != 0 ? code : 1, line, true};
    }
    return {1, "", false};
}

/// Runs the server and the delivery in threads of their own that the fuzzer's timer does not interrupt: it
/// keeps ticking in the waiting thread, which catches a delivery that hangs.
int deliver(const std::string &replies) {
    sigset_t timer, before;
    sigemptyset(&timer);
    sigaddset(&timer, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &timer, &before);
    int result = -1;
    std::thread server{serve, replies};
    std::thread client{
        [&] { result = send_single_mail("nas1", "S", "B", "a@x.example", "127.0.0.1", nullptr); }};
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    client.join();
    server.join();
    return result;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    listener();
    rig::erase(reply_log);
    if (input.ConsumeBool()) {
        // Any bytes at all: an answer, or a hang-up, and never a read outside the reply.
        const int result = deliver(input.ConsumeRemainingBytesAsString());
        CHECK(result >= 0);
        return;
    }
    std::string replies;
    while (input.remaining_bytes() > 0) {
        std::string line = input.ConsumeRandomLengthString(longest_line);
        std::erase_if(line, [](char c) { return c == '\n' || c == '\0'; });
        replies += line + (input.ConsumeBool() ? "\r\n" : "\n");
    }
    // The greeting, then HELO, MAIL, RCPT, DATA, the message's end and QUIT.
    std::string_view rest = replies;
    Reply decided{0, "", true};
    for (int reply = 0; reply < 7 && decided.code == 0; ++reply)
        decided = next_reply(rest);
    const int got = deliver(replies);
    CHECK(got == decided.code);
    CHECK(rig::content(reply_log) ==
          (decided.code != 0 && decided.whole ? decided.last_line + "\n" : std::string{rig::missing}));
}
