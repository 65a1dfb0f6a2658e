#include <ostra/network/bridge.h>

#include "core/ini_engine.h"
#include "core/ini_file.h"
#include "core/keys/br_conf.h"
#include "core/keys/main_conf.h"
#include "core/record.h"
#include "network/nic.h"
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

constexpr const char *table = keys::br_conf;
constexpr char log_folder[] = "/var/log/network";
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

// Settings of an entry's section: a bridge's "br_<id>", or an interface's own.
constexpr Number entry_id = keys::br_id.as_number();
constexpr Text entry_name = keys::br_name.as_text();
constexpr Text entry_owner = keys::br_owner.as_text();
constexpr Text entry_interface = keys::br_if.as_text();
constexpr Words slave_words{"TRUE", "False"};
constexpr Switch entry_slave = keys::br_slave.as_switch(Default::off, OnWhen::exactly_true, slave_words);
constexpr Text entry_dedicated = keys::br_dedicated.as_text();
/// The number of the bridge of a name, to be used `named(name)`.
constexpr Text mapped_id = keys::br_mapping.as_text();
constexpr Key bridge_bitmap = keys::br_bitmap;
constexpr Switch configured =
    keys::configure.through(Via::engine).as_switch(Default::off, OnWhen::exactly_true);

/// A bridge's entry as it is made.
struct BridgeEntry {
    int id;
    char name[max_name_length + 1];
    char owner[max_name_length + 1];
    char interface[sizeof none];
};
constexpr Field<BridgeEntry> bridge_fields[] = {
    {&BridgeEntry::id, entry_id},
    Field<BridgeEntry>::text<&BridgeEntry::name>(entry_name),
    Field<BridgeEntry>::text<&BridgeEntry::owner>(entry_owner),
    Field<BridgeEntry>::text<&BridgeEntry::interface>(entry_interface),
};
constexpr Fields<BridgeEntry> bridge_record{bridge_fields};

/// An interface's entry: the bridge that it belongs to, and how.
struct InterfaceEntry {
    int id;
    char bridge[max_name_length + 1];
    int slave;
};
constexpr Field<InterfaceEntry> interface_fields[] = {
    {&InterfaceEntry::id, entry_id},
    Field<InterfaceEntry>::text<&InterfaceEntry::bridge>(entry_name),
    {&InterfaceEntry::slave, entry_slave},
};
constexpr Fields<InterfaceEntry> interface_record{interface_fields};

/// An interface that the main configuration has in use.
bool is_configured_interface(const char *iface) {
    return iface && *iface && !contains_any(iface, "[]\r\n") && configured.in(iface).get();
}

std::string bridge_section(int id) { return fmt::format("br_{}", id); }

/// A value of an entry; nothing when it is missing or empty.
std::optional<std::string> field(ZString section, const Key &key) {
    return net::engine_value(key.in(section));
}

/// Changes the table in one replacement, under its file's lock as the engine's own writers take it.
template <typename Change>
bool change_table(const Change &change) {
    const IniLock lock{table, IniLock::write};
    if (!lock)
        return false;
    IniFile loaded = IniFile::for_writing(table);
    return loaded && change(loaded) && loaded.save();
}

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
        const auto id = net::engine_value(mapped_id.named(name));
        const auto number = id ? parse_integer(*id) : std::nullopt;
        if (!number || *number < 0 || *number >= INI_BITMAP_BITS) {
            fail(failure ? failure : "Error: get bridge id from mapping table failed");
            return std::nullopt;
        }
        return static_cast<int>(*number);
    }

    static bool has_name(int id, const char *name) {
        return check(id, entry_name, name, "Error: get bridge name failed", "Error: Wrong bridge name!");
    }
    static bool has_owner(int id, const char *owner) {
        return check(id, entry_owner, owner, "Error: get bridge owner failed", "Error: Wrong bridge owner!");
    }

    /// The number of a bridge whose name and owner match the stored ones.
    static std::optional<int> owned_bridge(const char *name, const char *owner) {
        const auto id = bridge_id(name);
        return id && has_name(*id, name) && has_owner(*id, owner) ? id : std::nullopt;
    }

