#include <ostra/platform/util.h>

#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <string>
#include <vector>

int Is_File_Exist(const char *path) { return path && ostra::exists(path); }

int Get_Command_Result_Pipe(const char *pipeline, char *result, int size, int lines) {
    if (!pipeline || !result || size < 1)
        return -1;
    const ostra::Outcome ran = ostra::Command{"/bin/sh", "-c", pipeline}.capture();
    if (!ran.started())
        return -1;
    size_t end = 0;
    for (int line = 0; line < lines && end < ran.output.size(); ++line) {
        const size_t feed = ran.output.find('\n', end);
        end = feed == std::string::npos ? ran.output.size() : feed + 1;
    }
    std::string kept = ran.output.substr(0, end);
    if (kept.ends_with('\n'))
        kept.pop_back();
    return ostra::copy_text(result, size, kept);
}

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
