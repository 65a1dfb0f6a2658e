#include <ostra/system/update.h>

#include "built_in.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <glob.h>

using namespace ostra;

namespace {

constexpr char factory_config[] = "/etc/default_config/Ostra.conf";
constexpr Text region{"System", "Region", "GLB"};
constexpr std::string_view regional = "CHN";
constexpr char marker_copy[] = "/tmp/zavofile_url.xxx";
/// The marker's URL as callers have always had room for it.
constexpr size_t longest_marker_url = 512;
constexpr char cached_catalogues[] = "/home/httpd/RSS/rssdoc/zpkgcenter_*.xml";

struct Host {
    const char *global;
    const char *mirror;
};
constexpr Host download_host{built_in::download_host, built_in::download_mirror_host};
constexpr Host update_host{built_in::update_host, built_in::update_mirror_host};

/// The URLs stand in [System] of the factory file, and are copied into the configuration.
constexpr Text catalogue_url{"System", "", "", factory_config};

struct Catalogue {
    const char *key;
    const Host &host;
    const char *path;
};
constexpr Catalogue app_centre{"ZPKG CENTER XML", download_host, "/Liveupdate/HVX5.1.0/zpkgcenter_%s.xml"};
constexpr Catalogue live_update{"Live Update XML", update_host, "/HVX_FW_5.1.0.xml"};
constexpr Catalogue beta_update{"FW_XML_ALT", update_host, "/HVX_FW_5.1.0_beta.xml"};
constexpr Catalogue apex_live_update{"Apex Live Update XML", update_host, "/HVX_APEX_FW_5.1.0.xml"};
constexpr Catalogue hvx_live_update{"HVX Live Update XML", update_host, "/HVX_FW_5.1.0.xml"};
constexpr Catalogue recommended_update{"Auto Update Recommended XML", update_host,
                                       "/HVX_FW_5.1.0_recommended.xml"};
constexpr Catalogue next_version{"HVX Next Version XML", update_host, "/HVX_FW_5.1.0_next.xml"};
constexpr Catalogue security_update{"HVX Important security XML", update_host, "/HVX_FW_5.1.0_security.xml"};
constexpr Catalogue initialisation_update{"HVX Initialization Update XML", update_host,
                                          "/HVX_FW_initialization.xml"};
constexpr Catalogue apex_initialisation_update{"Apex Initialization Update XML", update_host,
                                               "/HVX_APEX_FW_initialization.xml"};
/// The catalogues whose addresses follow the region.
constexpr const Catalogue *region_bound[] = {&app_centre, &live_update, &beta_update};

bool is_regional(std::string_view name) { return equals_ignoring_case(name, regional); }

std::string built_in_url(const Catalogue &catalogue) {
    return fmt::format("https://{}{}", catalogue.host.global, catalogue.path);
}

/// The first "host/" in `url` turned into "other/"; the address as it is when it has none.
std::string with_host(std::string url, std::string_view host, std::string_view other) {
    const std::string from = fmt::format("{}/", host);
    if (const size_t at = url.find(from); at != url.npos)
        url.replace(at, from.size(), fmt::format("{}/", other));
    return url;
}

std::string regional_url(const Catalogue &catalogue) {
    return with_host(built_in_url(catalogue), catalogue.host.global, catalogue.host.mirror);
}

std::string current_region() {
    char name[32];
    Get_Region(name, sizeof name);
    return name;
}

/// Stored under the same key in the configuration and in the factory file. Failures are ignored.
void store_url(const char *key, const std::string &url) {
    catalogue_url.named(key).in_file(main_config).set(url);
    catalogue_url.named(key).set(url);
}

/// Values are read as into 257 bytes.
std::string stored_url(const char *key, std::string_view fallback) {
    std::string value = catalogue_url.named(key).find().value_or(std::string{fallback});
    return value.substr(0, 256);
}

std::string url_of(const Catalogue &catalogue) {
    const std::string built_in = built_in_url(catalogue);
    std::string value = stored_url(catalogue.key, built_in);
    if (value == built_in)
        return value;
    const bool in_region = is_regional(current_region());
    std::string own = in_region ? regional_url(catalogue) : built_in;
    if (in_region && value == own)
        return value;
    if (is_valid_host_url(value.c_str()) == 1)
        return value;
    store_url(catalogue.key, own);
    return own;
}

int copy_url(const Catalogue &catalogue, char *buf, int size) {
    if (!buf || size <= 9)
        return -1;
    copy_text(buf, size, url_of(catalogue));
    return 0;
}

/// The host of an http or https address, without its port; empty for any other, for one that names a
/// user (the host would then be what follows the "@") and for a host longer than 256 characters.
std::string_view host_of(std::string_view url) {
    for (const std::string_view scheme : {"http://", "https://"})
        if (url.starts_with(scheme)) {
            std::string_view authority = url.substr(scheme.size());
            authority = authority.substr(0, authority.find_first_of("/?#"));
            const std::string_view host = authority.substr(0, authority.find(':'));
            return contains_any(authority, "@\\") || host.size() > 256 ? std::string_view{} : host;
        }
    return {};
}

bool is_in_accepted_domain(std::string_view host) {
    const std::string_view domain = built_in::update_domain;
    if (host.empty())
        return false;
    return equals_ignoring_case(host, domain) ||
           (host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' &&
            equals_ignoring_case(host.substr(host.size() - domain.size()), domain));
}

void drop_cached_catalogues() {
    glob_t found{};
    if (glob(cached_catalogues, 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i) // one that stays is fetched again, not read wrong
            (void)remove_file(found.gl_pathv[i]);
    globfree(&found);
}

} // namespace

int Get_ZPKG_Center_Url(char *buf, int size) { return copy_url(app_centre, buf, size); }
int Get_Live_Update_Url(char *buf, int size) { return copy_url(live_update, buf, size); }
int Get_Beta_Update_Url(char *buf, int size) { return copy_url(beta_update, buf, size); }

int Get_Apex_Live_Update_Url(char *buf, int size) { return copy_url(apex_live_update, buf, size); }
int Get_HVX_Live_Update_Url(char *buf, int size) { return copy_url(hvx_live_update, buf, size); }
int Get_HVX_Auto_Update_Url(char *buf, int size) { return copy_url(recommended_update, buf, size); }
int Get_HVX_Next_Version_Url(char *buf, int size) { return copy_url(next_version, buf, size); }
int Get_HVX_Important_Security_Url(char *buf, int size) { return copy_url(security_update, buf, size); }
int Get_HVX_Initialization_Update_Url(char *buf, int size) {
    return copy_url(initialisation_update, buf, size);
}
int Get_APEX_Initialization_Update_Url(char *buf, int size) {
    return copy_url(apex_initialisation_update, buf, size);
}

int Get_Region(char *buf, int size) {
    if (!buf)
        return -1;
    char name[16];
    GetPrivateProfileStringNoLock(region.section.c_str(), region.name.c_str(), region.fallback.c_str(), name,
                                  sizeof name, main_config);
    copy_text(buf, size, *name ? name : region.fallback.c_str());
    return 0;
}

int Set_Region_And_Change_URL(const char *name) {
    if (!name)
        return -1;
    const bool written = region.set(name);
    if (written)
        Change_URL_By_Region(name);
    drop_cached_catalogues();
    return written ? 0 : -1;
}

int Change_URL_By_Region(const char *name) {
    if (!name)
        return -1;
    const bool to_mirror = is_regional(name);
    for (const Catalogue *catalogue : region_bound) {
        const std::string value = catalogue_url.named(catalogue->key).get();
        const Host &host = catalogue->host;
        const std::string moved = to_mirror ? with_host(value, host.global, host.mirror)
                                            : with_host(value, host.mirror, host.global);
        if (moved != value)
            store_url(catalogue->key, moved);
    }
    return 0;
}

int is_valid_host_url(const char *url) {
    if (!url || !is_in_accepted_domain(host_of(url)))
        return 0;
    // A marker URL that was cut would fetch something else, and pass on what that says.
    const std::string marker = fmt::format("{}.zavofile", url);
    if (marker.size() > longest_marker_url)
        return 0;
    // Any account may put a link at the copy's name in /tmp, so the library makes the file itself before wget
    // writes into it. One that stays after harms nothing.
    if (!make_file_anew(marker_copy, O_WRONLY, 0600))
        return 0;
    const bool fetched =
        Command{"/usr/bin/wget", "-T", "10", "-q", marker, "-O", marker_copy}.run().exit_status() == 0;
    (void)remove_file(marker_copy);
    return fetched;
}
