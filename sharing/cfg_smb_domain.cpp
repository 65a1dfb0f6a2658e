#include <ostra/sharing/smb_domain.h>

#include "core/keys/main_conf.h"
#include "core/platform_list.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"

#include <algorithm>
#include <cstdio>
#include <ostra/platform/accounts.h>
#include <ostra/platform/quota.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/ftp_service.h>

using namespace ostra;

namespace {

constexpr char setup_script[] = "/usr/bin/setup_smb.sh";
constexpr char setup_log[] = "/home/httpd/cgi-bin/setup_smb.debug";
constexpr char skip_remove[] = "/tmp/skip_remove";
constexpr char idmap_file[] = "/usr/local/samba/var/locks/winbindd_idmap.tdb";

constexpr Text security{"global", "security", "", smb_conf};
constexpr Text realm{"global", "realm", "", smb_conf};
constexpr Text workgroup_name{"global", "workgroup", "", smb_conf};
/// The domain that a join which keeps the rights left behind, in the file that asks for it.
constexpr Text kept_realm = realm.in_file(skip_remove);
constexpr Text kept_workgroup = workgroup_name.in_file(skip_remove);
constexpr Text separator{"global", "winbind separator", "\\", smb_conf};
constexpr Text server_role{"global", "server role", "auto", smb_conf_in_config};
constexpr Text kdc{"realms", "kdc", "", "/etc/config/krb5.conf"};
constexpr Text stored_separator{"Samba", "winbind separator"};
constexpr Switch register_dns{"Samba", "register dns", Default::off, OnWhen::not_false};
constexpr Switch trusted_domain{"Samba", "Trusted Domain", Default::off, OnWhen::not_false};
constexpr Switch samba_enabled = keys::samba_enable.as_switch(Default::off, OnWhen::affirmative);
/// Dropped when the server leaves its domain; removed through the field calls.
constexpr Key ou_filter = keys::ou_filter.through(Via::field);

int security_type(std::string_view text) {
    constexpr std::pair<std::string_view, int> types[] = {
        {"USER", SMB_ALONE}, {"DOMAIN", SMB_DOMAIN}, {"ADS", SMB_ADS}};
    for (const auto &[name, type] : types)
        if (equals_ignoring_case(text, name))
            return type;
    return -1;
}

/// The result of a reader: the length of what it copied, or -EINVAL without a buffer.
int copy_read(char *buf, int size, std::string_view value) {
    return buf ? copy_text(buf, size, value) : -EINVAL;
}

/// The flag that keeps the domain users' rights counts only when root left it: every account may write to
/// /tmp.
bool skipping_removal() {
    const auto info = link_info(skip_remove);
    return info && S_ISREG(info->st_mode) && info->st_uid == 0;
}

void drop_domain_rights_reporting() {
    if (Remove_Domain_User_Share_Privilege() < 0)
        fputs("Remove all domain users and groups failed !\n", stderr);
}

int run_setup(std::initializer_list<Argument> arguments) {
    return Command{setup_script}.add(arguments).run().exit_status();
}

/// Whether joining `domain` and `workgroup` leaves the domain the unit is in now.
bool leaves_current_domain(const char *domain, const char *workgroup) {
    const bool skipping = skipping_removal();
    if (!is_ads_member() && !skipping)
        return false;
    std::string current_realm = realm.get(), current_workgroup = workgroup_name.get();
    if (skipping) {
        current_realm = kept_realm.get();
        current_workgroup = kept_workgroup.get();
        // The request holds for one join; one that cannot be removed is only asked for again.
        (void)remove_file(skip_remove);
    }
    return !equals_ignoring_case(current_realm, or_empty(domain)) ||
           !equals_ignoring_case(current_workgroup, or_empty(workgroup));
}

int join_active_directory(const char *first, const char *domain, const char *user, const char *password,
                          const char *workgroup, const char *last) {
    const bool changed = leaves_current_domain(domain, workgroup);
    Command setup{setup_script, "ADM", domain, user && !*user ? "\"\"" : user, password};
    if (first && *first)
        setup.add(first);
    const int status = setup.add({workgroup, last}).run().exit_status();
    if (const int error = parsing_ad_error(); error > 0)
        return error;
    if (changed)
        Remove_Domain_User_Share_Privilege();
    return status;
}

} // namespace

