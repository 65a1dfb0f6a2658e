/*
 * Exercises the search for units on the network: the broadcast search, the detail query to one
 * unit, and the browse through avahi. The helpers build reply datagrams byte by byte, as a 16-byte
 * header followed by items of type, length and data. In the network tests a thread waits for the
 * query, closes its listener and then sends the replies, while the main thread sits in the search
 * call. The records are examined after that thread has been joined.
 */
#include <ostra/netservices.h>

#include "tests/rig/test.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Other units are played by sockets of the test on addresses 127.0.0.x, and the unit's own interfaces are
// a veth pair.

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the lowest byte first: 861 is 0x35d and becomes 5d 03 00 00. The four bytes must already
// exist in `bytes`, as nothing is appended.
void put_word(Bytes &bytes, size_t offset, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(word >> (8 * i));
}

// The address of the unit is in bytes 0 to 5, the mark `Se` of a reply in 6 and 7, and the kind in
// byte 10: 1 answers a search, 5 a detail query. Queries have `Cl` in place of the mark.
Bytes header(unsigned char kind, unsigned char last_mac_byte) {
    Bytes bytes(16);
    const unsigned char mac[] = {0x00, 0x11, 0x22, 0xaa, 0xbb, last_mac_byte};
    memcpy(bytes.data(), mac, 6);
    bytes[6] = 'S';
    bytes[7] = 'e';
    bytes[10] = kind;
    return bytes;
}

// The length is a single byte, so `data` may have at most 255 bytes; a longer one would be
// announced with a wrapped length.
void item(Bytes &reply, unsigned char type, const Bytes &data) {
    reply.push_back(type);
    reply.push_back(static_cast<unsigned char>(data.size()));
    reply.insert(reply.end(), data.begin(), data.end());
}
void text_item(Bytes &reply, unsigned char type, const std::string &text) {
    item(reply, type, Bytes(text.begin(), text.end()));
}
void word_item(Bytes &reply, unsigned char type, uint32_t word) {
    Bytes data(4);
    put_word(data, 0, word);
    item(reply, type, data);
}
/// The data of an extended item: the sub-type at item offset 2, then from item offset 7 the value.
Bytes extended(uint32_t sub_type, size_t size = 5) {
    // Four bytes of sub-type and a fifth that stays zero, so the value begins at data offset 5.
    // That is item offset 7, as type and length come before the data.
    Bytes data(size);
    put_word(data, 0, sub_type);
    return data;
}
// 5 bytes before the value and 4 for the word make the size of 9.
void extended_word(Bytes &reply, uint32_t sub_type, uint32_t word) {
    Bytes data = extended(sub_type, 9);
    put_word(data, 5, word);
    item(reply, 202, data);
}
void extended_text(Bytes &reply, uint32_t sub_type, const std::string &text) {
    Bytes data = extended(sub_type);
    data.insert(data.end(), text.begin(), text.end());
    item(reply, 202, data);
}

