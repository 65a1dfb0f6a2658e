#include <ostra/sharing/nfs_settings.h>

#include "core/events.h"
#include "core/platform_list.h"
#include "core/service.h"
#include "sharing/nfs_attributes.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/sharing/nfs_service.h>
#include <ostra/system/identity.h>

using namespace ostra;

namespace ostra {

std::string nfs_share_path(std::string_view name) { return share_path.in(std::string{name}).get(); }

// The platform's ini files take the first "=" of a line for the end of its key.
bool is_nfs_key(std::string_view path) { return !contains_any(path, "=\r\n") && path == trim(path); }

bool store(const Text &attribute, const std::string &path, std::string_view value) {
    return is_nfs_key(path) && attribute.named(path).set(std::string{value});
}

} // namespace ostra

namespace {

/// Present in the share's section of a share on a FUSE file system.
constexpr Key fuse_type{"", "fuse:fs_type", smb_conf, Via::field};

/// What forgetting a share removes; its "SubtreeCheck" stays, as it always has.
constexpr Text sections_of_a_share[] = {
    export_access, allow_ip,      permission,    auth_sys,    auth_krb5,     auth_krb5i, auth_krb5p,
    sync_option,   wdelay_option, secure_option, is_modified, squash_option, anon_uid,   anon_gid};

/// Everybody may write to the public share unless its settings say otherwise.
constexpr Text public_permission = permission.key().as_text("rw");
/// The access as older releases kept it: "rw", "ro" or "no".
constexpr Text legacy_access = export_access.key().as_text("no");
constexpr Text public_legacy_access = export_access.key().as_text("rw");

bool is_public(const char *name) { return std::string_view{name} == public_share; }

char *copy_value(const char *name, const Text &attribute, char *out) {
    if (!name || !out)
        return nullptr;
    const std::string path = nfs_share_path(name);
    copy_text(out, NFS_VALUE_SIZE, attribute.named(path).get());
    return out;
}

/// Stores per-host values and flags the share for the exports generator.
int store_flagged(const char *name, std::initializer_list<std::pair<Text, const char *>> values) {
    if (!name)
        return -EIO;
    const std::string path = nfs_share_path(name);
    for (const auto &[attribute, value] : values)
        if (!value || !store(attribute, path, value))
            return -EIO;
    return zero_or_eio(store(is_modified, path, "1"));
}

void log_change(std::string_view message, bool written) {
    log_event(LOG_EVENT_INFORMATION,
              fmt::format("[NFS Service] {}{}", message, written ? "successfully." : "unsuccessfully."));
}

const char *access_text(int code) {
    return code == 0 ? "Full access" : code == 1 ? "Read only" : "Access denied";
}

int set_anonymous_id(const char *name, const Text &attribute, const char *kind, int id) {
    if (!name)
        return -EIO;
    const std::string path = nfs_share_path(name);
    const bool written = store(attribute, path, std::to_string(id));
    log_change(fmt::format("Set the anonymous {} of share folder [{}] to [{}] ", kind, path, id), written);
    return zero_or_eio(written);
}

int get_anonymous_id(const char *name, const Text &attribute, int *id) {
    if (!name || !id)
        return -1;
    *id = leading_int(attribute.named(nfs_share_path(name)).get());
    return 0;
}

std::string repeated(std::string_view value, size_t count) {
    return join(std::vector<std::string_view>(count, value), ",");
}

void migrate_share(IniFile &settings, const std::string &name) {
    const std::string path = nfs_share_path(name);
    const auto hosts = settings.find(allow_ip.section, path);
    if (!hosts || hosts->empty() || !is_nfs_key(path))
        return;
    const std::vector<std::string_view> items = split_words(*hosts, ", ");
    const size_t count = items.size();
    settings.set(allow_ip.section, path, join(items, ","));

    const std::string old_access = settings.get(export_access.section, path);
    const bool exported = old_access == "ro" || old_access == "rw";
    const char *right = exported ? old_access.c_str() : name == public_share ? "rw" : "ro";
    settings.set(export_access.section, path, exported ? "TRUE" : "FALSE");
    settings.set(permission.section, path, repeated(right, count));
    for (const Text &attribute : {squash_option, anon_uid, anon_gid}) {
        const std::string single = attribute.named(path).get(settings);
        settings.set(attribute.section, path, repeated(single, count));
    }
}

} // namespace

