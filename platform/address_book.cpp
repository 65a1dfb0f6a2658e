#include <ostra/platform/address_book.h>

#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>
#include <ostra/platform/ini.h>
#include <string_view>

using namespace ostra;

static_assert(sizeof(USER_GROUP_DB_INFO) == 453 && offsetof(USER_GROUP_DB_INFO, email) == 162 &&
              offsetof(USER_GROUP_DB_INFO, telephone) == 291 &&
              offsetof(USER_GROUP_DB_INFO, description) == 324);

// One section for each account, named by it, in an ini file.

namespace {

constexpr char unit_book[] = "/etc/config/user_group.db";

struct Entry {
    std::string_view key;
    char *(*field)(USER_GROUP_DB_INFO &);
    size_t size;
};

constexpr Entry entries[] = {
    {"Full Name", [](USER_GROUP_DB_INFO &i) { return i.full_name; }, sizeof USER_GROUP_DB_INFO::full_name},
    {"Email", [](USER_GROUP_DB_INFO &i) { return i.email; }, sizeof USER_GROUP_DB_INFO::email},
    {"Telephone", [](USER_GROUP_DB_INFO &i) { return i.telephone; }, sizeof USER_GROUP_DB_INFO::telephone},
    {"Description", [](USER_GROUP_DB_INFO &i) { return i.description; },
     sizeof USER_GROUP_DB_INFO::description},
};

bool storable(std::string_view text) { return !has_line_break(text); }

int query(const char *path, const char *name, USER_GROUP_DB_INFO *info) {
    if (!path || !name || !info || !storable(name) || contains_any(name, "[]"))
        return -1;
    CONF_DIR *book = Conf_Dir_Load(path);
    if (!book)
        return USER_GROUP_DB_NOT_FOUND;
    bool found = false;
    for (int i = 0; i < book->section_count; ++i)
        found = found || std::string_view{book->section_names[i]} == name;
    if (found) {
        *info = {};
        copy_text(info->name, name);
        for (const Entry &entry : entries)
            Conf_Dir_Get_Str(book, name, std::string{entry.key}.c_str(), "", entry.field(*info),
                             static_cast<int>(entry.size));
    }
    Conf_Dir_Free(book);
    return found ? 0 : USER_GROUP_DB_NOT_FOUND;
}

int store_entry(const USER_GROUP_DB_INFO *info) {
    USER_GROUP_DB_INFO copy = *info;
    const auto name = record_text(copy.name);
    if (!name || name->empty() || !storable(*name) || contains_any(*name, "[]"))
        return -1;
    for (const Entry &entry : entries) {
        const auto value = record_text(entry.field(copy), entry.size);
        if (!value || !storable(*value))
            return -1;
    }
    for (const Entry &entry : entries)
        if (Conf_Set_Field(unit_book, copy.name, std::string{entry.key}.c_str(), entry.field(copy)) < 0)
            return -1;
    return 0;
}

} // namespace

int Address_Book_Query_By_Name(const char *path, const char *name, USER_GROUP_DB_INFO *info) {
    return query(path, name, info);
}

int User_Group_DB_Query_By_Name(const char *name, USER_GROUP_DB_INFO *info) {
    return query(unit_book, name, info);
}

int User_Group_DB_Update_Info(const USER_GROUP_DB_INFO *info) {
    USER_GROUP_DB_INFO found;
    if (!info)
        return -1;
    if (const int result = query(unit_book, info->name, &found); result != 0)
        return result;
    return store_entry(info);
}

int User_Group_DB_Add_Info(const USER_GROUP_DB_INFO *info) {
    USER_GROUP_DB_INFO found;
    if (!info || query(unit_book, info->name, &found) != USER_GROUP_DB_NOT_FOUND)
        return -1;
    return store_entry(info);
}

int Get_System_User_Email(const char *user, char *buffer, int size) {
    USER_GROUP_DB_INFO found;
    if (!buffer || size < 1 || query(unit_book, user, &found) != 0)
        return -1;
    const std::string_view email = field_text(found.email);
    return !email.empty() && copy_whole_text(buffer, size, email) ? 0 : -1;
}
