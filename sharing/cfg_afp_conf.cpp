#include <ostra/sharing/afp.h>

#include "sharing/share_list.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <fmt/core.h>
#include <ostra/accounts/ldap_client.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/share_options.h>
#include <ostra/sharing/time_machine.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Text cnid_scheme{"Appletalk", "CNID", "cdb"};
constexpr Number splice_size{"Appletalk", "splice size", 16384};
constexpr Number tm_splice{"TimeMachine", "use splice", 0};
constexpr Text ldap_root_dn{"LDAP", "rootbindn"};
constexpr Text ldap_host{"LDAP", "host"};
constexpr Text ldap_user_base{"LDAP", "nss_base_passwd"};
constexpr Text ldap_group_base{"LDAP", "nss_base_group"};
constexpr char ldap_secret[] = "/etc/config/nss_ldap.ensecret";
constexpr char mount_table[] = "/proc/mounts";

struct Mount {
    std::string point;
    std::string options;
};

struct AfpSettings {
    std::string veto;
    bool splice;
    bool time_machine;
    int tm_storage_type;
    long long tm_capacity;
    std::string scheme;
    int splice_size;
    int tm_splice;
    int slash;
    bool ldap;
    bool acl;
    std::vector<Mount> mounts;
};

void print(FILE *stream, std::string_view line) { fmt::print(stream, "{}\n", line); }

std::vector<Mount> read_mounts() {
    std::vector<Mount> mounts;
    const std::string table = read_file(mount_table).value_or("");
    for (const std::string_view line : split_lines(table)) {
        const std::vector<std::string_view> fields = split_words(line, " ");
        std::string point{fields.size() > 1 ? fields[1] : ""};
        if (fields.size() > 3 && unescape_octal_path(point.data())) {
            point.resize(std::strlen(point.data())); // the escapes took more room than what they stand for
            mounts.push_back({std::move(point), std::string{fields[3]}});
        }
    }
    return mounts;
}

AfpSettings gather_afp_settings() {
    return {.veto = factory_veto_list.get(),
            .splice = Is_AFP_Use_Splice() != 0,
            .time_machine = Is_Time_Machine_Enabled() != 0,
            .tm_storage_type = Get_Time_Machine_Storage_Type(),
            .tm_capacity = Get_Time_Machine_Capacity(),
            .scheme = cnid_scheme.get(),
            .splice_size = splice_size.get(),
            .tm_splice = tm_splice.get(),
            .slash = Get_Profile_Boolean("Appletalk", "Convert to SMB Slash", 0),
            .ldap = Is_LDAP_Enable() != 0,
            .acl = Is_ACL_Enabled() != 0,
            .mounts = read_mounts()};
}

/// The folder that the volume's own mount table entry must cover: a link is judged by its target. Nothing
/// for a folder without the bits 0200, 0010 and 0002, which the server's setup has always taken for
/// searchable without looking at the mounts.
std::optional<std::string> folder_to_judge(const char *path) {
    struct stat info {};
    if (lstat(path, &info) == 0 && (info.st_mode & (0200 | 0010 | 0002)) == 0)
        return std::nullopt;
    if (S_ISLNK(info.st_mode))
        if (const auto target = read_link(path))
            return *target;
    return path;
}

