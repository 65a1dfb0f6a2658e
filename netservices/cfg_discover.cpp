#include <ostra/netservices/discover.h>

#include "netservices/discover_reply.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <vector>

using namespace ostra;

namespace {

constexpr int usual_port = 8097;
constexpr int alternate_port = 8099;
std::atomic<int> discover_port{usual_port};

constexpr size_t longest_reply = 23412;
constexpr size_t header_size = 16;
constexpr int detail_pass_seconds = 5;
constexpr size_t most_bonjour_records = 255;
constexpr char browser[] = "/usr/sbin/avahi-browse";

using Clock = std::chrono::steady_clock;

/// The 16-byte query: the target's MAC (zeros for all units), "Cl" and four little-endian words.
std::array<unsigned char, header_size> query(std::span<const unsigned char, 6> mac, bool detail) {
    std::array<unsigned char, header_size> bytes{};
    std::copy(mac.begin(), mac.end(), bytes.begin());
    bytes[6] = 'C';
    bytes[7] = 'l';
    const uint16_t words[] = {static_cast<uint16_t>(detail ? 2 : 0), static_cast<uint16_t>(detail ? 5 : 1),
                              static_cast<uint16_t>(detail ? 0 : 9), 0x0425};
    for (size_t i = 0; i < std::size(words); ++i) {
        bytes[8 + 2 * i] = static_cast<unsigned char>(words[i] & 0xff);
        bytes[9 + 2 * i] = static_cast<unsigned char>(words[i] >> 8);
    }
    return bytes;
}

/// One item of a reply: its bytes from the type byte on.
class Item {
public:
    explicit Item(std::span<const unsigned char> bytes) : bytes_{bytes} {}

