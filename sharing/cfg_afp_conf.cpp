/*
 * Gathers the settings, shares and mounts that the AFP server's configuration depends on, and
 * passes them to render functions that produce the text. Create_AFP_Conf takes the whole path:
 * gather_afp collects the input, render_afp turns it into one text, and replace_file puts that in
 * place. The write_afp functions render single parts into a stream that the caller owns. Whether a
 * share's folder is searchable is judged from the mount table, through volume_db_of.
 */
#include <ostra/sharing/afp.h>

#include "core/ini_file.h"
#include "core/keys/main_conf.h"
#include "core/share_list.h"
#include "sharing/render_afp.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <ostra/accounts/ldap_client.h>
#include <ostra/platform/volumes.h>
#include <ostra/sharing/share_options.h>
#include <ostra/sharing/time_machine.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Text cnid_scheme = Key{"Appletalk", "CNID"}.as_text("cdb");
constexpr Number splice_size = Key{"Appletalk", "splice size"}.as_number(16384);
constexpr Key slash_key{"Appletalk", "Convert to SMB Slash"};
constexpr Switch smb_slash = slash_key.as_switch(Default::off, OnWhen::boolean);
constexpr Number tm_splice = Key{"TimeMachine", "use splice"}.as_number(0);
constexpr Text ldap_root_dn = keys::ldap_root_bind_dn.as_text();
constexpr Text ldap_host = keys::ldap_host.as_text();
constexpr Text ldap_user_base = keys::ldap_user_base.as_text();
constexpr Text ldap_group_base = keys::ldap_group_base.as_text();
/// A share that only points at others (`share.in(name)`), which is no volume.
constexpr Switch msdfs_root = Key{"", "msdfs root", smb_conf}.as_switch(Default::off, OnWhen::is_yes);
constexpr char ldap_secret[] = "/etc/config/nss_ldap.ensecret";
constexpr char mount_table[] = "/proc/mounts";

struct Mount {
    std::string point;
    std::string options;
};

std::vector<Mount> read_mounts() {
    std::vector<Mount> mounts;
    const std::string table = read_file(mount_table).value_or("");
    for (const std::string_view line : split_lines(table)) {
        const std::vector<std::string_view> fields = split_words(line, " ");
        std::string point{fields.size() > 1 ? fields[1] : ""};
        // A row reads device, mount point, type, options, so fields 1 and 3 are needed. Rows with
        // fewer fields, or with an escape that unescape_octal_path refuses, are left out.
        if (fields.size() > 3 && unescape_octal_path(point.data())) {
            point.resize(std::strlen(point.data())); // the escapes took more room than what they stand for
            mounts.push_back({std::move(point), std::string{fields[3]}});
        }
    }
    return mounts;
}

/// The folder that the volume's own mount table entry must cover: a link is judged by its target. Nothing
/// for a folder without the bits 0200, 0010 and 0002, which the server's setup has always taken for
/// searchable without looking at the mounts.
std::optional<std::string> folder_to_judge(const char *path) {
    struct stat info {};
    // Mode 0500 has none of the three bits and gives nothing, while 0755 has two of them and goes
    // on. If lstat fails, the zeroed mode must not be taken for such a folder, hence the test of
    // its result.
    if (lstat(path, &info) == 0 && (info.st_mode & (0200 | 0010 | 0002)) == 0)
        return std::nullopt;
    // A link whose target cannot be read is judged by its own path.
    if (S_ISLNK(info.st_mode))
        if (const auto target = read_link(path))
            return *target;
    return path;
}

