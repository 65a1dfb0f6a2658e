#include <ostra/netservices/cloud_ddns.h>

#include "built_in.h"
#include "core/setting.h"
#include "support/c_api.h"

using namespace ostra;

namespace {

constexpr char record_file[] = "/etc/config/zavoddns.conf";
constexpr char service[] = "ZAVO DDNS Service";

constexpr Number enabled = Key{service, "Enable", record_file}.as_number(0);
constexpr Text host_name = Key{service, "Host Name", record_file}.as_text();
constexpr Key domain_key{service, "Domain Name Server", record_file};
constexpr Text service_domain = domain_key.as_text(built_in::skyrelay_domain_1);

} // namespace

extern "C" {

int Is_ZAVODDNS_Enabled(void) { return enabled.get() != 0 ? 1 : 0; }

int Get_ZAVODDNS_DNAME(char *host, int host_size, char *domain, int domain_size) {
    if (host == nullptr || domain == nullptr || host_size < 1 || domain_size < 1)
        return -1;
    copy_text(host, host_size, host_name.get());
    copy_text(domain, domain_size, service_domain.get());
    return 0;
}

} // extern "C"
