#include <ostra/netservices/port_mapping.h>

#include "core/file_edit.h"
#include "netservices/json_filter.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/identity.h>
#include <span>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

using namespace ostra;

FILE *gUpnpDebugFP = nullptr;
UPNP_PORT_MAPPING **gLibPortListInfo = nullptr;
int gLibPortListCount = 0;

namespace {

constexpr char upnp_client[] = "/usr/bin/upnpc-static";
constexpr char natpmp_client[] = "/usr/local/sbin/natpmpc-static";
constexpr char natpmp_word[] = "natpmp";
constexpr char records_file[] = "/var/run/nat_pmp.bin";
constexpr char debug_log[] = "/tmp/upnpc_debug.log";
constexpr char daemon_lock[] = "/var/lock/upnpcd.lock";
constexpr char probe[] = "/bin/wget-s";
constexpr char probe_source[] = "/usr/bin/wget-s";
constexpr char network_tool[] = "/usr/local/sbin/zvsh";
constexpr char browser[] = "/usr/sbin/avahi-browse";

constexpr size_t longest_upnp_line = 2047;
constexpr size_t longest_natpmp_line = 511;
constexpr size_t longest_description = 39;
constexpr int conflict = UPNP_PORT_CONFLICT;
constexpr int refused = -101;
constexpr int no_number = -100;
constexpr int empty_list_seconds = 5;

bool is_natpmp(const char *url) { return url && std::string_view{url} == natpmp_word; }

const char *protocol_word(int proto) { return proto == 1 ? "UDP" : "TCP"; }

/// The router arguments of the UPnP client.
Command &add_router(Command &client, const char *url) {
    const std::string_view handle = or_empty(url);
    if (handle.starts_with("http://"))
        client.add({"-u", handle});
    else if (!handle.empty())
        client.add({"-m", handle});
    return client;
}

Command natpmp(const char *gateway) {
    Command client{natpmp_client};
    if (gateway)
        client.add({"-g", gateway});
    return client;
}

/// The lines of a client's output, each cut to the client's longest.
std::vector<std::string_view> client_lines(const std::string &output, size_t longest) {
    std::vector<std::string_view> lines;
    for (const std::string_view line : split_lines(output))
        lines.push_back(line.substr(0, longest));
    return lines;
}

/// The number after `word` in a line, as atoi reads it.
std::optional<int> number_after(std::string_view line, std::string_view word) {
    const size_t at = line.find(word);
    if (at == std::string_view::npos)
        return std::nullopt;
    return leading_int(line.substr(at + word.size()));
}

void debug_list(const char *function, int line) {
    if (gUpnpDebugFP) {
        (void)fprintf(gUpnpDebugFP, "%s:%d::info(%p), count=(%d)\n", function, line,
                      static_cast<void *>(gLibPortListInfo), gLibPortListCount);
        (void)fflush(gUpnpDebugFP);
    }
}

void debug_entry(const char *function, int line, int index, const UPNP_PORT_MAPPING &entry) {
    if (gUpnpDebugFP) {
        const std::string ip{field_text(entry.ip)};
        (void)fprintf(gUpnpDebugFP, "%s:%d::check info[%d](%d, %d, %s)\n", function, line, index,
                      entry.external_port, entry.protocol, ip.c_str());
        (void)fflush(gUpnpDebugFP);
    }
}

/// What the NAT-PMP client reported.
struct NatPmpAnswer {
    bool started = false;
    bool any_status = false;
    int status = -1;
    std::optional<std::string> public_ip;
    std::optional<int> epoch;
};

NatPmpAnswer read_natpmp(const Command &client) {
    NatPmpAnswer answer;
    const Outcome run = client.capture_with_errors();
    answer.started = run.started();
    constexpr std::string_view steps[] = {"initnatpmp()", "sendpublicaddressrequest",
                                          "readnatpmpresponseorretry", "sendnewportmappingrequest"};
    for (const std::string_view line : client_lines(run.output, longest_natpmp_line)) {
        if (std::ranges::any_of(steps, [&](std::string_view step) { return line.starts_with(step); })) {
            answer.any_status = true;
            answer.status = number_after(line, "returned ").value_or(no_number);
            if (answer.status < 0)
                break;
        } else if (line.starts_with("  errno=")) {
            // An error number is a failure of the step, whatever status came before it.
            if (const int error = leading_int(line.substr(8)); error != 0) {
                answer.any_status = true;
                answer.status = -std::abs(error);
                break;
            }
        } else if (line.starts_with("Public IP address :")) {
            answer.public_ip = std::string{trim(line.substr(std::min<size_t>(20, line.size())))};
        } else if (line.starts_with("epoch = ")) {
            answer.epoch = leading_int(line.substr(8));
        }
    }
    return answer;
}

UPNP_PORT_MAPPING **new_list() {
    return static_cast<UPNP_PORT_MAPPING **>(calloc(UPNP_PORT_MAPPING_SLOTS, sizeof(UPNP_PORT_MAPPING *)));
}

/// Adds an entry to a list; false when it is full or memory runs out.
bool append_entry(UPNP_PORT_MAPPING **list, int &count, const UPNP_PORT_MAPPING &entry) {
    if (count >= UPNP_PORT_MAPPING_SLOTS)
        return false;
    auto *slot = static_cast<UPNP_PORT_MAPPING *>(malloc(sizeof(UPNP_PORT_MAPPING)));
    if (!slot)
        return false;
    *slot = entry;
    list[count++] = slot;
    return true;
}

/// The web ports that the other units advertise, for a router that cannot list its mappings.
UPNP_PORT_MAPPING **advertised_list(int &count) {
    const Outcome browse = Command{browser, "-rp", "-t", "_zdiscover._tcp"}.capture();
    if (!browse.started())
        return nullptr;
    UPNP_PORT_MAPPING **list = new_list();
    if (!list)
        return nullptr;
    constexpr std::string_view ports[] = {"webAdmPort=", "webAdmSslPort=", "webPort=", "webSslPort="};
    for (const std::string_view line : split_lines(browse.output)) {
        if (!line.starts_with('='))
            continue;
        const std::vector<std::string_view> fields = split(line, ';');
        const std::string_view address = fields.size() >= 8 ? fields[7] : "";
        const std::string_view txt = fields.size() >= 10 ? fields[9] : "";
        for (const std::string_view key : ports) {
            const int port = number_after(txt, key).value_or(0);
            if (port <= 0)
                continue;
            UPNP_PORT_MAPPING entry{};
            copy_text(entry.ip, address.substr(0, 15));
            entry.external_port = port;
            if (!append_entry(list, count, entry))
                return list;
        }
    }
    return list;
}

struct Token {
    std::string_view text;
    size_t end;
};

std::vector<Token> tokens(std::string_view line) {
    std::vector<Token> found;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(" ->:'", at);
        if (start == std::string_view::npos)
            break;
        const size_t end = std::min(line.find_first_of(" ->:'", start), line.size());
        found.push_back({line.substr(start, end - start), end});
        at = end;
    }
    return found;
}

