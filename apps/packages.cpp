#include "apps/packages.h"

#include "support/c_api.h"
#include "support/text.h"

#include <cstdlib>

namespace ostra {

std::optional<PackageInfo> PackageInfo::of(std::string_view name) {
    auto info = std::make_unique<ZPKG_INFO>();
    if (Get_One_ZPKG_Info(std::string{name}.c_str(), info.get()) != 0)
        return std::nullopt;
    return PackageInfo{std::move(info)};
}

bool PackageInfo::enabled() const { return equals_ignoring_case(field_text(info_->enable), "TRUE"); }

std::optional<std::string> PackageInfo::shell() const {
    const std::string_view path = field_text(info_->shell);
    return is_usable_path(path) ? std::optional<std::string>{path} : std::nullopt;
}

AllPackages::AllPackages() : records_{nullptr, std::free} {
    ZPKG_INFO *records = nullptr;
    const int count = Get_All_ZPKG_Info(&records);
    records_.reset(records);
    count_ = records && count > 0 ? static_cast<size_t>(count) : 0;
}

Switch registry_switch(const char *package) {
    return keys::zpkg_enable.in(package).as_switch(Default::off, OnWhen::is_true);
}

bool follow_registry(const Switch &main, const char *package) {
    const bool registry_on = registry_switch(package).get();
    if (registry_on != main.get())
        (void)main.set(registry_on); // the answer stands whether the copy was kept
    return registry_on;
}

Outcome run_package_shell(std::string_view shell, std::string_view action) {
    return Command{shell, action}.run();
}

std::optional<std::string> enabled_package_shell(std::string_view name) {
    if (!Is_ZPKG_Installed(std::string{name}.c_str()))
        return std::nullopt;
    const auto package = PackageInfo::of(name);
    return package && package->enabled() ? package->shell() : std::nullopt;
}

} // namespace ostra