private:
    static bool check(int id, const Key &setting, const char *wanted, const char *missing,
                      const char *wrong) {
        const auto stored = field(bridge_section(id), setting);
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

/// Writes an interface's entry, and with `change` whatever else goes with it, in one replacement of the
/// table.
template <typename Change>
int attach(const char *iface, int id, const char *bridge, bool slave, const Change &change) {
    InterfaceEntry entry{.id = id, .bridge = {}, .slave = slave};
    const bool written = copy_whole_text(entry.bridge, bridge) && change_table([&](IniFile &loaded) {
                             change(loaded);
                             return interface_record.write(loaded, entry, {.section = iface, .prefix = ""});
                         });
    return written ? 0 : TableLock::fail("Error: setup interface bridge id failed");
}

bool is_assigned(const char *iface) {
    const auto bridge = field(iface, entry_name);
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
    const auto assigned = field(iface, entry_name);
    if (!assigned) {
        TableLock::fail("Error: interface not assigned!");
        return false;
    }
    if (*assigned != bridge) {
        TableLock::fail("Error: Wrong bridge name!");
        return false;
    }
    if ((field(iface, entry_slave).value_or("") == "TRUE") != slave) {
        TableLock::fail(slave ? "Error: Can't del interface via del_slave_if()!"
                              : "Error: Can't del slave interface via del_if()!");
        return false;
    }
    return true;
}

/// The entries of the interfaces that name a bridge: every section of the table with the bridge's name but
/// without the owner that only a bridge's own section holds, whatever the interface and however many ports
/// the unit counts now.
std::vector<std::string> entries_of(const IniFile &loaded, const char *name) {
    std::vector<std::string> entries;
    for (std::string &section : loaded.sections())
        if (loaded.find(section, keys::br_name.name) == name && !loaded.find(section, keys::br_owner.name))
            entries.push_back(std::move(section));
    return entries;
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
    const bool removed = change_table([&](IniFile &loaded) { return bool(loaded.remove_section(iface)); });
    return removed ? 0 : TableLock::fail("Error: delete interface failed");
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
    if (net::engine_value(mapped_id.named(name)))
        return TableLock::fail("Error: br_name is already created!");
    int id = 0;
    // The bitmap is the engine's own record, taken and marked by its own call; the mapping and the bridge's
    // entry follow in one replacement.
    if (Ini_Conf_Bitmap_Get_Next_Free_Bit(table, bridge_bitmap.section.c_str(), bridge_bitmap.name.c_str(),
                                          &id, 0, 1) != 0)
        return TableLock::fail("Error: get free bridge id failed");
    BridgeEntry entry{.id = id, .name = {}, .owner = {}, .interface = {}};
    copy_text(entry.name, name);
    copy_text(entry.owner, owner);
    copy_text(entry.interface, none);
    const bool written = change_table([&](IniFile &loaded) {
        mapped_id.named(name).set(loaded, std::to_string(id));
        return bridge_record.write(loaded, entry, {.section = bridge_section(id), .prefix = ""});
    });
    return written ? 0 : TableLock::fail("Error: set bridge id to mapping table failed");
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
    const auto main_interface = field(section, entry_interface);
    if (!main_interface)
        return TableLock::fail("Error: get bridge interface failed");
    // Only an entry of this bridge goes: a damaged "br_if" may name any section of the table.
    // The bridge goes whole in one replacement; its number is given back after, by the bitmap's own call,
    // so that a number is never free while an entry still holds it.
    const bool removed = change_table([&](IniFile &loaded) {
        for (const std::string &entry : entries_of(loaded, name))
            loaded.remove_section(entry);
        loaded.remove_section(section);
        loaded.remove(mapped_id.section, name);
        return true;
    });
    if (!removed)
        return TableLock::fail("Error: remove bridge section failed!");
    if (Ini_Conf_Bitmap_Reset_Bit(table, bridge_bitmap.section.c_str(), bridge_bitmap.name.c_str(), *id) != 0)
        return TableLock::fail("Error: bitmap reset failed!");
    return 0;
}

int BR_Add_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        const auto id = bridge_for_new_interface(bridge, iface, owner);
        if (!id)
            return -1;
        const std::string section = bridge_section(*id);
        if (const auto main_interface = field(section, entry_interface);
            main_interface && *main_interface != none)
            return TableLock::fail("Error: already assigned an interface");
        return attach(iface, *id, bridge, false,
                      [&](IniFile &loaded) { entry_interface.in(section).set(loaded, iface); });
    });
}

int BR_Del_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        if (!is_attached_as(bridge, iface, false) || !TableLock::owned_bridge(bridge, owner))
            return -1;
        const auto id = TableLock::bridge_id(bridge, "Error: get bridge id from mapping table failed!");
        if (!id)
            return -1;
        const std::string section = bridge_section(*id);
        const bool detached = change_table([&](IniFile &loaded) {
            entry_interface.in(section).set(loaded, none);
            return bool(loaded.remove_section(iface));
        });
        return detached ? 0 : TableLock::fail("Error: set interface to none failed");
    });
}

int BR_Add_Slave_Interface(const char *bridge, const char *iface, const char *owner) {
    return change_interface(bridge, iface, owner, [&] {
        const auto id = bridge_for_new_interface(bridge, iface, owner);
        if (!id)
            return -1;
        if (field(iface, entry_slave).value_or("FALSE") == "TRUE")
            return TableLock::fail("Error: already a slave interface");
        return attach(iface, *id, bridge, true, [](IniFile &) {});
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
    const auto bridge = lock && *iface ? field(iface, entry_name) : std::nullopt;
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
    const auto owner = field(section, entry_owner);
    if (!owner)
        return TableLock::fail("Error: get bridge owner failed");
    const auto main_interface = field(section, entry_interface);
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
    const int count = Ini_Conf_Bitmap_Enumerate(table, bridge_bitmap.section.c_str(),
                                                bridge_bitmap.name.c_str(), ids, max, nullptr, nullptr);
    return count < 0 ? TableLock::fail("Error: bitmap enumerate failed") : count;
}

int BR_Get_Dedicated(const char *name) {
    if (!name || !*name)
        return -1;
    const TableLock lock{IniLock::write};
    const auto id = lock ? TableLock::bridge_id(name) : std::nullopt;
    if (!id || !TableLock::has_name(*id, name))
        return 0;
    return leading_int(field(bridge_section(*id), entry_dedicated).value_or("0"));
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
    if (!entry_dedicated.in(bridge_section(*id)).set(leading_int(value) > 0 ? "1" : "0"))
        return TableLock::fail("Error: set dedicated failed");
    return 0;
}
