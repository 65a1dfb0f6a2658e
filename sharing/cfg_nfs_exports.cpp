#include <ostra/sharing/nfs_exports.h>

#include "core/events.h"
#include "core/file_edit.h"
#include "sharing/nfs_attributes.h"
#include "sharing/nfs_bind.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fmt/core.h>
#include <ostra/platform/encoders.h>
#include <ostra/platform/shares.h>
#include <ostra/sharing/nfs_service.h>
#include <ostra/sharing/nfs_settings.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(NFS_EXPORT_ROW) == 433);

namespace {

using Rows = std::vector<NFS_EXPORT_ROW>;

constexpr std::string_view mtp_prefix = "/share/mtp_external/";

/// A text field of a row, and the section whose list fills it.
struct RowField {
    const char *attribute;
    size_t offset;
    size_t width;

    char *in(NFS_EXPORT_ROW &row) const { return reinterpret_cast<char *>(&row) + offset; }
    /// The text of the field, which may fill it to the brim without a NUL.
    std::string_view text(const NFS_EXPORT_ROW &row) const {
        const char *field = reinterpret_cast<const char *>(&row) + offset;
        return {field, strnlen(field, width)};
    }
};

constexpr RowField row_fields[] = {
    {"AllowIP", offsetof(NFS_EXPORT_ROW, host), sizeof NFS_EXPORT_ROW::host},
    {"Auth_sys", offsetof(NFS_EXPORT_ROW, sys), sizeof NFS_EXPORT_ROW::sys},
    {"Auth_krb5", offsetof(NFS_EXPORT_ROW, krb5), sizeof NFS_EXPORT_ROW::krb5},
    {"Auth_krb5i", offsetof(NFS_EXPORT_ROW, krb5i), sizeof NFS_EXPORT_ROW::krb5i},
    {"Auth_krb5p", offsetof(NFS_EXPORT_ROW, krb5p), sizeof NFS_EXPORT_ROW::krb5p},
    {"Permission", offsetof(NFS_EXPORT_ROW, permission), sizeof NFS_EXPORT_ROW::permission},
    {"SquashOption", offsetof(NFS_EXPORT_ROW, squash), sizeof NFS_EXPORT_ROW::squash},
    {"AnonUID", offsetof(NFS_EXPORT_ROW, anonuid), sizeof NFS_EXPORT_ROW::anonuid},
    {"AnonGID", offsetof(NFS_EXPORT_ROW, anongid), sizeof NFS_EXPORT_ROW::anongid},
    {"SubtreeCheck", offsetof(NFS_EXPORT_ROW, subtree), sizeof NFS_EXPORT_ROW::subtree},
    {"Authentication", offsetof(NFS_EXPORT_ROW, sec), sizeof NFS_EXPORT_ROW::sec},
};

/// What a share's entries share: the words of its options and its folder identity.
struct ShareOptions {
    std::string sync;
    std::string wdelay;
    std::string secure;
    std::string fsid;
};

/// Everything of one run that is read once: the settings file and the mount table.
struct ExportRun {
    IniFile settings{nfs_settings};
    IniFile smb{smb_conf};
    MountList mounts;
    std::string public_path = path_of(public_share);
    bool pass4 = false;
    bool kerberos = false;
    bool pseudo_root_pending = false;

