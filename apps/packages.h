#pragma once

#include "core/keys/zpkg_conf.h"
#include "core/setting.h"
#include "support/command.h"

#include <memory>
#include <ostra/platform/packages.h>
#include <span>

namespace ostra {

/// A registry path that names something: neither empty nor "null".
constexpr bool is_usable_path(std::string_view path) { return !path.empty() && path != "null"; }

/// The platform's record of an installed package, which is too large for a stack.
class PackageInfo {
public:
    /// Nothing when the package's record cannot be read.
    static std::optional<PackageInfo> of(std::string_view name);

    const ZPKG_INFO &record() const { return *info_; }
    /// Its Enable text is "TRUE", in any letter case.
    bool enabled() const;
    /// Its script, when it has a usable one.
    std::optional<std::string> shell() const;

private:
    explicit PackageInfo(std::unique_ptr<ZPKG_INFO> info) : info_{std::move(info)} {}
    std::unique_ptr<ZPKG_INFO> info_;
};

/// The records of all installed packages, in the registry's order.
class AllPackages {
public:
    AllPackages();
    std::span<const ZPKG_INFO> records() const { return {records_.get(), count_}; }

private:
    std::unique_ptr<ZPKG_INFO, void (*)(void *)> records_;
    size_t count_ = 0;
};

/// A package's "Enable" in the registry.
Switch registry_switch(const char *package);

/// The registry's state of an app that is a package, copied into the app's `main` flag when they differ.
bool follow_registry(const Switch &main, const char *package);

/// Runs a package's script with one action, output and errors discarded, and waits for it.
Outcome run_package_shell(std::string_view shell, std::string_view action);

/// The package's script when it is installed, its record can be read, its script is usable and it is enabled.
std::optional<std::string> enabled_package_shell(std::string_view name);

} // namespace ostra
