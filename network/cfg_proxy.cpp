#include <ostra/network/proxy.h>

#include "core/ini_file.h"
#include "core/setting.h"
#include "support/c_api.h"

using namespace ostra;

namespace {

constexpr Number proxy_on{"System", "proxy toggle"};
constexpr Text proxy_server{"System", "proxy server"};
constexpr Number proxy_auth_on{"System", "proxy authToggle"};
constexpr Text proxy_username{"System", "proxy username"};
constexpr Secret proxy_password{"System", "proxy password"};

int set_text(const Text &setting, const char *text) { return text ? setting.set(text) : -1; }

int get_text(const Text &setting, char *buf, int size) { return buf ? setting.copy_to(buf, size) : -1; }

} // namespace

int Set_Proxy_Toggle(int on) { return proxy_on.set(on); }
int Set_Proxy_Auth_Toggle(int on) { return proxy_auth_on.set(on); }
int Get_Proxy_Toggle() { return proxy_on.get(); }
int Get_Proxy_Auth_Toggle() { return proxy_auth_on.get(); }

int Set_Proxy_Server(const char *text) { return set_text(proxy_server, text); }
int Set_Proxy_Username(const char *text) { return set_text(proxy_username, text); }
int Set_Proxy_Password(const char *text) { return text ? proxy_password.set(text) : -1; }

int Get_Proxy_Server(char *buf, int size) { return get_text(proxy_server, buf, size); }
int Get_Proxy_Username(char *buf, int size) { return get_text(proxy_username, buf, size); }
int Get_Proxy_Password(char *buf, int size) { return buf ? copy_text(buf, size, proxy_password.get()) : -1; }

int Set_Proxy_Setting(int on, const char *server, int auth_on, const char *username, const char *password) {
    if (!server || !username || !password)
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    proxy_on.set(loaded, on);
    proxy_server.set(loaded, server);
    proxy_auth_on.set(loaded, auth_on);
    proxy_username.set(loaded, username);
    proxy_password.set(loaded, password);
    return loaded && loaded.save() ? 1 : 0;
}
