#include <ostra/accounts/directory_accounts.h>

#include "accounts/directory.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <mutex>
#include <ostra/platform/random_text.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace ostra;

namespace {

constexpr Switch cache_enabled = Key{"LDAP", "Cache Enable"}.as_switch(Default::on, OnWhen::exactly_true);
constexpr Number cache_timeout = Key{"LDAP", "Cache Timeout"}.as_number(600);

constexpr char user_list_cache[] = "/tmp/ldap_user_list_cache";
constexpr char cache_lock[] = "/tmp/ldap_user_cache_lock";
constexpr size_t longest_listed_name = 32;
constexpr int out_of_memory = -9;
constexpr std::string_view directory_prefix = "LDAP+";

/// True for a plain file that only this process's user may have written. Any user may put files into
/// "/tmp": a list or a lock that is not the system's own is removed, never trusted.
bool is_own_file(const struct stat &info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 022) == 0;
}

/// The cache's status when the system wrote it.
std::optional<struct stat> own_cache() {
    struct stat info {};
    if (lstat(user_list_cache, &info) != 0)
        return std::nullopt;
    if (!is_own_file(info)) {
        (void)remove_file(user_list_cache);
        return std::nullopt;
    }
    return info;
}

bool cache_is_fresh() {
    const auto info = own_cache();
    if (!info)
        return false;
    const time_t age = std::time(nullptr) - info->st_mtime;
    return age >= 0 && age <= cache_timeout.get();
}

