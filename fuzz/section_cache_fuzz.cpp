#include "fuzz/ini_property.h"

#include <memory>
#include <ostra/core.h>

namespace {

auto load() {
    SECT_NODE *list = nullptr;
    CHECK(Read_Conf_File(ini_path, &list) >= 0);
    return std::unique_ptr<SECT_NODE, decltype(&Free_Sect_Node)>{list, Free_Sect_Node};
}

std::optional<std::string> read_key(const char *section, const char *key) {
    const auto list = load();
    char *value = nullptr;
    return Get_Conf_String_Pointer(list.get(), section, key, &value) == 0 ? std::optional<std::string>{value}
                                                                          : std::nullopt;
}

bool write_key(const char *section, const char *key, const char *value) {
    const auto list = load();
    return Set_Conf_String_Value(list.get(), section, key, value) == 0 &&
           Update_Conf_File(ini_path, list.get()) == 0;
}

} // namespace

void fuzz(FuzzedDataProvider &input) { check_ini_property(input, read_key, write_key, ostra::blanks); }