    unsigned char type() const { return bytes_[0]; }
    /// A little-endian word that lies wholly inside the item.
    std::optional<uint32_t> word(size_t offset) const {
        if (offset + 4 > bytes_.size())
            return std::nullopt;
        return static_cast<uint32_t>(bytes_[offset]) | static_cast<uint32_t>(bytes_[offset + 1]) << 8 |
               static_cast<uint32_t>(bytes_[offset + 2]) << 16 |
               static_cast<uint32_t>(bytes_[offset + 3]) << 24;
    }
    std::optional<unsigned char> byte(size_t offset) const {
        return offset < bytes_.size() ? std::optional{bytes_[offset]} : std::nullopt;
    }
    std::optional<std::span<const unsigned char>> bytes(size_t offset, size_t count) const {
        if (offset + count > bytes_.size())
            return std::nullopt;
        return bytes_.subspan(offset, count);
    }
    /// A text from `offset` up to its NUL or the item's end.
    std::string_view text(size_t offset, size_t longest = std::string_view::npos) const {
        if (offset >= bytes_.size())
            return {};
        const auto *start = reinterpret_cast<const char *>(bytes_.data() + offset);
        const std::string_view rest{start, bytes_.size() - offset};
        return rest.substr(0, std::min(rest.find('\0'), longest));
    }

private:
    std::span<const unsigned char> bytes_;
};

template <size_t size>
void put_text(char (&field)[size], std::string_view text) {
    copy_text(field, text.substr(0, size - 1));
}

bool same_bytes(std::span<const unsigned char> a, std::span<const unsigned char> b) {
    return std::ranges::equal(a, b);
}

/// What the items leave for the end of the walk.
struct Walk {
    std::string build_text;
    std::optional<std::string> full_version;
};

/// The firmware version of item 2, after a model letter that sub-type 634 may have put first.
void put_version(DISCOVER_INFO &record, std::string_view version) {
    const std::string_view current = field_text(record.firmware);
    const bool lettered = !current.empty() && current[0] > '9';
    put_text(record.firmware, lettered ? fmt::format("{}{}", current[0], version) : std::string{version});
}

void put_letter(DISCOVER_INFO &record, char letter) {
    put_text(record.firmware, fmt::format("{}{}", letter, field_text(record.firmware)));
}

void apply_interface_item(const Item &item, unsigned sub_type, DISCOVER_INFO &record) {
    if (sub_type >= 402 && sub_type <= 409) {
        const auto mac = item.bytes(24, 6);
        const auto speed = item.byte(30);
        if (mac && speed && same_bytes(*mac, record.interface_mac))
            record.link_speed = *speed;
    } else if (sub_type >= 861 && sub_type <= 892) {
        const auto address = item.bytes(42, 4);
        if (!address || !same_bytes(*address, record.address_bytes))
            return;
        if (const auto mac = item.bytes(24, 6))
            std::ranges::copy(*mac, record.interface_mac);
        put_text(record.interface_name, item.text(7));
        const auto exponent = item.byte(30);
        const auto mantissa = item.word(113);
        if (exponent && mantissa) {
            uint64_t speed = *exponent;
            if (*mantissa > 1) {
                speed = *mantissa;
                for (int i = 0; i < std::max<int>(*exponent, 1) && speed <= UINT32_MAX; ++i)
                    speed *= 10;
            }
            record.link_speed = static_cast<uint32_t>(std::min<uint64_t>(speed, UINT32_MAX));
        }
        if (const auto flags = item.word(55)) {
            record.flags = *flags;
            if (item.word(109).value_or(0) != 0)
                record.flags |= 1U << 29;
            if (item.text(77).starts_with("pci"))
                record.flags |= 1U << 28;
        }
    } else if (sub_type >= 893 && sub_type <= 924) {
        const auto slot = item.byte(24);
        if (slot && *slot < 2 && item.text(7) == field_text(record.interface_name))
            put_text(record.interface_text[*slot], item.text(25));
    }
}

void apply_extended_item(const Item &item, DISCOVER_INFO &record, Walk &walk) {
    const auto sub_type = item.word(2);
    if (!sub_type)
        return;
    constexpr size_t value = 7;
    switch (*sub_type) {
    case 259:
        if (item.word(value).value_or(0) != 0)
            put_text(record.access_type, "https");
        break;
    case 263:
        if (const auto port = item.word(value))
            record.access_port = static_cast<int>(*port);
        break;
    case 552:
        put_text(record.cloud_name, item.text(value));
        break;
    case 622:
        walk.build_text = item.text(value, 16);
        break;
    case 629:
        put_text(record.second_name, item.text(value));
        break;
    case 634:
        if (const auto flags = item.word(value)) {
            if (*flags & (1U << 16))
                put_letter(record, 'h');
            else if (*flags & (1U << 18))
                put_letter(record, 'c');
        }
        break;
    case 1024:
        walk.full_version = std::string{item.text(value, 64)};
        break;
    case 613:
        if (const auto word = item.word(value)) {
            if (*word & 2)
                record.flags = 2;
            else if (*word & 32)
                record.flags = (*word & 128) ? 288 : 160;
        }
        break;
    default:
        apply_interface_item(item, *sub_type, record);
    }
}

void apply_item(const Item &item, DISCOVER_INFO &record, Walk &walk) {
    switch (item.type()) {
    case 1:
        put_text(record.name, item.text(2));
        break;
    case 2:
        if (const auto version = item.byte(2))
            put_version(record, fmt::format("{}.{}.{}", *version >> 4, *version & 0x0f, item.text(4, 6)));
        break;
    case 40:
        put_text(record.model, item.text(2));
        break;
    case 45:
        put_text(record.build, item.text(2));
        break;
    case 53:
        if (const auto port = item.word(2)) {
            record.web_port = record.access_port = static_cast<int>(*port);
            put_text(record.access_type, "http");
        }
        break;
    case 73:
        put_text(record.display_model, item.text(2));
        break;
    case 76:
        put_text(record.serial, item.text(2));
        break;
    case 202:
        apply_extended_item(item, record, walk);
        break;
    default:
        break;
    }
}

/// Walks the items of a reply into its record, then settles the access port and the firmware version.
void parse_discover_reply(std::span<const unsigned char> items, DISCOVER_INFO &record) {
    Walk walk;
    while (items.size() >= 2) {
        const size_t length = 2 + static_cast<size_t>(items[1]);
        if (length > items.size())
            break;
        apply_item(Item{items.first(length)}, record, walk);
        items = items.subspan(length);
    }
    const bool plain = field_text(record.access_type) == "http";
    if (record.access_port == 0 || (record.access_port != record.web_port && plain)) {
        record.access_port = record.web_port;
        put_text(record.access_type, "http");
    } else if (record.access_port == record.web_port) {
        put_text(record.access_type, "http");
    }
    if (walk.full_version) {
        const std::string_view version = *walk.full_version;
        put_text(record.firmware, version.substr(0, version.find(' ')));
    } else if (!walk.build_text.empty()) {
        const std::string version = fmt::format("{}.{}", field_text(record.firmware), walk.build_text);
        if (version.size() < sizeof record.firmware)
            put_text(record.firmware, version);
    }
}

} // namespace

