#include <ostra/accounts/directory_accounts.h>

#include "accounts/directory.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/system_library.h"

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

/// The functions of SQLite that the maps use, loaded with it at the first use of a map.
struct Sqlite {
    decltype(&sqlite3_open_v2) open_v2;
    decltype(&sqlite3_close) close;
    decltype(&sqlite3_exec) exec;
    decltype(&sqlite3_mprintf) mprintf;
    decltype(&sqlite3_free) free;
    decltype(&sqlite3_prepare_v2) prepare_v2;
    decltype(&sqlite3_step) step;
    decltype(&sqlite3_column_text) column_text;
    decltype(&sqlite3_finalize) finalize;

    bool complete() const {
        return open_v2 && close && exec && mprintf && free && prepare_v2 && step && column_text && finalize;
    }
};

/// SQLite, once loaded; null when it or one of its functions is missing, so that no map can be used.
const Sqlite *sqlite() {
    static const Sqlite functions = [] {
        void *library = system_library(OSTRA_SQLITE_LIBRARY);
        return Sqlite{
            library_function<decltype(&sqlite3_open_v2)>(library, "sqlite3_open_v2"),
            library_function<decltype(&sqlite3_close)>(library, "sqlite3_close"),
            library_function<decltype(&sqlite3_exec)>(library, "sqlite3_exec"),
            library_function<decltype(&sqlite3_mprintf)>(library, "sqlite3_mprintf"),
            library_function<decltype(&sqlite3_free)>(library, "sqlite3_free"),
            library_function<decltype(&sqlite3_prepare_v2)>(library, "sqlite3_prepare_v2"),
            library_function<decltype(&sqlite3_step)>(library, "sqlite3_step"),
            library_function<decltype(&sqlite3_column_text)>(library, "sqlite3_column_text"),
            library_function<decltype(&sqlite3_finalize)>(library, "sqlite3_finalize"),
        };
    }();
    return functions.complete() ? &functions : nullptr;
}

struct CloseDatabase {
    void operator()(sqlite3 *database) const { sqlite()->close(database); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FreeText {
    void operator()(char *text) const { sqlite()->free(text); }
};
using Statement = std::unique_ptr<char, FreeText>;

/// The map, with its table; nothing when it cannot be used. Only an addition makes a missing map.
Database open_map(const IdMap &map, bool create) {
    const Sqlite *functions = sqlite();
    if (!functions)
        return nullptr;
    sqlite3 *opened = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    Database database{functions->open_v2(map.path, &opened, flags, nullptr) == SQLITE_OK ? opened : nullptr};
    if (!database) {
        functions->close(opened);
        return nullptr;
    }
    if (functions->exec(database.get(), map.create, nullptr, nullptr, nullptr) != SQLITE_OK)
        return nullptr;
    return database;
}

bool run(sqlite3 *database, const Statement &statement) {
    return statement && sqlite()->exec(database, statement.get(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Lookup {
    bool done = false;
    std::optional<std::string> name;
};

Lookup name_of(sqlite3 *database, const IdMap &map, int id) {
    const Sqlite &functions = *sqlite();
    const Statement text{functions.mprintf(map.select, id)};
    sqlite3_stmt *prepared = nullptr;
    if (!text || functions.prepare_v2(database, text.get(), -1, &prepared, nullptr) != SQLITE_OK)
        return {};
    Lookup lookup;
    const int step = functions.step(prepared);
    if (step == SQLITE_ROW) {
        const auto *name = reinterpret_cast<const char *>(functions.column_text(prepared, 0));
        lookup = {true, std::string{or_empty(name)}};
    } else if (step == SQLITE_DONE) {
        lookup.done = true;
    }
    functions.finalize(prepared);
    return lookup;
}

int update(const IdMap &map, int id, const char *name) {
    if (!name)
        return -1;
    if (const Database database = open_map(map, false))
        (void)run(database.get(), Statement{sqlite()->mprintf(map.update, name, id)});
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
    return run(database.get(), Statement{sqlite()->mprintf(map.insert, id, name)}) ? id : -1;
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