    std::string path_of(std::string_view name) const { return smb.get(std::string{name}, "path"); }
};

const RowField *field_of(std::string_view attribute) {
    for (const RowField &field : row_fields)
        if (attribute == field.attribute)
            return &field;
    return nullptr;
}

std::string fsid_of(const std::string &text) {
    char fsid[33] = "";
    NAS_Hash_Hex_Ex(text.c_str(), fsid, sizeof fsid, 100);
    return fsid;
}

std::string sec_text(const NFS_EXPORT_ROW &row) {
    std::string sec;
    for (const auto &[flag, word] :
         {std::pair{row.sys, "sys:"}, {row.krb5, "krb5:"}, {row.krb5i, "krb5i:"}, {row.krb5p, "krb5p:"}})
        if (flag[0] == '1')
            sec += word;
    if (sec.empty())
        sec = "sys:";
    sec.pop_back();
    return sec;
}

std::vector<std::string> list_items(const IniFile &settings, std::string_view attribute,
                                    const std::string &path) {
    const std::string section{attribute == "Authentication" ? allow_ip.section : attribute};
    const auto value = settings.find(section, path);
    if (!value)
        return {};
    const std::string packed = replace_all(*value, " ", "");
    const std::vector<std::string_view> items = split(packed, ',');
    return {items.begin(), items.end()};
}

const char *default_of(std::string_view attribute, const std::string &path, const std::string &public_path) {
    if (attribute == "Permission")
        return !path.empty() && path == public_path ? "rw" : "ro";
    for (const NfsAttribute &known : {allow_ip, auth_sys, auth_krb5, auth_krb5i, auth_krb5p, squash_option,
                                      anon_uid, anon_gid, subtree_check})
        if (attribute == known.section)
            return known.fallback;
    return "";
}

int fill_rows(const IniFile &settings, std::string_view attribute, const std::string &path,
              const std::string &public_path, NFS_EXPORT_ROW *rows, size_t row_count) {
    const RowField *field = field_of(attribute);
    if (!field)
        return 0;
    const std::vector<std::string> items = list_items(settings, attribute, path);
    for (size_t n = 0; n < items.size() && n < row_count; ++n) {
        std::string value = attribute == "Authentication" ? sec_text(rows[n])
                            : items[n].empty()            ? default_of(attribute, path, public_path)
                                                          : items[n];
        copy_text(field->in(rows[n]), static_cast<long>(field->width), value);
    }
    return static_cast<int>(items.size());
}

size_t host_count(const IniFile &settings, const std::string &path) {
    const auto hosts = settings.find(allow_ip.section, path);
    return hosts ? static_cast<size_t>(std::ranges::count(*hosts, ',')) + 1 : 0;
}

/// Rows with every field at its default, then filled from the share's lists.
Rows gather_rows(const ExportRun &run, const std::string &path) {
    Rows rows(host_count(run.settings, path));
    for (NFS_EXPORT_ROW &row : rows)
        for (const RowField &field : row_fields)
            copy_text(field.in(row), static_cast<long>(field.width),
                      default_of(field.attribute, path, run.public_path));
    // The sec text is made of the flags, so it is filled after them.
    for (const RowField &field : row_fields)
        if (std::string_view{field.attribute} != "Authentication")
            fill_rows(run.settings, field.attribute, path, run.public_path, rows.data(), rows.size());
    fill_rows(run.settings, "Authentication", path, run.public_path, rows.data(), rows.size());
    return rows;
}

// The exports file has no escapes: what would end a quoted path or an option list is refused.
bool fits_exports(const std::string &name, const std::string &path, const Rows &rows) {
    if (contains_any(name, "\"\r\n") || contains_any(path, "\"\r\n"))
        return false;
    for (const NFS_EXPORT_ROW &row : rows)
        for (const RowField &field : row_fields)
            if (contains_any(field.text(row), "()\t\r\n\""))
                return false;
    return true;
}

ShareOptions options_of(const IniFile &settings, const std::string &path, const std::string &fsid_text) {
    const std::string sync = settings.get(sync_option.section, path, sync_option.fallback);
    const bool wdelay =
        sync != "1" || settings.get(wdelay_option.section, path, wdelay_option.fallback) == "1";
    return {.sync = sync == "1" ? "sync" : "async",
            .wdelay = wdelay ? "wdelay" : "no_wdelay",
            .secure = settings.get(secure_option.section, path, secure_option.fallback) == "1" ? "secure"
                                                                                               : "insecure",
            .fsid = fsid_of(fsid_text)};
}

std::string subtree_word(const NFS_EXPORT_ROW &row) {
    return row.subtree[0] ? row.subtree : "no_subtree_check";
}

std::string squash_part(const NFS_EXPORT_ROW &row, const std::string &fsid, bool v4_line) {
    const std::string_view squash = row.squash;
    if (squash == "no_all_squash")
        return fmt::format(",fsid={}) ", fsid);
    if (squash == "no_root_squash")
        return v4_line ? fmt::format(",no_root_squash,fsid={}) ", fsid)
                       : fmt::format(",{},fsid={}) ", squash, fsid);
    return fmt::format(",{},anonuid={},anongid={},fsid={}) ", squash, row.anonuid, row.anongid, fsid);
}

std::string share_entry(const NFS_EXPORT_ROW &row, const ShareOptions &options, bool nohide) {
    return fmt::format("{}(sec={},{},{},{},{},{}{}", row.host, row.sec, row.permission, options.sync,
                       options.wdelay, options.secure, nohide ? "nohide," : "", subtree_word(row)) +
           squash_part(row, options.fsid, false);
}

std::string v4_entry(const NFS_EXPORT_ROW &row, const ShareOptions &options, bool kerberos) {
    return fmt::format("{}(sec={},{},{},{},{},nohide,{}", row.host, kerberos ? row.sec : "sys",
                       row.permission, options.sync, options.wdelay, options.secure, subtree_word(row)) +
           squash_part(row, options.fsid, true);
}

void notify_host(const NFS_EXPORT_ROW &row, const std::string &name) {
    const std::string_view squash = row.squash;
    if (squash == "no_all_squash")
        send_notice(nfs_notice(72), nfs_service_tag, row.host, name);
    else if (squash == "no_root_squash")
        send_notice(nfs_notice(71), nfs_service_tag, row.host,
                    fmt::format("{},sec={},{}", row.permission, row.sec, row.squash), name);
    else
        send_notice(nfs_notice(71), nfs_service_tag, row.host,
                    fmt::format("{},sec={},{},anonuid={},anongid={}", row.permission, row.sec, row.squash,
                                row.anonuid, row.anongid),
                    name);
}

/// The folder list lies where everybody may write: only one that the system wrote itself counts, which
/// nobody else can replace there.
bool is_system_list(const std::string &list) {
    const auto info = link_info(list);
    return info && S_ISREG(info->st_mode) && info->st_uid == geteuid();
}

void print_mtp_entries(const ExportRun &run, const std::string &name, const NFS_EXPORT_ROW *rows,
                       size_t count, bool kerberos, bool pass4) {
    const std::string list = fmt::format("/tmp/.{}_nfs", name);
    if (!is_plain_name(name) || !is_system_list(list))
        return;
    const int listed = Number{"global", "count", 0, list}.get();
    for (int id = 1; id <= listed; ++id) {
        const std::string key = fmt::format("id_{}", id);
        const std::string folder = Text{"global", key, "", list}.get();
        if (folder.empty() || contains_any(folder, "\"\r\n"))
            continue;
        const ShareOptions options = options_of(run.settings, folder, folder);
        fmt::print("\n");
        if (pass4) {
            const size_t start = folder.find(name);
            if (start == std::string::npos)
                continue;
            const std::string tail = folder.substr(start);
            if (!run.mounts.has_bind_mount(tail, folder))
                BindMount(tail.c_str(), folder.c_str());
            fmt::print("\"{}/{}\" ", nfs4_root, tail);
        } else {
            fmt::print("\"{}\" ", folder);
        }
        // These entries take "nohide" from the Kerberos switch, not from the pass.
        for (size_t n = 0; n < count; ++n)
            fmt::print("{}", share_entry(rows[n], options, kerberos));
    }
}

void write_public_defaults(const std::string &path) {
    for (const auto &[attribute, value] : {std::pair{export_access, "TRUE"},
                                           {allow_ip, "*"},
                                           {auth_sys, "1"},
                                           {auth_krb5, "0"},
                                           {auth_krb5i, "0"},
                                           {auth_krb5p, "0"},
                                           {permission, "rw"},
                                           {sync_option, "0"},
                                           {wdelay_option, "1"},
                                           {secure_option, "0"},
                                           {squash_option, "no_root_squash"},
                                           {anon_uid, "65534"},
                                           {anon_gid, "65534"},
                                           {subtree_check, "no_subtree_check"},
                                           {is_modified, "0"}})
        store(attribute, path, value);
}

/// The access of a share as the exports use it: "FALSE", "ro", or anything else for exported.
std::string access_of(ExportRun &run, const std::string &name, const std::string &path) {
    std::string stored = run.settings.get(export_access.section, path, export_access.fallback);
    if (name == public_share && stored == "DEFAULT") {
        write_public_defaults(path);
        run.settings = IniFile{nfs_settings};
        return "TRUE";
    }
    return equals_ignoring_case(stored, "FALSE") || stored == "no" ? "FALSE" : stored;
}

/// The share's line, with a notice for each host when the share was changed since the last run.
void print_share_line(const ExportRun &run, const std::string &name, const std::string &path,
                      const Rows &rows) {
    const ShareOptions options = options_of(run.settings, path, path);
    const bool modified = run.settings.get(is_modified.section, path, is_modified.fallback) == "1";
    fmt::print("\"{}\" ", path);
    for (const NFS_EXPORT_ROW &row : rows) {
        fmt::print("{}", share_entry(row, options, false));
        if (modified)
            notify_host(row, name);
    }
    if (Is_mtp_external(path.c_str()))
        print_mtp_entries(run, name, rows.data(), rows.size(), run.kerberos, false);
    if (run.settings.get(is_modified.section, path, "0") != "0")
        store(is_modified, path, "0");
    fmt::print("\n");
}

/// The share's line in the version 4 tree, after the tree's root line when this is the first share.
void print_v4_line(ExportRun &run, const std::string &name, const std::string &path, const Rows &rows) {
    if (!run.mounts.has_bind_mount(name, path))
        BindMount(name.c_str(), path.c_str());
    if (std::exchange(run.pseudo_root_pending, false))
        fmt::print("\"{}\" *({}no_subtree_check,no_root_squash,insecure,fsid=0)\n", nfs4_root,
                   run.kerberos ? "sec=sys:krb5:krb5i:krb5p," : "");
    const std::string v4_path = fmt::format("{}/{}", nfs4_root, name);
    const ShareOptions v4_options = options_of(run.settings, path, v4_path);
    fmt::print("\"{}\" ", v4_path);
    for (const NFS_EXPORT_ROW &row : rows)
        fmt::print("{}", v4_entry(row, v4_options, run.kerberos));
    if (Is_mtp_external(path.c_str()))
        print_mtp_entries(run, name, rows.data(), rows.size(), run.kerberos, true);
    fmt::print("\n");
}

void export_share(ExportRun &run, const std::string &name) {
    const std::string path = run.path_of(name);
    const std::string access = access_of(run, name, path);
    if (access == "FALSE") {
        if (run.mounts.has_bind_mount(name, path))
            UnbindMount(name.c_str());
        return;
    }
    Rows rows = gather_rows(run, path);
    if (rows.empty() || !is_nfs_key(path) || !fits_exports(name, path, rows))
        return;
    for (NFS_EXPORT_ROW &row : rows) {
        if (access == "ro")
            copy_text(row.permission, "ro");
        if (!run.kerberos)
            copy_text(row.sec, "sys");
    }
    print_share_line(run, name, path, rows);
    if (run.pass4)
        print_v4_line(run, name, path, rows);
}

void upgrade_settings() {
    if (!settings_version.find())
        Transfer_NFS_Setting();
    if (!squash_checked.find()) {
        edit_file(
            nfs_settings,
            [](std::string_view text) { return replace_all(text, "= no_all_squash", "= root_squash"); },
            IfMissing::fail);
        squash_checked.set("1");
    }
}

} // namespace

