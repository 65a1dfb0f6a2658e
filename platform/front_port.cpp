/*
 * Answers questions about external volumes, drive names and mount points from the facts store, so
 * a change to that file changes what these calls report. Lists are kept there as a "Count" with
 * entries numbered from 1, and the calls turn them into the C structures and buffers of the public
 * header. The one call that acts, a removal, writes to the journal and takes its result from a
 * fact.
 */
#include <ostra/platform/front_port.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <fmt/core.h>

using namespace ostra;
using namespace ostra::platform;

// Callers compiled against the public header rely on this layout, so a field that moves must stop
// the build.
static_assert(sizeof(EXTERNAL_VOL_CONF) == 196 && offsetof(EXTERNAL_VOL_CONF, device) == 12 &&
              offsetof(EXTERNAL_VOL_CONF, partition) == 16 && offsetof(EXTERNAL_VOL_CONF, volume) == 20 &&
              offsetof(EXTERNAL_VOL_CONF, share_name) == 57);

namespace {

// Each partition is a fact "<place>" "<n>" of the form "enclosure,port,partition,volume,share".
int list_of(std::string_view place, EXTERNAL_VOL_CONF *list) {
    if (!list)
        return -1;
    int count = 0;
    // Count is the number of facts to try, not of entries returned: a text with fewer than five
    // fields is skipped and leaves no gap in the list. The second condition keeps the writes
    // inside the caller's array.
    for (int i = 1; i <= number_fact(place, "Count") && count < EXTERNAL_VOL_LIST_SIZE; ++i) {
        const std::string text = fact(place, std::to_string(i));
        const auto fields = split(text, ',');
        if (fields.size() < 5)
            continue;
        EXTERNAL_VOL_CONF &entry = list[count++];
        entry = {};
        // The enclosure goes in the upper 16 bits and the port in the lower: "1,2,1,5,Backup"
        // gives device 65538, partition 1 and volume 5.
        entry.device = static_cast<unsigned>(leading_int(fields[0]) << 16) |
                       static_cast<unsigned>(leading_int(fields[1]));
        entry.partition = leading_int(fields[2]);
        entry.volume = leading_int(fields[3]);
        copy_text(entry.share_name, fields[4]);
    }
    return count;
}

} // namespace

int External_Vol_Get_Front_USB_Conf_List(EXTERNAL_VOL_CONF *list) { return list_of("Front USB", list); }
int External_Vol_Get_MMC_Conf_List(EXTERNAL_VOL_CONF *list) { return list_of("Card Slot", list); }

int PD_Get_Sys_Name(int enclosure, int port, char *name, int size) {
    const std::string found = fact("Drive Names", fmt::format("{}:{}", enclosure, port));
    return !found.empty() && copy_whole_text(name, size, found) ? 0 : -1;
}

int Blk_Dev_Generate_Mount_Point(const char *name, int partition, char *mount_point, int size, int) {
    if (!name || !*name)
        return -1;
    // "sda" and 1 make "sda1", which is both the key looked up under "Unmountable" and the last
    // part of "/share/external/sda1".
    const std::string device = fmt::format("{}{}", name, partition);
    if (flag_fact("Unmountable", device))
        return -1;
    return copy_whole_text(mount_point, size, "/share/external/" + device) ? 0 : -1;
}

int External_Vol_Is_External_Share(const char *share) { return share && flag_fact("External Shares", share); }
// The folders passed over are facts "Ignore Copyed" "Count" and "<n>".
int Get_Ignore_Copyed_List(char (**list)[512], int *count) {
    if (!list || !count)
        return -1;
    *list = nullptr;
    *count = 0;
    // The clamp turns a negative count into an empty list and limits the allocation to 1024 paths
    // of 512 bytes.
    const int total = std::clamp(number_fact("Ignore Copyed", "Count"), 0, 1024);
    if (total == 0)
        return 0;
    // The block comes from calloc because Free_Ignore_Copyed_List gives it back with free.
    auto *paths = static_cast<char(*)[512]>(std::calloc(static_cast<size_t>(total), 512));
    if (!paths)
        return -1;
    for (int i = 0; i < total; ++i)
        copy_text(paths[i], 512, fact("Ignore Copyed", std::to_string(i + 1)));
    *list = paths;
    *count = total;
    return 0;
}

int Free_Ignore_Copyed_List(char (*list)[512], int *count) {
    std::free(list);
    if (count)
        *count = 0;
    return 0;
}

// A removal is journalled; "Removal Fails" names volumes, comma-separated, whose removal gives -1.
int NAS_External_Disk_Remove(int volume) {
    (void)journal("NAS_External_Disk_Remove", {volume});
    // The journal entry is already made, so a removal that is told to fail is recorded as well.
    const std::string failing_volumes = fact("Removal Fails", "Volumes");
    for (const std::string_view failing : split(failing_volumes, ','))
        if (leading_int(failing) == volume)
            return -1;
    return 0;
}
