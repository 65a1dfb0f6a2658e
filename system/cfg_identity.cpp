#include <ostra/system/identity.h>

#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "system/render_identity.h"

#include <fmt/core.h>
#include <ostra/network/interfaces.h>
#include <ostra/platform/board.h>
#include <ostra/platform/cluster.h>
#include <ostra/sharing/afp.h>
#include <ostra/sharing/ftp_service.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/system/front_panel.h>
#include <ostra/system/services.h>

using namespace ostra;

static_assert(sizeof(LANGUAGE_COOKIE) == 16);

namespace {

constexpr char factory_config[] = "/etc/default_config/Ostra.conf";
constexpr char application_conf[] = "/var/.application.conf";

constexpr Text server_name = keys::server_name.as_text("Ostra");
constexpr Text server_comment = keys::server_comment.as_text("Ostra Server");
constexpr Text netware_name{"System", "Netware Server Name", ""};
constexpr Text workgroup{"System", "Workgroup", "WORKGROUP"};
constexpr Number code_page = keys::code_page.as_number(850);
constexpr Text sub_model{"System", "SubModel", "NAS"};
constexpr Text stored_version = keys::system_version.as_text();

constexpr Switch encrypt_fs{"FUNC", "ENCRYPTFS", Default::off, OnWhen::boolean, application_conf};
constexpr Switch external_encrypt_fs{"FUNC", "EXT_ENCRYPTFS", Default::on, OnWhen::boolean, application_conf};
constexpr Switch realtime_transcoding{"FUNC", "RTT", Default::off, OnWhen::boolean, application_conf};
constexpr Switch ecc_ram{"RAM", "UseECC", Default::off, OnWhen::not_false, "/var/.system.info"};

// Facts of the factory configuration, read without the lock.
constexpr Key factory_fact{"System", "Version", factory_config, Via::field_unlocked};
constexpr Text factory_version = factory_fact.as_text("1.0");
constexpr Text factory_number = factory_fact.named("Number").as_text("0101");
constexpr Text factory_build = factory_fact.named("Build Number").as_text("0000");
constexpr Text factory_patch = factory_fact.named("Patch Number").as_text("0");
constexpr Text factory_model = factory_fact.named("Model").as_text("NAS");
constexpr Text factory_internal_model = factory_fact.named("Internal Model").as_text("NAS");

constexpr char no_restart_flag[] = "/tmp/.no_restart_thttpd";
constexpr char hosts_file[] = "/etc/hosts";
constexpr int first_lan = 2;

/// A name that every service can take: no option, no runner syntax, and one field of the hosts file.
bool is_host_name(const char *name) {
    return name && !looks_like_option(name) && !contains_any(name, " \t#\r\n");
}

int copy_setting(const Text &setting, char *buffer, int size) {
    if (!buffer || size <= 0)
        return -EINTR;
    return setting.copy_to(buffer, size) == 0 ? -EINTR : 0;
}

/// A fact of the factory configuration. The buffer keeps the default when the fact cannot be read.
int copy_factory_fact(const Text &fact, char *buffer, int size) {
    if (!buffer || size <= 0)
        return -EINVAL;
    copy_text(buffer, size, fact.fallback.view());
    return fact.copy_to(buffer, size);
}

} // namespace

extern "C" {

const LANGUAGE_COOKIE LANGUAGE_COOKIE_MAP[25] = {
    {"ENG", "eng"}, {"SCH", "chs"}, {"TCH", "cht"},    {"CZE", "cze"}, {"DAN", "dan"},
    {"GER", "ger"}, {"SPA", "spa"}, {"FRE", "fre"},    {"ITA", "ita"}, {"JPN", "jpn"},
    {"KOR", "kor"}, {"NOR", "nor"}, {"POL", "pol"},    {"RUS", "rus"}, {"FIN", "fin"},
    {"SWE", "swe"}, {"DUT", "dut"}, {"ESM", "es-mex"}, {"TUR", "tur"}, {"THA", "tha"},
    {"POR", "por"}, {"HUN", "hun"}, {"GRK", "grk"},    {"ROM", "rom"}, {"", ""},
};

} // extern "C"

int Get_Server_Name(char *buffer, int size) { return copy_setting(server_name, buffer, size); }
int Get_Server_Comment(char *buffer, int size) { return copy_setting(server_comment, buffer, size); }
int Get_Workgroup_Name(char *buffer, int size) { return copy_setting(workgroup, buffer, size); }
int Get_SubModel_Name(char *buffer, int size) { return copy_setting(sub_model, buffer, size); }

int Get_Netware_Server_Name(char *buffer, int size) {
    if (!buffer || size <= 0)
        return -EINTR;
    if (const std::string own = netware_name.get(); !own.empty()) {
        copy_text(buffer, size, own);
        return 0;
    }
    const std::string name = server_name.get();
    copy_text(buffer, size, name.substr(0, 13) + "NW");
    return name.empty() ? -EINTR : 0;
}

