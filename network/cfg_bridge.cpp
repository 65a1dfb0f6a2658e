#include <ostra/network/bridge.h>

#include "core/ini_engine.h"
#include "network/group.h"
#include "support/c_api.h"
#include "support/calendar.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <ctime>
#include <fmt/core.h>
#include <ostra/network/interfaces.h>
#include <ostra/platform/ini.h>

using namespace ostra;

static_assert(sizeof(BR_INFO) == 196);

namespace {

constexpr char table[] = "/etc/config/br.conf";
constexpr char log_folder[] = "/var/log/network";
constexpr char global[] = "Global";
constexpr char mapping[] = "Mapping";
constexpr char none[] = "none";
constexpr size_t max_name_length = 32;

constexpr std::string_view reserved_prefixes[] = {"eth",  "bond",    "tbtbr", "tbtnet",
                                                  "none", "Mapping", "Global"};
constexpr std::string_view forbidden_characters = " .:/\\+|{}[]<>,?\"';~`!@#$%^&*=\t\r\n";

bool is_bridge_name(const char *name) {
    const std::string_view text = or_empty(name);
    const auto reserved = [&](std::string_view prefix) { return starts_with_ignoring_case(text, prefix); };
    return !text.empty() && text.size() <= max_name_length && !is_digit(text.front()) &&
           !contains_any(text, forbidden_characters) && std::ranges::none_of(reserved_prefixes, reserved);
}

/// An owner that reads back as it was written: the table drops blanks around a value.
bool is_owner_name(const char *owner) {
    const std::string_view text = or_empty(owner);
    return !text.empty() && text.size() <= max_name_length && trim(text) == text && !has_line_break(text);
}

/// An interface that the main configuration has in use.
bool is_configured_interface(const char *iface) {
    char configured[128];
    return iface && *iface && !contains_any(iface, "[]\r\n") &&
           Ini_Conf_Get_Field(OSTRA_MAIN_CONFIG, iface, "Configure", configured, sizeof configured) > 0 &&
           std::string_view{configured} == "TRUE";
}

std::string bridge_section(int id) { return fmt::format("br_{}", id); }

std::optional<std::string> field(ZString section, const char *key) {
    char value[512];
    if (Ini_Conf_Get_Field(table, section.c_str(), key, value, sizeof value) < 0)
        return std::nullopt;
    return value;
}

bool set_field(ZString section, const char *key, ZString value) {
    return Ini_Conf_Set_Field(table, section.c_str(), key, value.c_str()) == 1;
}

bool remove_section(ZString section) { return Ini_Conf_Remove_Section(table, section.c_str()) == 1; }

/// Holds the table's two locks, and reports what fails meanwhile to the bridge log.
class TableLock {
public:
    explicit TableLock(IniLock::Mode mode) : bridge_{"bridge", mode}, log_{"br_log", IniLock::write} {}
    explicit operator bool() const { return bridge_ && log_; }

    static int fail(const char *text) {
        write_br_log(text);
        return -1;
    }

    /// The number of the bridge of this name.
    static std::optional<int> bridge_id(const char *name, const char *failure = nullptr) {
        const auto id = field(mapping, name);
        const auto number = id ? parse_integer(*id) : std::nullopt;
        if (!number || *number < 0 || *number >= INI_BITMAP_BITS) {
            fail(failure ? failure : "Error: get bridge id from mapping table failed");
            return std::nullopt;
        }
        return static_cast<int>(*number);
    }

    static bool has_name(int id, const char *name) {
        return check(id, "br_name", name, "Error: get bridge name failed", "Error: Wrong bridge name!");
    }
    static bool has_owner(int id, const char *owner) {
        return check(id, "br_owner", owner, "Error: get bridge owner failed", "Error: Wrong bridge owner!");
    }

    /// The number of a bridge whose name and owner match the stored ones.
    static std::optional<int> owned_bridge(const char *name, const char *owner) {
        const auto id = bridge_id(name);
        return id && has_name(*id, name) && has_owner(*id, owner) ? id : std::nullopt;
    }

private:
    static bool check(int id, const char *key, const char *wanted, const char *missing, const char *wrong) {
        const auto stored = field(bridge_section(id), key);
        if (!stored) {
            fail(missing);
            return false;
        }
        if (*stored != wanted) {
            fail(wrong);
            return false;
        }
        return true;
    }