namespace ostra {

bool is_discover_reply(std::span<const unsigned char> datagram, uint8_t kind) {
    return datagram.size() >= header_size && datagram[6] == 'S' && datagram[7] == 'e' && datagram[10] == kind;
}

void fill_discover_record(DISCOVER_INFO &record, std::span<const unsigned char> reply,
                          const in_addr &sender) {
    char address[INET_ADDRSTRLEN] = "";
    (void)inet_ntop(AF_INET, &sender, address, sizeof address);
    put_text(record.address, std::string_view{address}.substr(0, 15));
    memcpy(record.address_bytes, &sender.s_addr, sizeof record.address_bytes);
    record.link_speed = 3;
    put_text(record.mac, fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", reply[0], reply[1],
                                     reply[2], reply[3], reply[4], reply[5]));
    parse_discover_reply(reply.subspan(header_size), record);
}

} // namespace ostra

namespace {

struct Interface {
    std::string name;
    in_addr address;
};

/// The usable interfaces: IPv4, with a broadcast address, neither loopback by name nor point to point.
std::optional<std::vector<Interface>> discover_interfaces() {
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0 || !list) {
        if (list)
            freeifaddrs(list);
        return std::nullopt;
    }
    std::vector<Interface> usable;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const bool is_discover_interface = entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET &&
                                           std::string_view{entry->ifa_name} != "lo" &&
                                           !(entry->ifa_flags & IFF_POINTOPOINT) &&
                                           (entry->ifa_flags & IFF_BROADCAST) && entry->ifa_broadaddr;
        if (is_discover_interface)
            usable.push_back(
                {entry->ifa_name, reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr});
    }
    freeifaddrs(list);
    return usable;
}