bool ostra::is_ads_member() {
    int type = -1;
    Get_MS_Server_Type(&type);
    return type == SMB_ADS;
}

int Run_Samba3(int mode, const char *first, const char *domain, const char *user, const char *password,
               const char *workgroup, const char *last) {
    switch (mode) {
    case SMB_ALONE: {
        const int status = run_setup({"ALONE", workgroup});
        if (!skipping_removal()) {
            ou_filter.remove();
            drop_domain_rights_reporting();
        }
        return status;
    }
    case SMB_NT_CONTROLLER:
        return 0;
    case SMB_DOMAIN:
        return run_setup({"NTM", domain, user, password});
    case SMB_ADS:
        return join_active_directory(first, domain, user, password, workgroup, last);
    default:
        return 1;
    }
}

int parsing_ad_error() {
    const std::string log = read_file(setup_log).value_or("");
    if (contains(log, "Cannot resolve network address for KDC"))
        return SMB_KDC_UNRESOLVED;
    if (contains(log, "Preauthentication failed while getting initial credentials") ||
        contains(log, "Client not found in Kerberos database while getting initial credentials"))
        return SMB_KDC_REFUSED;
    return -1;
}

int Get_MS_Server_Type(int *type) {
    const std::string text = security.get();
    if (const int known = security_type(text); known >= 0)
        store(type, known);
    return static_cast<int>(std::min<size_t>(text.size(), 31));
}

int Set_MS_Server_Type(int type) { return type >= SMB_ALONE && type <= SMB_ADS ? 0 : -1; }

int Get_Samba3_Domain_Name(char *buf) { return copy_read(buf, 257, realm.get()); }
int Get_Samba3_Workgroup_Name(char *buf) { return copy_read(buf, 257, workgroup_name.get()); }
int Set_Samba3_Domain_Name(const char *) { return 0; }
int Set_Samba3_Workgroup_Name(const char *) { return 0; }

int Get_Samba3_Srv_Name(char *buf) {
    const std::string host = kdc.get();
    return copy_read(buf, 257, host.substr(0, host.find('.')));
}

int Get_Samba3_Winbind_Separator_Name(char *buf) {
    return copy_read(buf, 257, replace_all(separator.get(), "\\\\", "\\"));
}

int Set_Samba3_Winbind_Separator_Name(int mode) {
    char current[257] = "";
    Get_Samba3_Winbind_Separator_Name(current);
    const std::string_view wanted = mode == 1 ? "+" : "\\";
    if (current == wanted)
        return 0;
    if (!stored_separator.set(mode == 1 ? "+" : "\\\\"))
        return -EIO;
    Command{setup_script, "update_winbind_separator", std::string_view{current}.substr(0, 1), wanted}.run();
    Restart_Ftp();
    Reconfig_AFP();
    init_script("winbind", "restart");
    return 0;
}

int Enable_Register_DNS(int on) {
    if (!register_dns.set(on))
        return -EIO;
    if (on)
        init_script("ads_register_dns.sh");
    return 0;
}

int Is_Register_DNS_Enabled() { return register_dns.get(); }

int Enable_Trusted_Domain(int on) {
    if (!trusted_domain.set(on))
        return -EIO;
    if (!on)
        Remove_Trusted_Domain_User_Share_Privilege();
    return 0;
}

int Is_Trusted_Domain_Enabled() {
    if (samba_enabled.get() && equals_ignoring_case(server_role.get(), "active directory domain controller"))
        return 0;
    return trusted_domain.get();
}

int Set_AD_User_Quota() {
    int quota = 0;
    Is_User_Quota_Enabled(&quota);
    const auto users = platform_list(Get_NAS_User_List_Ex);
    for (const NAS_USER_NAME &user : users)
        if (!IsLocalUser(user.name))
            Set_One_User_Quota(user.name, quota, 0, 0);
    return users.count();
}

int Is_Existing_Idmap_DB() {
    if (!exists(idmap_file))
        return 0;
    const Outcome dump = Command{"/usr/local/samba/bin/net", "idmap", "dump", idmap_file}.capture();
    return std::ranges::count(dump.output, '\n') > 10;
}
