#include <ostra/storage/iscsi_live.h>

#include "storage/log.h"
#include "storage/store.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(CFG_SMIS_SESSION_INFO, initiator_address) == 224 &&
              offsetof(CFG_SMIS_SESSION_INFO, values) == 288 &&
              offsetof(CFG_SMIS_SESSION_INFO, next) == 800 && sizeof(CFG_SMIS_SESSION_INFO) == 808);
static_assert(offsetof(CFG_CONNECTED_INITIATOR, initiator_address) == 224 &&
              offsetof(CFG_CONNECTED_INITIATOR, number) == 304 && sizeof(CFG_CONNECTED_INITIATOR) == 312);

namespace {

constexpr char target_folder[] = "/sys/kernel/config/target/iscsi";
constexpr size_t info_prefix = 7;
constexpr int session_values = 16;
constexpr int slot_of_value[session_values + 1] = {-1, 1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

/// An IQN that names one folder of the running target and of "/tmp".
bool is_folder_name(const char *iqn) {
    const std::string_view name = or_empty(iqn);
    return iqn && !name.empty() && name != "." && name != ".." && !contains(name, "/");
}

/// The session files of the target's access-control entries, in order: the all-initiators entry alone when
/// it is there. Nothing when there are no entries to read.
std::optional<std::vector<std::string>> session_files(const char *target_iqn, const char *function) {
    const std::string acls = fmt::format("{}/{}/tpgt_1/acls", target_folder, target_iqn);
    auto entries = list_folder(acls);
    if (!entries)
        return std::nullopt;
    if (std::ranges::find(*entries, all_initiators_iqn()) != entries->end())
        *entries = {all_initiators_iqn()};
    std::vector<std::string> files;
    for (const std::string &entry : *entries) {
        const std::string folder = fmt::format("/tmp/{}/{}", target_iqn, entry);
        if (!make_folders(folder))
            iscsi_lib_log(log_error, "%s: cannot perform \"%s\".\n", function,
                          ("mkdir -p " + folder).c_str());
        // Reading the attribute is what has the target write the session file.
        if (const Fd info{open(fmt::format("{}/{}/info", acls, entry).c_str(), O_RDONLY | O_CLOEXEC)}) {
            char prefix[info_prefix];
            [[maybe_unused]] const ssize_t read_size = read(info.get(), prefix, sizeof prefix);
        }
        files.push_back(folder + "/target_info");
    }
    return files;
}

std::optional<std::vector<std::string_view>> lines_of(const std::string &file, std::string &text,
                                                      const char *function) {
    // The session files lie below /tmp, where a FIFO that another user put in place would hold the read.
    auto content = read_file_not_linked(file);
    if (!content) {
        iscsi_lib_log(log_error, "%s: fail to open %s.\n", function, file.c_str());
        return std::nullopt;
    }
    text = std::move(*content);
    return split_lines(text);
}

std::string_view value(const std::vector<std::string_view> &values, size_t number) {
    return number < values.size() ? values[number] : std::string_view{};
}

} // namespace

int Cmd_Get_Smis_Target_Network_Portal_Info(const char *target_iqn, int group, char **portals, int max) {
    if (!is_folder_name(target_iqn) || !portals)
        return -1;
    const auto names = list_folder(fmt::format("{}/{}/tpgt_{}/np", target_folder, target_iqn, group));
    if (!names)
        return -1;
    int count = 0;
    for (const std::string &name : *names) {
        if (count >= max)
            break;
        if (contains(name, "127.0.0.1") || contains(name, "[::1]"))
            continue;
        if (!(portals[count] = strdup(name.c_str())))
            break;
        ++count;
    }
    return count;
}

int Cmd_Get_Smis_Target_Session_Info(const char *target_iqn, CFG_SMIS_SESSION_INFO **sessions) {
    if (!is_folder_name(target_iqn) || !sessions)
        return -1;
    const auto files = session_files(target_iqn, __func__);
    if (!files)
        return -1;
    *sessions = nullptr;
    int count = 0;
    for (const std::string &file : *files) {
        std::string text;
        const auto lines = lines_of(file, text, __func__);
        if (!lines)
            continue;
        CFG_SMIS_SESSION_INFO *last = nullptr;
        for (const std::string_view line : *lines) {
            const std::vector<std::string_view> values = split(trim_right(line, "\r\n"), ',');
            if (line.starts_with("SID")) {
                auto *node = static_cast<CFG_SMIS_SESSION_INFO *>(calloc(1, sizeof(CFG_SMIS_SESSION_INFO)));
                if (!node)
                    return count;
                (last ? last->next : *sessions) = node;
                last = node;
                ++count;
                for (int number = 1; number <= session_values; ++number)
                    copy_text(node->values[slot_of_value[number]], value(values, number));
            } else if (value(values, 0) == "IQN") {
                if (!last)
                    return count;
                const std::string_view iqn = value(values, 1);
                const std::string_view address = value(values, 2);
                if (iqn.empty()) {
                    copy_text(last->initiator_iqn, "UNKNOWN");
                    copy_text(last->initiator_address, "UNKNOWN");
                } else if (!*last->initiator_iqn) {
                    copy_text(last->initiator_iqn, iqn);
                }
                if (address.empty()) {
                    copy_text(last->initiator_iqn, "UNKNOWN");
                    copy_text(last->initiator_address, "UNKNOWN");
                } else if (!*last->initiator_address) {
                    copy_text(last->initiator_address, address);
                }
            }
        }
        return count;
    }
    return count;
}

int Cmd_Get_Target_Connected_Initiators(const char *target_iqn, CFG_CONNECTED_INITIATOR *initiators,
                                        int max) {
    if (!is_folder_name(target_iqn) || !initiators)
        return -1;
    const auto files = session_files(target_iqn, __func__);
    if (!files)
        return -1;
    int count = 0;
    for (const std::string &file : *files) {
        std::string text;
        const auto lines = lines_of(file, text, __func__);
        for (const std::string_view line : lines.value_or(std::vector<std::string_view>{})) {
            if (line.starts_with("SID") || count >= max)
                continue;
            const std::vector<std::string_view> values = split(trim_right(line, "\r\n"), ',');
            CFG_CONNECTED_INITIATOR &entry = initiators[count];
            if (value(values, 0) == "IQN") {
                const std::string_view iqn = value(values, 1), address = value(values, 2),
                                       number = value(values, 3);
                const bool whole = !iqn.empty() && !address.empty() && !number.empty();
                copy_text(entry.initiator_iqn, whole ? iqn : "UNKNOWN3");
                copy_text(entry.initiator_address, whole ? address : "UNKNOWN3");
                entry.number = whole ? leading_integer(number) : 0;
                ++count;
            } else if (value(values, 0).starts_with("!")) {
                const CFG_CONNECTED_INITIATOR *previous = count > 0 ? &initiators[count - 1] : nullptr;
                copy_text(entry.initiator_iqn, previous ? field_text(previous->initiator_iqn) : "");
                copy_text(entry.initiator_address, value(values, 1));
                entry.number = previous ? previous->number : 0;
                ++count;
            }
        }
    }
    return count;
}
