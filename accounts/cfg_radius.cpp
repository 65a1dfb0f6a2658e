#include <ostra/accounts/radius.h>

#include "accounts/radius_users.h"
#include "accounts/render_radius.h"
#include "core/ini_walk.h"
#include "core/keys/main_conf.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <ostra/accounts/ldap_client.h>
#include <ostra/accounts/radius_users.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/random_text.h>
#include <ostra/system/app_hook.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(RADIUS_CLIENT) == 184 && offsetof(RADIUS_CLIENT, IP) == 99 &&
              offsetof(RADIUS_CLIENT, mask) == 164 && offsetof(RADIUS_CLIENT, next) == 176);

namespace {

constexpr char settings_file[] = "/etc/config/radius_global.conf";
constexpr Key global_key(ZString name) { return Key{"Global", name, settings_file}; }
constexpr Switch server_enabled = global_key("Enable").as_switch(Default::off, OnWhen::is_true);
constexpr Number auth_type = global_key("Auth Type").as_number(1);
constexpr Switch system_users = global_key("Allow System User").as_switch(Default::off, OnWhen::is_true);
constexpr Number client_number = global_key("Client Number").as_number(0);
constexpr Key client_key(ZString name) { return Key{"Client0", name, settings_file}; }
constexpr Text client_ip = client_key("IP").as_text();
constexpr Number client_mask = client_key("IP Mask").as_number(32);
constexpr Text client_secret = client_key("secret").as_text();
constexpr Text client_shortname = client_key("shortname").as_text();
constexpr Number client_enabled = client_key("Enable").as_number(1);
constexpr Number auth_port = Key{"", "port", "/etc/raddb/zavo_radius/port_auth"}.as_number(1812);
// The secrets that the clients file gives the unit itself and a client that has none.
constexpr Text localhost_secret = Key{"RADIUS", "Localhost Secret"}.as_text("velmora482");
constexpr Text default_client_secret = Key{"RADIUS", "Default Client Secret"}.as_text("korvale58");
constexpr Switch ldap_client_on = keys::ldap_enable.as_switch(Default::off, OnWhen::exactly_true);
constexpr Text smb_security = Key{"global", "security", smb_conf_in_config}.as_text();

constexpr char service[] = "/etc/init.d/radius.sh";
constexpr char clients_conf[] = "/etc/raddb/clients.conf";
constexpr char authorize[] = "/etc/raddb/mods-config/files/authorize";
constexpr char site_def[] = "/etc/raddb/zavo_radius/site_def";
constexpr char site_inn[] = "/etc/raddb/zavo_radius/site_inn";
constexpr char ldap_link[] = "/etc/raddb/mods-enabled/ldap";
constexpr char ldap_available[] = "/etc/raddb/mods-available/ldap";
constexpr char check_log[] = "/tmp/radius_error";
constexpr char radiusd[] = "/usr/local/sbin/radiusd";
constexpr char getcfg[] = "/sbin/getcfg";
constexpr char client_prefix[] = "Client";
constexpr int most_clients = 10;
constexpr size_t unusable_length = 32;

constexpr int unreachable = -2001;
constexpr int unwritable = -2002;
constexpr int no_free_name = -2003;
constexpr int no_client = -2004;
constexpr int bad_text = -2011;
constexpr int refused = -2012;

/// The characters that would change the clients file's structure.
constexpr char structural[] = " \t\r\n{}#$\"'";

/// The clients' secrets stand in the settings in clear, so whichever write comes first makes them root's
/// alone.
bool make_settings_file() { return static_cast<bool>(create_if_missing(settings_file, 0600)); }

int run_service(const char *action) { return Command{service, action}.run().wait_status(); }

radius::Client block_of(const RADIUS_CLIENT &client) {
    return {client.IP, client.mask, client.secret, client.shortname};
}

/// The clients of the settings, in file order; nothing when the file cannot be read.
std::optional<std::vector<RADIUS_CLIENT>> stored_clients() {
    const auto text = read_file(settings_file);
    if (!text)
        return std::nullopt;
    std::vector<RADIUS_CLIENT> clients;
    bool in_client = false;
    const auto section = [&](std::string_view name) {
        in_client = name.starts_with(client_prefix);
        if (!in_client)
            return;
        RADIUS_CLIENT client{.mask = 32, .enable = 1};
        copy_text(client.name, name);
        copy_text(client.IP, "127.0.0.1");
        copy_text(client.secret, default_client_secret.get());
        copy_text(client.shortname, "shortname");
        clients.push_back(client);
    };
    const auto pair = [&](std::string_view key, std::string_view value) {
        if (!in_client)
            return;
        RADIUS_CLIENT &client = clients.back();
        if (equals_ignoring_case(key, "IP"))
            copy_text(client.IP, value);
        else if (equals_ignoring_case(key, "IP Mask"))
            client.mask = leading_int(value);
        else if (equals_ignoring_case(key, "secret"))
            copy_text(client.secret, value);
        else if (equals_ignoring_case(key, "shortname"))
            copy_text(client.shortname, value);
        else if (equals_ignoring_case(key, "Enable"))
            client.enable = value == "0" ? 0 : 1;
    };
    walk_ini_lines(*text, {section, pair});
    return clients;
}

std::vector<radius::Client> enabled_blocks(const std::vector<RADIUS_CLIENT> &clients) {
    std::vector<radius::Client> blocks;
    for (const RADIUS_CLIENT &client : clients)
        if (client.enable)
            blocks.push_back(block_of(client));
    return blocks;
}

bool fits_clients_file(const RADIUS_CLIENT &client) {
    const auto ip = record_text(client.IP), secret = record_text(client.secret),
               shortname = record_text(client.shortname), name = record_text(client.name);
    return ip && secret && shortname && name && !ip->empty() && !contains_any(*ip, structural) &&
           !contains_any(*secret, structural) && !contains_any(*shortname, structural) &&
           !contains_any(*name, "]\r\n");
}

std::vector<std::string> client_sections() {
    std::vector<std::string> names;
    (void)Conf_Enum_Section(
        settings_file,
        [](const char *name, void *cookie) {
            if (std::string_view{name}.starts_with(client_prefix))
                static_cast<std::vector<std::string> *>(cookie)->emplace_back(name);
            return 0;
        },
        &names);
    return names;
}

bool write_ldap_module(ZString path) {
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    return static_cast<bool>(replace_file(path, radius::render_ldap_module(info), owner_only));
}

} // namespace

