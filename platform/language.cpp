#include <ostra/platform/accounts.h>
#include <ostra/platform/language.h>

#include "platform/ini_store.h"
#include "support/c_api.h"
#include "support/text.h"

#include <array>
#include <string>

using namespace ostra;
using namespace ostra::platform;

namespace {

struct Language {
    std::string_view name;
    std::string_view code;
};

constexpr std::array<Language, 12> languages{{
    {"English", "ENG"},
    {"Deutsch", "GER"},
    {"Fran\u00e7ais", "FRE"},
    {"Espa\u00f1ol", "SPA"},
    {"Italiano", "ITA"},
    {"Nederlands", "DUT"},
    {"Svenska", "SWE"},
    {"Polski", "POL"},
    {"Portugu\u00eas", "POR"},
    {"\u65e5\u672c\u8a9e", "JPN"},
    {"\u7e41\u9ad4\u4e2d\u6587", "TCH"},
    {"\u7b80\u4f53\u4e2d\u6587", "SCH"},
}};

} // namespace

int Get_ZOX_Lang(const char *user, char *buffer, int size) {
    char folder[4096];
    if (!buffer || Get_User_Config_Root_Path(user, folder, sizeof folder) != 0)
        return -1;
    const auto language = find_in_ini(std::string{folder} + "/zox.conf", "ZOX", "Language");
    return language && !language->empty() && copy_whole_text(buffer, size, *language) ? 0 : -1;
}

int CGI_Get_ZLANG_Idx(int by_code, const char *language) {
    if (!language)
        return -1;
    for (size_t index = 0; index < languages.size(); ++index)
        if (by_code ? equals_ignoring_case(languages[index].code, language)
                    : languages[index].name == language)
            return static_cast<int>(index);
    return -1;
}

int CGI_Get_ZLANG_Lower(int index, char *buffer, int size) {
    if (index < 0 || static_cast<size_t>(index) >= languages.size())
        return -1;
    std::string lower{languages[static_cast<size_t>(index)].code};
    for (char &letter : lower)
        letter = static_cast<char>(letter - 'A' + 'a');
    return copy_whole_text(buffer, size, lower) ? 0 : -1;
}
