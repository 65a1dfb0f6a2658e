#include <ostra/apps/it_management.h>

#include "core/keys/zpkg_conf.h"
#include "support/c_api.h"

#include <ostra/platform/packages.h>

using namespace ostra;

namespace {

constexpr char package[] = "MandrivaPulse";
constexpr char default_page[] = "/mmc/conf/checking.php";

constexpr Text web_page = keys::zpkg_web_ui.in(package).as_text();
constexpr Number web_port = Key{package, "Web_Port", keys::zpkg_conf, Via::field}.as_number(81);
constexpr Switch enabled = keys::zpkg_enable.in(package).as_switch(Default::off, OnWhen::exactly_true);
constexpr Text display_name = Key{package, "Name", keys::zpkg_conf, Via::field}.as_text();

int copy_or_default(char *buf, int size, const std::string &value, std::string_view fallback) {
    if (!buf || size <= 0)
        return 0;
    return copy_text(buf, size, value.empty() ? fallback : std::string_view{value});
}

} // namespace

int ITMS_Get_URL(char *buf, int size) {
    return copy_or_default(buf, size, Is_ZPKG_Installed(package) ? web_page.get() : "", default_page);
}

int ITMS_Get_Port() { return web_port.get(); }

int ITMS_Is_Enable() { return enabled.get(); }

int ITMS_Get_Name(char *buf, int size) { return copy_or_default(buf, size, display_name.get(), package); }