    IniLock bridge_;
    IniLock log_;
};

/// A field of an entry, and what the log says when it cannot be written.
struct EntryField {
    const char *key;
    std::string value;
    const char *failure;
};

/// Writes the fields of an entry in order, reporting the first that fails.
int write_entry(ZString section, std::initializer_list<EntryField> fields) {
    for (const EntryField &each : fields)
        if (!set_field(section, each.key, each.value))
            return TableLock::fail(each.failure);
    return 0;
}

/// Writes the fields of an interface's entry, reporting the first that fails.
int attach(const char *iface, int id, const char *bridge, const char *slave) {
    return write_entry(iface, {{"br_id", std::to_string(id), "Error: setup interface bridge id failed"},
                               {"br_name", bridge, "Error: setup interface bridge name failed"},
                               {"br_slave", slave, "Error: setup slave interface failed"}});
}

bool is_assigned(const char *iface) {
    const auto bridge = field(iface, "br_name");
    return bridge && *bridge != none;
}

/// The checks that adding either kind of interface begins with: the number of the bridge.
std::optional<int> bridge_for_new_interface(const char *bridge, const char *iface, const char *owner) {
    if (is_assigned(iface)) {
        TableLock::fail("Error: interface already assigned!");
        return std::nullopt;
    }
    return TableLock::owned_bridge(bridge, owner);
}

/// The checks that removing either kind of interface begins with.
bool is_attached_as(const char *bridge, const char *iface, bool slave) {
    const auto assigned = field(iface, "br_name");
    if (!assigned) {
        TableLock::fail("Error: interface not assigned!");
        return false;
    }
    if (*assigned != bridge) {
        TableLock::fail("Error: Wrong bridge name!");
        return false;
    }
    if ((field(iface, "br_slave").value_or("") == "TRUE") != slave) {
        TableLock::fail(slave ? "Error: Can't del interface via del_slave_if()!"
                              : "Error: Can't del slave interface via del_if()!");
        return false;
    }
    return true;
}

/// Removes the entries of the interfaces that still name a bridge that is gone.
void remove_slaves(const char *name) {
    const int interfaces = std::clamp(NIC_Count_Interface(), 0, net::most_interfaces);
    const int bonds = net::bond_sections(interfaces / 2);
    const auto remove_if_slave = [&](const std::string &iface) {
        if (field(iface, "br_name") == name)
            remove_section(iface);
    };
    for (int n = 0; n < interfaces; ++n)
        remove_if_slave(fmt::format("eth{}", n));
    for (int n = 0; n < bonds; ++n)
        remove_if_slave(fmt::format("bond{}", n));
}

bool all_given(std::initializer_list<const char *> texts) {
    return std::ranges::all_of(texts, [](const char *text) { return text && *text; });
}

/// Runs a change of an interface's entry once the three names are given, the interface is in use and
/// both locks are held.
template <typename Change>
int change_interface(const char *bridge, const char *iface, const char *owner, const Change &change) {
    if (!all_given({bridge, iface, owner}))
        return -1;
    if (!is_configured_interface(iface))
        return TableLock::fail("Error: interface not exist");
    const TableLock lock{IniLock::write};
    return lock ? change() : -1;
}

int remove_interface(const char *iface) {
    return remove_section(iface) ? 0 : TableLock::fail("Error: delete interface failed");
}

} // namespace

int write_br_log(const char *text) {
    if (!text || has_line_break(text))
        return -1;
    if (!is_folder(log_folder))
        return 0;
    const struct tm local = local_time(time(nullptr));
    const std::string line =
        fmt::format("[{:04}-{:02}-{:02} {:02}:{:02}:{:02}] {}\n", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, text);
    return append_file(std::string{log_folder} + "/br_util.log", line) ? 0 : -1;
}

int BR_Add(const char *name, const char *owner) {
    if (!is_bridge_name(name) || !is_owner_name(owner))
        return -1;
    const TableLock lock{IniLock::write};
    if (!lock)
        return -1;
    if (field(mapping, name))
        return TableLock::fail("Error: br_name is already created!");
    int id = 0;
    if (Ini_Conf_Bitmap_Get_Next_Free_Bit(table, global, "br_bitmap", &id, 0, 1) != 0)
        return TableLock::fail("Error: get free bridge id failed");
    const std::string section = bridge_section(id);
    if (!set_field(mapping, name, std::to_string(id)))
        return TableLock::fail("Error: set bridge id to mapping table failed");
    return write_entry(section, {{"br_id", std::to_string(id), "Error: set bridge id failed"},
                                 {"br_name", name, "Error: set bridge name failed"},
                                 {"br_owner", owner, "Error: set bridge owner failed"},
                                 {"br_if", none, "Error: set interface failed"}});
}

