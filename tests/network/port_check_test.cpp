/*
 * Checks which ports the library reports as taken, 1 for taken and 0 for free. Listener opens real
 * sockets for the first two tests, while the last replaces netstat so that nothing seems to listen
 * and just the reserved ports remain. A result depends on the protocol, the port and the service
 * that asks, since a service is not blocked by its own port.
 */
#include <ostra/network.h>

#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A socket that listens (TCP) or is bound (UDP) for as long as it lives.
class Listener {
public:
    Listener(int type, const char *address, int port, int family = AF_INET) : fd_{socket(family, type, 0)} {
        EXPECT_GE(fd_, 0);
        int yes = 1;
        // Lets the port be bound again while connections of an earlier run are still timing out.
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (family == AF_INET6) {
            // The address argument is not used for IPv6: sin6_addr stays zero, which binds to
            // every local address.
            sockaddr_in6 where{.sin6_family = AF_INET6, .sin6_port = htons(static_cast<uint16_t>(port))};
            EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&where), sizeof where), 0);
        } else {
            sockaddr_in where{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
            inet_pton(AF_INET, address, &where.sin_addr);
            EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&where), sizeof where), 0) << address << port;
        }
        // UDP sockets have no listen step; being bound is enough for them to receive.
        if (type == SOCK_STREAM) {
            EXPECT_EQ(listen(fd_, 1), 0);
        }
    }
    // Closing frees the port, so a Listener has to stay in scope while its port is checked.
    ~Listener() { close(fd_); }

private:
    int fd_;
};

} // namespace

TEST(PortCheck, AServiceMayKeepItsOwnPort) {
    const Listener web{SOCK_STREAM, "0.0.0.0", 8080};
    // The listener on 8080 counts as the web administration's own, so it is free for that service
    // and taken for another.
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 8080, PORT_SERVICE_WEB_ADMIN), 0);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 8080, PORT_SERVICE_WEB_FILES), 1);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_UDP, 8080, PORT_SERVICE_WEB_ADMIN), 0);
    EXPECT_EQ(Is_Port_Used(8080, PORT_SERVICE_WEB_ADMIN), 0);
    EXPECT_EQ(Is_Port_Used(8080, PORT_SERVICE_SYSLOG), 1);

    // The service's own port is read from the settings, so 2222 is free for SSH and taken for
    // Telnet. Syslog below does the same from its own file.
    rig::set("LOGIN", "SSH Port", "2222");
    const Listener ssh{SOCK_STREAM, "127.0.0.1", 2222};
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_BOTH, 2222, PORT_SERVICE_SSH), 0);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_BOTH, 2222, PORT_SERVICE_TELNET), 1);
    rig::set("Global", "UDP Port", "5514", "/etc/config/syslog_server.conf");
    const Listener syslog{SOCK_DGRAM, "0.0.0.0", 5514};
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_BOTH, 5514, PORT_SERVICE_SYSLOG), 0);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_UDP, 5514, PORT_SERVICE_VPN), 1);
    // Port 0 is never a listening port and counts as free.
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_UDP, 0, PORT_SERVICE_NFS), 0);
}

TEST(PortCheck, SeesListeningSocketsOfEveryKind) {
    const Listener v6{SOCK_STREAM, "", 7001, AF_INET6};
    const Listener lan{SOCK_STREAM, "127.0.0.2", 7002};
    const Listener udp{SOCK_DGRAM, "127.0.0.1", 7003};
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 7001, PORT_SERVICE_NFS), 1);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_UDP, 7001, PORT_SERVICE_NFS), 0);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 7002, PORT_SERVICE_NFS), 0);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_UDP, 7003, PORT_SERVICE_NFS), 1);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_BOTH, 7003, PORT_SERVICE_NFS), 1);
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 7003, PORT_SERVICE_NFS), 0);
    EXPECT_EQ(Is_Port_Used(7001, PORT_SERVICE_FTP), 1);
    // Is_Port_Used does not see the UDP socket on 7003.
    EXPECT_EQ(Is_Port_Used(7003, PORT_SERVICE_FTP), 0);
    // 700 begins the numbers of the open ports; a match on part of a number would report it as
    // taken.
    EXPECT_EQ(Is_Port_Used(700, PORT_SERVICE_FTP), 0);
}

TEST(PortCheck, SomePortsAreAlwaysKept) {
    rig::stand_in("/bin/netstat");
    struct Case {
        int protocol, port, taken;
    };
    // Reserved ports belong to a protocol: 873 is taken for TCP, 500 for UDP, and asking for both
    // finds either. Protocols outside the known values, 3 and -1, count as taken.
    for (const auto &[protocol, port, taken] : {Case{PORT_PROTOCOL_TCP, 873, 1},
                                                {PORT_PROTOCOL_UDP, 873, 0},
                                                {PORT_PROTOCOL_BOTH, 873, 1},
                                                {PORT_PROTOCOL_UDP, 500, 1},
                                                {PORT_PROTOCOL_BOTH, 4500, 1},
                                                {PORT_PROTOCOL_TCP, 500, 0},
                                                {PORT_PROTOCOL_TCP, 58080, 1},
                                                {PORT_PROTOCOL_UDP, 58080, 0},
                                                {3, 1234, 1},
                                                {-1, 1234, 1}})
        EXPECT_EQ(Is_Port_Used_Ex(protocol, port, 99), taken) << protocol << " " << port;
    EXPECT_EQ(Is_Port_Used(53, 99), 1);
    EXPECT_EQ(Is_Port_Used(500, 99), 0);
    // Empties the record of commands from the cases above, so the check below sees a single call.
    rig::commands();
    Is_Port_Used_Ex(PORT_PROTOCOL_BOTH, 1234, 99);
    EXPECT_COMMANDS("/bin/netstat -nlt", "/bin/netstat -nlu");
    // The port in this setting is reserved even though nothing listens on it.
    rig::set("System", "InnerWebAccessPort", "1234");
    EXPECT_EQ(Is_Port_Used_Ex(PORT_PROTOCOL_TCP, 1234, 99), 1);
}