/// A socket that speaks from one address.
class Peer {
public:
    // Port 0 lets the system choose one. SO_REUSEADDR lets a listener share the port that the
    // search binds as well, which is why the tests close it before any reply is sent.
    explicit Peer(const char *address, uint16_t port = 0) : fd_{socket(AF_INET, SOCK_DGRAM, 0)} {
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_port = htons(port);
        inet_pton(AF_INET, address, &own.sin_addr);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&own), sizeof own), 0) << address;
    }
    ~Peer() { close(fd_); }

    // Replies go to the loopback address, and the socket's bound address is what the search sees
    // as the sender.
    void send(const Bytes &bytes, uint16_t port) const {
        sockaddr_in unit{};
        unit.sin_family = AF_INET;
        unit.sin_port = htons(port);
        unit.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&unit), sizeof unit);
    }
    /// The next datagram, waiting up to some seconds.
    Bytes receive() const {
        // After five seconds, or on an error, the result is empty, so a query that never comes
        // fails a comparison and does not hang the thread.
        timeval wait{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        Bytes bytes(2048);
        const ssize_t got = recv(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

private:
    int fd_;
};

void lay_out_interfaces() {
    ASSERT_EQ(
        rig::shell("ip link set lo up && ip link add eth0 type veth peer name eth1 && ip link set eth0 up "
                   "&& ip link set eth1 up && ip addr add 10.0.0.2/24 brd + dev eth0 && "
                   "ip addr add 10.0.0.3/24 brd + dev eth1")
            .status,
        0);
}

std::string text(const Bytes &bytes) { return {bytes.begin(), bytes.end()}; }

} // namespace

TEST(Discover, RepliesBecomeOneRecordPerUnit) {
    lay_out_interfaces();
    // The type decides the port, 8099 for 1 and 8097 for 0, and the choice outlives the call. The
    // end of this test sets it back, since the later tests listen on 8097.
    EXPECT_EQ(ZDiscover_Set_Type(1), 8099);
    std::vector<Bytes> replies(6);

    // Sub-type 259 set to 1 selects https, and with it port 443 from sub-type 263.
    Bytes &secure = replies[0] = header(1, 1);
    text_item(secure, 1, "alpha");
    word_item(secure, 53, 8080);
    extended_word(secure, 263, 443);
    extended_word(secure, 259, 1);
    text_item(secure, 40, "ZX4");

    // The same two ports without sub-type 259: access stays http on 8080, although 443 is known.
    // The firmware text is cut at its blank, so "5.2.1 beta" reads as 5.2.1.
    Bytes &plain = replies[1] = header(1, 2);
    text_item(plain, 1, "beta");
    word_item(plain, 53, 8080);
    extended_word(plain, 263, 443);
    extended_text(plain, 1024, "5.2.1 beta");
    extended_text(plain, 552, "cloudy");

    // No plain firmware text here, so the version is put together from several items: 0x51 shows
    // as 5.1, and the text of sub-type 622 ends it.
    Bytes &lettered = replies[2] = header(1, 3);
    extended_word(lettered, 634, 1U << 16);
    item(lettered, 2, {0x51, 0, '0', 0, 0, 0, 0, 0});
    extended_text(lettered, 622, "20260101");

    // A description of one network port in fixed places: name at 5, hardware address at 22,
    // network address at 40, flags at 53. The last word at 111 ends exactly at the size of 115.
    Bytes &wired = replies[3] = header(1, 4);
    Bytes port(115);
    put_word(port, 0, 861);
    memcpy(&port[5], "eth7", 4);
    for (int i = 0; i < 6; ++i)
        port[22 + i] = static_cast<unsigned char>(0xe0 + i);
    port[28] = 1;
    // The address that peer `four` sends from, so the described port is the one that the reply
    // came through.
    const unsigned char own[] = {127, 0, 0, 9};
    memcpy(&port[40], own, 4);
    put_word(port, 53, 5);
    memcpy(&port[75], "pci0", 4);
    put_word(port, 107, 1);
    put_word(port, 111, 100);
    item(wired, 202, port);
    // Belongs to the port above by its name eth7. The byte at 22 is the index, so the text from 23
    // on lands in interface_text[1].
    Bytes slot = extended(893, 40);
    memcpy(&slot[5], "eth7", 4);
    slot[22] = 1;
    memcpy(&slot[23], "slot text", 9);
    item(wired, 202, slot);
    item(wired, 53, {0x50, 0x00}); // a port field that does not fit its item
    text_item(wired, 1, "gamma");
    wired.insert(wired.end(), {1, 40, 'x'}); // runs past the end: the walk stops

    replies[4] = header(5, 5); // a reply to a detail query
    replies[5] = Bytes(12);    // too short to be anything

    // Opened before the thread and the search start, so the query can't go out before someone
    // listens.
    auto listener = std::make_unique<Peer>("0.0.0.0", 8099);
    std::thread units{[&] {
        EXPECT_EQ(listener->receive(), (Bytes{0, 0, 0, 0, 0, 0, 'C', 'l', 0, 0, 1, 0, 9, 0, 0x25, 0x04}));
        // Closed before the replies go out, as it would otherwise share port 8099 with the search
        // and could take them.
        listener.reset();
        const Peer one{"127.0.0.5"}, two{"127.0.0.6"}, three{"127.0.0.7"}, four{"127.0.0.9"},
            five{"127.0.0.8"}, ours{"10.0.0.3"};
        for (int round = 0; round < 2; ++round) {
            one.send(replies[0], 8099);
            two.send(replies[1], 8099);
            three.send(replies[2], 8099);
            four.send(replies[3], 8099);
            five.send(replies[4], 8099);
            five.send(replies[5], 8099);
            ours.send(replies[0], 8099);
        }
    }};
    // ZDiscover_timeout is given no length, so the caller has to bring enough room.
    std::vector<DISCOVER_INFO> records(1024);
    const int found = ZDiscover_timeout(records.data(), 2);
    // Joined before the assertion: leaving the test with a running thread object would end the
    // whole program.
    units.join();
    ASSERT_EQ(found, 4);

    EXPECT_STREQ(records[0].name, "alpha");
    EXPECT_STREQ(records[0].address, "127.0.0.5");
    EXPECT_STREQ(records[0].mac, "00:11:22:aa:bb:01");
    EXPECT_STREQ(records[0].access_type, "https");
    EXPECT_EQ(records[0].access_port, 443);
    EXPECT_EQ(records[0].web_port, 8080);
    EXPECT_STREQ(records[0].model, "ZX4");
    EXPECT_EQ(records[0].link_speed, 3u);

    EXPECT_STREQ(records[1].access_type, "http");
    EXPECT_EQ(records[1].access_port, 8080);
    EXPECT_STREQ(records[1].firmware, "5.2.1");
    EXPECT_STREQ(records[1].cloud_name, "cloudy");

    EXPECT_STREQ(records[2].firmware, "h5.1.0.20260101");

    EXPECT_STREQ(records[3].interface_name, "eth7");
    EXPECT_EQ(records[3].interface_mac[5], 0xe5);
    EXPECT_EQ(records[3].link_speed, 1000u);
    // The word 5 from the port description, with bits 28 and 29 added by the search.
    EXPECT_EQ(records[3].flags, 5u | 1u << 29 | 1u << 28);
    EXPECT_STREQ(records[3].interface_text[1], "slot text");
    EXPECT_EQ(records[3].web_port, 0);
    EXPECT_STREQ(records[3].name, "gamma");
    EXPECT_EQ(ZDiscover_Set_Type(0), 8097);
}

TEST(Discover, OnlyTheChosenInterfacesAreAsked) {
    lay_out_interfaces();
    // No interface has this name, so nobody is asked and the count is 0. A null record or room for
    // none is an error instead, -1.
    const char *const nowhere[] = {"eth9"};
    DISCOVER_INFO record{};
    EXPECT_EQ(ZDiscover_Ex(&record, 1, 1, nowhere, 1), 0);
    EXPECT_EQ(ZDiscover_Ex(nullptr, 1, 1, nullptr, 0), -1);
    EXPECT_EQ(ZDiscover_Ex(&record, 0, 1, nullptr, 0), -1);
}

TEST(Discover, TheDetailQueryWaitsForItsUnit) {
    lay_out_interfaces();
    DISCOVER_INFO record{};
    // An address of all zeros, hardware or network, names no unit and is refused like null.
    EXPECT_EQ(ZDiscover_detail("0:0:0:0:0:0", "127.0.0.5", &record, 1), -1);
    EXPECT_EQ(ZDiscover_detail("00:11:22:aa:bb:01", "0.0.0.0", &record, 1), -1);
    EXPECT_EQ(ZDiscover_detail(nullptr, "127.0.0.5", &record, 1), -1);

    Bytes reply = header(5, 1);
    text_item(reply, 1, "alpha");
    auto listener = std::make_unique<Peer>("0.0.0.0", 8097);
    std::thread unit{[&] {
        // Unlike the search, the query carries the wanted unit's hardware address in its first six
        // bytes, and the kind is 5.
        EXPECT_EQ(text(listener->receive()),
                  text({0x00, 0x11, 0x22, 0xaa, 0xbb, 0x01, 'C', 'l', 2, 0, 5, 0, 0, 0, 0x25, 0x04}));
        listener.reset();
        const Peer other{"127.0.0.6"}, target{"127.0.0.5"};
        // The right reply from the wrong address, then the wrong kind from the right address. Both
        // must be passed over, and the wait goes on until the third datagram.
        other.send(reply, 8097);
        target.send(header(1, 1), 8097);
        target.send(reply, 8097);
    }};
    // Octets with one digit are accepted: 0 and 1 stand for 00 and 01 in the query above.
    EXPECT_EQ(ZDiscover_detail("0:11:22:aa:bb:1", "127.0.0.5", &record, 4), 0);
    unit.join();
    EXPECT_STREQ(record.name, "alpha");
    EXPECT_STREQ(record.address, "127.0.0.5");
    EXPECT_EQ(record.address_bytes[3], 5);

    EXPECT_EQ(ZDiscover_detail("0:11:22:aa:bb:1", "127.0.0.5", &record, 1), -1) << "nobody answers";
}

TEST(Discover, TheBrowseFillsRecordsWithDefaults) {
    DISCOVER_INFO records[255]{};
    // Without an answer from the browser the call fails with -1, which differs from a count of 0.
    EXPECT_EQ(ZDiscover_bonjour(records), -1);
    // Lines with `+` announce a service and those with `=` carry its address, so alpha counts
    // once. The last line has neither name, address nor port and gives no record.
    rig::stand_in("/usr/sbin/avahi-browse",
                  {.output =
                       "+;eth0;IPv4;alpha;_zdiscover._tcp;local\n"
                       "=;eth0;IPv4;alpha;_zdiscover._tcp;local;alpha.local;10.0.0.9;8080;"
                       "\"accessType=https\",\"accessPort=443\",\"modelName=ZX4\",\"skyRelayName=cloudy\"\n"
                       "=;eth0;IPv4;gamma;_zdiscover._tcp;local;gamma.local;10.0.0.10;80;\n"
                       "=;eth0;IPv4;;_zdiscover._tcp;local;delta.local;;;\n"});
    ASSERT_EQ(ZDiscover_bonjour(records), 2);
    EXPECT_COMMANDS("/usr/sbin/avahi-browse -tlkrpf _zdiscover._tcp");
    EXPECT_STREQ(records[0].name, "alpha");
    EXPECT_STREQ(records[0].address, "10.0.0.9");
    EXPECT_EQ(records[0].web_port, 8080);
    EXPECT_STREQ(records[0].access_type, "https");
    EXPECT_EQ(records[0].access_port, 443);
    EXPECT_STREQ(records[0].model, "ZX4") << "keys are compared over their own length";
    EXPECT_STREQ(records[0].cloud_name, "cloudy");
    EXPECT_STREQ(records[0].serial, "--");
    EXPECT_STREQ(records[1].name, "gamma");
    // gamma has no text fields, so its access settings are defaults: http and 8080, not the port
    // 80 of its own line. Texts that are missing become "--".
    EXPECT_STREQ(records[1].access_type, "http");
    EXPECT_EQ(records[1].access_port, 8080);
    EXPECT_STREQ(records[1].cloud_domain, "--");
}

TEST(Discover, AProcessWithManyDescriptorsStillHearsTheUnits) {
    lay_out_interfaces();
    // Every descriptor below 1100 taken, so that the search's sockets lie beyond an fd_set.
    std::vector<int> taken;
    // dup gives the lowest free number, so the loop fills the gaps too and later sockets must get
    // higher ones.
    for (int fd = dup(0); fd >= 0; fd = dup(0)) {
        taken.push_back(fd);
        if (fd >= 1100)
            break;
    }
    ASSERT_GE(taken.size(), 1000u);
    Bytes reply = header(1, 1);
    text_item(reply, 1, "alpha");
    auto listener = std::make_unique<Peer>("0.0.0.0", 8097);
    std::thread unit{[&] {
        EXPECT_FALSE(listener->receive().empty());
        listener.reset();
        const Peer one{"127.0.0.5"};
        one.send(reply, 8097);
    }};
    std::vector<DISCOVER_INFO> records(1024);
    const int found = ZDiscover_timeout(records.data(), 1);
    unit.join();
    // Given back before the assertion, which would leave the test and keep them taken for the
    // tests after it.
    for (const int fd : taken)
        close(fd);
    ASSERT_EQ(found, 1);
    EXPECT_STREQ(records[0].name, "alpha");
}