/// One line of the UPnP client's list, such as " 0 TCP  8080->192.168.1.10:8080  'id-Web Admin' ''".
std::optional<UPNP_PORT_MAPPING> parse_mapping(std::string_view line) {
    if (contains(line, "->:"))
        return std::nullopt;
    const std::vector<Token> words = tokens(line);
    if (words.size() < 5 || (words[1].text != "TCP" && words[1].text != "UDP"))
        return std::nullopt;
    UPNP_PORT_MAPPING entry{};
    entry.protocol = words[1].text == "UDP" ? 1 : 0;
    entry.external_port = leading_int(words[2].text);
    entry.internal_port = leading_int(words[4].text);
    if (entry.external_port == 0 || entry.internal_port == 0)
        return std::nullopt;
    copy_text(entry.ip, words[3].text.substr(0, 15));
    std::string_view rest = line.substr(words[4].end);
    if (rest.ends_with("' ''"))
        rest.remove_suffix(4);
    const size_t quote = rest.find('\'');
    const std::string_view description = quote == std::string_view::npos ? "" : rest.substr(quote + 1);
    if (const auto halves = cut(description, "-")) {
        copy_text(entry.owner, halves->before.substr(0, 63));
        copy_text(entry.description, halves->after.substr(0, 63));
    } else {
        copy_text(entry.description, description.substr(0, 63));
    }
    return entry;
}

