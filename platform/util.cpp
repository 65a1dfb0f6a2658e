#include <ostra/platform/util.h>

#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"

#include <string>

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
