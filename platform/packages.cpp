#include <ostra/platform/packages.h>

#include "platform/facts.h"
#include "platform/ini_store.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

using namespace ostra;
using namespace ostra::platform;

static_assert(sizeof(APP_TOKEN_SUPPORT) == 3 * 257);
static_assert(offsetof(ZPKG_INFO, name) == 0 && offsetof(ZPKG_INFO, enable) == 771 &&
              offsetof(ZPKG_INFO, shell) == 1289 && offsetof(ZPKG_INFO, web_ui) == 2574 &&
              offsetof(ZPKG_INFO, web_port) == 3860 && offsetof(ZPKG_INFO, proxy_path) == 6268 &&
              offsetof(ZPKG_INFO, task) == 7334 && offsetof(ZPKG_INFO, dependency_count) == 8364 &&
              offsetof(ZPKG_INFO, dependencies) == 8368 && sizeof(ZPKG_INFO::dependencies[0]) == 257 &&
              offsetof(ZPKG_INFO, proxy_enable) == 11000 && offsetof(ZPKG_INFO, roles) == 11004 &&
              sizeof(ZPKG_INFO) == 11264);

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr std::string_view none = "null";
constexpr int dependency_slots = sizeof(ZPKG_INFO::dependencies) / sizeof(ZPKG_INFO::dependencies[0]);

int number_of(std::optional<std::string_view> value) { return value ? scan_int(*value).value_or(0) : 0; }

/// Fills a cleared record from the package's section of the loaded registry.
void fill_record(ZPKG_INFO &info, const IniDocument &document, std::string_view name) {
    const auto value = [&](std::string_view key) { return document.find(name, key, SectionMatch::exact); };
    const auto text_of = [&](std::string_view key, std::string_view fallback) {
        return value(key).value_or(fallback);
    };
    copy_text(info.name, name);
    copy_text(info.enable, text_of("Enable", "FALSE"));
    copy_text(info.shell, text_of("Shell", none));
    copy_text(info.web_ui, text_of("WebUI", none));
    info.web_port = number_of(value("Web_Port"));
    copy_text(info.proxy_path, text_of("Proxy_Path", none));
    copy_text(info.task, text_of("Task", ""));
    for (const std::string_view dependency : split(text_of("Dependency", ""), ',')) {
        const std::string_view trimmed = trim(dependency);
        if (!trimmed.empty() && info.dependency_count < dependency_slots)
            copy_text(info.dependencies[info.dependency_count++], trimmed);
    }
    info.proxy_enable = number_of(value("Proxy_Enable")) == 1;
    copy_text(info.roles, text_of("Role", none));
}

Result<SharedDocument> load_registry() { return load_ini(registry); }

} // namespace

int Is_ZPKG_Installed(const char *name) {
    if (!name)
        return 0;
    const auto document = load_registry();
    return flag_fact("Packages", name, document && (*document)->has_section(name, SectionMatch::exact));
}

int Get_One_ZPKG_Info(const char *name, ZPKG_INFO *info) {
    const auto document = load_registry();
    if (!name || !info || !document || !(*document)->has_section(name, SectionMatch::exact))
        return -1;
    std::memset(info, 0, sizeof *info);
    fill_record(*info, **document, name);
    return 0;
}

int Get_All_ZPKG_Info(ZPKG_INFO **list) {
    if (!list)
        return -1;
    *list = nullptr;
    const auto document = load_registry();
    if (!document)
        return document.error() == ENOENT ? 0 : -1;
    // The records are large, so they are filled where the caller gets them.
    const std::vector<std::string_view> names = (*document)->sections();
    if (names.empty())
        return 0;
    auto *records = static_cast<ZPKG_INFO *>(std::calloc(names.size(), sizeof(ZPKG_INFO)));
    if (!records)
        return -1;
    for (size_t index = 0; index < names.size(); ++index)
        fill_record(records[index], **document, names[index]);
    *list = records;
    return static_cast<int>(names.size());
}

int Unset_ZPKG_Disable_by_Default(const char *name) {
    return name ? journal("Unset_ZPKG_Disable_by_Default", {name}) : -1;
}

int Create_Home_Feature_Share() {
    (void)journal("Create_Home_Feature_Share");
    return 0;
}

int Get_App_Token_Support_List(APP_TOKEN_SUPPORT **list, int *count) {
    constexpr std::string_view section = "Token Apps";
    const auto facts = load_ini(facts_file);
    if (!list || !count || (!facts && facts.error() != ENOENT))
        return -1;

    std::vector<APP_TOKEN_SUPPORT> apps;
    for (const std::string_view token_id :
         facts ? (*facts)->keys(section) : std::vector<std::string_view>{}) {
        APP_TOKEN_SUPPORT &app = apps.emplace_back();
        copy_text(app.token_id, token_id);
        copy_text(app.package, *(*facts)->find(section, token_id));
    }
    *count = hand_over(apps, list);
    return *count < 0 ? -1 : 0;
}