int Is_Radius_Enable() { return server_enabled.get(); }

int Enable_Radius(int on) {
    (void)make_settings_file();
    (void)App_Post_Process("radius", on ? "start" : "stop");
    if (!server_enabled.set(on != 0))
        return unwritable;
    return run_service(on ? "start" : "stop");
}

int Reload_Radius() { return run_service("reload"); }
int Restart_Radius() { return run_service("restart"); }

int Get_Radius_Auth_Type() { return auth_type.get() | (system_users.get() ? RADIUS_AUTH_LOCAL : 0); }
int Set_Radius_Auth_Type(int type) {
    (void)make_settings_file();
    return auth_type.set(type) ? 0 : unwritable;
}

int Get_Radius_Allow_Auth_Type() {
    return RADIUS_AUTH_USERS | RADIUS_AUTH_LOCAL | (ldap_client_on.get() ? RADIUS_AUTH_LDAP : 0) |
           (smb_security.get() == "ADS" ? RADIUS_AUTH_AD : 0);
}

int Get_Radius_Auth_Port() { return auth_port.get(); }
int Set_Radius_Auth_Port(int port) { return auth_port.set(port) ? 0 : unwritable; }

int Enable_Radius_Allow_SystemUser(int on) {
    (void)make_settings_file();
    if (!system_users.set(on != 0))
        return unwritable;
    (void)auth_type.set(on ? RADIUS_AUTH_USERS | RADIUS_AUTH_LOCAL : RADIUS_AUTH_USERS);
    return 0;
}

int Is_Radius_Allow_SystemUser() { return system_users.get(); }

RADIUS_CLIENT *Read_Radius_Client(int *count) {
    store(count, 0);
    const auto clients = stored_clients();
    if (!clients) {
        std::fprintf(stderr, "fopen(%s, r) = Fail\n", settings_file);
        return nullptr;
    }
    RADIUS_CLIENT *first = nullptr;
    RADIUS_CLIENT **link = &first;
    for (const RADIUS_CLIENT &client : *clients) {
        auto *node = allocate<RADIUS_CLIENT>();
        if (!node) {
            Free_Radius_Client(first);
            return nullptr;
        }
        *node = client;
        *link = node;
        link = &node->next;
    }
    store(count, clients->size());
    return first;
}

void Free_Radius_Client(RADIUS_CLIENT *list) { free_chain(list); }

int Remove_Radius_Client(const char *section) {
    if (!section || !std::string_view{section}.starts_with(client_prefix))
        return no_client;
    const std::vector<std::string> sections = client_sections();
    if (std::ranges::find(sections, section) == sections.end())
        return no_client;
    const int number = client_number.get();
    if (number < 1)
        return no_client;
    (void)client_number.set(number - 1);
    return Conf_Remove_Section(settings_file, section);
}