char *Get_All_Exports_IP_By_Share(const char *name, char *out) { return copy_value(name, allow_ip, out); }
char *Get_All_Auth_Sys_By_Share(const char *name, char *out) { return copy_value(name, auth_sys, out); }
char *Get_All_Auth_Krb5_By_Share(const char *name, char *out) { return copy_value(name, auth_krb5, out); }
char *Get_All_Auth_Krb5i_By_Share(const char *name, char *out) { return copy_value(name, auth_krb5i, out); }
char *Get_All_Auth_Krb5p_By_Share(const char *name, char *out) { return copy_value(name, auth_krb5p, out); }
char *Get_All_Sync_By_Share(const char *name, char *out) { return copy_value(name, sync_option, out); }
char *Get_All_Wdelay_By_Share(const char *name, char *out) { return copy_value(name, wdelay_option, out); }
char *Get_All_Secure_By_Share(const char *name, char *out) { return copy_value(name, secure_option, out); }
char *Get_All_AnonUID_By_Share(const char *name, char *out) { return copy_value(name, anon_uid, out); }
char *Get_All_AnonGID_By_Share(const char *name, char *out) { return copy_value(name, anon_gid, out); }

char *Get_All_Squash_Option_By_Share(const char *name, char *out) {
    return copy_value(name, squash_option, out);
}

char *Get_All_Permission_By_Share(const char *name, char *out) {
    return copy_value(name, name && is_public(name) ? public_permission : permission, out);
}

int Set_All_Exports_IP_By_Share(const char *name, const char *value) {
    return store_flagged(name, {{allow_ip, value}});
}
int Set_All_Permission_By_Share(const char *name, const char *value) {
    return store_flagged(name, {{permission, value}});
}
int Set_All_Squash_Option_By_Share(const char *name, const char *value) {
    return store_flagged(name, {{squash_option, value}});
}
int Set_All_AnonUID_By_Share(const char *name, const char *value) {
    return store_flagged(name, {{anon_uid, value}});
}
int Set_All_AnonGID_By_Share(const char *name, const char *value) {
    return store_flagged(name, {{anon_gid, value}});
}

int Set_All_Authentication_By_Share(const char *name, const char *sys, const char *krb5, const char *krb5i,
                                    const char *krb5p) {
    return store_flagged(name,
                         {{auth_sys, sys}, {auth_krb5, krb5}, {auth_krb5i, krb5i}, {auth_krb5p, krb5p}});
}

int Set_All_NFS_option_By_Share(const char *name, const char *sync, const char *wdelay, const char *secure) {
    if (!name)
        return -EIO;
    const std::string path = nfs_share_path(name);
    const bool written = sync && wdelay && secure && store(sync_option, path, sync) &&
                         store(wdelay_option, path, wdelay) && store(secure_option, path, secure);
    if (!written) {
        send_notice(nfs_notice(70), nfs_service_tag, name);
        return -EIO;
    }
    const std::string_view sync_text = sync, wdelay_text = wdelay;
    const std::string options = fmt::format("{},{},{}", sync_text == "1" ? "sync" : "async",
                                            wdelay_text == "1" || sync_text == "0" ? "wdelay" : "no_wdelay",
                                            std::string_view{secure} == "1" ? "secure" : "insecure");
    send_notice(nfs_notice(69), nfs_service_tag, options, name);
    return 0;
}

int Is_Access_Enabled_By_Share(const char *name) {
    return name && !equals_ignoring_case(export_access.named(nfs_share_path(name)).get(), "FALSE");
}

int Set_Access_Enabled_By_Share(const char *name, int enable) {
    if (!name)
        return -EIO;
    const bool written = store(export_access, nfs_share_path(name), enable ? "TRUE" : "FALSE");
    send_notice(nfs_notice(written ? (enable == 1 ? 65 : 67) : (enable == 1 ? 66 : 68)), nfs_service_tag,
                name);
    return zero_or_eio(written);
}

