#include <ostra/platform/external_disks.h>

#include "platform/facts.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstdlib>
#include <fmt/core.h>
#include <sys/statvfs.h>

using namespace ostra;
using namespace ostra::platform;

// Each disk is a fact "Disks" "List <n>" of the form "name,file system,free MB,total MB,kind,status".

DISK_INFO *Get_Disk_Info_From_Config() {
    DISK_INFO *first = nullptr;
    DISK_INFO **tail = &first;
    const int count = number_fact("Disks", "List Count");
    for (int i = 1; i <= count && i <= 256; ++i) {
        const std::string text = fact("Disks", fmt::format("List {}", i));
        const auto fields = split(text, ',');
        if (fields.size() < 6)
            continue;
        auto *disk = static_cast<DISK_INFO *>(std::calloc(1, sizeof(DISK_INFO)));
        if (!disk)
            break;
        copy_text(disk->name, fields[0]);
        disk->file_system = leading_int(fields[1]);
        disk->size1 = leading_integer(fields[2]);
        disk->size2 = leading_integer(fields[3]);
        disk->kind = leading_int(fields[4]);
        disk->status = leading_int(fields[5]);
        *tail = disk;
        tail = &disk->next;
    }
    return first;
}

void Free_Disk_Info_List(DISK_INFO *list) {
    while (list) {
        DISK_INFO *next = list->next;
        std::free(list);
        list = next;
    }
}

long long Get_Total_Disk_Size(const char *path) {
    struct statvfs info {};
    if (!path || statvfs(path, &info) != 0)
        return 0;
    return static_cast<long long>(info.f_blocks) * static_cast<long long>(info.f_frsize);
}

int Have_Zavo_Flag(const char *device) { return device && flag_fact("Zavo Disks", device) ? 1 : 0; }

int Is_ZRAID1_running() { return flag_fact("ZRAID1", "Running") ? 1 : 0; }

int Get_ZRAID1_Device_Name(char *buffer, int size) {
    const std::string device = fact("ZRAID1", "Device");
    return !device.empty() && copy_whole_text(buffer, size, device) ? 0 : -1;
}

int Set_ZRAID1_Device_Name(const char *name) { return name ? remember("ZRAID1", "Device", name) : -1; }

int Get_ZRAID1_Sata_Format() { return flag_fact("ZRAID1", "Format") ? 1 : 0; }

int Get_ZRAID1_Disk_Status() { return number_fact("ZRAID1", "Status"); }