bool covers(std::string_view point, std::string_view path) {
    // The character after the mount point must end a path component: "/share/A" covers
    // "/share/A/x" but not "/share/AB". A root mount "/" does not cover "/share" by this test.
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

AfpVolumeDb volume_db_of(const char *path, const std::vector<Mount> &mounts) {
    const auto folder = folder_to_judge(path);
    // Three outcomes must stay apart: a folder not judged by mounts at all, one that no mount
    // covers, and one with a mount and its read-only state.
    if (!folder)
        return {.judged = false};
    const Mount *mount = volume_of(mounts, *folder);
    if (!mount)
        return {};
    // Options are compared whole after splitting at commas, so "errors=remount-ro" does not make a
    // volume read-only.
    return {.mount = AfpMount{mount->point, std::ranges::count(split(mount->options, ','), "ro") > 0}};
}

/// The directory login, with the password only when it can be written on its line.
AfpLdap gather_ldap(const IniFile &main) {
    AfpLdap ldap{.root_dn = ldap_root_dn.get(main),
                 .host = ldap_host.get(main),
                 .user_base = ldap_user_base.get(main),
                 .group_base = ldap_group_base.get(main)};
    if (const auto secret = read_file(ldap_secret)) {
        // At most 255 bytes are used, and the cut comes before the line feed is dropped. One
        // trailing line feed is allowed; a line break left after that would spill onto another
        // line, so the password is then not set.
        std::string_view password = std::string_view{*secret}.substr(0, 255);
        if (password.ends_with('\n'))
            password.remove_suffix(1);
        if (!has_line_break(password))
            ldap.password = password;
    }
    return ldap;
}

/// What the platform and the file system say of each share, asked only where the file needs the answer.
std::vector<AfpShare> gather_shares(bool acl, const std::vector<Mount> &mounts) {
    const IniFile smb{smb_conf};
    std::vector<AfpShare> shares;
    for (ListedShare &share : list_shares()) {
        AfpShare given{.share = std::move(share)};
        // These pointers are taken after the move, since moving a string can change where its text
        // lies. They must not be used after the push_back below, which moves the text again.
        const char *name = given.share.name.c_str();
        const char *path = given.share.path.c_str();
        given.msdfs_root = msdfs_root.in(name).get(smb);
        given.acl_supported = acl && no_acl_support(name, smb) == 0;
        // The share Zeesync is never treated as an image, whatever the facts say of its path.
        given.image = !equals_ignoring_case(name, "Zeesync") && is_iso_share(path);
        given.db = volume_db_of(path, mounts);
        shares.push_back(std::move(given));
    }
    return shares;
}

AfpInput gather_afp() {
    const IniFile main{main_config};
    AfpInput input{.veto = factory_veto_list.get(),
                   .splice = Is_AFP_Use_Splice() != 0,
                   .time_machine = Is_Time_Machine_Enabled() != 0,
                   .tm_storage_type = Get_Time_Machine_Storage_Type(),
                   .tm_capacity = Get_Time_Machine_Capacity(),
                   .scheme = cnid_scheme.get(main),
                   .splice_size = splice_size.get(main),
                   .tm_splice = tm_splice.get(main),
                   .slash = smb_slash.get(main) ? 1 : 0,
                   .dhx2 = Is_Appletalk_DHX2_Enabled() == 1,
                   .acl = Is_ACL_Enabled() != 0};
    // Directory settings are gathered only while LDAP is enabled; write_afp_ldap_conf gathers them
    // without asking.
    if (Is_LDAP_Enable())
        input.ldap = gather_ldap(main);
    // The mount table is read once here, so all shares are judged by the same state.
    input.shares = gather_shares(input.acl, read_mounts());
    return input;
}

bool put_text(FILE *stream, std::string_view text) {
    return fwrite(text.data(), 1, text.size(), stream) == text.size();
}

} // namespace

int write_afp_conf_global(FILE *stream) {
    if (!stream)
        return -1;
    put_text(stream, render_afp_global());
    return 0;
}

int write_afp_ldap_conf(FILE *stream) {
    if (!stream)
        return -1;
    // The text is written even when it is incomplete; the -1 tells the caller that something was
    // left out.
    const auto [text, complete] = render_afp_ldap(gather_ldap(IniFile{main_config}));
    put_text(stream, text);
    return complete ? 0 : -1;
}

int write_afp_acl(FILE *stream, const char *key, const SMB_USER_INFO *names) {
    if (!stream || !key)
        return -1;
    const AccountNames listed = account_names(names);
    const auto line = render_afp_acl(key, listed);
    // Without a rendered line nothing is written. Otherwise the result is the number of names,
    // which can be 0.
    if (!line)
        return -1;
    put_text(stream, *line);
    return static_cast<int>(listed.size());
}

const char *get_home_folder_path(const SMB_SHARE_INFO *shares) {
    // The name must be exactly "homes". The result points into the caller's list and is not to be
    // freed on its own.
    for (; shares; shares = shares->next)
        if (field_text(shares->name) == "homes")
            return shares->path;
    return nullptr;
}

char *unescape_octal_path(char *text) {
    if (!text)
        return nullptr;
    // Works in place, which is possible because four characters shrink to one and the output never
    // overtakes the input.
    char *out = text;
    for (const char *in = text; *in; ++out) {
        if (*in != '\\') {
            *out = *in++;
            continue;
        }
        // Only escapes that start with a zero are taken: "\040" gives 4 * 8 + 0 = 32, a space.
        // Anything else after a backslash returns null, with the text before it possibly rewritten
        // already.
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
    // Reads the mount table anew on each call. The result is 1 for a searchable volume, 0 for one
    // that is not and -1 for missing arguments.
    const auto [text, searchable] = render_afp_volume_db(volume_db_of(path, read_mounts()), or_empty(scheme));
    put_text(stream, text);
    return searchable ? 1 : 0;
}

int Create_AFP_Conf(const char *path) {
    if (!path)
        return -1;
    const auto text = render_afp(gather_afp());
    // The text is complete before the file is touched, so a failed rendering leaves the old file
    // in place. It can carry the directory password, hence owner_only.
    return text && replace_file(path, *text, owner_only) ? 0 : -1;
}

int Reconfig_AFP() {
    // A result of 0 can also mean that the file could not be made and no reload was tried;
    // otherwise the reload's own result is passed on.
    if (Create_AFP_Conf(OSTRA_AFP_CONFIG) != 0)
        return 0;
    return reload_appletalk();
}
