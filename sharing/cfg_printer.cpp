#include <ostra/sharing/printer.h>

#include "core/record.h"
#include "sharing/smb_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <fmt/core.h>
#include <ostra/platform/hardware.h>
#include <ostra/platform/log_engine.h>
#include <ostra/platform/spool.h>
#include <ostra/sharing/smb_service.h>
#include <ostra/system/identity.h>

using namespace ostra;

namespace {

constexpr char printers[] = "Printers";
constexpr Switch printer_support{printers, "Support", Default::off, OnWhen::not_false};
constexpr Switch usb_printer_support{printers, "Usb Support", Default::off, OnWhen::not_false};
constexpr Switch parallel_printer_support{printers, "Parallel Support", Default::on, OnWhen::not_false};
constexpr Text printer_type{printers, "Type", "USB"};

/// Printer n's keys: printer 1 has the bare name, the others have their number after it.
constexpr Key printer_enable{printers, "Enable"};
constexpr Key printer_name{printers, "Name"};
constexpr Key printer_comment{printers, "Comment"};
constexpr Key printer_status{printers, "Status"};
constexpr Key printer_present{printers, "Phy exist"};
constexpr Key printer_maker{printers, "Manufacture"};
constexpr Key printer_model{printers, "Model"};
constexpr Key printer_serial{printers, "SZ_SN_FIELD"};

/// What is kept of a printer's hardware. Its texts hold whatever a printer's identification, which is read
/// in 1,024 bytes at most, can give.
struct PrinterHardware {
    int present = 0;
    char manufacturer[1025] = "";
    char model[1025] = "";
    char serial[1025] = "";
    // A NULL text leaves its key as it was, and a record without a serial leaves that alone.
    bool has_manufacturer = false;
    bool has_model = false;
    bool has_serial = false;
};

bool has_manufacturer(const PrinterHardware &printer) { return printer.has_manufacturer; }
bool has_model(const PrinterHardware &printer) { return printer.has_model; }
bool has_serial(const PrinterHardware &printer) { return printer.has_serial; }

using HardwareField = Field<PrinterHardware>;
// In the order in which the keys are written.
constexpr HardwareField hardware_fields[] = {
    HardwareField::text<&PrinterHardware::serial>(printer_serial.as_text()).written_when(has_serial),
    {&PrinterHardware::present, printer_present.as_number(0)},
    HardwareField::text<&PrinterHardware::manufacturer>(printer_maker.as_text())
        .written_when(has_manufacturer),
    HardwareField::text<&PrinterHardware::model>(printer_model.as_text()).written_when(has_model),
};
constexpr Fields hardware_record{hardware_fields};

constexpr char printcap[] = "/etc/config/printcap";
constexpr char spool[] = "/var/spool/smb";
/// The name that printer n is advertised under: the key with its number, as the printers' keys have it.
constexpr Key bonjour_name{"Bonjour Service", "PRINTER Service Name"};
/// Who administers the printers: its own section of the SMB configuration, apart from the printer share
/// "printers", so the field calls, which match the letter case.
constexpr Key printer_admin{printers, "printer admin", smb_conf, Via::field};

// The SMB configuration's keys of the printers, with the values that they are given.
struct SmbValue {
    Text key;
    const char *value;
};
constexpr Text smb_key(ZString section, ZString name) { return Key{section, name, smb_conf}.as_text(); }
constexpr SmbValue printing_keys[] = {
    {smb_key("global", "printcap name"), printcap},
    {smb_key("global", "print command"), "/usr/bin/lpr -r -P%p %s"},
    {smb_key("global", "show add printer wizard"), "no"},
};
constexpr Text load_printers = smb_key("global", "load printers");
constexpr SmbValue printer_share_keys[] = {
    {smb_key("printers", "writable"), "no"},   {smb_key("printers", "browsable"), "no"},
    {smb_key("printers", "printable"), "yes"}, {smb_key("printers", "guest ok"), "yes"},
    {smb_key("printers", "path"), spool},
};

constexpr size_t longest_server_name = 14;
constexpr int reader_failed = -4;
/// What is shown for a printer that does not say what it is, spelt as the pages have always shown it.
constexpr char unknown[] = "unknow";

constexpr std::string_view firmware_models[] = {"HP LaserJet P1005", "HP LaserJet P1006", "HP LaserJet P1007",
                                                "HP LaserJet P1008", "HP LaserJet P1505"};

int port_count() { return HAL_MB_Get_USB_Count(); }
bool is_port(int n) { return n >= 1 && n <= port_count(); }

/// Printer 1 has the bare key; the others have their number after it.
std::string numbered(std::string_view key, int n) {
    return n == 1 ? std::string{key} : fmt::format("{}{}", key, n);
}
Place place_of(int n) { return {.suffix = n == 1 ? std::string{} : std::to_string(n)}; }

std::string get_printer(const Key &key, int n, std::string_view fallback = "") {
    const std::string name = numbered(key.name.view(), n);
    return key.named(name).find().value_or(std::string{fallback});
}
bool set_printer(const Key &key, int n, ZString value) {
    const std::string name = numbered(key.name.view(), n);
    return key.named(name).write(value);
}

/// Stores what is known of printer n's hardware in one replacement of the file.
bool store_hardware(int n, bool plugged, const char *manufacturer, const char *model,
                    std::optional<const char *> serial = std::nullopt) {
    PrinterHardware printer{.present = plugged ? 1 : 0,
                            .has_manufacturer = !plugged || manufacturer,
                            .has_model = !plugged || model,
                            .has_serial = serial && (!plugged || *serial)};
    copy_text(printer.manufacturer, plugged ? or_empty(manufacturer) : " ");
    copy_text(printer.model, plugged ? or_empty(model) : " ");
    copy_text(printer.serial, plugged && serial ? or_empty(*serial) : " ");
    return hardware_record.store(printer, place_of(n));
}

std::string default_name(int n) { return numbered("Printer", n); }
std::string default_comment(int n) {
    return n == 1 ? std::string{"Printer port on NAS"} : fmt::format("Printer{} port on NAS", n);
}
/// The name a printer is shared under: the server's, with a mark of the printer.
std::string shared_name(std::string_view name, int n) { return std::string{name} + numbered("PR", n); }

std::string spool_folder(int n) { return n == 1 ? std::string{spool} : fmt::format("{}/{}", spool, n); }
std::string device_name(int n) { return fmt::format("lp{}", (n - 1) * 3); }

/// Aliases are fields of the capability file, and may not hold its syntax.
bool is_alias(std::string_view alias) { return !contains_any(alias, ":|\\\r\n"); }

std::string render_entry(std::string_view first_alias, std::string_view second_alias, int n) {
    const std::string folder = spool_folder(n);
    return fmt::format(
        "{}|{} :\\\n\t:sd={}:\\\n\t:mx#{}:\\\n\t:sh:\\\n\t:sf:\\\n\t:rw=true:\\\n\t:lp=/dev/usb/{}:\n\n"
        "printers :\\\n\t:sd={}:\\\n\t:mx#{}:\\\n\t:sh:\\\n\t:sf:\\\n\t:rw=true:\\\n\t:lp=/dev/usb/lp0:\n\n",
        first_alias, second_alias, folder, 0, device_name(n), folder, 0);
}

struct Aliases {
    std::string first;
    std::string second;
};

/// Rewrites the capability file with an entry for each plugged-in printer.
template <typename AliasesOf>
int write_printcap(AliasesOf aliases_of) {
    std::string text;
    bool wrote_last = false;
    if (!equals_ignoring_case(printer_type.get(), "Parallel")) {
        for (int n = 1; n <= port_count(); ++n) {
            if (!Is_Printer_Exist(n))
                continue;
            Aliases aliases;
            if (const int error = aliases_of(n, aliases); error != 0) {
                // The file keeps the entries written so far; the failed read is what the caller hears of.
                (void)replace_file(printcap, text);
                return error;
            }
            if (!is_alias(aliases.first) || !is_alias(aliases.second))
                return -EIO;
            text += render_entry(aliases.first, aliases.second, n);
            wrote_last = true;
        }
    }
    if (!replace_file(printcap, text))
        return -ESRCH;
    return wrote_last ? 0 : -EIO;
}

void refresh_if_wanted(int refresh) {
    if (refresh && Is_Samba_Enabled())
        Refresh_Samba();
}

std::string short_server_name() {
    char name[128] = "";
    Get_Server_Name(name, sizeof name);
    return std::string{name}.substr(0, longest_server_name);
}

/// The text after the first of `tags` that the identification holds, up to the next ";".
std::optional<std::string> identification_field(std::string_view id,
                                                std::initializer_list<std::string_view> tags) {
    for (const std::string_view tag : tags) {
        const size_t at = id.find(tag);
        if (at == id.npos)
            continue;
        const std::string_view rest = id.substr(at + tag.size());
        const size_t end = rest.find(';');
        if (end == rest.npos)
            return std::nullopt;
        return std::string{rest.substr(0, end)};
    }
    return unknown;
}

std::optional<std::string> read_identification(int n) {
    if (!is_port(n))
        return std::nullopt;
    const Fd file = open_fd(fmt::format("/sys/class/usb/lp{}/device/ieee1284_id", (n - 1) * 3), O_RDONLY);
    if (!file)
        return std::nullopt;
    char text[1024];
    const ssize_t length = read(file.get(), text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

/// Removes the files of the folder whose names begin with `prefix`; the wait status that rm gives, 0 when
/// one was removed and else an exit status of 1.
int status_of_removal(const std::string &folder, std::string_view prefix) {
    bool removed = false;
    for (const std::string &name : list_folder(folder).value_or(std::vector<std::string>{}))
        if (name.starts_with(prefix))
            removed = remove_file(std::string{folder}.append("/").append(name)) || removed;
    return removed ? 0 : 1 << 8;
}

/// Copies the maker and the model that a printer's identification names; 0, or -1 when it names neither.
int copy_maker_and_model(const std::optional<std::string> &id, char *manufacturer, int msize, char *model,
                         int mdsize) {
    if (!id)
        return -1;
    if (id->empty()) {
        copy_text(manufacturer, msize, unknown);
        copy_text(model, mdsize, unknown);
        return -1;
    }
    const auto maker = identification_field(*id, {"MANUFACTURER:", "MFG:"});
    const auto kind = identification_field(*id, {"MODEL:", "MDL:"});
    if (!maker || !kind)
        return -1;
    copy_text(manufacturer, msize, *maker);
    copy_text(model, mdsize, *kind);
    return 0;
}

} // namespace

int Is_Support_Printer() { return printer_support.get(); }
int Is_Support_Usb_Printer() { return usb_printer_support.get(); }
int Is_Support_Parallel_Printer() { return parallel_printer_support.get(); }

int Prn_Get_Type() {
    return equals_ignoring_case(printer_type.get(), "USB") ? PRINTER_USB : PRINTER_PARALLEL;
}
int Prn_Set_Type(int type) {
    return zero_or_eio(printer_type.set(type == PRINTER_PARALLEL ? "Parallel" : "USB"));
}

int Is_Spool_Initialized() { return Is_Spool_Partition_Ready(); }

int Is_Printer_Enabled(int n) {
    return is_port(n) && !equals_ignoring_case(get_printer(printer_enable, n, "FALSE"), "FALSE");
}

int Enable_Printer(int on, int refresh, int n) {
    if (!is_port(n) || !set_printer(printer_enable, n, on ? "TRUE" : "FALSE"))
        return -EIO;
    const int result = set_load_printer(on);
    refresh_if_wanted(refresh);
    return result;
}

int Install_Lpd(int on) {
    if (on)
        Add_Printer_Admin();
    else
        Conf_Remove_Section(smb_conf, printers);
    Command{"/etc/init.d/smb", "restart"}.errors_to(STDERR_FILENO).run();
    return Command{"/etc/init.d/printer.sh", on ? "start" : "stop"}
        .errors_to(STDERR_FILENO)
        .run()
        .wait_status();
}

int Install_PAPD(int on) {
    return Command{"/etc/init.d/papd.sh", on ? "start" : "stop"}.errors_to(STDERR_FILENO).run().wait_status();
}

int Get_Printer_Name(char *buf, int size, int n) {
    if (!is_port(n) || !buf)
        return reader_failed;
    return copy_text(buf, size, get_printer(printer_name, n, default_name(n))) > 0 ? 0 : reader_failed;
}

int Set_Printer_Name(const char *name, int refresh, int n) {
    if (!is_port(n) || !name || !is_alias(name) || !set_printer(printer_name, n, shared_name(name, n)))
        return -EIO;
    const int result = set_printer_cap_name(name);
    refresh_if_wanted(refresh);
    if (result == 0)
        set_printer_for_atalk("NotSupported");
    return result;
}

int Get_Printer_Comment(char *buf, int size, int n) {
    if (!is_port(n) || !buf)
        return reader_failed;
    return copy_text(buf, size, get_printer(printer_comment, n, default_comment(n))) > 0 ? 0 : reader_failed;
}

int Set_Printer_Comment(int refresh, int n) {
    if (!is_port(n))
        return -EIO;
    set_printer(printer_comment, n, default_comment(n));
    const int result = set_printer_cap_comment();
    refresh_if_wanted(refresh);
    return result;
}

int Update_Printer_Name() {
    const std::string name = short_server_name();
    const int ports = port_count();
    for (int n = 1; n <= ports; ++n)
        if (Is_Printer_Exist(n))
            Set_Printer_Name(name.c_str(), 0, n);
    return ports + 1;
}

int Update_Bonjour_Printer_Name(const char *old, const char *new_name) {
    const int ports = port_count();
    for (int n = 1; old && new_name && n <= ports; ++n) {
        const std::string key = numbered(bonjour_name.name.view(), n);
        const std::string advertised = bonjour_name.named(key).find().value_or("").substr(0, 63);
        if (Is_Printer_Exist(n) && advertised.starts_with(old))
            bonjour_name.named(key).write(shared_name(new_name, n));
    }
    return ports + 1;
}

int set_load_printer(int on) {
    IniFile smb = IniFile::for_writing(smb_conf);
    for (const auto &[key, value] : printing_keys)
        key.set(smb, value);
    load_printers.set(smb, on ? "yes" : "no");
    for (const auto &[key, value] : printer_share_keys)
        key.set(smb, value);
    return smb && smb.save();
}

int set_printer_cap_name(const char *name) {
    if (!name)
        return -EIO;
    return write_printcap([&](int n, Aliases &aliases) {
        char comment[256];
        if (const int error = Get_Printer_Comment(comment, sizeof comment, n); error != 0)
            return error;
        aliases = {shared_name(name, n), comment};
        return 0;
    });
}

int set_printer_cap_comment() {
    return write_printcap([](int n, Aliases &aliases) {
        char name[256];
        if (const int error = Get_Printer_Name(name, sizeof name, n); error != 0)
            return error;
        aliases = {to_lower(name), default_comment(n)};
        return 0;
    });
}

int set_printer_for_atalk(const char *) {
    return zero_or_eio(static_cast<bool>(replace_file("/etc/atalk/papd.conf", " ")));
}

int Add_Printer_Admin() {
    const Outcome groups = Command{"/usr/bin/wbinfo", "-g"}.capture();
    constexpr size_t room = 2047;
    const std::string_view everyone = "@\"everyone\",guest";
    std::string admins;
    bool matched = false;
    for (const std::string_view group : split_lines(groups.output)) {
        if (!contains(group, "Domain Users"))
            continue;
        matched = true;
        const std::string entry = fmt::format("@\"{}\",", group);
        if (!contains(group, "\"") && admins.size() + entry.size() + everyone.size() <= room)
            admins += entry;
    }
    // The list is as good as it can be made; a failed write leaves the administrators as they were.
    printer_admin.store(admins.append(everyone));
    return matched ? 0 : 1 << 8;
}

int Get_Printer_Info_Ex(char *manufacturer, int msize, char *model, int mdsize, int n) {
    return copy_maker_and_model(read_identification(n), manufacturer, msize, model, mdsize);
}

int Get_Printer_Info_Ex2(char *manufacturer, int msize, char *model, int mdsize, char *serial, int ssize,
                         int n) {
    const auto id = read_identification(n);
    if (copy_maker_and_model(id, manufacturer, msize, model, mdsize) != 0) {
        copy_text(serial, ssize, unknown);
        return -1;
    }
    const auto number = identification_field(*id, {"SERIALNUMBER:", "SERN:", "SN:"});
    if (!number)
        return -1;
    copy_text(serial, ssize, *number);
    return 0;
}

int Write_Printer_Info_To_config(int present, const char *manufacturer, const char *model, int n) {
    if (present == 1) {
        // What the printer needs is sent to it even when its details could not be stored.
        (void)store_hardware(n, true, manufacturer, model);
        return Init_Printer(model, n);
    }
    return store_hardware(n, false, manufacturer, model);
}

int Write_Printer_Info_To_config2(int present, const char *manufacturer, const char *model,
                                  const char *serial, int n) {
    const bool plugged = present == 1;
    if (!is_port(n))
        return Write_Printer_Info_To_config(present, manufacturer, model, n);
    const bool written = store_hardware(n, plugged, manufacturer, model, serial);
    return plugged ? Init_Printer(model, n) : written;
}

int Is_Printer_Exist(int n) { return leading_int(get_printer(printer_present, n, "0")); }

int Get_Printer_Status(int n) {
    const int status = leading_int(get_printer(printer_status, n, "-1"));
    if (status != 2)
        return status;
    set_printer(printer_status, n, "0");
    return 0;
}

int Get_Printer_Info_From_Config(char *manufacturer, int msize, char *model, int mdsize, int n) {
    const int present = Is_Printer_Exist(n);
    if (present) {
        copy_text(manufacturer, msize, get_printer(printer_maker, n));
        copy_text(model, mdsize, get_printer(printer_model, n));
    }
    return present;
}

int Init_Printer(const char *model, int n) {
    const std::string_view kind = or_empty(model);
    if (std::find(std::begin(firmware_models), std::end(firmware_models), kind) ==
            std::end(firmware_models) ||
        n < 0 || n > port_count())
        return -1;
    const std::string firmware = fmt::format("/mnt/HDA_ROOT/.driver/sihp{}.dl", kind.substr(kind.size() - 5));
    const std::string device = n <= 1 ? std::string{"/dev/usb/lp0"} : "/dev/usb/" + device_name(n);
    if (const auto content = read_file(firmware))
        // The result says only whether the model takes firmware; it is sent again when next plugged in.
        (void)write_file(device, *content);
    return 0;
}

int Refresh_Printer(int action, int refresh, int n) {
    // An unplugged printer has no identification left to read.
    char manufacturer[128] = "", model[128] = "", serial[128] = "";
    Get_Printer_Info_Ex2(manufacturer, sizeof manufacturer, model, sizeof model, serial, sizeof serial, n);
    Write_Printer_Info_To_config2(action, manufacturer, model, serial, n);
    set_load_printer(1);
    Set_Printer_Comment(0, n);
    Set_Printer_Name(short_server_name().c_str(), 0, n);
    char name[128] = "";
    Get_Printer_Name(name, sizeof name, n);
    if (action == PRINTER_PLUGGED || action == PRINTER_UNPLUGGED)
        SendNoticeToLogEngineEx(6, 0, 0, "", 10, name, action, -1, 0, "", "", "", "", 0, 0,
                                action == PRINTER_PLUGGED ? "[Printer] Printer %s added."
                                                          : "[Printer] Printer %s removed.",
                                model);
    if (refresh)
        Daemon{"smbd"}.signal("-HUP");
    Command{"/sbin/daemon_mgr", "lpd", "start", "/usr/sbin/lpd"}.keep_output().run();
    const int ports = port_count();
    for (int plugged = 1; plugged <= ports; ++plugged)
        if (Is_Printer_Exist(plugged))
            set_printer(printer_status, plugged, "0");
    return ports + 1;
}

int CleanUpSpool(int n) {
    const std::string folder = spool_folder(n);
    status_of_removal(folder, "cfA");
    status_of_removal(folder, "dfA");
    return status_of_removal(spool, "smbprn");
}
