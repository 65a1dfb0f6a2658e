#include <ostra/sharing/share_helpers.h>

#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/scope_exit.h"

#include <ostra/platform/shares.h>
#include <ostra/sharing/ftp_service.h>

using namespace ostra;

namespace {

constexpr char default_share_comment[] = "System default share";

SMB_USER_INFO one_account(std::string_view name) {
    SMB_USER_INFO account{};
    copy_text(account.name, name);
    return account;
}

/// The web server publishes a share through a link of its name in /home/httpd; a real folder there is the
/// web server's own and stays.
void unpublish(std::string_view share) {
    const std::string published = std::string{"/home/httpd/"}.append(share);
    if (!is_folder(published) || is_link(published))
        // Nothing may be there to remove: the share was never published.
        (void)remove_file(published);
}

} // namespace

int Create_Share(const char *name, const char *where) {
    if (!name || !is_plain_name(name) || !where || climbs_up(where))
        return -EINVAL;
    const std::string folder = std::string{"/share"}.append(where).append(name);
    // A name or folder cut to fit the record would be another share's.
    if (strlen(name) >= sizeof NAS_SHARE_INFO::name || folder.size() >= sizeof NAS_SHARE_INFO::path)
        return -EINVAL;
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);

    NAS_SHARE_INFO share{};
    SMB_USER_INFO readers = one_account("@everyone"), writers = one_account("admin");
    copy_text(share.name, name);
    copy_text(share.comment, default_share_comment);
    copy_text(share.path, folder);
    share.read_count = 1;
    share.read_users = &readers;
    share.write_count = 1;
    share.write_users = &writers;
    const int created = Create_NAS_Share(&share);
    Add_NAS_User_For_Share(name, 'I', "guest");
    return created;
}

int Remove_Share(const char *name) {
    // [global] holds the server's own settings, not a share.
    if (!name || !is_plain_name(name) || equals_ignoring_case(name, "global"))
        return -EINVAL;
    int removed = 0;
    {
        const ScopeExit restore{[before = Conf_Case_Sensitive(0)] { Conf_Case_Sensitive(before); }};
        removed = Conf_Remove_Section(smb_conf, name);
    }
    Command{"/etc/init.d/smb.sh", "restart"}.keep_output().run();
    FTP_Create_Conf();
    unpublish(name);
    return removed;
}

int GetPrivateProfileInteger(const char *section, const char *key, int fallback, const char *path) {
    if (!section || !key || !path)
        return fallback;
    const std::optional<std::string> value = Key{section, key, path}.find();
    if (!value)
        return fallback;
    if (value->empty())
        return 0;
    const std::optional<int64_t> number = is_all_digits(*value) ? parse_integer(*value) : std::nullopt;
    return number && *number <= INT32_MAX ? static_cast<int>(*number) : fallback;
}
