#include <ostra/netservices/vpn_users.h>

#include "core/colon_file.h"
#include "core/file_edit.h"
#include "netservices/vpn_files.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ctime>
#include <fmt/format.h>
#include <ostra/platform/log_engine.h>

using namespace ostra;
using namespace ostra::vpn;

static_assert(sizeof(PPTP_ONLINE_USER) == 200 && offsetof(PPTP_ONLINE_USER, pid) == 16 &&
              offsetof(PPTP_ONLINE_USER, user) == 20 && offsetof(PPTP_ONLINE_USER, address1) == 84 &&
              offsetof(PPTP_ONLINE_USER, address2) == 116 &&
              offsetof(PPTP_ONLINE_USER, client_address) == 148 &&
              offsetof(PPTP_ONLINE_USER, online) == 180 && offsetof(PPTP_ONLINE_USER, connect_time) == 184 &&
              offsetof(PPTP_ONLINE_USER, kind) == 192);
static_assert(sizeof(OPENVPN_ONLINE_USER) == 168 && offsetof(OPENVPN_ONLINE_USER, user) == 24 &&
              offsetof(OPENVPN_ONLINE_USER, address) == 88 &&
              offsetof(OPENVPN_ONLINE_USER, connection_address) == 120 &&
              offsetof(OPENVPN_ONLINE_USER, number) == 152);

namespace {

constexpr char pptp_file[] = "/var/log/pptp_online_user";
constexpr char openvpn_file[] = "/var/log/openvpn_online_user.log";
constexpr char kick_script[] = "/etc/openvpn/kick.sh";
constexpr int pptp_kind = 1;

/// The fields of a connection line, in the order of the file.
enum PptpField { interface, pid, user, address1, address2, client, kind, online, since, pptp_fields };
using PptpLine = std::array<std::string, pptp_fields>;

std::optional<PptpLine> parse_pptp(std::string_view line) {
    const auto fields = split(line, ':');
    if (fields.size() != pptp_fields)
        return std::nullopt;
    PptpLine parsed;
    std::copy(fields.begin(), fields.end(), parsed.begin());
    return parsed;
}

std::string pptp_line(const PptpLine &fields) { return join(fields, ":") + "\n"; }

PPTP_ONLINE_USER to_record(const PptpLine &fields) {
    PPTP_ONLINE_USER record{};
    copy_text(record.interface, fields[interface]);
    record.pid = leading_int(fields[pid]);
    copy_text(record.user, fields[user]);
    copy_text(record.address1, fields[address1]);
    copy_text(record.address2, fields[address2]);
    copy_text(record.client_address, fields[client]);
    record.kind = leading_int(fields[kind]);
    record.online = fields[online] == "1";
    record.connect_time = leading_integer(fields[since]);
    return record;
}

std::optional<std::vector<PptpLine>> read_pptp() {
    const auto text = read_file(pptp_file);
    if (!text)
        return std::nullopt;
    std::vector<PptpLine> lines;
    for (const std::string_view line : split_lines(*text))
        if (auto parsed = parse_pptp(line))
            lines.push_back(std::move(*parsed));
    return lines;
}

/// The texts of a connection record, each with its NUL and nothing that would add a field or a line.
std::optional<std::array<std::string_view, 5>> record_texts(const PPTP_ONLINE_USER &connection) {
    const std::array fields{record_text(connection.interface), record_text(connection.user),
                            record_text(connection.address1), record_text(connection.address2),
                            record_text(connection.client_address)};
    std::array<std::string_view, 5> texts;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i] || contains_any(*fields[i], ":\r\n"))
            return std::nullopt;
        texts[i] = *fields[i];
    }
    return texts;
}

const char *kind_name(std::string_view kind_field) {
    return leading_int(kind_field) == pptp_kind ? "PPTP" : "L2TP";
}

/// Rewrites the line of an interface: valid lines before it are kept and invalid ones dropped, the line
/// becomes what `change` makes of it (nothing: it is dropped), and what follows is copied as it was.
/// `found` gets the line as it was.
int rewrite_pptp(std::string_view name, const std::function<std::optional<PptpLine>(PptpLine)> &change,
                 std::optional<PptpLine> &found) {
    if (!exists(pptp_file))
        return VPN_ERR_FILE;
    const Status stored = edit_file(pptp_file, [&](std::string_view text) {
        std::string edited;
        found.reset();
        for (const std::string_view line : split_lines(text)) {
            if (found) {
                append_line(edited, line);
                continue;
            }
            auto parsed = parse_pptp(line);
            if (parsed && (*parsed)[interface] == name) {
                found = *parsed;
                if (const auto changed = change(std::move(*parsed)))
                    edited += pptp_line(*changed);
            } else if (parsed) {
                append_line(edited, line);
            }
        }
        return found ? edited : std::string{text};
    });
    if (!found)
        return stored ? VPN_ERR_NOT_FOUND : VPN_ERR_FILE;
    return stored ? 0 : -1;
}

struct OpenvpnLine {
    std::string name, number, user, connection_address, address;
};

std::optional<std::vector<OpenvpnLine>> read_openvpn() {
    const auto text = read_file(openvpn_file);
    if (!text)
        return std::nullopt;
    std::vector<OpenvpnLine> lines;
    for (const std::string_view line : split_lines(*text))
        if (const auto f = split(line, '|'); f.size() == 5)
            lines.push_back({std::string{f[0]}, std::string{f[1]}, std::string{f[2]}, std::string{f[3]},
                             std::string{f[4]}});
    return lines;
}

template <typename Record>
Record *hand_over_records(const std::vector<Record> &records, int *count, int *error) {
    auto *array = allocate<Record>(std::max<size_t>(records.size(), 1));
    if (!array) {
        store(error, VPN_ERR_MEMORY);
        return nullptr;
    }
    std::copy(records.begin(), records.end(), array);
    store(count, records.size());
    return array;
}

} // namespace

