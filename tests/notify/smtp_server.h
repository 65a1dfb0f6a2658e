/*
 * Lets a test play the far side of a mail exchange: the constructor lays the overrides over the
 * default script, listens, and starts a worker thread that runs serve() once for each expected
 * connection. serve() splits the input into lines, picks a reply by the state the dialogue is in
 * and sends it through reply(). While the worker runs it alone touches script_ and heard_, without
 * a lock, so heard() joins it before reading. A test therefore delivers its mail first and calls
 * heard() afterwards.
 */
#pragma once

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A mail server on port 25 of the unit's loopback that answers each command from a script and records what
// it was told. It serves the connections that come within a few seconds, one after the other.

namespace mail {

class ScriptedServer {
public:
    /// Replies by the command's first word; the greeting is "" and the message's end ".".
    using Script = std::map<std::string, std::string>;

    // The socket listens before the constructor returns, so a client may connect at once, even
    // before the worker reaches poll(). The worker holds this, so the object must stay where it
    // was built.
    explicit ScriptedServer(Script overrides = {}, int connections = 1) {
        for (auto &[command, reply] : overrides)
            script_[command] = reply;
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        // Tests build one server after another; without this, connections of the last one still in
        // TIME_WAIT could make bind() fail.
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{
            .sin_family = AF_INET, .sin_port = htons(25), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen on port 25");
        worker_ = std::thread{[this, connections] {
            for (int n = 0; n < connections; ++n)
                serve();
        }};
    }
    // Joining comes first because the worker still polls the listener; when clients stay away,
    // this waits up to five seconds for each connection left.
    ~ScriptedServer() {
        if (worker_.joinable())
            worker_.join();
        close(listener_);
    }

    /// What the clients sent, line by line without CR LF, each connection starting with "<connect>".
    std::vector<std::string> heard() {
        if (worker_.joinable())
            worker_.join();
        return heard_;
    }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 5000) != 1)
            return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        heard_.push_back("<connect>");
        std::string pending;
        bool in_data = false;
        bool after_auth = false;
        if (!reply(client, script_[""]))
            return finish(client);
        for (;;) {
            pollfd readable{client, POLLIN, 0};
            char buffer[4096];
            const ssize_t got = poll(&readable, 1, 1000) == 1 ? read(client, buffer, sizeof buffer) : 0;
            if (got <= 0)
                return finish(client);
            pending.append(buffer, static_cast<size_t>(got));
            // One read may bring several lines or part of one: after "DATA\r\nFr" the line DATA is
            // answered and "Fr" waits in pending for the next read.
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                heard_.push_back(line);
                std::string answer;
                if (in_data) {
                    if (line != ".")
                        continue;
                    in_data = false;
                    answer = script_["."];
                } else if (after_auth) {
                    after_auth = false;
                    answer = script_["password"];
                } else {
                    const std::string verb = line.substr(0, line.find(' '));
                    // count() comes first because script_[verb] would add an empty reply for an
                    // unknown command, and an empty reply hangs up.
                    answer = script_.count(verb) ? script_[verb] : "500 unknown";
                    // Only a 3xx reply turns the lines that follow into message text; after a
                    // refusal they are read as commands again.
                    in_data = verb == "DATA" && answer.starts_with('3');
                    after_auth = verb == "AUTH" && answer.starts_with('3');
                }
                if (!reply(client, answer) || answer.starts_with("221"))
                    return finish(client);
            }
        }
    }
    /// An empty reply hangs up.
    bool reply(int client, const std::string &answer) {
        if (answer.empty())
            return false;
        const std::string text = answer + "\r\n";
        return write(client, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void finish(int client) { close(client); }

    Script script_{{"", "220 mail.example ready"},
                   {"HELO", "250 hello"},
                   {"EHLO", "250-hello\r\n250 AUTH LOGIN"},
                   {"AUTH", "334 UGFzc3dvcmQ6"},
                   {"password", "235 welcome"},
                   {"MAIL", "250 ok"},
                   {"RCPT", "250 ok"},
                   {"DATA", "354 go on"},
                   {".", "250 queued"},
                   {"QUIT", "221 bye"}};
    int listener_ = -1;
    std::thread worker_;
    std::vector<std::string> heard_;
};

} // namespace mail