bool covers(std::string_view point, std::string_view path) {
    return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

// The longest mount point is the volume itself, where an outer mount such as /share covers it too.
const Mount *volume_of(const std::vector<Mount> &mounts, std::string_view path) {
    const Mount *found = nullptr;
    for (const Mount &mount : mounts)
        if (covers(mount.point, path) && (!found || mount.point.size() >= found->point.size()))
            found = &mount;
    return found;
}

int volume_db(FILE *stream, const char *path, std::string_view scheme, const std::vector<Mount> &mounts) {
    const auto folder = folder_to_judge(path);
    if (!folder)
        return 1;
    int searchable = 1;
    if (const Mount *mount = volume_of(mounts, *folder)) {
        if (scheme == "dbd")
            fmt::print(stream, "vol dbpath = {}\n", mount->point);
        if (std::ranges::count(split(mount->options, ','), std::string_view{"ro"})) {
            print(stream, "read only = yes");
            print(stream, "cnid scheme = last");
            searchable = 0;
        }
    }
    if (searchable && scheme != "cdb")
        fmt::print(stream, "cnid scheme = {}\n", scheme);
    return searchable;
}

// netatalk has no escapes: a name that would end its section or its quotes is refused. The user lists
// are checked as they are written, since walking a long share list twice costs more than the rest.
bool fits_afp_conf(const std::vector<ListedShare> &shares) {
    return std::ranges::none_of(shares, [](const ListedShare &share) {
        return contains_any(share.name, "[]\r\n") || has_line_break(share.path);
    });
}

/// The line `key = "a","b"`, or nothing when a name would leave its quotes.
template <typename Names>
std::optional<std::string> acl_line(std::string_view key, const Names &names) {
    const bool user_variable = key != "invalid users";
    std::string line = fmt::format("{} = ", key);
    bool first = true;
    for (const std::string_view name : names) {
        if (contains_any(name, "\"\r\n"))
            return std::nullopt;
        line.append(first ? "\"" : ",\"").append(user_variable && name == "%U" ? "%u" : name).append("\"");
        first = false;
    }
    line += '\n';
    return line;
}

bool named(const ListedShare &share, std::string_view name) { return equals_ignoring_case(share.name, name); }

void write_size_limit(FILE *stream, const AfpSettings &settings) {
    if (settings.tm_capacity > 0)
        fmt::print(stream, "vol size limit = {}\n",
                   static_cast<unsigned long long>(settings.tm_capacity) * 1024);
    if (settings.tm_splice == 0)
        print(stream, "use splice = 0");
}

void write_home_body(FILE *stream, const std::string &homes_path, const AfpSettings &settings) {
    print(stream, "home name = %u");
    print(stream, "path =");
    fmt::print(stream, "basedir regex = {}\n", homes_path);
    if (settings.time_machine && settings.tm_storage_type == 2)
        write_size_limit(stream, settings);
    print(stream, "rolist = %u");
    print(stream, "rwlist= %u");
    print(stream, "valid users = %u");
    print(stream, "invalid users = \"guest\"");
}

bool write_share_body(FILE *stream, const ListedShare &share) {
    fmt::print(stream, "path = {}\n", share.path);
    for (const auto &[key, names] : {std::pair{"invalid users", &share.invalid},
                                     {"rolist", &share.read_only},
                                     {"rwlist", &share.read_write},
                                     {"valid users", &share.valid}}) {
        const auto line = acl_line(key, *names);
        if (!line)
            return false;
        fputs(line->c_str(), stream);
    }
    return true;
}

const std::string *home_folder_path(const std::vector<ListedShare> &shares) {
    const auto homes = std::ranges::find(shares, "homes", &ListedShare::name);
    return homes == shares.end() ? nullptr : &homes->path;
}

bool is_written(const ListedShare &share, const std::string *homes_path, const AfpSettings &settings) {
    if (named(share, "printers") || Is_Share_MSDFS_Root(share.name.c_str()))
        return false;
    if (named(share, "TMBackup"))
        return settings.time_machine && settings.tm_storage_type == 1;
    return !named(share, "home") || homes_path;
}

bool write_volume(FILE *stream, const ListedShare &share, const std::string *homes_path,
                  const AfpSettings &settings) {
    fmt::print(stream, "[{}]\n", share.name);
    if (named(share, "home"))
        write_home_body(stream, *homes_path, settings);
    else if (!write_share_body(stream, share))
        return false;

    const bool acls = settings.acl && No_Support_ACL(share.name.c_str()) == 0;
    print(stream, acls ? "file perm = 0770" : "file perm = 0666");
    print(stream, acls ? "directory perm = 0770" : "directory perm = 0777");
    print(stream, "follow symlinks = no");
    if (named(share, "TMBackup"))
        write_size_limit(stream, settings);
    if (share.no_splice)
        print(stream, "use splice = 0");
    fmt::print(stream, "acls = {}\n", acls ? "yes" : "no");

    if (named(share, "Zeesync") || is_iso_share(share.path.c_str())) {
        print(stream, "read only = yes");
        print(stream, "use splice = 0");
    } else {
        if (volume_db(stream, share.path.c_str(), settings.scheme, settings.mounts) == 1)
            print(stream, "search db = yes");
        if (share.path.starts_with("/share/external/"))
            print(stream, "use splice = 0");
        else if (settings.time_machine)
            print(stream, "time machine = yes");
    }
    print(stream, "delete veto files = yes");
    return true;
}

/// False when a share cannot be written.
bool render(FILE *stream, const AfpSettings &settings, const std::vector<ListedShare> &shares) {
    write_afp_conf_global(stream);
    if (settings.ldap)
        write_afp_ldap_conf(stream);
    fmt::print(stream, "uam list = uams_passwd.so uams_gss.so uams_guest.so {}\n",
               Is_Appletalk_DHX2_Enabled() == 1 ? "uams_dhx2_pam.so" : "uams_dhx_pam.so");
    fmt::print(stream, "veto files = {}\n", settings.veto);
    print(stream, "veto message = yes");
    fmt::print(stream, "use splice = {}\n", settings.splice ? 1 : 0);
    fmt::print(stream, "splice size = {}\n", settings.splice_size);
    if (settings.slash)
        fmt::print(stream, "convert to smb slash = {}\n", settings.slash);
    const std::string *homes_path = home_folder_path(shares);
    for (const ListedShare &share : shares)
        if (is_written(share, homes_path, settings) && !write_volume(stream, share, homes_path, settings))
            return false;
    return true;
}

/// A stream into memory, for the writers that the caller can also point at a file.
class TextStream {
public:
    TextStream() : stream_{open_memstream(&text_, &size_)} {}
    ~TextStream() {
        if (stream_)
            fclose(stream_);
        std::free(text_);
    }
    TextStream(const TextStream &) = delete;
    TextStream &operator=(const TextStream &) = delete;

    FILE *get() const { return stream_; }
    std::optional<std::string> text() {
        if (!stream_ || fflush(stream_) != 0 || ferror(stream_))
            return std::nullopt;
        return std::string{text_, size_};
    }

private:
    char *text_ = nullptr;
    size_t size_ = 0;
    FILE *stream_;
};

} // namespace

