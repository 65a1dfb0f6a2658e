#include <ostra/backup/camera_import.h>

#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace ostra;

static_assert(offsetof(MTP_DEVICE, mounted) == 256 && offsetof(MTP_DEVICE, manufacturer) == 260 &&
              offsetof(MTP_DEVICE, idVendor) == 324 && offsetof(MTP_DEVICE, idProduct) == 340 &&
              offsetof(MTP_DEVICE, devpath) == 356 && offsetof(MTP_DEVICE, serial) == 612 &&
              offsetof(MTP_DEVICE, mountpath) == 676 && offsetof(MTP_DEVICE, dcimpath) == 1188 &&
              offsetof(MTP_DEVICE, timestamp_path) == 1700 && sizeof(MTP_DEVICE) == 2212);

namespace {

/// Appends a camera, once for each of its picture folders.
void append(std::vector<MTP_DEVICE> &list, const MTP_DEVICE &camera, bool all) {
    if (!all && camera.mounted != 1)
        return;
    const std::string folders{field_text(camera.dcimpath)};
    if (folders.find(':') == std::string::npos) {
        list.push_back(camera);
        return;
    }
    for (const std::string_view folder : split(folders, ':')) {
        MTP_DEVICE one = camera;
        std::memset(one.dcimpath, 0, sizeof one.dcimpath);
        copy_text(one.dcimpath, folder);
        list.push_back(one);
    }
}

void fill(MTP_DEVICE &camera, std::string_view key, std::string_view value) {
    struct Field {
        std::string_view key;
        char *field;
        size_t size;
    };
    const Field fields[] = {
        {"manufacturer", camera.manufacturer, sizeof camera.manufacturer},
        {"idVendor", camera.idVendor, sizeof camera.idVendor},
        {"idProduct", camera.idProduct, sizeof camera.idProduct},
        {"devpath", camera.devpath, sizeof camera.devpath},
        {"serial", camera.serial, sizeof camera.serial},
        {"mountpath", camera.mountpath, sizeof camera.mountpath},
        {"dcimpath", camera.dcimpath, sizeof camera.dcimpath},
        {"timestamp_path", camera.timestamp_path, sizeof camera.timestamp_path},
    };
    if (equals_ignoring_case(key, "status")) {
        camera.mounted = equals_ignoring_case(value, "mounted") ? 1 : 0;
        return;
    }
    for (const Field &f : fields)
        if (equals_ignoring_case(key, f.key))
            (void)copy_text(f.field, static_cast<long>(f.size), value);
}

} // namespace

extern "C" {

MTP_DEVICE *Get_MTP_USB_Device_List(int *count, int all) {
    if (!count)
        return nullptr;
    *count = 0;
    const Outcome listed = Command{"/usr/bin/mtpCtl", "--list"}.capture();
    if (!listed.started())
        return nullptr;
    std::vector<MTP_DEVICE> list;
    MTP_DEVICE camera{};
    bool started = false;
    for (const std::string_view line : split_lines(listed.output)) {
        const auto halves = cut(line, ":");
        if (!halves)
            continue;
        const std::string_view key = trim(halves->before, blanks);
        const std::string_view value = trim(halves->after, white_space);
        if (equals_ignoring_case(key, "product")) {
            if (started)
                append(list, camera, all != 0);
            camera = {};
            copy_text(camera.product, value);
            started = true;
        } else if (started) {
            fill(camera, key, value);
        }
    }
    if (started)
        append(list, camera, all != 0);
    if (list.empty())
        return nullptr;
    auto *array = static_cast<MTP_DEVICE *>(std::calloc(list.size(), sizeof(MTP_DEVICE)));
    if (!array) {
        *count = -1;
        return nullptr;
    }
    std::memcpy(array, list.data(), list.size() * sizeof(MTP_DEVICE));
    *count = static_cast<int>(list.size());
    return array;
}

int Free_MTP_USB_List(MTP_DEVICE *list) {
    std::free(list);
    return 0;
}

} // extern "C"
