#include <ostra/sharing/smb_service.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <fmt/core.h>
#include <ostra/platform/accounts.h>
#include <ostra/system/app_hook.h>
#include <span>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(USB_QA_ENTRY) == 516);

namespace {

constexpr const Service &samba = samba_service;
constexpr Daemon smbd{"smbd"};

constexpr Switch samba_enabled = keys::samba_enable.as_switch(Default::on, OnWhen::not_false);
constexpr Switch wins_support = keys::wins_support.as_switch(Default::off, OnWhen::is_true);
constexpr Switch ldap_enabled = keys::ldap_enable.as_switch(Default::off, OnWhen::exactly_true);
constexpr Text dos_charset{"global", "dos charset", "", smb_conf};
constexpr Text quick_access_enabled{"USB_QUICK_SHARE", "Enable", "1"};
constexpr Number quick_access_mode{"USB_QUICK_SHARE", "mode", 1};

/// Exists while the init script changes the quick-access mode.
constexpr char mode_change_flag[] = "/tmp/USB_QA_set_mode_lock";
constexpr char reapply_mode[] = "4";
constexpr std::string_view local_domain = "--";

struct AccountList {
    int kind;
    const char *path;
    const char *factory_content;
    int (*is_local)(const char *name);
};

constexpr AccountList account_lists[] = {
    {USB_QA_USER, "/etc/config/USB_QUICK_SHARE_USER", "admin\n", IsLocalUser},
    {USB_QA_GROUP, "/etc/config/USB_QUICK_SHARE_GROUP", "administrators\n", IsLocalGroup},
};

std::string charset_of(std::string_view code_page) {
    constexpr std::pair<std::string_view, const char *> named[] = {
        {"999", "UTF8"},      {"437", "ASCII"},     {"852", "ISO8859-2"},
        {"737", "ISO8859-7"}, {"850", "ISO8859-1"}, {"861", "ISO8859-1"}};
    for (const auto &[page, charset] : named)
        if (page == code_page)
            return charset;
    return fmt::format("CP{}", code_page);
}

std::string read_or_create(const AccountList &list) {
    // A list that cannot be made reads as empty, as a missing one would.
    if (!exists(list.path))
        (void)replace_file(list.path, list.factory_content);
    return read_file(list.path).value_or("");
}

USB_QA_ENTRY parse_account(const AccountList &list, std::string_view line) {
    USB_QA_ENTRY entry{.kind = list.kind};
    const auto qualified = cut(line, "\\");
    copy_text(entry.name, qualified ? qualified->after : line);
    if (qualified)
        copy_text(entry.domain, qualified->before);
    else
        copy_text(entry.domain, ldap_enabled.get() && !list.is_local(entry.name) ? "?" : local_domain);
    return entry;
}

/// A record is one line, and only the backslash that follows its domain separates fields.
/// An entry whose texts end within their fields and stay on their line.
bool fits_one_line(const USB_QA_ENTRY &entry) {
    const auto domain = record_text(entry.domain), name = record_text(entry.name);
    return domain && name && !contains_any(*domain, "\\\r\n") && !has_line_break(*name) &&
           !(*domain == local_domain && contains(*name, "\\"));
}

std::string render_accounts(std::span<const USB_QA_ENTRY> entries, int kind) {
    std::string text;
    for (const USB_QA_ENTRY &entry : entries) {
        const std::string_view domain = field_text(entry.domain), name = field_text(entry.name);
        if (entry.kind == kind)
            text +=
                domain == local_domain ? fmt::format("{}\n", name) : fmt::format("{}\\{}\n", domain, name);
    }
    return text;
}

/// Made afresh, since any account may have planted a link under its name in /tmp.
void raise_mode_change_flag() {
    // A flag that cannot be removed also cannot be made afresh below, and the waiter then does not wait.
    (void)remove_file(mode_change_flag);
    open_fd(mode_change_flag, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
}

// A flag that outlasts the wait was left by a caller that died.
void wait_for_mode_change() {
    for (int seconds_left = 10; seconds_left > 0 && exists(mode_change_flag); --seconds_left)
        sleep(1);
    // A flag that is already gone has been lowered.
    (void)remove_file(mode_change_flag);
}

} // namespace

int Is_Samba_Enabled() { return samba_enabled.get(); }

int Enable_Samba(int on) {
    App_Post_Process("samba", on ? "start" : "stop");
    if (!samba_enabled.set(on))
        return -EIO;
    return (on ? is_samba_started() || restart_samba() : stop_samba()) ? 0 : -1;
}

// Asked twice, so that a server that is just exiting does not count.
int is_samba_started() { return smbd.is_running() && smbd.is_running(); } // NOLINT(misc-redundant-expression)
int restart_samba() { return samba.restart() == 0; }
int stop_samba() { return samba.stop() == 0; }

int Is_Samba_Started() { return is_samba_started(); }
int Restart_Samba() { return restart_samba(); }
int Stop_Samba() { return stop_samba(); }

int Refresh_Samba() {
    if (!is_samba_started())
        return -1;
    smbd.signal("-HUP");
    Daemon{"nmbd"}.signal("-HUP");
    const int status = Daemon{"mdssd-master"}.signal("-HUP").wait_status();
    if (quick_access_enabled.get() != "0")
        init_script(samba.script, "usb", reapply_mode);
    return status;
}

int set_samba_codepage(const char *code_page) {
    if (!is_smb_value(code_page))
        return 0;
    const bool written = dos_charset.set(charset_of(code_page));
    if (Is_Samba_Enabled())
        Refresh_Samba();
    return written;
}

int set_samba_netbios_name(const char *) { return 0; }
int set_samba_wrokgroup_name(const char *) { return 0; }
int set_samba_server_string(const char *) { return 0; }
int set_samba_WINS_server(const char *) { return 0; }
int set_samba_WINS_support(int) { return 0; }

int get_samba_WINS_support() { return wins_support.get(); }

int Get_USB_Quick_Access_Mode() {
    return leading_int(quick_access_enabled.get()) ? quick_access_mode.get() : 0;
}

int Set_USB_Quick_Access_Mode(int mode, const char *extra) {
    raise_mode_change_flag();
    const Outcome outcome =
        extra ? init_script(samba.script, "usb", mode, extra) : init_script(samba.script, "usb", mode);
    // A flag left behind is outlasted by the next waiter.
    (void)remove_file(mode_change_flag);
    return outcome.succeeded() ? 0 : -EIO;
}

int Get_USB_Quick_Access_Mode3_List(USB_QA_ENTRY *list, int max) {
    int count = 0;
    for (const AccountList &accounts : account_lists) {
        const std::string text = read_or_create(accounts);
        if (!list) {
            count += static_cast<int>(std::ranges::count(text, '\n'));
            continue;
        }
        for (const std::string_view line : split_lines(text))
            if (count < max)
                list[count++] = parse_account(accounts, line);
    }
    return count;
}

int Set_USB_Quick_Access_Mode3_List(const USB_QA_ENTRY *list, int count) {
    if (count < 0 || (count > 0 && !list) || !std::all_of(list, list + count, fits_one_line))
        return -EIO;
    wait_for_mode_change();
    bool written = true;
    for (const AccountList &accounts : account_lists)
        written =
            replace_file(accounts.path, render_accounts({list, list + count}, accounts.kind)) && written;
    Refresh_Samba();
    return written ? count : -EIO;
}

void oolog(const char *text) {
    if (const Fd log = open_log_not_linked("/tmp/oolog", 0666))
        // A debugging log: a line that is lost changes nothing.
        (void)write_all(log.get(), fmt::format(">{}<\n", replace_all(or_empty(text), "\n", " ")));
}
