#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// An HTTP server on a port of the unit's loopback that answers one request with "ok" and keeps its first
// line.

namespace web {

class OneRequest {
public:
    explicit OneRequest(int port) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{.sin_family = AF_INET,
                            .sin_port = htons(static_cast<uint16_t>(port)),
                            .sin_addr = {htonl(INADDR_LOOPBACK)}};
        if (bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 1) != 0)
            throw std::runtime_error("cannot listen");
        worker_ = std::thread{[this] { serve(); }};
    }
    ~OneRequest() {
        if (worker_.joinable())
            worker_.join();
        close(listener_);
    }
    /// The request line, such as "GET /path HTTP/1.1".
    std::string request_line() {
        if (worker_.joinable())
            worker_.join();
        return request_.substr(0, request_.find("\r\n"));
    }

private:
    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 10000) != 1)
            return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[8192];
        while (request_.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{client, POLLIN, 0};
            const ssize_t got = poll(&readable, 1, 5000) == 1 ? read(client, buffer, sizeof buffer) : 0;
            if (got <= 0)
                break;
            request_.append(buffer, static_cast<size_t>(got));
        }
        const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        [[maybe_unused]] const ssize_t sent = write(client, answer.data(), answer.size());
        close(client);
    }

    int listener_ = -1;
    std::thread worker_;
    std::string request_;
};

} // namespace web