int Test_Radius_Client_Conf(const RADIUS_CLIENT *client) {
    if (!client || !fits_clients_file(*client))
        return refused;
    const auto clients = stored_clients().value_or(std::vector<RADIUS_CLIENT>{});
    std::vector<radius::Client> blocks;
    bool replaced = false;
    for (const RADIUS_CLIENT &stored : clients) {
        if (std::string_view{stored.name} == client->name) {
            blocks.push_back(block_of(*client));
            replaced = true;
        } else if (std::string_view{stored.IP} == client->IP && stored.mask == client->mask) {
            return refused;
        } else {
            blocks.push_back(block_of(stored));
        }
    }
    if (!replaced)
        blocks.push_back(block_of(*client));
    // The old file is kept in memory, not in a second copy of its secrets.
    const auto old = read_file(clients_conf);
    if (!replace_file(clients_conf, radius::render_clients(localhost_secret.get(), blocks), owner_only))
        return unreachable;
    int status = -1;
    // Anyone may put a file or a link where the log goes: it is made anew, and never followed.
    (void)remove_file(check_log);
    if (const Fd log = open_fd(check_log, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600))
        status = Command{radiusd, "-C", "-d", "/etc/raddb", "-XX"}
                     .output_to(log.get())
                     .errors_to(log.get())
                     .run()
                     .wait_status();
    if (old)
        (void)replace_file(clients_conf, *old);
    else
        (void)remove_file(clients_conf);
    return status;
}

int Set_Radius_Client(RADIUS_CLIENT *client) {
    if (!client)
        return refused;
    if (!make_settings_file()) {
        std::fprintf(stderr, "fopen(%s, a+) = Fail\n", settings_file);
        return unreachable;
    }
    if (Is_Alphabets(client->secret, 8, 32) != 0 || Is_Alphabets(client->shortname, 1, 32) != 0)
        return bad_text;
    if (Test_Radius_Client_Conf(client) != 0)
        return refused;
    if (!std::string_view{client->name}.starts_with(client_prefix)) {
        if (client_number.get() < 0)
            return no_free_name;
        const std::vector<std::string> sections = client_sections();
        std::optional<std::string> free_name;
        for (int digit = 0; digit < most_clients && !free_name; ++digit)
            if (std::string name = fmt::format("{}{}", client_prefix, digit);
                std::ranges::find(sections, name) == sections.end())
                free_name = std::move(name);
        if (!free_name)
            return no_free_name;
        copy_text(client->name, *free_name);
        if (!client_number.set(static_cast<int>(sections.size()) + 1))
            return unwritable;
    }
    const ZString section{client->name};
    const bool written = client_secret.in(section).set(client->secret) &&
                         client_shortname.in(section).set(client->shortname) &&
                         client_ip.in(section).set(client->IP) && client_mask.in(section).set(client->mask) &&
                         client_enabled.in(section).set(client->enable);
    return written ? 0 : unwritable;
}

int Get_Radius_Error_log(char *buf, int size) {
    constexpr std::string_view complaint = "Failed to add client";
    // Only the check's own log, not one that someone else left there, nor a FIFO that would keep us waiting.
    const auto text = read_own_file_not_linked(check_log);
    if (!text || !buf || size <= 0)
        return -1;
    for (const std::string_view line : split_lines(*text))
        if (contains(line, "Error"))
            if (const size_t at = line.find(complaint); at != std::string_view::npos) {
                copy_text(buf, size, line.substr(at));
                return 0;
            }
    return -1;
}

char *Get_RadiusZPKG_Install_Path() {
    const Outcome outcome =
        Command{getcfg, "-f", "/etc/config/zpkg.conf", "ZRadius", "Install_Path"}.capture_first_line();
    if (outcome.output.empty())
        return nullptr;
    return malloc_copy(outcome.first_line());
}

int Set_Radius_LDAP() {
    const Malloced<char> folder{Get_RadiusZPKG_Install_Path()};
    if (!folder)
        return unreachable;
    const std::string module = fmt::format("{}/etc/raddb/mods-enabled/ldap", folder.get());
    if (!exists(module) || !write_ldap_module(module))
        return unreachable;
    return 0;
}

int Init_Radius_Conf() {
    const auto clients = stored_clients().value_or(std::vector<RADIUS_CLIENT>{});
    if (!replace_file(clients_conf, radius::render_clients(localhost_secret.get(), enabled_blocks(clients)),
                      owner_only))
        return unreachable;
    char unusable[unusable_length + 1];
    if (Get_Random_String(unusable, unusable_length) != 0)
        return unreachable;
    std::string users = radius::authorize_head();
    const bool listed =
        radius::for_each_user([&](const RADIUS_USER &user, bool) { radius::add_authorized(users, user); });
    radius::add_unusable_accounts(users, unusable);
    if (!replace_file(authorize, users, owner_only))
        return unreachable;
    const int error = listed ? 0 : unreachable;
    const int type = Get_Radius_Auth_Type();
    const std::string mode = radius::mode_name(type);
    if (make_folders("/etc/raddb/zavo_radius"))
        if (replace_file(site_def, radius::render_site_def(mode)))
            (void)replace_file(site_inn, radius::render_site_inn(mode));
    if (type & RADIUS_AUTH_LDAP) {
        (void)remove_file(ldap_link);
        (void)make_folders("/etc/raddb/mods-enabled");
        if (symlink(ldap_available, ldap_link) != 0)
            return error;
        (void)Set_Radius_LDAP();
    } else {
        (void)remove_file(ldap_link);
    }
    return error;
}