/// One run of the UPnP client's list; nothing when the client cannot be run or gives no list.
std::optional<int> read_router_list(const char *url, UPNP_PORT_MAPPING **list, int &count) {
    Command client{upnp_client};
    const Outcome run = add_router(client, url).add("-l").capture();
    if (!run.started())
        return std::nullopt;
    bool listing = false;
    for (const std::string_view line : client_lines(run.output, longest_upnp_line)) {
        if (!listing) {
            listing = line.starts_with("ExternalIPAddress = ") || line.starts_with("GetExternalIPAddress ");
            continue;
        }
        if (line.starts_with("GetGenericPortMappingEntry()"))
            break;
        if (const auto entry = parse_mapping(line))
            if (!append_entry(list, count, *entry))
                break;
    }
    if (!listing)
        return std::nullopt;
    return count;
}

long uptime_seconds() {
    struct sysinfo info {};
    return sysinfo(&info) == 0 ? info.uptime : 0;
}

/// The result of one run of the UPnP client that adds or removes a mapping.
int change_result(const Outcome &run, std::string_view done_line, std::string_view failed_word) {
    std::optional<int> result;
    for (const std::string_view line : client_lines(run.output, longest_upnp_line)) {
        if (contains(line, "connect: Connection refused")) {
            result = refused;
            continue;
        }
        if (line.starts_with(done_line)) {
            if (failed_word.empty())
                return -leading_int(line.substr(done_line.size()));
            const auto code = number_after(line, failed_word);
            return code ? -*code : -1;
        }
    }
    if (!result && (!run.started() || run.wait_status() != 0))
        return -1;
    return result.value_or(0);
}

/// Runs a change, and once more after a second when the router refused the connection.
int change_with_retry(const Command &client, std::string_view done_line, std::string_view failed_word) {
    int result = change_result(client.capture_with_errors(), done_line, failed_word);
    if (result == refused) {
        sleep(1);
        result = change_result(client.capture_with_errors(), done_line, failed_word);
    }
    return result;
}

// The NAT-PMP records: 168-byte slots, a free one all zeros or without address, internal or external port.

bool is_free(const UPNP_PORT_MAPPING &record) {
    return record.ip[0] == '\0' || record.internal_port == 0 || record.external_port == 0;
}

std::vector<UPNP_PORT_MAPPING> read_records(const std::string &bytes) {
    std::vector<UPNP_PORT_MAPPING> records(bytes.size() / sizeof(UPNP_PORT_MAPPING));
    if (!records.empty())
        memcpy(records.data(), bytes.data(), records.size() * sizeof(UPNP_PORT_MAPPING));
    return records;
}

/// Changes the record file in one replacement under its lock, creating it with `new_mode`; a trailing
/// partial record is kept as it is.
bool edit_records(mode_t new_mode, const std::function<bool(std::vector<UPNP_PORT_MAPPING> &)> &edit) {
    const FileLock lock{records_file, FileLock::write};
    const bool existed = exists(records_file);
    const auto bytes = read_file_or_empty(records_file);
    if (!bytes)
        return false;
    std::vector<UPNP_PORT_MAPPING> records = read_records(*bytes);
    if (!edit(records))
        return true;
    std::string text(reinterpret_cast<const char *>(records.data()),
                     records.size() * sizeof(UPNP_PORT_MAPPING));
    text.append(bytes->substr(std::min(bytes->size(), text.size())));
    const Permissions permissions = existed ? Permissions{} : Permissions{.mode = new_mode};
    return static_cast<bool>(replace_file(records_file, text, permissions));
}

auto matching(int ext_port, int proto) {
    return [=](const UPNP_PORT_MAPPING &record) {
        return record.external_port == ext_port && record.protocol == proto;
    };
}

bool clear_record(int ext_port, int proto) {
    return edit_records(0770, [&](std::vector<UPNP_PORT_MAPPING> &records) {
        const auto found = std::ranges::find_if(records, matching(ext_port, proto));
        if (found == records.end())
            return false;
        *found = UPNP_PORT_MAPPING{};
        return true;
    });
}

void store_record(const UPNP_PORT_MAPPING &record) {
    (void)edit_records(0666, [&](std::vector<UPNP_PORT_MAPPING> &records) {
        auto slot = std::ranges::find_if(records, matching(record.external_port, record.protocol));
        if (slot == records.end())
            slot = std::ranges::find_if(records, is_free);
        if (slot == records.end())
            records.push_back(record);
        else
            *slot = record;
        return true;
    });
}

/// The first line of the network service tool's answer through a jq filter.
std::string ask_network_service(std::initializer_list<Argument> request, std::string_view filter) {
    return filtered_first_line(Command{request}, filter).value_or("");
}

