#include <ostra/apps/dlna.h>

#include "apps/packages.h"
#include "core/service.h"
#include "support/c_api.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/core/crontab.h>

using namespace ostra;

namespace {

constexpr char twonky_script[] = "/etc/init.d/twonkymedia.sh";
/// The server's packages, the preferred one first.
constexpr const char *twonky_packages[] = {"TwonkyMediaDTCP", "TwonkyMedia"};
constexpr Daemon media_server{"gmediaserver"};
/// What every rescan line runs; the word "gmediaserver" finds the lines again.
constexpr char rescan_command[] = "/bin/kill -USR1 `pidof gmediaserver`";

constexpr Key in_twonky{"TwonkyMedia", ""};
constexpr Switch builtin_enable = in_twonky.named("Enable").as_switch(Default::off, OnWhen::not_false);
constexpr Switch web_enable = in_twonky.named("Web Enable").as_switch(Default::off, OnWhen::not_false);
constexpr Switch auto_scan = in_twonky.named("Auto Scan").as_switch(Default::off, OnWhen::not_false);
constexpr Number scan_type = in_twonky.named("Scan Type").as_number(0);
constexpr Number scan_hour = in_twonky.named("Hour").as_number(3);
constexpr Number scan_minute = in_twonky.named("Min").as_number(0);
constexpr Number scan_interval = in_twonky.named("Interval").as_number(60);
constexpr Key builtin_key{"TwonkyMedia", "Builtin", keys::application_conf, Via::field};
constexpr Switch builtin = builtin_key.as_switch(Default::off, OnWhen::not_false);

/// The first of the server's packages whose record can be read.
std::optional<PackageInfo> server_package() {
    for (const char *name : twonky_packages)
        if (auto package = PackageInfo::of(name))
            return package;
    return std::nullopt;
}

/// The schedule fields of an interval's rescan line; nothing for an interval outside the table.
std::optional<std::string> interval_schedule(int minutes) {
    switch (minutes) {
    case 1:
        return "* * * * *";
    case 3:
    case 10:
    case 30:
        return fmt::format("*/{} * * * *", minutes);
    case 60:
        return "01 * * * *";
    case 120:
        return "01 */2 * * *";
    default:
        return std::nullopt;
    }
}

/// Puts the rescan line with these schedule fields, or none, in place of the old ones and installs the table.
void replace_rescan_line(const std::optional<std::string> &schedule) {
    (void)Remove_Cmd_From_Crontab(media_server.name); // each step is tried whatever the one before did
    if (schedule)
        (void)Add_Entry_To_Crondtab(fmt::format("{} {}", *schedule, rescan_command).c_str());
    (void)Reload_Crontab();
}

} // namespace

int Is_TwonkyMedia_Enabled() {
    const auto package = server_package();
    return package ? !equals_ignoring_case(field_text(package->record().enable), "FALSE")
                   : builtin_enable.get();
}

int Is_TwonkyMediaWeb_Enabled() { return Is_TwonkyMedia_Enabled(); }

int Enable_TwonkyMedia(int on) {
    if (const auto package = server_package())
        return zero_or_eio(
            keys::zpkg_enable.in(package->record().name).as_switch(Default::off, OnWhen::is_true).set(on));
    return zero_or_eio(builtin_enable.set(on));
}

int Enable_TwonkyMediaWeb(int on) { return zero_or_eio(web_enable.set(on)); }

int Restart_TwonkyMedia() {
    const auto package = server_package();
    const auto shell = package ? package->shell() : std::nullopt;
    return run_package_shell(shell ? *shell : twonky_script, "restart").wait_status();
}

int Is_TwonkyMedia_BuiltIn() { return builtin.get(); }

int Is_Autoscan_Enable() { return auto_scan.get(); }

int Enable_Autoscan(int on) {
    if (!auto_scan.set(on))
        return -EIO;
    if (!on)
        replace_rescan_line(std::nullopt);
    return 0;
}

int Set_ScanType(int type) { return scan_type.key().store(std::to_string(type)); }
int Get_ScanType() { return scan_type.get(); }

int Set_Time(int hour, int minute) {
    const bool hour_stored = scan_hour.set(hour);
    const int minute_result = scan_minute.key().store(std::to_string(minute));
    replace_rescan_line(fmt::format("{} {} * * *", minute, hour));
    return hour_stored ? minute_result : 0;
}

int Get_Hour() { return scan_hour.get(); }
int Get_Min() { return scan_minute.get(); }

int Set_Interval(int minutes) {
    replace_rescan_line(interval_schedule(minutes));
    return scan_interval.key().store(std::to_string(minutes));
}

int Get_Interval() { return scan_interval.get(); }

int Scan_Now() { return media_server.signal("-USR1").wait_status(); }
