#pragma once

#include "support/zstring.h"

#include <memory>
#include <optional>
#include <ostra/platform/ini.h>
#include <vector>

namespace ostra {

/// An ini file loaded once through the platform's CONF_DIR calls: to read many keys, to walk it, or to
/// change several keys in one step.
/// One that could not be loaded is false and reads as empty.
class IniFile {
public:
    explicit IniFile(ZString path);
    /// The same, but a missing file is created empty first.
    static IniFile for_writing(ZString path, mode_t mode_if_new = 0666);

    explicit operator bool() const { return dir_ != nullptr; }
    std::optional<std::string> find(ZString section, ZString key) const;
    std::string get(ZString section, ZString key, std::string_view fallback = "") const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(ZString section) const;

    // Changes wait in memory for `save`. Removing what is not there is no fault.
    IniFile &set(ZString section, ZString key, ZString value);
    IniFile &set(ZString section, ZString key, int value);
    IniFile &remove(ZString section, ZString key);
    IniFile &remove_section(ZString section);
    /// Writes all the changes, or none when the file was not loaded or one of them was refused.
    bool save();

private:
    struct Release {
        void operator()(CONF_DIR *dir) const { Conf_Dir_Free(dir); }
    };

    IniFile &note(int result);

    std::unique_ptr<CONF_DIR, Release> dir_;
    bool refused_ = false;
};

} // namespace ostra
