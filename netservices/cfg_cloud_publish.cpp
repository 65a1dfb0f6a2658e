#include <ostra/netservices/cloud_users.h>

#include "core/ini_file.h"
#include "netservices/cloud_relay.h"
#include "support/c_api.h"

#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <ostra/apps/app_switch.h>

using namespace ostra;
using namespace ostra::cloud;

static_assert(sizeof(PUBLISH_SERVICE) == 376 && offsetof(PUBLISH_SERVICE, Publish) == 4 &&
              offsetof(PUBLISH_SERVICE, Name) == 8 && offsetof(PUBLISH_SERVICE, Port) == 72 &&
              offsetof(PUBLISH_SERVICE, Path) == 104 && offsetof(PUBLISH_SERVICE, Scheme) == 360 &&
              offsetof(PUBLISH_SERVICE, Private) == 368 && offsetof(PUBLISH_SERVICE, Available) == 372);

// Each row's switches are "Service<row>" of two sections, in the file of record and in the RAM copy.

PUBLISH_SERVICE def_service_list[PUBLISH_SERVICE_ROWS] = {
    {0, 0, "Web Administration", "8080", "/", "http", 0, 1},
    {0, 0, "Web File Manager", "8080", "/filevelk/", "http", 0, 1},
    {0, 0, "Secure Web Administration", "443", "/", "https", 0, 1},
    {0, 0, "Secure Web File Manager", "443", "/filevelk/", "https", 0, 1},
    {0, -1, "FTP", "21", "", "", 0, 1},
    {0, -1, "FTP with SSL/TLS Server", "20", "", "", 0, 1},
    {0, -1, "Telnet Server", "13131", "", "", 0, 1},
    {0, -1, "SSH", "22", "22", "", 0, 1},
    {0, -1, "SFTP Server", "22", "", "", 0, 1},
    {0, 0, "Web Server", "80", "/", "http", 0, 1},
    {0, 0, "Multimedia Velk", "8080", "/MVV2/", "http", 0, 1},
    {0, 0, "Secure Web Server", "8081", "/", "https", 0, 1},
    {0, 0, "Secure Multimedia Velk", "8081", "/MVV2/", "https", 0, 1},
    {0, -1, "Remote Replication", "873", "", "", 0, 1},
    {0, -1, "PPTP", "1723", "", "", 0, 1},
    {0, -1, "Open VPN", "1194", "", "", 0, 1},
    {0, 0, "Photo Velk", "8080", "/photovelk/", "http", 0, 1},
    {0, 0, "Music Velk", "8080", "/musicvelk/", "http", 0, 1},
    {0, 0, "Secure Photo Velk", "8081", "/photovelk/", "https", 0, 1},
    {0, 0, "Secure Music Velk", "8081", "/musicvelk/", "https", 0, 1},
    {0, -1, "", "", "", "", 0, 0},
};

namespace {

constexpr int stored_rows = 20;

constexpr Key publish_key{"Publish Service", "Service0", record_file};
constexpr Key private_key{"Private Section", "Service0", record_file};
constexpr Number publish_switch = publish_key.as_number(1);
constexpr Number stored_publish_switch = publish_key.as_number(-1);
constexpr Number publish_switch_in_ram = publish_key.in_file(ram_file).as_number(0);
constexpr Number private_switch = private_key.as_number(0);
constexpr Number private_switch_in_ram = private_key.in_file(ram_file).as_number(0);

std::string row_key(int row) { return fmt::format("Service{}", row); }

/// The rows that are never web services here.
constexpr bool never_published(int row) { return (row >= 4 && row <= 8) || (row >= 13 && row <= 15); }

/// The web rows that this unit cannot offer: the older multimedia app always, the photo and music rows
/// without their apps.
struct Apps {
    bool photo;
    bool music;
};
Apps usable_apps() { return {Is_PhotoVelk_Workable() == 1, Is_MusicVelk_Workable() == 1}; }

constexpr bool forced_off(int row, Apps apps) {
    switch (row) {
    case 10:
    case 12:
        return true;
    case 16:
    case 18:
        return !apps.photo;
    case 17:
    case 19:
        return !apps.music;
    default:
        return false;
    }
}

/// Stores the rows as unpublishable in both files, each written once.
bool store_forced(const std::vector<int> &rows) {
    if (rows.empty())
        return true;
    ensure_files();
    bool stored = true;
    for (const char *path : {record_file, ram_file}) {
        IniFile file = IniFile::for_writing(path);
        for (const int row : rows) {
            const std::string key = row_key(row);
            file.set(publish_switch.section, key, -1).set(private_switch.section, key, 0);
        }
        stored = file.save() && stored;
    }
    return stored;
}

int write_rows(const PUBLISH_SERVICE *list, std::initializer_list<const char *> paths) {
    if (!list)
        return -1;
    ensure_files();
    bool stored = true;
    for (const char *path : paths) {
        IniFile file = IniFile::for_writing(path);
        for (int row = 0; row < stored_rows; ++row) {
            const std::string key = row_key(row);
            file.set(publish_switch.section, key, list[row].Publish)
                .set(private_switch.section, key, list[row].Private);
        }
        stored = file.save() && stored;
    }
    return stored ? 0 : -1;
}

} // namespace

extern "C" {

PUBLISH_SERVICE *Create_Default_Service_List(void) {
    auto *list = allocate<PUBLISH_SERVICE>(PUBLISH_SERVICE_ROWS);
    if (!list)
        return nullptr;
    std::memcpy(list, def_service_list, sizeof def_service_list);
    list[10].Available = list[12].Available = 0;
    return list;
}

int Get_Pusblish_Service_List(PUBLISH_SERVICE *list) {
    if (!list)
        return -1;
    const IniFile record{record_file};
    for (int row = 0; row < stored_rows; ++row) {
        const std::string key = row_key(row);
        const bool fixed = never_published(row);
        list[row].Publish = fixed ? -1 : publish_switch.named(key).get(record);
        list[row].Private = fixed ? 0 : private_switch.named(key).get(record);
    }
    const Apps apps = usable_apps();
    std::vector<int> forced;
    for (int row = 0; row < stored_rows; ++row)
        if (list[row].Publish >= 0 && forced_off(row, apps)) {
            forced.push_back(row);
            list[row].Publish = -1;
            list[row].Private = 0;
        }
    static_cast<void>(store_forced(forced));
    return 0;
}

int Get_Pusblish_Service_List_From_Ram(PUBLISH_SERVICE *list) {
    if (!list)
        return -1;
    const IniFile ram{ram_file};
    for (int row = 0; row < stored_rows; ++row) {
        const std::string key = row_key(row);
        list[row].Publish = publish_switch_in_ram.named(key).get(ram);
        list[row].Private = private_switch_in_ram.named(key).get(ram);
    }
    return 0;
}

int Set_Pusblish_Service_List(const PUBLISH_SERVICE *list) {
    return write_rows(list, {record_file, ram_file});
}

int Set_Pusblish_Service_List_To_Ram(const PUBLISH_SERVICE *list) { return write_rows(list, {ram_file}); }

int ZAVODDNS_Update_Service_Status(void) {
    const IniFile record{record_file};
    const Apps apps = usable_apps();
    std::vector<int> forced;
    for (int row = 0; row < stored_rows; ++row)
        if (forced_off(row, apps) && stored_publish_switch.named(row_key(row)).get(record) >= 0)
            forced.push_back(row);
    static_cast<void>(store_forced(forced));
    return static_cast<int>(forced.size());
}

} // extern "C"
