#include <ostra/accounts/directory_accounts.h>

#include "accounts/directory.h"
#include "support/c_api.h"
#include "support/file.h"

#include <memory>
#include <sqlite3.h>
#include <unistd.h>

using namespace ostra;

// The maps from the numeric ids of a Domino-type directory to its names, which the name-service module
// keeps. Names always reach the statements through SQLite's own quoting.

namespace {

struct IdMap {
    const char *path;
    const char *create;
    const char *select;
    const char *insert;
    const char *update;
};

constexpr IdMap user_map{
    "/etc/config/ldap_uid.db",
    "CREATE TABLE IF NOT EXISTS user ( id INTEGER PRIMARY KEY UNIQUE,name TINYTEXT NOT NULL UNIQUE)",
    "SELECT name FROM user WHERE id = %d",
    "INSERT INTO user (id, name) VALUES (%d,%Q)",
    "UPDATE user SET name = %Q WHERE id = %d",
};
constexpr IdMap group_map{
    "/etc/config/ldap_gid.db",
    "CREATE TABLE IF NOT EXISTS groups ( id INTEGER PRIMARY KEY UNIQUE,name TINYTEXT NOT NULL UNIQUE)",
    "SELECT name FROM groups WHERE id = %d",
    "INSERT INTO groups (id, name) VALUES (%d,%Q)",
    "UPDATE groups SET name = %Q WHERE id = %d",
};

constexpr size_t longest_name = 255;

bool is_mapped_id(int id) { return id <= -2 || id >= 1000000; }

struct CloseDatabase {
    void operator()(sqlite3 *database) const { sqlite3_close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FreeText {
    void operator()(char *text) const { sqlite3_free(text); }
};
using Statement = std::unique_ptr<char, FreeText>;

/// The map, with its table; nothing when it cannot be used. Only an addition makes a missing map.
Database open_map(const IdMap &map, bool create) {
    sqlite3 *opened = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    Database database{sqlite3_open_v2(map.path, &opened, flags, nullptr) == SQLITE_OK ? opened : nullptr};
    if (!database) {
        sqlite3_close(opened);
        return nullptr;
    }
    if (sqlite3_exec(database.get(), map.create, nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return database;
}

bool run(sqlite3 *database, const Statement &statement) {
    return statement && sqlite3_exec(database, statement.get(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Lookup {
    bool done = false;
    std::optional<std::string> name;
};

Lookup name_of(sqlite3 *database, const IdMap &map, int id) {
    const Statement text{sqlite3_mprintf(map.select, id)};
    sqlite3_stmt *prepared = nullptr;
    if (!text || sqlite3_prepare_v2(database, text.get(), -1, &prepared, nullptr) != SQLITE_OK)
        return {};
    Lookup lookup;
    const int step = sqlite3_step(prepared);
    if (step == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(sqlite3_column_text(prepared, 0));
        lookup = {true, std::string{or_empty(name)}};
    } else if (step == SQLITE_DONE) {
        lookup.done = true;
    }
    sqlite3_finalize(prepared);
    return lookup;
}

int update(const IdMap &map, int id, const char *name) {
    if (!name)
        return -1;
    if (const Database database = open_map(map, false))
        (void)run(database.get(), Statement{sqlite3_mprintf(map.update, name, id)});
    return -1;
}

int add(const IdMap &map, int id, const char *name) {
    if (!is_mapped_id(id) || !name)
        return -1;
    const Database database = open_map(map, true);
    if (!database)
        return -1;
    const Lookup known = name_of(database.get(), map, id);
    if (!known.done)
        return -1;
    if (known.name)
        return *known.name == name ? id : update(map, id, name);
    return run(database.get(), Statement{sqlite3_mprintf(map.insert, id, name)}) ? id : -1;
}

const char *get(const IdMap &map, int id, char (&buffer)[longest_name + 1]) {
    if (!is_mapped_id(id))
        return nullptr;
    const Database database = open_map(map, false);
    const Lookup known = database ? name_of(database.get(), map, id) : Lookup{};
    if (!known.name)
        return nullptr;
    copy_text(buffer, *known.name);
    return buffer;
}

} // namespace

const char *LDAP_DB_Get_User_Name(int id) {
    thread_local char name[longest_name + 1];
    return get(user_map, id, name);
}

const char *LDAP_DB_Get_Group_Name(int id) {
    thread_local char name[longest_name + 1];
    return get(group_map, id, name);
}

int LDAP_DB_Add_User(int id, const char *name) { return add(user_map, id, name); }
int LDAP_DB_Add_Group(int id, const char *name) { return add(group_map, id, name); }
int LDAP_DB_Update_User(int id, const char *name) { return update(user_map, id, name); }
int LDAP_DB_Update_Group(int id, const char *name) { return update(group_map, id, name); }

int LDAP_Is_Domino_DB_Exist() { return exists(user_map.path) || exists(group_map.path) ? 1 : 0; }

int LDAP_Unlink_Domino_DB() {
    (void)remove_file(user_map.path);
    return unlink(group_map.path) == 0 ? 0 : -1;
}

int LDAP_Init_Domino_DB() {
    (void)directory::for_each_user([](const passwd &) {});
    (void)directory::for_each_group([](const group &) {});
    return 0;
}

int LDAP_Reset_Domino_DB() {
    (void)LDAP_Unlink_Domino_DB();
    return LDAP_Init_Domino_DB();
}