enum class PathAfterHost { allowed, not_allowed };

/// Whether a description URL is that of the gateway: the prefix, then a port of digits, or a path at once.
/// Anything else after the host, such as "@other.host", names another host.
bool names_gateway(std::string_view url, std::string_view prefix, PathAfterHost path) {
    if (!url.starts_with(prefix))
        return false;
    const std::string_view rest = url.substr(prefix.size());
    if (rest.starts_with('/'))
        return path == PathAfterHost::allowed;
    if (!rest.starts_with(':'))
        return false;
    const std::string_view port = rest.substr(1, rest.find('/') - 1);
    return is_all_digits(port);
}

/// True when the description URL answers, as the probe sees it.
bool answers(const std::string &url) {
    if (!exists(probe))
        (void)copy_file(probe_source, probe);
    if (Command{probe, "-T", "10", "-q", "-O", "/dev/null", url}.run().succeeded())
        return true;
    return Command{probe, "-1", "-T", "10", "-q", "-O", "/dev/null", url}.run().succeeded();
}

char *search_gateway(const Outcome &run, const std::function<bool(const std::string &)> &usable) {
    std::optional<std::string> candidate;
    for (const std::string_view line : client_lines(run.output, longest_upnp_line)) {
        if (line.starts_with(" desc:")) {
            candidate.reset();
            std::string url{line.substr(std::min<size_t>(7, line.size()))};
            if (usable(url))
                candidate = std::move(url);
        } else if (line.starts_with(" st:") && candidate && contains(line, ":InternetGatewayDevice:")) {
            return malloc_copy(*candidate);
        }
    }
    return nullptr;
}

} // namespace

char *formal_string(char *text) {
    if (!text || !*text)
        return nullptr;
    const size_t length = strlen(text);
    if (text[length - 1] == '\n')
        text[length - 1] = '\0';
    return text;
}

int Is_NAT_PMP(const char *url) { return is_natpmp(url) ? 1 : 0; }

char *Found_UPnP_IGD_URL_Ex(const char *gateway, const char *local_ip) {
    if (!local_ip || !*local_ip)
        return nullptr;
    const Outcome run = Command{upnp_client, "-m", local_ip, "-s"}.capture();
    if (run.started() && gateway) {
        const std::string prefix = fmt::format("http://{}", gateway);
        if (char *url = search_gateway(run, [&](const std::string &candidate) {
                return names_gateway(candidate, prefix, PathAfterHost::allowed) && answers(candidate);
            }))
            return url;
    }
    return NAT_PMP_Init(gateway, nullptr) >= 0 ? malloc_copy(natpmp_word) : nullptr;
}

char *Found_UPnP_IGD_URL(const char *gateway) {
    const Outcome run = Command{upnp_client, "-s"}.capture();
    if (!run.started())
        return nullptr;
    const std::string prefix = fmt::format("http://{}", or_empty(gateway));
    return search_gateway(run, [&](const std::string &candidate) {
        return !gateway || names_gateway(candidate, prefix, PathAfterHost::not_allowed);
    });
}

int Get_NIC_Info_With_Default_Gateway(NIC_INFO *info) {
    if (!info)
        return -1;
    const std::initializer_list<Argument> current{network_tool, "NetworkService.api.get_currentGWinfo"};
    const std::string device =
        ask_network_service(current, ".data | map(select(.metric >= 90)) | first.ifname").substr(0, 16);
    if (device.empty() || device == "null")
        return -1;
    const std::string index =
        ask_network_service(current, ".data | map(select(.metric >= 90)) | first.ifindex").substr(0, 7);
    if (index.empty() || !is_all_digits(index))
        return -1;
    const std::string status_request = fmt::format("ifindex={}", index);
    const auto status = [&](std::string_view filter, size_t longest) {
        return ask_network_service({network_tool, "NetworkService.api.get_interfaceStatus", status_request},
                                   filter)
            .substr(0, longest);
    };
    const std::string gateway = status(".data.default_gateway", 15);
    const std::string address = status(".data.IPv4[0].ip", 15);
    const std::string netmask = status(".data.IPv4[0].netmask", 15);
    const std::string mac = status(".data.mac", 17);
    *info = NIC_INFO{};
    copy_text(info->dev, device);
    copy_text(info->hwaddr, mac);
    copy_text(info->ip, address);
    copy_text(info->netmask, netmask);
    copy_text(info->gateway, gateway);
    copy_text(info->broadcast, "0.0.0.0");
    copy_text(info->dstaddr, "0.0.0.0");
    return 0;
}

