/*
 * Describes volumes, drives, partitions and mount points as text for callers that bring their own
 * buffers. Most answers come from named facts, and the two volume messages share one template
 * because both record types have a volume number and a name. Missing or out-of-range arguments are
 * mostly turned down before a buffer is touched.
 */
#include <ostra/platform/storage.h>

#include "platform/facts.h"
#include "support/c_api.h"

#include <cstddef>
#include <fmt/core.h>

using namespace ostra;
using namespace ostra::platform;

// Pins the record layout: drive_count starts 8 bytes before the end (12372 - 12364), so a change
// that shifts it stops the build.
static_assert(sizeof(LOG_VOLUME_INFO) == 12372 && offsetof(LOG_VOLUME_INFO, drive_count) == 12364);
static_assert(sizeof(LOG_VOLUME_INFO_EX) == 24664 && offsetof(LOG_VOLUME_INFO_EX, spare_count) == 24660);

namespace {

template <typename Info>
int describe(const Info *volume, char *buffer, int size) {
    if (!volume || !buffer || size < 1)
        return -1;
    // A name that cannot be read counts as empty: volume 3 becomes "[Volume 3]", or "[Volume 3,
    // Data]" when it is named Data.
    const auto name = record_text(volume->name).value_or("");
    copy_text(buffer, size,
              name.empty() ? fmt::format("[Volume {}]", volume->volume)
                           : fmt::format("[Volume {}, {}]", volume->volume, name));
    return 0;
}

} // namespace

int Get_Volume_Message2(const LOG_VOLUME_INFO *volume, char *buffer, int size) {
    return describe(volume, buffer, size);
}

int Get_Volume_Message_Ex2(const LOG_VOLUME_INFO_EX *volume, char *buffer, int size) {
    return describe(volume, buffer, size);
}

int LM_Is_Vol_Unclean_Skipped() { return flag_fact("Service Log", "Skip Unclean Volumes"); }

int NAS_Volume_Set_Unclean(int volume, int unclean) { return journal(__func__, {volume, unclean != 0}); }

int PD_Get_Log_Name(int enclosure, int port, char *buffer, int size) {
    if (!buffer || size < 1)
        return -1;
    // Enclosure 0 is left out of the text: port 4 gives "Drive 4" there and "Enclosure 2 Drive 4"
    // in enclosure 2.
    copy_text(buffer, size,
              enclosure == 0 ? fmt::format("Drive {}", port)
                             : fmt::format("Enclosure {} Drive {}", enclosure, port));
    return 0;
}

int Is_HD_Ready(int disk) { return disk >= 1 && flag_fact("Storage", "HD Ready"); }

int Get_Partition_Name(int disk, int partition, char *name) {
    // The upper limit keeps the fallback within one letter: disk 1 is sda, disk 26 is sdz, and
    // partition 3 of disk 2 is "sdb3".
    if (disk < 1 || disk > 26 || partition < 1 || !name)
        return -1;
    const std::string device =
        fact("Disks", fmt::format("Drive {}", disk), std::string{"sd"} + char('a' + disk - 1));
    // The call takes no size, so the caller's buffer must have room for 32 bytes.
    copy_text(name, 32, fmt::format("{}{}", device, partition));
    return 0;
}

int Get_Mount_Point(const char *name, char *mount_point) {
    if (!name || !mount_point)
        return -1;
    const std::string found = fact("Mounts", name);
    if (found.empty())
        return -1;
    // Here the caller must bring 50 bytes, again without a size to check.
    copy_text(mount_point, 50, found);
    return 0;
}

int Verify_Hidden_Conf_File(int disk) {
    return disk >= 1 && flag_fact("Disks", fmt::format("Drive {} Verified", disk), true) ? 0 : -1;
}

int Get_Storage_Log_Prefix(char *prefix, int size) {
    return copy_text(prefix, size, fact("Storage", "Log Prefix", "Storage & Snapshots"));
}