int write_afp_conf_global(FILE *stream) {
    if (!stream)
        return -1;
    for (const char *line : {"[Global]", "uam path = /usr/local/etc/netatalk/uams", "max connections = 256",
                             "tcprcvbuf = 262144", "tcpsndbuf = 262144", "server quantum = 262144",
                             "zeroconf = no", "guest account = guest"})
        print(stream, line);
    return 0;
}

int write_afp_ldap_conf(FILE *stream) {
    if (!stream)
        return -1;
    print(stream, "ldap auth method = simple");
    fmt::print(stream, "ldap auth dn = {}\n", ldap_root_dn.get());
    const auto secret = read_file(ldap_secret);
    if (!secret)
        return -1;
    std::string_view password = std::string_view{*secret}.substr(0, 255);
    if (password.ends_with('\n'))
        password.remove_suffix(1);
    if (has_line_break(password))
        return -1;
    fmt::print(stream, "ldap auth pw = {}\n", password);
    fmt::print(stream, "ldap server = {}\n", ldap_host.get());
    fmt::print(stream, "ldap userbase = {}\n", ldap_user_base.get());
    print(stream, "ldap userscope = one");
    fmt::print(stream, "ldap groupbase = {}\n", ldap_group_base.get());
    for (const char *line : {"ldap groupscope = one", "ldap uuid attr = apple-generateduid",
                             "ldap name attr = uid", "ldap group attr = cn"})
        print(stream, line);
    return 0;
}

int write_afp_acl(FILE *stream, const char *key, const SMB_USER_INFO *names) {
    if (!stream || !key)
        return -1;
    std::vector<std::string_view> listed;
    for (; names; names = names->next)
        listed.push_back(field_text(names->name));
    const auto line = acl_line(key, listed);
    if (!line)
        return -1;
    fwrite(line->data(), 1, line->size(), stream);
    return static_cast<int>(listed.size());
}

const char *get_home_folder_path(const SMB_SHARE_INFO *shares) {
    for (; shares; shares = shares->next)
        if (field_text(shares->name) == "homes")
            return shares->path;
    return nullptr;
}

char *unescape_octal_path(char *text) {
    if (!text)
        return nullptr;
    char *out = text;
    for (const char *in = text; *in; ++out) {
        if (*in != '\\') {
            *out = *in++;
            continue;
        }
        if (in[1] != '0' || !is_one_of(in[2], "01234567") || !is_one_of(in[3], "01234567"))
            return nullptr;
        *out = static_cast<char>((in[2] - '0') * 8 + (in[3] - '0'));
        in += 4;
    }
    *out = '\0';
    return text;
}

int write_afp_volume_db(FILE *stream, const char *path, const char *scheme) {
    if (!stream || !path)
        return -1;
    return volume_db(stream, path, or_empty(scheme), read_mounts());
}

int Create_AFP_Conf(const char *path) {
    if (!path)
        return -1;
    const std::vector<ListedShare> shares = list_shares();
    const AfpSettings settings = gather_afp_settings();
    std::optional<std::string> text;
    if (fits_afp_conf(shares)) {
        TextStream stream;
        if (stream.get() && render(stream.get(), settings, shares))
            text = stream.text();
    }
    return text && replace_file(path, *text, owner_only) ? 0 : -1;
}

int Reconfig_AFP() {
    if (Create_AFP_Conf(OSTRA_AFP_CONFIG) != 0)
        return 0;
    return reload_appletalk();
}
