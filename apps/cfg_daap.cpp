#include <ostra/apps/daap.h>

#include "apps/xml.h"
#include "built_in.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cstdio>
#include <fmt/core.h>
#include <ostra/system/app_hook.h>
#include <ostra/system/identity.h>

using namespace ostra;

namespace {

constexpr char server[] = "/usr/sbin/mt-daapd";
constexpr char script[] = "/etc/init.d/init_iTune.sh";
constexpr int utf8_codepage = 999;
constexpr std::string_view utf8 = "UTF-8";

constexpr Key in_itune{"iTune", ""};
constexpr Switch enabled = in_itune.named("Enable").as_switch(Default::off, OnWhen::not_false);
constexpr Switch web_enabled = in_itune.named("Web").as_switch(Default::off, OnWhen::not_false);
constexpr Number password_enabled = in_itune.named("Password Enabled").as_number(0);
constexpr Text password = in_itune.named("Password").as_text(built_in::media_password);
constexpr Text web_password = in_itune.named("Web Password").as_text(built_in::media_password);
constexpr Text codepage_text = in_itune.named("Code Page").as_text("UTF-8");
constexpr Text server_admin_password = Key{"general", "admin_pw", "/etc/config/mt-daapd.conf"}.as_text();

int run_script(const char *action) { return Command{script, action}.run().wait_status(); }

} // namespace

int Is_iTune_Available() { return exists(server); }
int Is_iTune_Enabled() { return enabled.get(); }

int Enable_iTune(int on) {
    App_Post_Process("itunes", on ? "start" : "stop");
    const bool stored = enabled.set(on);
    (void)run_script("start"); // the server rereads its switch whichever way it went
    return zero_or_eio(stored);
}

int Is_iTune_Web_Enabled() { return web_enabled.get(); }
int Enable_iTune_Web(int on) { return web_enabled.set(on) ? 0 : -1; }

int Get_iTune_Web_Password(char *buf, int size) {
    if (!buf || size < 1)
        return -1;
    const std::string stored = web_password.get();
    copy_text(buf, size, stored);
    return stored.empty() ? -1 : 0;
}

int Set_iTune_Web_Password(const char *new_password) {
    if (!new_password || !web_password.set(new_password))
        return -1;
    (void)server_admin_password.set(new_password); // the server's script copies it again on start
    return 0;
}

int Reset_iTune_Config() { return run_script("reset") == 0 ? 0 : -1; }

int Get_iTune_Codepage(int *codepage) {
    if (!codepage)
        return -1;
    const std::string stored = codepage_text.get();
    *codepage = stored == utf8
                    ? Get_System_Codepage()
                    : leading_int(std::string_view{stored}.substr(std::min<size_t>(2, stored.size())));
    return 0;
}

int Set_iTune_Codepage(int codepage) {
    return zero_or_eio(
        codepage_text.set(codepage == utf8_codepage ? std::string{utf8} : fmt::format("CP{}", codepage)));
}

int iTunes_Enable_Pass(int on) { return password_enabled.key().store(std::to_string(on)); }
int Is_iTunes_Pass_Enabled() { return password_enabled.get(); }

int GetiTunesPassword(char *buf) { return buf ? copy_text(buf, 257, password.get()) : -1; }
int SetiTunesPassword(const char *new_password) { return password.key().store(new_password); }

int GenerateiTuneSetting() {
    int codepage = 0;
    (void)Get_iTune_Codepage(&codepage);
    // The clients' password is not shown; a form filled from this keeps it by leaving it empty.
    const std::string xml =
        "<iTunesSetting>\n" + xml_element("iTunesEnabled", Is_iTune_Enabled() ? "1" : "0") +
        xml_element("PasswordEnabled", std::to_string(password_enabled.get())) + xml_element("Password", "") +
        xml_element("Codepage", std::to_string(codepage)) + "</iTunesSetting>\n";
    std::fputs(xml.c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

int SetiTunesSetting(int on, int password_on, const char *new_password, int codepage) {
    if (Enable_iTune(on) != 0 || iTunes_Enable_Pass(password_on) == 0)
        return -EIO;
    // An empty password is a form that kept the stored one.
    if (password_on == 1 && new_password && *new_password && SetiTunesPassword(new_password) == 0)
        return -EIO;
    return Set_iTune_Codepage(codepage) == 0 ? 0 : -EIO;
}