UPNP_PORT_MAPPING **UPnP_Get_Port_Forward_List(const char *url, int *count) {
    int found = 0;
    UPNP_PORT_MAPPING **list = nullptr;
    if (is_natpmp(url)) {
        list = advertised_list(found);
    } else {
        const long start = uptime_seconds();
        list = new_list();
        while (list) {
            if (!read_router_list(url, list, found)) {
                UPnP_Free_Port_Forward_List(std::exchange(list, nullptr));
                break;
            }
            if (found > 0 || uptime_seconds() - start >= empty_list_seconds)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds{200});
        }
    }
    if (count)
        *count = list ? found : 0;
    return list;
}

void UPnP_Free_Port_Forward_List(UPNP_PORT_MAPPING **list) {
    if (!list)
        return;
    // The list's entries run from the first to the first empty slot.
    for (int i = 0; i < UPNP_PORT_MAPPING_SLOTS && list[i]; ++i)
        free(list[i]);
    free(static_cast<void *>(list));
}

void UPnP_Init_Global_Port_Mapping_List(UPNP_PORT_MAPPING **list, int count) {
    if (gLibPortListInfo && gLibPortListInfo != list)
        UPnP_Free_Port_Forward_List(gLibPortListInfo);
    gLibPortListInfo = list;
    gLibPortListCount = list ? count : 0;
    debug_list(__func__, __LINE__);
}

void UPnP_Free_Global_Port_Mapping_List() {
    UPnP_Free_Port_Forward_List(gLibPortListInfo);
    gLibPortListInfo = nullptr;
    gLibPortListCount = 0;
    debug_list(__func__, __LINE__);
}

int UPnP_Port_Occupied(const char *url, const char *ip, int ext_port, int proto) {
    if (!gLibPortListInfo) {
        int count = 0;
        UPNP_PORT_MAPPING **list = UPnP_Get_Port_Forward_List(url, &count);
        UPnP_Init_Global_Port_Mapping_List(list, count);
    }
    debug_list(__func__, __LINE__);
    if (!gLibPortListInfo)
        return 0;
    for (int i = 0; i < gLibPortListCount && i < UPNP_PORT_MAPPING_SLOTS && gLibPortListInfo[i]; ++i) {
        const UPNP_PORT_MAPPING &entry = *gLibPortListInfo[i];
        debug_entry(__func__, __LINE__, i, entry);
        if (entry.external_port == ext_port && entry.protocol == proto &&
            field_text(entry.ip) != or_empty(ip))
            return 1;
    }
    return 0;
}

int UPnP_Add_Port_Forward(const char *url, const char *ip, int int_port, int ext_port, int proto,
                          const char *service_name) {
    if (is_natpmp(url))
        return NAT_PMP_Set_Port_Forward(nullptr, ip, int_port, ext_port, proto, service_name, 3600);
    if (!ip || !*ip)
        return -1;
    if (UPnP_Port_Occupied(url, ip, ext_port, proto) == 1)
        return conflict;
    char device_id[64] = "";
    (void)Get_Device_SUID_Ex(device_id, sizeof device_id, 0);
    const std::string description =
        fmt::format("{}-{}", field_text(device_id), or_empty(service_name)).substr(0, longest_description);
    Command client{upnp_client};
    add_router(client, url).add({"-a", ip, int_port, ext_port, protocol_word(proto), description});
    return change_with_retry(client, "AddPortMapping", "failed with code");
}

int UPnP_Remove_Port_Forward(const char *url, int ext_port, int proto) {
    if (is_natpmp(url))
        return NAT_PMP_Set_Port_Forward(nullptr, nullptr, ext_port, ext_port, proto, nullptr, 0);
    Command client{upnp_client};
    add_router(client, url).add({"-d", ext_port, protocol_word(proto)});
    return change_with_retry(client, "UPNP_DeletePortMapping() returned :", "");
}