int BR_Del(const char *name, const char *owner) {
    if (!all_given({name, owner}))
        return -1;
    const TableLock lock{IniLock::write};
    if (!lock)
        return -1;
    const auto id = TableLock::bridge_id(name);
    if (!id || !TableLock::has_owner(*id, owner))
        return -1;
    const std::string section = bridge_section(*id);
    const auto main_interface = field(section, "br_if");
    if (!main_interface)
        return TableLock::fail("Error: get bridge interface failed");
    // Only an entry of this bridge goes: a damaged "br_if" may name any section of the table.
    if (*main_interface != none && field(*main_interface, "br_name") == name &&
        !remove_section(*main_interface))
        return TableLock::fail("Error: delete interface failed");
    if (!remove_section(section))
        return TableLock::fail("Error: remove bridge section failed!");
    if (Ini_Conf_Bitmap_Reset_Bit(table, global, "br_bitmap", *id) != 0)
        return TableLock::fail("Error: bitmap reset failed!");
    if (Ini_Conf_Remove_Field(table, mapping, name) != 1)
        return TableLock::fail("Error: remove bridge name from mapping table failed!");
    remove_slaves(name);
    return 0;
}

int BR_Add_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        const auto id = bridge_for_new_interface(bridge, iface, owner);
        if (!id)
            return -1;
        const std::string section = bridge_section(*id);
        if (const auto main_interface = field(section, "br_if"); main_interface && *main_interface != none)
            return TableLock::fail("Error: already assigned an interface");
        if (!set_field(section, "br_if", iface))
            return TableLock::fail("Error: set interface failed");
        return attach(iface, *id, bridge, "False");
    });
}

int BR_Del_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        if (!is_attached_as(bridge, iface, false) || !TableLock::owned_bridge(bridge, owner))
            return -1;
        const auto id = TableLock::bridge_id(bridge, "Error: get bridge id from mapping table failed!");
        if (!id)
            return -1;
        if (!set_field(bridge_section(*id), "br_if", none))
            return TableLock::fail("Error: set interface to none failed");
        return remove_interface(iface);
    });
}

int BR_Add_Slave_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        const auto id = bridge_for_new_interface(bridge, iface, owner);
        if (!id)
            return -1;
        if (field(iface, "br_slave").value_or("FALSE") == "TRUE")
            return TableLock::fail("Error: already a slave interface");
        return attach(iface, *id, bridge, "TRUE");
    });
}

int BR_Del_Slave_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        if (!is_attached_as(bridge, iface, true) || !TableLock::owned_bridge(bridge, owner))
            return -1;
        return remove_interface(iface);
    });
}

int BR_Get_Real_Interface_Name(const char *iface, char *out, int size) {
    if (!iface || !out || size < 1)
        return -1;
    const TableLock lock{IniLock::read};
    const auto bridge = lock && *iface ? field(iface, "br_name") : std::nullopt;
    if (!bridge)
        TableLock::fail("Warning: interface not in mapping table");
    copy_text(out, size, bridge ? *bridge : iface);
    return 0;
}

int BR_Get_Info(const char *name, BR_INFO *info) {
    if (!is_bridge_name(name) || !info)
        return -1;
    const TableLock lock{IniLock::read};
    if (!lock)
        return -1;
    const auto id = TableLock::bridge_id(name);
    if (!id)
        return -1;
    const std::string section = bridge_section(*id);
    const auto owner = field(section, "br_owner");
    if (!owner)
        return TableLock::fail("Error: get bridge owner failed");
    const auto main_interface = field(section, "br_if");
    if (!main_interface)
        return TableLock::fail("Error: get interafce failed");
    info->id = *id;
    copy_text(info->owner, *owner);
    copy_text(info->interface, *main_interface);
    return 0;
}

int BR_Enumerate(int *ids, int max) {
    const TableLock lock{IniLock::read};
    if (!lock)
        return -1;
    const int count = Ini_Conf_Bitmap_Enumerate(table, global, "br_bitmap", ids, max, nullptr, nullptr);
    return count < 0 ? TableLock::fail("Error: bitmap enumerate failed") : count;
}

int BR_Get_Dedicated(const char *name) {
    if (!name || !*name)
        return -1;
    const TableLock lock{IniLock::write};
    const auto id = lock ? TableLock::bridge_id(name) : std::nullopt;
    if (!id || !TableLock::has_name(*id, name))
        return 0;
    return leading_int(field(bridge_section(*id), "br_dedicated").value_or("0"));
}

int BR_Set_Dedicated(const char *name, const char *value, const char *owner) {
    if (!all_given({name, owner}) || !value)
        return -1;
    const TableLock lock{IniLock::write};
    if (!lock)
        return -1;
    const auto id = TableLock::owned_bridge(name, owner);
    if (!id)
        return -1;
    if (!set_field(bridge_section(*id), "br_dedicated", leading_int(value) > 0 ? "1" : "0"))
        return TableLock::fail("Error: set dedicated failed");
    return 0;
}