Fd open_discover_socket(const char *device) {
    Fd socket_fd{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    if (!socket_fd)
        return socket_fd;
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<uint16_t>(discover_port.load()));
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool ready = setsockopt(socket_fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
                       setsockopt(socket_fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                       (!device || setsockopt(socket_fd.get(), SOL_SOCKET, SO_BINDTODEVICE, device,
                                              static_cast<socklen_t>(strlen(device) + 1)) == 0) &&
                       bind(socket_fd.get(), reinterpret_cast<const sockaddr *>(&any), sizeof any) == 0;
    return ready ? std::move(socket_fd) : Fd{};
}

bool send_query(int socket_fd, std::span<const unsigned char> bytes) {
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(static_cast<uint16_t>(discover_port.load()));
    everyone.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return sendto(socket_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&everyone),
                  sizeof everyone) == static_cast<ssize_t>(bytes.size());
}

/// Sends a query on every interface of the list, each from a socket bound to it; the sockets are kept
/// when `keep` is given. False when none could be sent.
bool query_interfaces(const std::vector<Interface> &interfaces, std::span<const unsigned char> bytes,
                      std::vector<Fd> *keep) {
    bool sent = false;
    for (const Interface &interface : interfaces) {
        Fd socket_fd = open_discover_socket(interface.name.c_str());
        if (!socket_fd)
            continue;
        sent = send_query(socket_fd.get(), bytes) || sent;
        if (keep)
            keep->push_back(std::move(socket_fd));
    }
    return sent;
}

struct Datagram {
    std::vector<unsigned char> bytes;
    in_addr sender;
};

/// Waits up to a second for a datagram on any of the sockets, reading each ready one in order.
std::vector<Datagram> wait_for_datagrams(std::span<const int> sockets) {
    // poll rather than select: the caller's process may hold more descriptors than an fd_set.
    std::vector<pollfd> waited;
    for (const int fd : sockets)
        if (fd >= 0)
            waited.push_back(pollfd{.fd = fd, .events = POLLIN, .revents = 0});
    std::vector<Datagram> datagrams;
    if (waited.empty() || poll(waited.data(), waited.size(), 1000) <= 0)
        return datagrams;
    for (const pollfd &one : waited) {
        if (!(one.revents & POLLIN))
            continue;
        Datagram datagram{std::vector<unsigned char>(longest_reply), {}};
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got = recvfrom(one.fd, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &from_size);
        if (got < 0)
            continue;
        datagram.bytes.resize(static_cast<size_t>(got));
        datagram.sender = from.sin_addr;
        datagrams.push_back(std::move(datagram));
    }
    return datagrams;
}

bool has_passed(Clock::time_point start, int seconds) {
    return Clock::now() - start > std::chrono::seconds{seconds};
}

bool listed(const std::vector<in_addr> &seen, const in_addr &address) {
    return std::ranges::any_of(seen, [&](const in_addr &one) { return one.s_addr == address.s_addr; });
}

int discover_broadcast(DISCOVER_INFO *records, int max, int seconds, std::span<const char *const> names) {
    if (!records || max < 1)
        return -1;
    Fd listening;
    if (names.empty() && !(listening = open_discover_socket(nullptr)))
        return -1;
    auto interfaces = discover_interfaces();
    if (!interfaces)
        return -1;
    if (!names.empty())
        std::erase_if(*interfaces, [&](const Interface &interface) {
            return std::ranges::none_of(names,
                                        [&](const char *name) { return name && interface.name == name; });
        });
    if (interfaces->empty())
        return 0;
    std::vector<in_addr> seen;
    seen.reserve(static_cast<size_t>(max) + interfaces->size());
    for (const Interface &interface : *interfaces)
        seen.push_back(interface.address);

    constexpr unsigned char everyone[6] = {};
    std::vector<Fd> own_sockets;
    if (!query_interfaces(*interfaces, query(everyone, false), names.empty() ? nullptr : &own_sockets))
        return 0;
    std::vector<int> waited_on;
    if (names.empty())
        waited_on.push_back(listening.get());
    for (const Fd &own : own_sockets)
        waited_on.push_back(own.get());

    const std::span<DISCOVER_INFO> all{records, static_cast<size_t>(max)};
    std::ranges::fill(all, DISCOVER_INFO{});
    const Clock::time_point start = Clock::now();
    int found = 0;
    while (found < max) {
        std::vector<Datagram> datagrams = wait_for_datagrams(waited_on);
        if (has_passed(start, seconds))
            break;
        for (const Datagram &datagram : datagrams) {
            if (found >= max || !is_discover_reply(datagram.bytes, discover_broadcast_reply) ||
                listed(seen, datagram.sender))
                continue;
            fill_discover_record(all[static_cast<size_t>(found++)], datagram.bytes, datagram.sender);
            seen.push_back(datagram.sender);
        }
    }
    return found;
}

std::optional<std::array<unsigned char, 6>> parse_mac(const char *text) {
    unsigned parts[6] = {};
    if (sscanf(text, "%x:%x:%x:%x:%x:%x", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]) !=
        6)
        return std::nullopt;
    std::array<unsigned char, 6> mac{};
    for (size_t i = 0; i < mac.size(); ++i)
        mac[i] = static_cast<unsigned char>(parts[i]);
    return mac;
}

std::optional<in_addr> parse_address(const char *text) {
    int parts[4] = {};
    if (sscanf(text, "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]) != 4)
        return std::nullopt;
    if (std::ranges::any_of(parts, [](int part) { return part < 0 || part > 255; }))
        return std::nullopt;
    in_addr address{};
    address.s_addr = htonl(static_cast<uint32_t>(parts[0]) << 24 | static_cast<uint32_t>(parts[1]) << 16 |
                           static_cast<uint32_t>(parts[2]) << 8 | static_cast<uint32_t>(parts[3]));
    return address;
}

/// The browse lines as "name,address,port,txt", without double quotes.
std::vector<std::string> browse_lines(std::string_view output) {
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(output)) {
        if (!line.starts_with('='))
            continue;
        const std::vector<std::string_view> fields = split(line, ';');
        const auto field = [&](size_t number) { return number <= fields.size() ? fields[number - 1] : ""; };
        std::string joined = fmt::format("{},{},{},{}", field(4), field(8), field(9), field(10));
        std::erase(joined, '"');
        lines.push_back(std::move(joined));
    }
    return lines;
}

struct TxtKey {
    std::string_view name;
    void (*put)(DISCOVER_INFO &, std::string_view);
};

constexpr TxtKey txt_keys[] = {
    {"accessType", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.access_type, v); }},
    {"accessPort", [](DISCOVER_INFO &r, std::string_view v) { r.access_port = leading_int(v); }},
    {"model", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.model, v); }},
    {"displayModel", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.display_model, v); }},
    {"fwVer", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.firmware, v); }},
    {"fwBuildNum", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.build, v); }},
    {"serialNum", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.serial, v); }},
    {"skyRelayName", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.cloud_name, v); }},
    {"skyRelayDomain", [](DISCOVER_INFO &r, std::string_view v) { put_text(r.cloud_domain, v); }},
};