int Get_System_Version(char *buffer, int size) { return copy_factory_fact(factory_version, buffer, size); }
int Get_System_Number(char *buffer, int size) { return copy_factory_fact(factory_number, buffer, size); }
int Get_Build_Number(char *buffer, int size) { return copy_factory_fact(factory_build, buffer, size); }
int Get_Patch_Number(char *buffer, int size) { return copy_factory_fact(factory_patch, buffer, size); }
int Get_Model_Name(char *buffer, int size) { return copy_factory_fact(factory_model, buffer, size); }
int Get_Internal_Model_Name(char *buffer, int size) {
    return copy_factory_fact(factory_internal_model, buffer, size);
}

int Get_Display_Model_Name(char *buffer, int size) {
    if (const int read = Get_Model_Name(buffer, size); read < 0)
        return read;
    return HAL_MB_Get_Display_Name(buffer, size);
}

int Get_Patch_Install_Date() {
    return Get_Private_Profile_Integer_NoLock("System", "Patch Install Date", 0, factory_config);
}

int Get_Platform_Name(char *buffer, int size) {
    const auto line = read_first_line("/etc/config/BOOT.conf");
    copy_text(buffer, size, line ? std::string_view{*line} : "XK-NASXXX");
    return line ? 0 : -EINTR;
}

int Get_System_Codepage() { return code_page.get(); }

int Is_Generic_Version() { return exists("/etc/IS_G"); }
int Is_RU() { return exists("/etc/IS_RU"); }
int Is_STORAGE_V2() { return exists("/etc/IS_STORAGE_V2"); }
int Is_HVX_Installed() { return exists("/mnt/HDA_ROOT/.HVX.installed") && exists("/var/zfunc/.HVX"); }
int Is_EncryptFS_Support() { return encrypt_fs.get(); }
int Is_External_EncryptFS_Support() { return external_encrypt_fs.get(); }
int Is_Realtime_Transcoding_Support() { return realtime_transcoding.get(); }
int Is_ECC_Ram() { return ecc_ram.get(); }

int Set_Server_Name(const char *name, int restart) {
    if (!is_host_name(name))
        return -EINVAL;
    if (!server_name.set(name))
        return -EIO;
    set_samba_netbios_name(name);
    Modify_Hosts(name);
    Update_System_Display();
    if (restart)
        Restart_System();
    Command{"/bin/hostname", name}.run();
    DRBD_Update_Resource_File(0);
    Command{"/etc/init.d/bonjour.sh", "reload"}.run();
    Command{"/sbin/gen_upnp_desc"}.run();
    const int status = Command{"/etc/init.d/upnpd.sh", "restart"}.run().wait_status();
    if (status == 0)
        SE_Sync_Hostname(name);
    Command{"/sbin/lcd_tool", "-n", "2"}.keep_output().run();
    return status;
}

int Modify_Hosts(const char *name) {
    if (!is_host_name(name))
        return -1;
    const auto hosts = read_file(hosts_file);
    if (!hosts)
        return 0;
    NIC_INFO lan{};
    copy_text(lan.ip, "0.0.0.0");
    NIC_Get_Info(&lan, first_lan);
    return replace_file(hosts_file, render_hosts(*hosts, field_text(lan.ip), name)) ? 0 : -1;
}

int Set_Server_Comment(const char *text) {
    if (!server_comment.set(text))
        return -EIO;
    set_samba_server_string(text);
    return 0;
}

int Set_Workgroup_Name(const char *name) {
    if (!workgroup.set(name))
        return -EIO;
    set_samba_wrokgroup_name(name);
    return 0;
}

int Set_Netware_Server_Name(const char *name, int restart) {
    if (!netware_name.set(name))
        return -EIO;
    if (restart)
        Restart_System();
    return 0;
}

int Set_System_Codepage(int page) {
    const std::string text = std::to_string(page);
    if (!code_page.set(page))
        return -EIO;
    set_samba_codepage(text.c_str());
    set_appletalk_codepage(text.c_str());
    FTP_Create_Conf();
    return 0;
}

int Set_System_Version(const char *text) { return zero_or_eio(stored_version.set(text)); }

// The flag's callers get no result, and a flag that is not there needs no removing. Any account may have put
// a link at its name in /tmp, so it is made anew rather than touched through that.
void No_Restart_HTTPD_FLAG(int on) {
    if (on)
        (void)make_file_anew(no_restart_flag, O_WRONLY, 0644);
    else
        (void)remove_file(no_restart_flag);
}

int Is_Valid_Language(const char *code) {
    for (const LANGUAGE_COOKIE &row : LANGUAGE_COOKIE_MAP)
        if (code && row.cookie[0] && or_empty(code) == row.cookie)
            return 1;
    return 0;
}

int Change_Language_Cookie_To_File(const char *code, char *out, int size) {
    std::string_view file = "eng";
    for (const LANGUAGE_COOKIE &row : LANGUAGE_COOKIE_MAP)
        if (row.cookie[0] && equals_ignoring_case(or_empty(code), row.cookie)) {
            file = row.file;
            break;
        }
    copy_text(out, size, file);
    return 0;
}
