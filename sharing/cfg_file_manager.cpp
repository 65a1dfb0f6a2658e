#include <ostra/sharing/file_manager.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"

#include <cstdio>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char webfs[] = "WebFS";
constexpr char entry_page[] = "/home/httpd/cgi-bin/fm.html";
constexpr char parked_page[] = "/home/fm.html";
constexpr char share_link[] = "/home/httpd/cgi-bin/filemanager/share";
constexpr char shares_folder[] = "/share";

constexpr Switch enabled{webfs, "Enable", Default::on, OnWhen::not_false};
constexpr Switch own_ports{webfs, "Enable_Defined_Port", Default::off, OnWhen::not_false};
constexpr Switch ssl_enabled{webfs, "Enable_SSL", Default::off, OnWhen::not_false};
constexpr Text port = keys::webfs_port.as_text("8008");
constexpr Text ssl_port = keys::webfs_ssl_port.as_text("8090");
constexpr Switch port_setting_support{webfs, "PortSettingSupport", Default::on, OnWhen::not_false,
                                      "/var/.application.conf"};
constexpr Switch logo_shown{"Index", "Webfs_LOGO", Default::on, OnWhen::is_true};

/// The getters hand out storage of their own, one buffer each, as callers expect.
char *into(char (&buffer)[257], const Text &setting) {
    copy_text(buffer, setting.get());
    return buffer;
}

int park_entry_page() {
    if (exists(entry_page))
        rename(entry_page, parked_page);
    return unlink(share_link) == 0 ? 0 : -1;
}

int restore_entry_page() {
    if (exists(parked_page) && !exists(entry_page))
        rename(parked_page, entry_page);
    return 0;
}

} // namespace

int Is_Webfs_Enabled() { return enabled.get(); }
int Is_WFM_Port_Enabled() { return own_ports.get(); }
int Is_WFM_SSL_Enabled() { return ssl_enabled.get(); }
int Is_Webfs_PortSettingSupport() { return port_setting_support.get(); }
int Is_Webfs_LOGO_Enabled() { return logo_shown.get(); }

int Enable_WFM_Port(int on) { return own_ports.set(on); }
int Enable_WFM_SSL_Port(int on) { return ssl_enabled.set(on); }

char *Get_WFM_Port() {
    static char buffer[257];
    return into(buffer, port);
}

char *Get_WFM_SSL_Port() {
    static char buffer[257];
    return into(buffer, ssl_port);
}

int Write_WFM_Port(const char *value) { return port.set(value); }
int Write_WFM_SSL_Port(const char *value) { return ssl_port.set(value); }

int Enable_Webfs(int on) {
    if (!enabled.set(on))
        return -EIO;
    const int result = on ? restore_entry_page() : park_entry_page();
    init_script("wfm_thttpd.sh", "restart");
    return result;
}

int Enabled_Webfs_LOGO(int show) { return zero_or_eio(logo_shown.set(show)); }

int convert_filemanager_readlink() {
    if (read_link(share_link).value_or("") == shares_folder)
        return 0;
    // A link that could not be removed makes the new one fail, which is what the caller hears of.
    (void)remove_file(share_link);
    return symlink(shares_folder, share_link) == 0 ? 0 : -1;
}
