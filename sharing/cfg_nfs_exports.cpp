#include <ostra/sharing/nfs_exports.h>

#include "core/events.h"
#include "core/file_edit.h"
#include "core/platform_list.h"
#include "core/record.h"
#include "sharing/nfs_attributes.h"
#include "sharing/nfs_bind.h"
#include "sharing/render_exports.h"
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
#include <variant>

using namespace ostra;

static_assert(sizeof(NFS_EXPORT_ROW) == 433);

namespace {

using Rows = std::vector<NFS_EXPORT_ROW>;

constexpr std::string_view mtp_prefix = "/share/mtp_external/";

using RowField = Field<NFS_EXPORT_ROW>;

/// The sec text of a row is made of its flags; callers ask for it by this name, and it is counted by the
/// list of hosts.
constexpr Text authentication = Key{"Authentication", "", nfs_settings}.as_text();

/// The texts of a row: member n of each row is item n of the comma list that the attribute's section holds
/// under the share's folder, or the attribute's default.
constexpr RowField row_fields[] = {
    RowField::text<&NFS_EXPORT_ROW::host>(allow_ip),
    RowField::text<&NFS_EXPORT_ROW::sys>(auth_sys),
    RowField::text<&NFS_EXPORT_ROW::krb5>(auth_krb5),
    RowField::text<&NFS_EXPORT_ROW::krb5i>(auth_krb5i),
    RowField::text<&NFS_EXPORT_ROW::krb5p>(auth_krb5p),
    RowField::text<&NFS_EXPORT_ROW::permission>(permission),
    RowField::text<&NFS_EXPORT_ROW::squash>(squash_option),
    RowField::text<&NFS_EXPORT_ROW::anonuid>(anon_uid),
    RowField::text<&NFS_EXPORT_ROW::anongid>(anon_gid),
    RowField::text<&NFS_EXPORT_ROW::subtree>(subtree_check),
    RowField::text<&NFS_EXPORT_ROW::sec>(authentication),
};

const Text &setting_of(const RowField &field) { return std::get<Text>(field.setting()); }
std::string_view attribute_of(const RowField &field) { return setting_of(field).section.view(); }

constexpr Number listed_folder_count = Key{"global", "count"}.as_number(0);
constexpr Text listed_folder = Key{"global", ""}.as_text();

/// What the run does besides printing, carried out after the table, in this order.
struct Unbind {
    std::string name;
};
struct Bind {
    std::string name;
    std::string path;
};
struct Notice {
    NFS_EXPORT_ROW row;
    std::string name;
};
/// Values of one share, stored in one replacement of the settings file.
struct Store {
    std::string path;
    std::vector<std::pair<Text, std::string>> values;
};
using Effect = std::variant<Unbind, Bind, Notice, Store>;

/// Everything of one run that is read once: the settings file and the mount table.
struct ExportRun {
    IniFile settings{nfs_settings};
    IniFile smb{smb_conf};
    MountList mounts;
    std::string public_path = path_of(public_share);
    std::vector<Effect> effects;

