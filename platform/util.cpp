#include <ostra/platform/util.h>

#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

int Is_File_Exist(const char *path) { return path && ostra::exists(path); }

int Is_Existing_Directory(const char *path) { return path && ostra::is_folder(path); }

int ZAVO_Version_Compare(const char *a, const char *b) {
    const auto parts_a = ostra::split(ostra::or_empty(a), '.');
    const auto parts_b = ostra::split(ostra::or_empty(b), '.');
    for (size_t index = 0; index < std::max(parts_a.size(), parts_b.size()); ++index) {
        const auto part = [index](const std::vector<std::string_view> &parts) -> long long {
            return index < parts.size() ? ostra::leading_integer(ostra::trim(parts[index])) : 0;
        };
        if (part(parts_a) != part(parts_b))
            return part(parts_a) > part(parts_b) ? 1 : -1;
    }
    return 0;
}
