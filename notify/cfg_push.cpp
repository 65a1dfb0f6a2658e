#include <ostra/notify/push.h>

#include "notify/settings.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cstddef>
#include <dlfcn.h>
#include <fmt/format.h>
#include <memory>
#include <ostra/platform/accounts.h>
#include <ostra/platform/cloud.h>
#include <ostra/system/identity.h>

using namespace ostra;

static_assert(sizeof(RECEIVER_DEVICE) == 1436 && offsetof(RECEIVER_DEVICE, owner) == 777 &&
              offsetof(RECEIVER_DEVICE, pairing_id) == 892);
static_assert(sizeof(RECEIVER_DEVICE_LIST) == 256 * 1436 + 8);

namespace {

constexpr char section[] = "Push Notification";
constexpr char users_conf[] = "/etc/config/push_notify_user.conf";
constexpr char tool[] = "/usr/local/bin/zcloud_system_push_notification_tool";
constexpr char administrators[] = "administrators";
constexpr size_t id_slot = 65;
constexpr size_t user_slot = 33;

constexpr Number firmware_notices = Key{section, "PUSH_FW_UPDATE"}.as_number(1);
constexpr Number level_setting = Key{section, "Level"}.as_number(0);
constexpr Key enabled_key{"", "Enabled", users_conf, Via::field};
constexpr Key device_default_key{"", "Device Default Enable", users_conf, Via::field};
constexpr Switch user_enabled = enabled_key.as_switch(Default::on, OnWhen::not_false);
constexpr Switch device_default = device_default_key.as_switch(Default::on, OnWhen::not_false);
constexpr Text source_device_id = Key{"ZAVO ID Service", "DEVICE ID", "/etc/config/zid.conf"}.as_text();

/// A user's section: a name that would end its header is refused.
bool is_section_name(std::string_view user) { return !user.empty() && !contains_any(user, "[]\r\n"); }

bool switch_user(const Switch &setting, std::string_view user, bool on) {
    return is_section_name(user) && create_if_missing(users_conf, 0600) &&
           setting.in(std::string{user}).set(on);
}

const char *urgency(int level) { return level == 1 ? "4" : level == 2 ? "3" : "1"; }

struct Library {
    void operator()(void *handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, Library>;

/// The devices paired with the unit, from the cloud service's libraries; nothing when the unit lacks them.
std::unique_ptr<RECEIVER_DEVICE_LIST> fetch_receiver_devices() {
    const LibraryHandle skr{dlopen("libskr.so", RTLD_NOW)};
    const LibraryHandle cloud{skr ? dlopen("libzcloud.so", RTLD_NOW) : nullptr};
    if (!cloud)
        return nullptr;
    const auto call =
        reinterpret_cast<zcloud_receiver_list_call>(dlsym(skr.get(), ZCLOUD_RECEIVER_LIST_CALL));
    std::unique_ptr<RECEIVER_DEVICE_LIST> list{new (std::nothrow) RECEIVER_DEVICE_LIST{}};
    if (!call || !list)
        return nullptr;
    call(0, 200, list.get());
    return list;
}

/// The first line that a tool prints, without trailing blanks; nothing when it could not be run.
std::optional<std::string> first_line_of(const Command &command) {
    const Outcome outcome = command.capture_first_line();
    if (!outcome.started())
        return std::nullopt;
    return std::string{trim_right(outcome.first_line())};
}

int copy_first_line(const Command &command, char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    const auto line = first_line_of(command);
    if (!line)
        return -1;
    copy_text(buffer, size, trim_right(std::string_view{*line}.substr(0, static_cast<size_t>(size - 1))));
    return 0;
}

/// The word after `label` in the first `length` characters of a tool's line, as "label %s" reads it.
std::optional<std::string> labelled_word(const Command &command, std::string_view label, size_t length) {
    const auto line = first_line_of(command);
    if (!line)
        return std::nullopt;
    const std::string_view cut = std::string_view{*line}.substr(0, length);
    if (!cut.starts_with(label))
        return std::string{};
    const auto words = split_words(cut.substr(label.size()));
    return words.empty() ? std::string{} : std::string{words.front()};
}

} // namespace

int Get_Push_Notification_FW_Update() { return firmware_notices.get(); }
int Set_Push_Notification_FW_Update(int on) { return zero_or_minus_one(firmware_notices.set(on)); }
int Get_Push_Notification_Level() { return level_setting.get(); }
int Set_Push_Notification_Level(int level) { return level_setting.store(std::to_string(level)); }

// A name that no section can hold has no switch, and so counts as switched on.
int Get_Push_Notification_Enabled(const char *user) {
    return user && (!is_section_name(user) || user_enabled.in(user).get());
}

int Set_Push_Notification_Enabled_User(const char *users, int count, int enable) {
    if (count > 0 && !users)
        return -1;
    std::vector<std::string_view> names;
    for (int at = 0; at < count; ++at) {
        const auto name = record_text(users + static_cast<size_t>(at) * user_slot, user_slot);
        if (!name || !is_section_name(*name))
            return -1;
        names.push_back(*name);
    }
    for (const std::string_view name : names)
        if (!switch_user(user_enabled, name, enable == 1))
            return -1;
    return count;
}

int Set_Device_Default_Enabled_By_User(const char *user, int enable) {
    return zero_or_minus_one(switch_user(device_default, or_empty(user), enable == 1));
}

int Get_Device_Default_Enabled_By_User(const char *user) {
    return user && (!is_section_name(user) || device_default.in(user).get());
}

int Send_Push_Notification(const char *message, int level) {
    if (!message || !*message)
        return -1;
    NAS_USER_NAME *listed = nullptr;
    const int count = Get_NAS_User_List_Of_Group_Ex(administrators, &listed);
    const Malloced<NAS_USER_NAME> admins{listed};
    const auto devices = fetch_receiver_devices();
    if (!devices)
        return -1;
    const size_t device_count = std::min<uint64_t>(devices->count, RECEIVER_DEVICE_MAX);
    std::string ids;
    for (int at = 0; at < count; ++at) {
        const std::string_view user = field_text(admins.get()[at].name);
        if (!Get_Push_Notification_Enabled(std::string{user}.c_str()))
            continue;
        for (size_t device = 0; device < device_count; ++device)
            if (field_text(devices->devices[device].owner) == user) {
                char slot[id_slot] = {};
                copy_text(slot, field_text(devices->devices[device].pairing_id).substr(0, id_slot - 1));
                ids.append(slot, id_slot);
            }
    }
    const int found = static_cast<int>(ids.size() / id_slot);
    return Send_Push_Notification_By_Pair_Ids(ids.data(), found, message, level) != 0 ? -1 : 0;
}

int Send_Push_Notification_By_Pair_Ids(const char *ids, int count, const char *message, int level) {
    if (!message || !*message)
        return 0;
    char version[32];
    Get_System_Version(version, sizeof version);
    Command send{tool, "send", "-o", urgency(level), "-p", message, "-r", version};
    if (ids && count > 0) {
        std::string joined;
        for (int at = 0; at < count; ++at) {
            if (at > 0)
                joined += ',';
            joined += record_text(ids + static_cast<size_t>(at) * id_slot, id_slot).value_or("");
        }
        send.add({"-a", joined});
    }
    // The tool's own failures are not reported; only that it could not be run.
    return send.run().started() ? 0 : -1;
}

int Send_Push_Notification_Test_Msg_By_Ids(const char *ids, int count) {
    char model[32];
    if (Get_Display_Model_Name(model, sizeof model) != 0)
        return -1;
    const std::string text =
        fmt::format("Test notification from [{0}]: This is a test notification sent by NAS ({0}).", model)
            .substr(0, 127);
    return Send_Push_Notification_By_Pair_Ids(ids, count, text.c_str(), 1);
}

int Send_Push_Notification_Test_Custom_Msg_By_Ids(const char *ids, int count, const char *message,
                                                  int level) {
    return Send_Push_Notification_By_Pair_Ids(ids, count, message, level);
}

int Get_Push_Notification_Browser_Notification_Url(char *buffer, int size) {
    return copy_first_line(Command{"/usr/sbin/get_zcloud_host", "-n", "notification"}, buffer, size);
}

int Get_Push_Notification_Auth_Token(char *buffer, int size) {
    return copy_first_line(Command{"/usr/local/bin/zcloud_cli", "-t"}, buffer, size);
}

int Get_Push_Notification_Source_Id(char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    const auto id =
        labelled_word(Command{tool, "get_source_id"}, "source id: ", static_cast<size_t>(size) + 9);
    if (!id)
        return -1;
    copy_text(buffer, size, *id);
    return 0;
}

int Get_Push_Notification_Source_Device_Id(char *buffer, int size) {
    return buffer && size > 0 && source_device_id.copy_to(buffer, size) >= 0 ? 0 : -1;
}

int Get_Push_Notification_Receiver_App_Id(int type, const char *device, char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    buffer[0] = '\0';
    const auto id = labelled_word(Command{tool, "get_app_id", "-o", type, "-d", or_empty(device)},
                                  "app id: ", static_cast<size_t>(size) + 6);
    return id && !id->empty() && copy_text(buffer, size, *id) > 0 ? 0 : -1;
}
