/*
 * Checks the shared ini property on ostra::Key, built anew for each call, so no Key object carries
 * state from write to read.
 */
#include "core/setting.h"
#include "fuzz/ini_property.h"

void fuzz(FuzzedDataProvider &input) {
    const auto read = [](const char *section, const char *key) {
        return ostra::Key{section, key, ini_path}.find();
    };
    const auto write = [](const char *section, const char *key, const char *value) {
        return ostra::Key{section, key, ini_path}.write(value);
    };
    check_ini_property(input, read, write);
}
