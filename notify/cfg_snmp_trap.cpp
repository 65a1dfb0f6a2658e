#include <ostra/notify/snmp.h>

#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <fmt/core.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char snmptrap[] = "/usr/local/bin/snmptrap";
constexpr char mib_folder[] = "/usr/local/etc/snmp/mib";
constexpr char mib_file[] = "/usr/local/etc/snmp/mib/NAS.mib";
constexpr char web_root[] = "/home/httpd";
constexpr char mib_download[] = "/cgi-bin/download/mib";
constexpr char route_table[] = "/proc/net/route";
constexpr int engine_id_room = 64;
constexpr int link_failed = 1 << 8; // as ln reports it

constexpr char factory_config[] = "/etc/default_config/Ostra.conf";
constexpr Key factory_model_key{"System", "Model", factory_config, Via::profile_unlocked};
constexpr Text factory_model = factory_model_key.as_text("NAS");

std::string mib_module_name() {
    const std::string model = factory_model.get();
    if (model == "DLX22")
        return "DLX22-MIB";
    if (model == "DLX24" || model == "DLX24R")
        return "DLX24-MIB";
    if (model == "DLX26")
        return "DLX26-MIB";
    return "HVX-MIB";
}

struct AlertLevel {
    unsigned bit;
    const char *object;
};

std::optional<AlertLevel> alert_level(int level) {
    switch (level) {
    case 0:
        return AlertLevel{SNMP_EVENT_INFORMATION, "eventInformMsg"};
    case 1:
        return AlertLevel{SNMP_EVENT_WARNING, "eventWarningMsg"};
    case 2:
        return AlertLevel{SNMP_EVENT_ERROR, "eventErrorMsg"};
    default:
        return std::nullopt;
    }
}

/// The device of the first route that is up and goes through a gateway.
std::string default_route_device() {
    const std::string table = read_file(route_table).value_or("");
    constexpr unsigned up_and_gateway = 0x1 | 0x2;
    for (const std::string_view line : split_lines(table)) {
        const auto words = split_words(line, " \t");
        if (words.size() < 4)
            continue;
        const auto flags = parse_integer(words[3], 16);
        if (flags && (static_cast<unsigned>(*flags) & up_and_gateway) == up_and_gateway)
            return std::string{words[0]};
    }
    return {};
}

/// The address by which the trap host knows the unit: that of an interface on the host's network, else that
/// of the interface with the default route.
std::string trap_agent_address(std::string_view host) {
    in_addr target{};
    const bool numeric = inet_pton(AF_INET, std::string{host}.c_str(), &target) == 1;
    const std::string route_device = default_route_device();
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    std::string on_network, on_route;
    for (const ifaddrs *entry = interfaces; entry && on_network.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_POINTOPOINT) || std::string_view{entry->ifa_name} == "lo")
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr)->sin_addr;
        const in_addr mask = reinterpret_cast<const sockaddr_in *>(entry->ifa_netmask)->sin_addr;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &address, text, sizeof text);
        if (numeric && (address.s_addr & mask.s_addr) == (target.s_addr & mask.s_addr))
            on_network = text;
        else if (on_route.empty() && route_device == entry->ifa_name)
            on_route = text;
    }
    freeifaddrs(interfaces);
    return on_network.empty() ? on_route : on_network;
}

/// What version 3 puts before the user: the agent's engine id for traps, or that informs are wanted. The
/// engine id is an argument of its own, which snmptrap reads as hex only without a blank before it.
using Options = std::vector<std::string>;

