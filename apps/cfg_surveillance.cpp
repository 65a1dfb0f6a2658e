#include <ostra/apps/surveillance.h>

#include "apps/packages.h"
#include "core/keys/smb_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <cerrno>
#include <ostra/platform/default_shares.h>
#include <ostra/platform/util.h>
#include <ostra/system/identity.h>
#include <span>

using namespace ostra;

namespace {

constexpr char package[] = "SurveillanceVelk";
constexpr char built_in_script[] = "/etc/init.d/nvrd.sh";
constexpr char cron_script[] = "/etc/init.d/crond.sh";
/// Where the app may come from, the second generation first.
constexpr const char *archives[] = {
    "/mnt/ext/opt/source/nvr_app2.tar.gz",
    "/mnt/HDA_ROOT/update_pkg/nvr_app2.tar.gz",
    "/mnt/HDA_ROOT/update_pkg/SurveillanceVelk/nvr_app2.tar.gz",
    "/usr/bin/nvrd",
    "/mnt/ext/opt/source/nvr_app.tar.gz",
    "/mnt/HDA_ROOT/update_pkg/nvr_app.tar.gz",
};
constexpr size_t second_generation = 3;
constexpr const char *models_without_logo[] = {"XK-782", "XK-782U"};

constexpr char config_folder[] = "/etc/config/";
constexpr char factory_folder[] = "/etc/default_config/";
constexpr const char *factory_files[] = {"nvrd.xml", "nvrstat.xml"};
constexpr char previous_config[] = "/etc/config/nvrd.xml.old";

constexpr Key in_nvr{"NVR", ""};
constexpr Switch app_on = in_nvr.named("Enable").as_switch(Default::off, OnWhen::boolean);
constexpr Switch event_management =
    in_nvr.named("AdvancedEventManagementEnabled").as_switch(Default::off, OnWhen::not_false);
constexpr Switch diagnosis = in_nvr.named("NvrDiagnosisEnabled").as_switch(Default::off, OnWhen::not_false);
constexpr Switch nid = in_nvr.named("NID Enabled").as_switch(Default::off, OnWhen::not_false);
constexpr Text dlx = in_nvr.named("DLX Enabled").as_text("no");

constexpr Key in_cms{"CMS", ""};
constexpr Switch cms_on = in_cms.named("Enabled").as_switch(Default::off, OnWhen::not_false);
constexpr Number cms_mode = in_cms.named("Mode").as_number(0);
constexpr Text cms_address = in_cms.named("Server Address").as_text();
constexpr Number cms_port = in_cms.named("Server Port").as_number(0);
constexpr Switch cms_ssl = in_cms.named("Enable SSL").as_switch(Default::off, OnWhen::boolean);
constexpr Number cms_ssl_port = in_cms.named("SSL Port").as_number(443);

constexpr Key logo_key{"Index", "Zsurveillance_LOGO"};

bool is_package() {
    return keys::app_is_package.in(package).as_switch(Default::off, OnWhen::is_true).get() &&
           Is_ZPKG_Installed(package);
}

bool any_exists(std::span<const char *const> paths) {
    return std::any_of(paths.begin(), paths.end(), [](const char *path) { return Is_File_Exist(path); });
}

Switch logo() {
    char model[64] = "";
    (void)Get_Internal_Model_Name(model, sizeof model);
    const bool without = std::any_of(std::begin(models_without_logo), std::end(models_without_logo),
                                     [&](const char *name) { return field_text(model) == name; });
    return logo_key.as_switch(without ? Default::off : Default::on, OnWhen::is_true);
}

int set_switch(const Switch &setting, int on) { return zero_or_eio(setting.set(on)); }

} // namespace

int Enable_Zsurveillance(int on) {
    std::string script = built_in_script;
    if (is_package()) {
        if (!registry_switch(package).set(on))
            return -EIO;
        if (std::string shell = keys::zpkg_shell.in(package).as_text().get(); is_usable_path(shell))
            script = std::move(shell);
    }
    if (!app_on.set(on))
        return -EIO;
    if (!on)
        return Command{script, "stop"}.run().wait_status();
    const int started = Command{script, "start", "no_update_cron"}.run().wait_status();
    (void)Command{cron_script, "restart"}.run();
    return started;
}

int Is_Zsurveillance_Exist() { return any_exists(archives); }

int Is_Zsurveillance_Enabled() {
    if (!Is_Zsurveillance_Exist())
        return 0;
    return is_package() ? follow_registry(app_on, package) : app_on.get();
}

int Is_Zsurveillance_LOGO_Enabled() { return Is_Zsurveillance_Exist() && logo().get(); }
int Enabled_Zsurveillance_LOGO(int on) { return set_switch(logo(), on); }

int Is_SVv2() { return dlx.get() == "yes" && any_exists(std::span{archives}.first(second_generation)); }

int Reset_Zsurveillance() {
    (void)remove_file(previous_config);
    for (const char *name : factory_files)
        (void)copy_file(std::string{factory_folder} + name, std::string{config_folder} + name);
    return 0;
}

int Is_SV_Default_Share_Exist() {
    char name[DEFAULT_SHARE_NAME_SIZE] = "";
    if (Get_Default_Share_Name("defRecordings", "Zrecordings", name) < 1)
        return 0;
    const std::string path = keys::share_path.in(name).as_text().get();
    return !path.empty() && Is_Existing_Directory(path.c_str());
}

int Is_Advanced_Event_Management_Enabled() { return event_management.get(); }
int Set_Advanced_Event_Management_Enabled(int on) { return set_switch(event_management, on); }
int Is_NVR_Diagnosis_Enabled() { return diagnosis.get(); }
int Set_NVR_Diagnosis_Enabled(int on) { return set_switch(diagnosis, on); }
int Is_NVR_NID_Enabled() { return nid.get(); }
int Set_NVR_NID_Enabled(int on) { return set_switch(nid, on); }
int Is_CMS_Enabled() { return cms_on.get(); }
int Set_CMS_Enabled(int on) { return set_switch(cms_on, on); }

int Get_CMS_Server_Info(int *mode, char *address, int address_size, int *port, int *ssl, int *ssl_port) {
    store(mode, cms_mode.get());
    if (address && address_size > 0)
        (void)copy_text(address, address_size, cms_address.get());
    store(port, cms_port.get());
    store(ssl, cms_ssl.get() ? 1 : 0);
    store(ssl_port, cms_ssl_port.get());
    return 1;
}

int Set_CMS_Server_Info(int mode, const char *address, int port, int ssl, int ssl_port) {
    if (!address)
        return -EIO;
    // Each key is written by itself, in this order, so that a failure leaves the keys before it written.
    if (!cms_mode.set(mode) || !cms_address.set(address) || !cms_port.set(port) || !cms_ssl.set(ssl) ||
        !cms_ssl_port.set(ssl_port))
        return -EIO;
    return 0;
}