    std::string path_of(std::string_view name) const { return smb.get(std::string{name}, "path"); }
    void bind(const std::string &name, const std::string &path) {
        if (!mounts.has_bind_mount(name, path))
            effects.emplace_back(Bind{name, path});
    }
};

const RowField *field_of(std::string_view attribute) {
    for (const RowField &field : row_fields)
        if (attribute == attribute_of(field))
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
    const std::string section{attribute == authentication.section.view() ? allow_ip.section.view()
                                                                         : attribute};
    const auto value = settings.find(section, path);
    if (!value)
        return {};
    const std::string packed = replace_all(*value, " ", "");
    const std::vector<std::string_view> items = split(packed, ',');
    return {items.begin(), items.end()};
}

std::string_view default_of(const RowField &field, const std::string &path, const std::string &public_path) {
    if (attribute_of(field) == permission.section.view())
        return !path.empty() && path == public_path ? "rw" : "ro";
    return setting_of(field).fallback.view();
}

int fill_rows(const IniFile &settings, std::string_view attribute, const std::string &path,
              const std::string &public_path, NFS_EXPORT_ROW *rows, size_t row_count) {
    const RowField *field = field_of(attribute);
    if (!field)
        return 0;
    const bool is_sec = field == field_of(authentication.section.view());
    const std::vector<std::string> items = list_items(settings, attribute, path);
    for (size_t n = 0; n < items.size() && n < row_count; ++n) {
        const std::string value = is_sec             ? sec_text(rows[n])
                                  : items[n].empty() ? std::string{default_of(*field, path, public_path)}
                                                     : items[n];
        field->assign_text(rows[n], value);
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
            field.assign_text(row, default_of(field, path, run.public_path));
    // The sec text is made of the flags, so it is filled after them.
    for (const RowField &field : row_fields)
        if (attribute_of(field) != authentication.section.view())
            fill_rows(run.settings, attribute_of(field), path, run.public_path, rows.data(), rows.size());
    fill_rows(run.settings, authentication.section.view(), path, run.public_path, rows.data(), rows.size());
    return rows;
}

// A path or a name is written with escapes, but a line break would still end the line, and the option
// lists have no escapes at all.
bool fits_exports(const std::string &name, const std::string &path, const Rows &rows) {
    if (has_line_break(name) || has_line_break(path))
        return false;
    for (const NFS_EXPORT_ROW &row : rows)
        for (const RowField &field : row_fields)
            if (contains_any(field.text_in(row), "()\t\r\n\""))
                return false;
    return true;
}

ExportOptions options_of(const IniFile &settings, const std::string &path, const std::string &fsid_text) {
    const std::string sync = sync_option.named(path).get(settings);
    const bool wdelay = sync != "1" || wdelay_option.named(path).get(settings) == "1";
    return {.sync = sync == "1" ? "sync" : "async",
            .wdelay = wdelay ? "wdelay" : "no_wdelay",
            .secure = secure_option.named(path).get(settings) == "1" ? "secure" : "insecure",
            .fsid = fsid_of(fsid_text)};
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

void store_values(const Store &values) {
    if (!is_nfs_key(values.path))
        return;
    IniFile loaded = IniFile::for_writing(nfs_settings);
    for (const auto &[attribute, value] : values.values)
        attribute.named(values.path).set(loaded, value);
    // Nothing reports a failed write: the values are written again on the next run.
    (void)loaded.save();
}

void carry_out(const std::vector<Effect> &effects) {
    for (const Effect &effect : effects)
        std::visit(
            [](const auto &step) {
                using Step = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<Step, Unbind>)
                    UnbindMount(step.name.c_str());
                else if constexpr (std::is_same_v<Step, Bind>)
                    BindMount(step.name.c_str(), step.path.c_str());
                else if constexpr (std::is_same_v<Step, Notice>)
                    notify_host(step.row, step.name);
                else
                    store_values(step);
            },
            effect);
}

/// The folder list lies where everybody may write: only one that the system wrote itself counts, which
/// nobody else can replace there.
bool is_system_list(const std::string &list) { return is_own_regular_file(list); }

/// The listed sub-folders of a device share, and the bind mounts that the version 4 pass needs for them.
std::vector<ExportFolder> gather_folders(ExportRun &run, const std::string &name, bool pass4) {
    const std::string list = fmt::format("/tmp/.{}_nfs", name);
    if (!is_plain_name(name) || !is_system_list(list))
        return {};
    const IniFile listed{list};
    std::vector<ExportFolder> folders;
    for (int id = 1, count = listed_folder_count.get(listed); id <= count; ++id) {
        const std::string key = fmt::format("id_{}", id);
        const std::string path = listed_folder.named(key).get(listed);
        if (path.empty() || has_line_break(path))
            continue;
        ExportFolder folder{.path = path, .options = options_of(run.settings, path, path)};
        if (const size_t start = path.find(name); start != std::string::npos)
            folder.v4_name = path.substr(start);
        if (pass4 && folder.v4_name)
            run.bind(*folder.v4_name, path);
        folders.push_back(std::move(folder));
    }
    return folders;
}

/// The defaults of the share that everybody may use, set in the loaded file and stored after the run.
void set_public_defaults(ExportRun &run, const std::string &path) {
    Store defaults{path,
                   {{export_access, "TRUE"},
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
                    {is_modified, "0"}}};
    if (!is_nfs_key(path))
        return;
    for (const auto &[attribute, value] : defaults.values)
        attribute.named(path).set(run.settings, value);
    run.effects.emplace_back(std::move(defaults));
}

/// The access of a share as the exports use it: "FALSE", "ro", or anything else for exported.
std::string access_of(ExportRun &run, const std::string &name, const std::string &path) {
    std::string stored = export_access.named(path).get(run.settings);
    if (name == public_share && stored == "DEFAULT") {
        set_public_defaults(run, path);
        return "TRUE";
    }
    return equals_ignoring_case(stored, "FALSE") || stored == "no" ? "FALSE" : stored;
}

/// The share as the table shows it, or nothing when it is not exported; what its export needs done goes
/// to the run's effects in the order of the table.
std::optional<ExportShare> gather_share(ExportRun &run, const std::string &name, bool kerberos, bool pass4) {
    const std::string path = run.path_of(name);
    const std::string access = access_of(run, name, path);
    if (access == "FALSE") {
        if (run.mounts.has_bind_mount(name, path))
            run.effects.emplace_back(Unbind{name});
        return std::nullopt;
    }
    Rows rows = gather_rows(run, path);
    if (rows.empty() || !is_nfs_key(path) || !fits_exports(name, path, rows))
        return std::nullopt;
    for (NFS_EXPORT_ROW &row : rows) {
        if (access == "ro")
            copy_text(row.permission, "ro");
        if (!kerberos)
            copy_text(row.sec, "sys");
    }
    ExportShare share{.name = name,
                      .path = path,
                      .rows = std::move(rows),
                      .options = options_of(run.settings, path, path),
                      .v4_options = options_of(run.settings, path, fmt::format("{}/{}", nfs4_root, name))};
    if (is_modified.named(path).get(run.settings) == "1")
        for (const NFS_EXPORT_ROW &row : share.rows)
            run.effects.emplace_back(Notice{row, name});
    const bool device = Is_mtp_external(path.c_str()) != 0;
    if (device)
        share.folders = gather_folders(run, name, false);
    if (is_modified.named(path).get(run.settings) != "0")
        run.effects.emplace_back(Store{path, {{is_modified, "0"}}});
    if (pass4) {
        run.bind(name, path);
        if (device)
            gather_folders(run, name, true);
    }
    return share;
}

void upgrade_settings() {
    if (!settings_version.find())
        Transfer_NFS_Setting();
    if (!squash_checked.find()) {
        // The file is read again below, so the edit is made before anything else.
        (void)edit_file(
            nfs_settings,
            [](std::string_view text) { return replace_all(text, "= no_all_squash", "= root_squash"); },
            IfMissing::fail);
        (void)squash_checked.set("1");
    }
}

void print(std::string_view text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

} // namespace

int Generate_Exports() {
    const auto names = platform_list(Get_NAS_Share_List_Ex);
    upgrade_settings();

    ExportRun run;
    ExportsInput input;
    input.pass4 = Is_NFSv4_Enabled() == 1 || Is_NFSv41_Enabled() == 1;
    input.kerberos = input.pass4 && Is_NFSv4_Krb5_Enabled() == 1;
    for (const NAS_SHARE_NAME &name : names)
        if (auto share = gather_share(run, std::string{field_text(name.name)}, input.kerberos, input.pass4))
            input.shares.push_back(std::move(*share));
    print(render_exports(input));
    carry_out(run.effects);
    return names.count();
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
    // The caller's rows go into the table as they are: each text must end within its field and fit there.
    const Rows given(rows, rows + count);
    const auto ended = [](const NFS_EXPORT_ROW &row) {
        return std::ranges::all_of(row_fields, [&](const RowField &field) { return field.can_store(row); });
    };
    if (!std::ranges::all_of(given, ended) || !fits_exports(name, "", given))
        return;
    ExportRun run;
    const std::vector<ExportFolder> folders = gather_folders(run, name, pass4 != 0);
    print(render_export_folders(folders, given, kerberos != 0, pass4 != 0));
    carry_out(run.effects);
}

int Is_mtp_external(const char *path) { return path && std::string_view{path}.starts_with(mtp_prefix); }
