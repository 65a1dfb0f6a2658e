/*
 * Checks the shared ini property on a pair of calls: ini_puts for writes, where only a return of 1
 * counts as success, and read_ini_value for reads.
 */
#include "core/ini_engine.h"
#include "fuzz/ini_property.h"

#include <ostra/core.h>

void fuzz(FuzzedDataProvider &input) {
    const auto read = [](const char *section, const char *key) -> std::optional<std::string> {
        return ostra::read_ini_value(ini_path, section, key);
    };
    const auto write = [](const char *section, const char *key, const char *value) {
        return ini_puts(section, key, value, ini_path) == 1;
    };
    check_ini_property(input, read, write);
}