/// Fills a record from one browse line; false for a line of fewer than three fields.
bool fill_from_browse(DISCOVER_INFO &record, std::string_view line) {
    constexpr size_t most_fields = 21;
    constexpr size_t longest_field = 64;
    std::vector<std::string_view> fields;
    for (const std::string_view field : split(line.substr(0, 2047), ','))
        if (!field.empty() && fields.size() < most_fields)
            fields.push_back(field.substr(0, longest_field));
    if (fields.size() < 3)
        return false;
    put_text(record.name, fields[0]);
    put_text(record.address, fields[1]);
    record.web_port = leading_int(fields[2]);
    put_text(record.access_type, "http");
    record.access_port = 8080;
    for (char *text : {record.model, record.display_model, record.firmware, record.build, record.serial})
        copy_text(text, 16, "--");
    put_text(record.cloud_name, "--");
    put_text(record.cloud_domain, "--");
    for (const std::string_view field : std::span{fields}.subspan(2)) {
        const auto pair = cut(field, "=");
        if (!pair)
            continue;
        for (const TxtKey &key : txt_keys)
            if (pair->before.substr(0, key.name.size()) == key.name)
                key.put(record, pair->after);
    }
    return true;
}

} // namespace

int ZDiscover(DISCOVER_INFO *records) { return discover_broadcast(records, 255, 5, {}); }

int ZDiscover_timeout(DISCOVER_INFO *records, int seconds) {
    return discover_broadcast(records, 1024, seconds, {});
}

int ZDiscover_Ex(DISCOVER_INFO *records, int max, int seconds, const char *const *names, int count) {
    const auto chosen =
        names && count > 0 ? std::span{names, static_cast<size_t>(count)} : std::span<const char *const>{};
    return discover_broadcast(records, max, seconds, chosen);
}

int ZDiscover_detail(const char *mac_text, const char *address_text, DISCOVER_INFO *record, int seconds) {
    if (!mac_text || !address_text || !record)
        return -1;
    const auto mac = parse_mac(mac_text);
    const auto target = parse_address(address_text);
    if (!mac || std::ranges::all_of(*mac, [](unsigned char b) { return b == 0; }) || !target ||
        target->s_addr == 0)
        return -1;
    const Fd listening = open_discover_socket(nullptr);
    if (!listening)
        return -1;
    const auto bytes = query(*mac, true);
    const int waited_on[] = {listening.get()};
    const Clock::time_point first = Clock::now();
    for (;;) {
        const auto interfaces = discover_interfaces();
        if (!interfaces || !query_interfaces(*interfaces, bytes, nullptr))
            return -1;
        *record = DISCOVER_INFO{};
        const Clock::time_point pass = Clock::now();
        while (!has_passed(pass, detail_pass_seconds)) {
            if (seconds > 0 && has_passed(first, seconds))
                return -1;
            for (const Datagram &datagram : wait_for_datagrams(waited_on)) {
                if (!is_discover_reply(datagram.bytes, discover_detail_reply))
                    continue;
                memcpy(record->address_bytes, &datagram.sender.s_addr, sizeof record->address_bytes);
                if (datagram.sender.s_addr == target->s_addr) {
                    fill_discover_record(*record, datagram.bytes, datagram.sender);
                    return 0;
                }
            }
        }
    }
}

int ZDiscover_Set_Type(int type) {
    discover_port = type == 1 ? alternate_port : usual_port;
    return discover_port;
}

int ZDiscover_bonjour(DISCOVER_INFO *records) {
    if (!records || !exists(browser))
        return -1;
    const Outcome browse = Command{browser, "-tlkrpf", "_zdiscover._tcp"}.capture();
    if (!browse.started())
        return 0;
    size_t filled = 0;
    for (const std::string &line : browse_lines(browse.output)) {
        if (filled >= most_bonjour_records)
            break;
        if (fill_from_browse(records[filled], line))
            ++filled;
    }
    return static_cast<int>(filled);
}
