#include <ostra/sharing/sshd_config.h>

#include "sharing/render_sshd.h"
#include "sharing/sshd_items.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <fcntl.h>

using namespace ostra;

namespace {

constexpr char lock_path[] = "/var/lock/sshd_user_config.lock";
constexpr char allow_users[] = "AllowUsers";

/// The list that the calls of a process share; see the header.
SSHD_ITEM *root_item = nullptr;

bool is_fixed(std::string_view name) {
    return std::ranges::any_of(sshd_default_items, [&](const SshdDefault &row) { return row.name == name; });
}

SSHD_ITEM **last_link() {
    SSHD_ITEM **link = &root_item;
    while (*link)
        link = &(*link)->next;
    return link;
}

SSHD_VALUE *find_value(SSHD_VALUE *values, std::string_view value) {
    for (; values; values = values->next)
        if (value == values->value)
            return values;
    return nullptr;
}

/// The words of a line: blanks and tabs separate them, and double quotes hold one with blanks in it.
std::vector<std::string> tokens_of(std::string_view line) {
    std::vector<std::string> tokens;
    for (line = trim_left(line, blanks); !line.empty(); line = trim_left(line, blanks)) {
        if (line.front() == '"') {
            const size_t close = line.find('"', 1);
            if (close != 1)
                tokens.emplace_back(line.substr(1, close == line.npos ? line.npos : close - 1));
            line.remove_prefix(close == line.npos ? line.size() : close + 1);
            continue;
        }
        const size_t end = std::min(line.find_first_of(blanks), line.size());
        tokens.emplace_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return tokens;
}

void parse_line(std::string_view line) {
    if (line.empty() || line.front() == '#')
        return;
    const std::vector<std::string> tokens = tokens_of(line);
    if (tokens.empty() || !sshd_add_item(tokens.front().c_str()))
        return;
    for (size_t i = 1; i < tokens.size(); ++i)
        sshd_add_value(tokens.front().c_str(), tokens[i].c_str());
}

/// The list as plain data, for its file.
std::vector<SshdItem> listed_items() {
    std::vector<SshdItem> items;
    for (const SSHD_ITEM *item = root_item; item; item = item->next) {
        SshdItem &listed = items.emplace_back(SshdItem{item->name, {}});
        for (const SSHD_VALUE *value = item->values; value; value = value->next)
            listed.values.emplace_back(value->value);
    }
    return items;
}

std::string render_items() { return render_sshd_user_config(listed_items()); }

/// Adds the items of the file, which is made when it is missing, to the list. The caller holds the lock.
bool load_items(const char *path) {
    if (const Fd created = open_fd(path, O_WRONLY | O_CREAT | O_APPEND, 0644); !created)
        return false;
    const auto text = read_file(path);
    if (!text)
        return false;
    for (const std::string_view line : split_lines(*text))
        parse_line(trim_right(line, "\r"));
    return true;
}

LockFile lock_user_config() { return LockFile{lock_path, LockMode::exclusive, 0644}; }

/// Runs one AllowUsers change between a parse and a write of the list, which it always releases. The lock is
/// held from the reading to the writing, so that no other process's change is lost between them.
template <typename Change>
int change_allowed_users(Change change) {
    const LockFile lock = lock_user_config();
    const bool changed = load_items(OSTRA_SSHD_USER_CONFIG) && change() &&
                         replace_file(OSTRA_SSHD_USER_CONFIG, render_items());
    sshd_fin_config();
    return changed ? 0 : -1;
}

bool is_account(const char *name) { return name && *name && is_sshd_word(name); }

} // namespace

SSHD_ITEM *sshd_get_root_item() { return root_item; }

int sshd_init_config(const char *path) {
    if (!path)
        return -1;
    const LockFile lock = lock_user_config();
    return load_items(path) ? 0 : -1;
}

int sshd_apply_config(const char *path) {
    if (!path)
        return -1;
    const LockFile lock = lock_user_config();
    return replace_file(path, render_items()) ? 0 : -1;
}

int sshd_fin_config() {
    sshd_free_items(std::exchange(root_item, nullptr));
    return 0;
}

SSHD_ITEM *sshd_get_item(const char *name) {
    for (SSHD_ITEM *item = root_item; name && item; item = item->next)
        if (std::string_view{name} == item->name)
            return item;
    return nullptr;
}

SSHD_ITEM *sshd_add_item(const char *name) {
    // A name with a leading "#" would be written as a comment.
    if (!name || !*name || *name == '#' || contains_any(name, " ") || !is_sshd_word(name) || is_fixed(name) ||
        sshd_get_item(name))
        return nullptr;
    auto *item = allocate<SSHD_ITEM>();
    if (!item || !(item->name = malloc_copy(name))) {
        std::free(item);
        return nullptr;
    }
    *last_link() = item;
    return item;
}

int sshd_add_value(const char *name, const char *value) {
    // An empty value could not be written back.
    if (!value || !*value || !is_sshd_word(value))
        return -1;
    SSHD_ITEM *item = sshd_get_item(name);
    if (!item && !(item = sshd_add_item(name)))
        return -1;
    if (find_value(item->values, value))
        return -1;
    SSHD_VALUE **link = &item->values;
    while (*link)
        link = &(*link)->next;
    auto *added = allocate<SSHD_VALUE>();
    if (!added || !(added->value = malloc_copy(value))) {
        std::free(added);
        return -1;
    }
    *link = added;
    return 0;
}

int sshd_remove_value(const char *name, const char *value) {
    SSHD_ITEM *item = sshd_get_item(name);
    if (!item || !value)
        return -1;
    for (SSHD_VALUE **link = &item->values; *link; link = &(*link)->next)
        if (std::string_view{value} == (*link)->value) {
            SSHD_VALUE *gone = std::exchange(*link, (*link)->next);
            gone->next = nullptr;
            sshd_free_values(gone);
            return 0;
        }
    return -1;
}

int sshd_remove_item(const char *name) {
    for (SSHD_ITEM **link = &root_item; name && *link; link = &(*link)->next)
        if (std::string_view{name} == (*link)->name) {
            SSHD_ITEM *gone = std::exchange(*link, (*link)->next);
            gone->next = nullptr;
            sshd_free_items(gone);
            break;
        }
    return 0;
}

int sshd_get_value_count(const SSHD_VALUE *values) {
    int count = 0;
    for (; values; values = values->next)
        ++count;
    return count;
}

void sshd_dump_all() {}

void sshd_free_values(SSHD_VALUE *values) {
    while (values) {
        std::free(values->value);
        std::free(std::exchange(values, values->next));
    }
}

void sshd_free_items(SSHD_ITEM *items) {
    while (items) {
        std::free(items->name);
        sshd_free_values(items->values);
        std::free(std::exchange(items, items->next));
    }
}

int List_Sshd_Allowed_Users(SSHD_USER_NAME **names) {
    if (!names || sshd_init_config(OSTRA_SSHD_USER_CONFIG) != 0) {
        sshd_fin_config();
        return -1;
    }
    int count = 0;
    if (const SSHD_ITEM *item = sshd_get_item(allow_users)) {
        std::vector<std::string_view> users;
        for (const SSHD_VALUE *value = item->values; value; value = value->next)
            users.emplace_back(value->value);
        count = hand_over_names(users, names);
    }
    sshd_fin_config();
    return count;
}

int Update_Sshd_Allowed_User(const SSHD_USER_NAME *names, int count) {
    if (count > 0 && !names)
        return -1;
    return change_allowed_users([&] {
        if (const SSHD_ITEM *item = sshd_get_item(allow_users))
            while (item->values)
                sshd_remove_value(allow_users, item->values->value);
        else if (!sshd_add_item(allow_users))
            return false;
        for (int i = 0; i < count; ++i)
            if (sshd_add_value(allow_users, std::string{field_text(names[i].name)}.c_str()) != 0)
                return false;
        return true;
    });
}

int Add_Sshd_Allowed_User(const char *name) {
    if (!is_account(name))
        return -1;
    return change_allowed_users([&] {
        const SSHD_ITEM *item = sshd_get_item(allow_users);
        return (item && find_value(item->values, name)) || sshd_add_value(allow_users, name) == 0;
    });
}

int Remove_Sshd_Allowed_User(const char *name) {
    if (!name)
        return -1;
    return change_allowed_users([&] {
        sshd_remove_value(allow_users, name);
        return true;
    });
}