int Generate_Exports() {
    NAS_SHARE_NAME *shares = nullptr;
    const int count = Get_NAS_Share_List_Ex(&shares);
    upgrade_settings();

    ExportRun run;
    run.pass4 = Is_NFSv4_Enabled() == 1 || Is_NFSv41_Enabled() == 1;
    run.pseudo_root_pending = run.pass4;
    run.kerberos = run.pass4 && Is_NFSv4_Krb5_Enabled() == 1;
    for (int i = 0; i < count; ++i)
        export_share(run, std::string{field_text(shares[i].name)});
    fflush(stdout);
    Release_List(shares);
    return count;
}

int NFS_Get_Export_Data(int, const char *attribute, const char *path, NFS_EXPORT_ROW *rows) {
    if (!attribute || !path || !rows)
        return 0;
    const IniFile settings{nfs_settings};
    const std::string folder{path};
    return fill_rows(settings, attribute, folder, nfs_share_path(public_share), rows,
                     host_count(settings, folder));
}

void do_nfs_mtp_external(const char *name, const NFS_EXPORT_ROW *rows, int count, int kerberos, int pass4) {
    if (!name || !rows || count < 0)
        return;
    ExportRun run;
    print_mtp_entries(run, name, rows, static_cast<size_t>(count), kerberos, pass4);
    fflush(stdout);
}

int Is_mtp_external(const char *path) { return path && std::string_view{path}.starts_with(mtp_prefix); }
