#include <ostra/apps/dlna.h>

#include "apps/packages.h"

using namespace ostra;

namespace {

constexpr char twonky_script[] = "/etc/init.d/twonkymedia.sh";
/// The server's packages, the preferred one first.
constexpr const char *twonky_packages[] = {"TwonkyMediaDTCP", "TwonkyMedia"};
constexpr Switch builtin_enable = Key{"TwonkyMedia", "Enable"}.as_switch(Default::off, OnWhen::not_false);

/// The first of the server's packages whose record can be read.
std::optional<PackageInfo> server_package() {
    for (const char *name : twonky_packages)
        if (auto package = PackageInfo::of(name))
            return package;
    return std::nullopt;
}

} // namespace

int Enable_TwonkyMedia(int on) {
    if (const auto package = server_package())
        return zero_or_eio(
            keys::zpkg_enable.in(package->record().name).as_switch(Default::off, OnWhen::is_true).set(on));
    return zero_or_eio(builtin_enable.set(on));
}

int Restart_TwonkyMedia() {
    const auto package = server_package();
    const auto shell = package ? package->shell() : std::nullopt;
    return run_package_shell(shell ? *shell : twonky_script, "restart").wait_status();
}
