#pragma once

#include "core/setting.h"

// Keys of the package registry, which the package manager writes, and of the app flags, which say how the
// firmware ships each app. A package's section, and its app flag's, is its name:
// `keys::zpkg_enable.in(name)`.

namespace ostra::keys {

inline constexpr char zpkg_conf[] = "/etc/config/zpkg.conf";
inline constexpr char application_conf[] = "/var/.application.conf";

/// "TRUE" when the package is enabled.
inline constexpr Key zpkg_enable{"", "Enable", zpkg_conf, Via::field};
/// The package's start and stop script; "null" for none.
inline constexpr Key zpkg_shell{"", "Shell", zpkg_conf, Via::field};
/// The folder of the installed package; "null" for none.
inline constexpr Key zpkg_install_path{"", "Install_Path", zpkg_conf, Via::field};
inline constexpr Key zpkg_web_ui{"", "WebUI", zpkg_conf, Via::field};

/// On when the app ships as a package on this unit.
inline constexpr Key app_is_package{"", "ZPKG", application_conf, Via::field};
// [DISABLE]: one number for each feature, 0 or missing when the unit supports it.
inline constexpr Key app_disabled{"DISABLE", "", application_conf, Via::field};
// [OPTION]
/// 1 when the home feature can be switched on this edition.
inline constexpr Key home_feature_optional{"OPTION", "HomeFeature", application_conf, Via::field};

} // namespace ostra::keys