/// The lock that a process holds while it rebuilds the cache; closing it releases it. Only the system's
/// user may open it at all: whoever may read it may take a read lock, which keeps every rebuilder out. A FIFO
/// put there is not waited on.
Fd open_cache_lock() {
    Fd lock = open_fd(cache_lock, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    if (!lock || fstat(lock.get(), &info) != 0 || !is_own_file(info) || (info.st_mode & 077) != 0) {
        lock.reset();
        (void)remove_file(cache_lock);
        lock = open_fd(cache_lock, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    }
    return lock;
}

bool locked_by_another(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

/// Waits while another process rebuilds the cache. True when the cache is there to be used whatever its
/// age, false when the rebuilder is gone. A lock that cannot be opened at first shows no rebuilder.
bool wait_for_rebuilder() {
    for (bool first = true;; first = false) {
        const Fd lock = open_cache_lock();
        if (lock ? !locked_by_another(lock.get()) : first)
            return false;
        if (own_cache())
            return true;
        sleep(1);
    }
}

bool on_page(int position, const USER_LIST_QUERY &query) {
    return (query.start == 0 && query.end == 0) || (position > query.start && position <= query.end);
}

bool matches(const USER_LIST_QUERY &query, std::string_view name, std::string_view comment) {
    return search_matches(query.search_mode, field_text(query.search), name, comment);
}

/// The new cache, written beside the old one and renamed over it, so that readers never see half a list.
class CacheWriter {
public:
    CacheWriter() {
        char random[9];
        if (Get_Random_String(random, 8) != 0)
            return;
        path_ = fmt::format("/tmp/{}.tmp", random);
        file_ = open_fd(path_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    }
    ~CacheWriter() {
        if (file_)
            (void)remove_file(path_);
    }
    CacheWriter(const CacheWriter &) = delete;
    CacheWriter &operator=(const CacheWriter &) = delete;

    void add(std::string_view name, std::string_view comment) {
        if (file_ && !write_all(file_.get(), fmt::format("{}:{}\n", name, comment))) {
            file_.reset();
            (void)remove_file(path_);
        }
    }
    void install() {
        if (file_ && fsync(file_.get()) == 0 && rename(path_.c_str(), user_list_cache) == 0)
            file_.reset();
    }

private:
    std::string path_;
    Fd file_;
};

// Threads of one process share its lock, which fcntl cannot tell apart.
std::mutex rebuilding;

int hand_over_rows(const std::vector<LDAP_USER_DATA> &rows, LDAP_USER_DATA **array) {
    auto *copy = allocate<LDAP_USER_DATA>(rows.empty() ? 1 : rows.size());
    if (!copy)
        return out_of_memory;
    std::copy(rows.begin(), rows.end(), copy);
    *array = copy;
    return static_cast<int>(rows.size());
}

int enumerate_users(USER_LIST_QUERY &query, LDAP_USER_DATA **rows, bool caching) {
    std::unique_lock<std::mutex> in_process;
    Fd lock;
    std::optional<CacheWriter> cache;
    if (caching) {
        in_process = std::unique_lock{rebuilding};
        lock = open_cache_lock();
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (lock)
            (void)fcntl(lock.get(), F_SETLKW, &whole);
        cache.emplace();
    }
    const bool searching = query.search[0] != '\0';
    std::vector<LDAP_USER_DATA> kept;
    int position = 0;
    int found = 0;
    const bool walked = directory::for_each_user([&](const passwd &user) {
        ++position;
        const std::string_view name = user.pw_name;
        const std::string_view comment = or_empty(user.pw_gecos);
        if (name.size() > longest_listed_name)
            return;
        if (cache)
            cache->add(name, comment);
        if (searching && !matches(query, name, comment))
            return;
        if (on_page(searching ? ++found : position, query)) {
            LDAP_USER_DATA row{};
            copy_text(row.name, name);
            copy_text(row.comment, comment);
            kept.push_back(row);
        }
    });
    query.total = searching ? found : position;
    if (cache && walked)
        cache->install();
    return hand_over_rows(kept, rows);
}

int from_cache(USER_LIST_QUERY &query, LDAP_USER_DATA **rows) {
    if (query.start < 0 || query.end < 0 || query.start > query.end)
        return -1;
    if (query.start == 0 && query.end == 0)
        query.all = 1;
    LDAP_USER_DATA *answer = nullptr;
    const int count = Get_NAS_User_List_From_Cache(user_list_cache, &query, &answer);
    if (!answer)
        return enumerate_users(query, rows, true);
    *rows = answer;
    return count;
}

/// Copies the names of the rows into slots of `Slot` bytes for the caller.
template <size_t Slot>
int hand_over_name_slots(const std::vector<std::string_view> &names, char **array) {
    if (names.empty()) {
        *array = nullptr;
        return 0;
    }
    auto *slots = static_cast<char *>(std::calloc(names.size(), Slot));
    if (!slots)
        return out_of_memory;
    for (size_t i = 0; i < names.size(); ++i)
        copy_text(slots + i * Slot, Slot, names[i]);
    *array = slots;
    return static_cast<int>(names.size());
}

int user_list(bool refresh, char **names, int start, int end, const char *search, int *total) {
    if (!names)
        return -1;
    USER_LIST_QUERY query{};
    query.refresh = refresh ? 1 : 0;
    query.start = start;
    query.end = end;
    copy_text(query.search, or_empty(search));
    LDAP_USER_DATA *rows = nullptr;
    const int count = Get_LDAP_User_Datas(&query, &rows);
    const Malloced<LDAP_USER_DATA> owned{rows};
    if (count < 0 || !rows)
        return count;
    std::vector<std::string_view> listed;
    listed.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        listed.emplace_back(field_text(rows[i].name));
    store(total, query.total);
    return hand_over_name_slots<33>(listed, names);
}

/// Gives `name` the directory's spelling of it, which has as many characters.
void adopt_spelling(char *name, std::string_view spelling) {
    if (spelling.size() == std::strlen(name))
        std::memcpy(name, spelling.data(), spelling.size());
}

/// The spelling of the first directory account whose name equals `name` in any letter case.
template <typename Walk>
std::optional<std::string> directory_spelling(std::string_view name, Walk walk) {
    std::optional<std::string> spelling;
    (void)walk([&](std::string_view candidate) {
        if (!spelling && compare_case_string(std::string{candidate}.c_str(), std::string{name}.c_str()) == 0)
            spelling = candidate;
    });
    return spelling;
}

} // namespace

int get_local_user() { return directory::local_users(); }
int get_local_group() { return directory::local_groups(); }

int Get_LDAP_User_Datas(USER_LIST_QUERY *query, LDAP_USER_DATA **rows) {
    if (!query || !rows)
        return -1;
    if (query->refresh == 1)
        (void)remove_file(user_list_cache);
    if (query->start < 0 || query->end < 0)
        return -1;
    if (query->start > query->end)
        return 0;
    if (!cache_enabled.get())
        return enumerate_users(*query, rows, false);
    if (wait_for_rebuilder() || cache_is_fresh())
        return from_cache(*query, rows);
    return enumerate_users(*query, rows, true);
}

int Get_LDAP_User_List_V2(char **names, int start, int end, const char *search, int *total) {
    return user_list(false, names, start, end, search, total);
}

int Get_LDAP_User_List_Refresh_V2(char **names, int start, int end, const char *search, int *total) {
    (void)remove_file(user_list_cache);
    return user_list(false, names, start, end, search, total);
}

int Get_LDAP_Group_List_V2(char **names, int start, int end, const char *search, int *total) {
    if (!names || start < 0 || end < 0)
        return -1;
    if (start > end)
        return 0;
    const std::string_view wanted = or_empty(search);
    USER_LIST_QUERY page{};
    page.start = start;
    page.end = end;
    std::vector<std::string> kept;
    int counted = 0;
    (void)directory::for_each_group([&](const group &entry) {
        const std::string_view name = entry.gr_name;
        if (!wanted.empty() && !contains_ignoring_case(name, wanted))
            return;
        if (on_page(++counted, page))
            kept.emplace_back(name);
    });
    store(total, counted);
    return hand_over_name_slots<257>({kept.begin(), kept.end()}, names);
}

int Get_Exact_LDAP_User_Name(char *name) {
    if (!name)
        return 0;
    if (const auto known = directory::user_named(name); known && !directory::is_local_user(*known)) {
        adopt_spelling(name, *known);
        return 1;
    }
    const auto spelling = directory_spelling(name, [](auto visit) {
        return directory::for_each_user([&](const passwd &user) { visit(user.pw_name); });
    });
    if (!spelling)
        return 0;
    adopt_spelling(name, *spelling);
    return 1;
}

int Get_Exact_LDAP_Group_Name(char *name) {
    if (!name)
        return 0;
    const auto spelling = directory_spelling(name, [](auto visit) {
        return directory::for_each_group([&](const group &entry) { visit(entry.gr_name); });
    });
    if (!spelling)
        return 0;
    adopt_spelling(name, *spelling);
    return 1;
}

int Get_LDAP_User_UID(const char *name) {
    if (!name)
        return -1;
    char exact[longest_listed_name + 1]{};
    copy_text(exact, name);
    (void)Get_Exact_LDAP_User_Name(exact);
    std::optional<uid_t> uid;
    (void)directory::for_each_user([&](const passwd &user) {
        if (!uid && std::string_view{user.pw_name} == exact)
            uid = user.pw_uid;
    });
    return uid ? static_cast<int>(*uid) : -1;
}

int Is_LDAP_User(const char *name) { return or_empty(name).starts_with(directory_prefix) ? 1 : 0; }
int Is_LDAP_Group(const char *name) { return or_empty(name).starts_with(directory_prefix) ? 1 : 0; }