int Is_New_NFS_Setting() { return settings_version.find().has_value(); }

int Remove_Access_Exports_By_Share(const char *name) {
    if (!name)
        return -EIO;
    const std::string path = nfs_share_path(name);
    bool removed = true;
    if (!path.starts_with("/share/external") && is_nfs_key(path)) {
        IniFile settings{nfs_settings};
        for (const Text &attribute : sections_of_a_share)
            settings.remove(attribute.section, path);
        removed = !settings || settings.save();
    }
    init_script("nfs", "reexport");
    Unbind_Mount_By_Share(name, path.c_str());
    return zero_or_eio(removed);
}

int Transfer_NFS_Setting() {
    char version[16] = "";
    Get_System_Version(version, sizeof version);
    settings_version.set(version);

    const auto shares = platform_list(Get_NAS_Share_List_Ex);
    IniFile settings = IniFile::for_writing(nfs_settings);
    for (const NAS_SHARE_NAME &share : shares)
        migrate_share(settings, std::string{field_text(share.name)});
    settings.save();
    return shares.count();
}

int Is_FUSE(const char *name) { return name && fuse_type.in(name).exists(); }

int Get_Exports_IP_By_Share(const char *name, char *out) {
    if (!name || !out)
        return -1;
    const std::string path = nfs_share_path(name);
    return allow_ip.named(path).copy_to(out, NFS_VALUE_SIZE);
}

int Set_Exports_IP_By_Share(const char *name, const char *hosts) {
    if (!name || !hosts)
        return 0;
    const std::string path = nfs_share_path(name);
    const std::string old_hosts = allow_ip.named(path).get();
    const bool written = store(allow_ip, path, hosts);
    log_change(
        fmt::format("Changed the allow host of share folder [{}] from [{}] to [{}] ", name, old_hosts, hosts),
        written);
    return written;
}

int Get_Access_By_Share(const char *name) {
    if (!name)
        return 2;
    const Text &legacy = is_public(name) ? public_legacy_access : legacy_access;
    const std::string right = legacy.named(nfs_share_path(name)).get();
    return right == "ro" ? 1 : right == "rw" ? 0 : 2;
}

int Set_Access_By_Share(const char *name, int code) {
    if (!name)
        return 0;
    const int old_code = Get_Access_By_Share(name);
    const bool written = store(export_access, nfs_share_path(name),
                               code == 0   ? "rw"
                               : code == 1 ? "ro"
                                           : "no");
    log_change(fmt::format("Changed the access control of share folder [{}] from [{}] to [{}] ", name,
                           access_text(old_code), access_text(code)),
               written);
    return written;
}

int Get_AnonUID_By_Share(const char *name, int *uid) { return get_anonymous_id(name, anon_uid, uid); }
int Get_AnonGID_By_Share(const char *name, int *gid) { return get_anonymous_id(name, anon_gid, gid); }
int Set_AnonUID_By_Share(const char *name, int uid) { return set_anonymous_id(name, anon_uid, "UID", uid); }
int Set_AnonGID_By_Share(const char *name, int gid) { return set_anonymous_id(name, anon_gid, "GID", gid); }

int Set_Squash_Option_By_Share(const char *name, int code) {
    if (!name)
        return -EIO;
    const char *value = code == 1   ? "all_squash"
                        : code == 0 ? "no_all_squash"
                        : code == 3 ? "root_squash"
                                    : "no_root_squash";
    const bool written = store(squash_option, nfs_share_path(name), value);
    log_change(fmt::format("Set the squash option of share folder [{}] to [{}] ", name, value), written);
    return zero_or_eio(written);
}

int Get_Squash_Option_By_Share(const char *name, int *code) {
    if (!name || !code)
        return -1;
    const std::string path = nfs_share_path(name);
    const std::string squash = squash_option.named(path).get();
    if (squash == "no_all_squash") {
        store(squash_option, path, "root_squash");
        store(anon_gid, path, "65534");
        store(anon_uid, path, "65534");
    }
    *code = squash == "all_squash" ? 1 : squash == "root_squash" || squash == "no_all_squash" ? 3 : 2;
    return 0;
}