int NAT_PMP_Set_Port_Forward(const char *gateway, const char *ip, int int_port, int ext_port, int proto,
                             const char *description, int lifetime) {
    Command client = natpmp(gateway);
    client.add({"-a", ext_port, int_port, protocol_word(proto), lifetime});
    const NatPmpAnswer answer = read_natpmp(client);
    if (!answer.any_status || answer.status < 0) {
        if (lifetime > 0)
            (void)clear_record(ext_port, proto);
        return answer.any_status ? answer.status : -1;
    }
    if (lifetime == 0)
        return clear_record(ext_port, proto) ? 0 : -1;
    UPNP_PORT_MAPPING record{};
    copy_text(record.ip, or_empty(ip).substr(0, 15));
    record.internal_port = int_port;
    record.external_port = ext_port;
    record.protocol = proto;
    copy_text(record.description, or_empty(description).substr(0, 63));
    record.seconds_up = uptime_seconds();
    store_record(record);
    return 0;
}

int NAT_PMP_Remove_Port_Forward(const char *gateway, const char *ip, int int_port, int ext_port, int proto,
                                const char *description) {
    return NAT_PMP_Set_Port_Forward(gateway, ip, int_port, ext_port, proto, description, 0);
}

char *UPnP_Get_External_IP(const char *url) {
    if (is_natpmp(url))
        return NAT_PMP_Get_External_IP(nullptr);
    Command client{upnp_client};
    const Outcome run = add_router(client, url).add("-s").capture();
    constexpr std::string_view prefix = "ExternalIPAddress = ";
    for (const std::string_view line : client_lines(run.output, longest_upnp_line))
        if (line.starts_with(prefix))
            return malloc_copy(line.substr(prefix.size()));
    return nullptr;
}

char *NAT_PMP_Get_External_IP(const char *gateway) {
    const NatPmpAnswer answer = read_natpmp(natpmp(gateway));
    return answer.public_ip ? malloc_copy(*answer.public_ip) : nullptr;
}

int NAT_PMP_Get_Epoch(const char *gateway) { return read_natpmp(natpmp(gateway)).epoch.value_or(0); }

int NAT_PMP_Init(const char *gateway, char **public_ip) {
    const NatPmpAnswer answer = read_natpmp(natpmp(gateway));
    if (public_ip)
        *public_ip = answer.public_ip ? malloc_copy(*answer.public_ip) : nullptr;
    return answer.any_status ? answer.status : -1;
}

int UPnP_Notify_Daemon() {
    (void)Command{"/usr/bin/killall", "-HUP", "upnpcd"}.run();
    // While the lock file can be made, the daemon has not taken it yet; once it can again, it is done.
    const auto try_lock = [] {
        const Fd made = open_fd(daemon_lock, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0200);
        if (made)
            (void)remove_file(daemon_lock);
        return made ? 1 : (errno == EEXIST ? 0 : -1);
    };
    bool taken = false;
    for (int i = 0; i < 29 && !taken; ++i) {
        sleep(1);
        const int made = try_lock();
        if (made < 0)
            return -1;
        taken = made == 0;
    }
    if (!taken)
        return -1;
    for (int i = 0; i < 60; ++i) {
        if (i > 0)
            sleep(1);
        const int made = try_lock();
        if (made < 0)
            return -1;
        if (made == 1)
            return 0;
    }
    return -1;
}

void UPnP_Enable_Debug(int on) {
    if (!on) {
        if (gUpnpDebugFP)
            fclose(gUpnpDebugFP);
        gUpnpDebugFP = nullptr;
        return;
    }
    if (gUpnpDebugFP)
        return;
    // Anyone may put a FIFO at the log's name in /tmp, which opening would wait on, or a file of their own.
    Fd log = open_log_not_linked(debug_log, 0644);
    if (!log)
        return;
    gUpnpDebugFP = fdopen(log.get(), "a");
    if (gUpnpDebugFP)
        (void)log.release();
}

void Network_Diagnostics() {
    NIC_INFO route{};
    (void)Get_NIC_Info_With_Default_Gateway(&route);
    const auto print = [](std::string_view text) {
        (void)fwrite(text.data(), 1, text.size(), stdout);
        (void)fflush(stdout);
    };
    print("\n------ NAT PMP Diagnostics ------\n");
    const Outcome natpmp_report = Command{natpmp_client}.capture();
    if (!natpmp_report.started()) {
        print("Run network diagnostics failed\n");
        return;
    }
    print(natpmp_report.output);
    print("------ UPnP Diagnostics ------\n");
    const Outcome upnp_report = Command{upnp_client, "-m", field_text(route.ip), "-l"}.capture();
    print(upnp_report.started() ? std::string_view{upnp_report.output} : "Run network diagnostics failed\n");
}