namespace ostra::vpn {

bool end_pptp_connections(std::string_view name, Connections which) {
    std::vector<std::string> interfaces;
    for (const PptpLine &line : read_pptp().value_or(std::vector<PptpLine>{}))
        if (line[user] == name && leading_int(line[kind]) == pptp_kind)
            interfaces.push_back(line[interface]);
    if (which == Connections::first && interfaces.size() > 1)
        interfaces.resize(1);
    for (const std::string &device : interfaces) {
        (void)Kill_PPTP_Online_User(device.c_str());
        (void)Remove_PPTP_Online_User(device.c_str());
    }
    return !interfaces.empty();
}

bool end_openvpn_connections(std::string_view name, Connections which) {
    std::vector<std::string> addresses;
    for (const OpenvpnLine &line : read_openvpn().value_or(std::vector<OpenvpnLine>{}))
        if (line.user == name)
            addresses.push_back(line.connection_address);
    if (which == Connections::first && addresses.size() > 1)
        addresses.resize(1);
    for (const std::string &address : addresses)
        (void)Remove_OPENVPN_Online_User(address.c_str());
    return !addresses.empty();
}

} // namespace ostra::vpn

PPTP_ONLINE_USER *Get_PPTP_Online_User_List(int *count, int *error) {
    store(count, 0);
    store(error, 0);
    const auto lines = read_pptp();
    if (!lines) {
        store(error, VPN_ERR_FILE);
        return nullptr;
    }
    std::vector<PPTP_ONLINE_USER> records;
    for (const PptpLine &line : *lines)
        records.push_back(to_record(line));
    return hand_over_records(records, count, error);
}

int Add_PPTP_Online_User(PPTP_ONLINE_USER connection) {
    const auto texts = record_texts(connection);
    if (!texts)
        return VPN_ERR_NOT_FOUND;
    const std::string_view device = (*texts)[0], name = (*texts)[1], first = (*texts)[2],
                           second = (*texts)[3], client_address = (*texts)[4];
    const PptpLine line{std::string{device},
                        std::to_string(connection.pid),
                        std::string{name},
                        std::string{first},
                        std::string{second},
                        std::string{client_address},
                        std::to_string(connection.kind),
                        "1",
                        std::to_string(time(nullptr))};
    if (!colon_file::append(pptp_file, pptp_line(line), 0644))
        return VPN_ERR_FILE;
    (void)SendConnToLogEngine(0, line[user].c_str(), line[client].c_str(), "---", 10, 10,
                              kind_name(line[kind]));
    return 0;
}

int Update_PPTP_Online_User(PPTP_ONLINE_USER connection) {
    const auto texts = record_texts(connection);
    if (!texts)
        return VPN_ERR_NOT_FOUND;
    const std::string_view device = (*texts)[0], name = (*texts)[1], first = (*texts)[2],
                           second = (*texts)[3], client_address = (*texts)[4];
    std::optional<PptpLine> found;
    return rewrite_pptp(
        device,
        [&](PptpLine line) -> std::optional<PptpLine> {
            const auto take = [&](PptpField field, std::string_view text) {
                if (!text.empty())
                    line[field] = text;
            };
            take(address1, first);
            take(address2, second);
            take(client, client_address);
            take(user, name);
            if (connection.pid > 0)
                line[pid] = std::to_string(connection.pid);
            return line;
        },
        found);
}

int Remove_PPTP_Online_User(const char *device) {
    if (!device)
        return VPN_ERR_NOT_FOUND;
    std::optional<PptpLine> found;
    const int result = rewrite_pptp(
        device, [](const PptpLine &) { return std::nullopt; }, found);
    if (found && result == 0)
        (void)SendConnToLogEngine(0, (*found)[user].c_str(), (*found)[client].c_str(), "---", 10, 11,
                                  kind_name((*found)[kind]));
    return result;
}

int Kill_PPTP_Online_User(const char *device) {
    if (!device)
        return VPN_ERR_NOT_FOUND;
    const auto lines = read_pptp();
    if (!lines)
        return VPN_ERR_FILE;
    int status = 0;
    for (const PptpLine &line : *lines) {
        const int process = leading_int(line[pid]);
        // 0 and -1 would reach a whole process group or every process; 1 is init.
        if (line[interface] == device && process >= 2)
            status = Command{"/bin/kill", "-9", process}.run().wait_status();
    }
    return status;
}

int IS_PPTP_ONLINE_USER_AND_KILL(const char *name) {
    return name && end_pptp_connections(name, Connections::first);
}

OPENVPN_ONLINE_USER *Get_OPENVPN_Online_User_List(int *count, int *error) {
    store(count, 0);
    store(error, 0);
    const auto lines = read_openvpn();
    if (!lines) {
        store(error, VPN_ERR_FILE);
        return nullptr;
    }
    std::vector<OPENVPN_ONLINE_USER> records;
    for (const OpenvpnLine &line : *lines) {
        OPENVPN_ONLINE_USER record{};
        copy_text(record.name, line.name);
        copy_text(record.user, line.user);
        copy_text(record.address, line.address);
        copy_text(record.connection_address, line.connection_address);
        record.number = leading_int(line.number);
        records.push_back(record);
    }
    return hand_over_records(records, count, error);
}

int Remove_OPENVPN_Online_User(const char *address) {
    if (!address)
        return VPN_ERR_NOT_FOUND;
    return Command{kick_script, address}.run().wait_status();
}

int IS_OPENVPN_ONLINE_USER_AND_KILL(const char *name) {
    return name && end_openvpn_connections(name, Connections::first);
}