/// The arguments of snmptrap for one host, or nothing for a version or security level without a trap form.
std::optional<std::vector<std::string>> trap_arguments(const SNMP_CONFIG &config, const Options &options,
                                                       std::string_view host, const std::string &module,
                                                       const AlertLevel &level, std::string_view message) {
    const std::string enterprise = module + "::systemTraps";
    const std::string object = fmt::format("{}::{}.0", module, level.object);
    const std::string community{field_text(config.community)}, user{field_text(config.user)};
    if (config.version == 1 || config.version == 2)
        return std::vector<std::string>{snmptrap,   "-v",
                                        "1",        "-c",
                                        community,  "-M",
                                        mib_folder, std::string{host},
                                        enterprise, trap_agent_address(host),
                                        "6",        std::to_string(level.bit),
                                        "",         object,
                                        "s",        std::string{message}};
    if (config.version != 3 || config.auth_type > 2)
        return std::nullopt;
    std::vector<std::string> words{snmptrap, "-v", "3", "-M", mib_folder};
    words.insert(words.end(), options.begin(), options.end());
    words.insert(words.end(), {"-u", user});
    if (config.auth_type >= 1)
        words.insert(words.end(), {"-a",
                                   config.auth_protocol == 0   ? "MD5"
                                   : config.auth_protocol == 1 ? "SHA"
                                                               : "",
                                   "-A", std::string{field_text(config.auth_key)}});
    if (config.auth_type == 2)
        words.insert(words.end(), {"-x", config.priv_protocol == 0 ? "DES" : "", "-X",
                                   std::string{field_text(config.priv_key)}});
    const char *levels[] = {"noAuthNoPriv", "authNoPriv", "authPriv"};
    words.insert(words.end(), {"-l", levels[config.auth_type], std::string{host}, "", enterprise, object, "s",
                               std::string{message}});
    return words;
}

/// Sends the alert to every host whose mask holds its level; -1 when the settings have no trap form.
int send_traps(const SNMP_CONFIG &config, const Options &options, const AlertLevel &level,
               std::string_view message) {
    const std::string module = mib_module_name();
    for (const SNMP_TRAP_ENTRY &entry : config.traps) {
        const std::string_view host = field_text(entry.host);
        // A host that the tool or the runner would take for syntax is not a host.
        if (host.empty() || !(entry.event_mask & level.bit) || looks_like_option(host))
            continue;
        const auto words = trap_arguments(config, options, host, module, level, message);
        if (!words)
            return -1;
        Command{*words}.run();
    }
    return 0;
}

/// Sends the informs from a grandchild that nobody waits for: its parent ends at once and is reaped, so
/// that no zombie is left to the caller.
void send_in_background(const SNMP_CONFIG &config, const AlertLevel &level, std::string_view message) {
    const pid_t child = fork();
    if (child > 0) {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    if (child < 0)
        return;
    if (fork() != 0)
        _exit(0);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream = 0; stream < 3 && null >= 0; ++stream)
        dup2(null, stream);
    send_traps(config, {"-Ci"}, level, message);
    _exit(0);
}

} // namespace

int Get_ZAVO_MIB_Filename(char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    const std::string web_path = fmt::format("{}/{}", mib_download, base_name(mib_file));
    copy_text(buffer, size, web_path);
    const std::string link = web_root + web_path;
    // A folder that cannot be made, or a file that cannot be moved out of the way, fails the link.
    static_cast<void>(make_folders(std::string{web_root} + mib_download));
    static_cast<void>(remove_file(link));
    return symlink(mib_file, link.c_str()) == 0 ? 0 : link_failed;
}

int SNMPTrap_Send_Alert(const char *message, int level) {
    if (!Is_SNMP_Enable())
        return 0;
    SNMP_CONFIG config;
    Get_SNMP_Config(&config);
    const auto alert = alert_level(level);
    if (!alert)
        return -EINVAL;
    const std::string_view text = or_empty(message);
    if (config.version == 3 && config.notify_type == 1) {
        char id[engine_id_room];
        if (Get_SNMP_Engine_ID(id, sizeof id) != 0)
            return -EIDRM;
        return send_traps(config, {"-e", id}, *alert, text);
    }
    if (config.version == 3) {
        send_in_background(config, *alert, text);
        return 0;
    }
    return send_traps(config, {}, *alert, text);
}
