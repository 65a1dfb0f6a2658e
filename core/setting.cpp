#include "core/setting.h"

#include "core/ini_engine.h"

#include "support/c_api.h"
#include "support/fd.h"
#include "support/scope_exit.h"
#include "support/text.h"

#include <cstring>
#include <ostra/core/ini_conf.h>
#include <ostra/platform/encoders.h>

namespace ostra {
namespace {

constexpr int secret_kind = 100;

/// No value holds a line feed, so as a default it tells a missing key from an empty one.
constexpr char absent[] = "\n";

/// Calls one of the platform's getters with ever larger buffers, until the value fits.
template <typename Getter>
std::optional<std::string> whole_value(Getter get) {
    char small[512];
    int length = get(small, static_cast<int>(sizeof small));
    if (length + 1 < std::ssize(small))
        return small == std::string_view{absent} ? std::nullopt : std::optional<std::string>{small};

    std::string value(sizeof small, '\0');
    while (length + 1 == std::ssize(value)) {
        value.resize(4 * value.size());
        length = get(value.data(), static_cast<int>(value.size()));
    }
    return value.c_str() == std::string_view{absent} ? std::nullopt
                                                     : std::optional<std::string>{value.c_str()};
}

Malloced<char> encoded(ZString clear) {
    if (clear.is_null())
        return nullptr;
    const int length = static_cast<int>(clear.view().size());
    return Malloced<char>{length ? Password_Encode(clear.c_str(), length, secret_kind) : malloc_copy("")};
}

} // namespace

std::optional<std::string> Key::find() const {
    switch (via) {
    case Via::profile:
    case Via::profile_unlocked:
        return whole_value([&](char *buffer, int size) {
            const auto get = via == Via::profile ? GetPrivateProfileString : GetPrivateProfileStringNoLock;
            return get(section.c_str(), name.c_str(), absent, buffer, size, file.c_str());
        });
    case Via::field:
    case Via::field_unlocked:
        return whole_value([&](char *buffer, int size) {
            const auto get = via == Via::field ? Conf_Get_Field : Conf_Get_Field_NoLock;
            if (get(file.c_str(), section.c_str(), name.c_str(), buffer, size) != 0)
                copy_text(buffer, size, absent);
            return static_cast<int>(std::strlen(buffer));
        });
    case Via::engine: {
        // The engine's getter cannot tell an empty value from a missing one; its lock and trace can be had.
        const TracedCall traced{"Ini_Conf_Get_Field", name};
        const IniLock lock{file, IniLock::read};
        auto value = read_ini_value(file, section, name);
        return value ? std::optional<std::string>{std::move(*value)} : std::nullopt;
    }
    }
    return std::nullopt;
}

int Key::store(ZString value) const {
    switch (via) {
    case Via::profile:
    case Via::profile_unlocked:
        return WritePrivateProfileString(section.c_str(), name.c_str(), value.c_str(), file.c_str());
    case Via::field:
    case Via::field_unlocked:
        return Conf_Set_Field(file.c_str(), section.c_str(), name.c_str(), value.c_str());
    case Via::engine:
        return Ini_Conf_Set_Field(file.c_str(), section.c_str(), name.c_str(), value.c_str());
    }
    return -EINVAL;
}

bool Key::succeeded(int result) const {
    switch (via) {
    case Via::profile:
    case Via::profile_unlocked:
        return result != 0;
    case Via::field:
    case Via::field_unlocked:
        return result == 0;
    case Via::engine:
        return result == 1;
    }
    return false;
}

int Key::copy_to(char *buffer, int size, ZString fallback) const {
    switch (via) {
    case Via::profile:
        return GetPrivateProfileString(section.c_str(), name.c_str(), fallback.c_str(), buffer, size,
                                       file.c_str());
    case Via::profile_unlocked:
        return GetPrivateProfileStringNoLock(section.c_str(), name.c_str(), fallback.c_str(), buffer, size,
                                             file.c_str());
    case Via::field:
    case Via::field_unlocked: {
        const auto get = via == Via::field ? Conf_Get_Field : Conf_Get_Field_NoLock;
        const int result = get(file.c_str(), section.c_str(), name.c_str(), buffer, size);
        if (result == CONF_NOT_FOUND && buffer && size > 0)
            copy_text(buffer, size, fallback.view());
        return result;
    }
    case Via::engine:
        if (const int length = Ini_Conf_Get_Field(file.c_str(), section.c_str(), name.c_str(), buffer, size);
            length > 0)
            return length;
        if (buffer && size > 0)
            copy_text(buffer, size, fallback.view());
        return -1;
    }
    return -EINVAL;
}

bool Key::remove() const {
    if (via == Via::engine)
        return Ini_Conf_Remove_Field(file.c_str(), section.c_str(), name.c_str()) == 1;
    // The profile calls find sections in any letter case, the field calls as the caller has them matched.
    const bool any_case = via == Via::profile || via == Via::profile_unlocked;
    const int before = any_case ? Conf_Case_Sensitive(0) : -1;
    const ScopeExit restore{[&] {
        if (any_case)
            Conf_Case_Sensitive(before);
    }};
    const int result = Conf_Remove_Field(file.c_str(), section.c_str(), name.c_str());
    return result == 0 || result == CONF_NOT_FOUND;
}

int Number::parse(const std::optional<std::string> &stored) const {
    return stored ? leading_int(*stored) : fallback;
}

bool Switch::parse(const std::optional<std::string> &stored) const {
    if (!stored)
        return fallback;
    const bool affirmative = equals_any_ignoring_case(*stored, {"yes", "true", "on", "1"});
    switch (rule) {
    case OnWhen::not_false:
        return !equals_ignoring_case(*stored, "FALSE");
    case OnWhen::is_true:
        return equals_ignoring_case(*stored, "TRUE");
    case OnWhen::exactly_true:
        return *stored == "TRUE";
    case OnWhen::is_yes:
        return equals_ignoring_case(*stored, "yes");
    case OnWhen::not_no:
        return !equals_ignoring_case(*stored, "no");
    case OnWhen::affirmative:
        return affirmative;
    case OnWhen::boolean:
        return affirmative || (fallback && !equals_any_ignoring_case(*stored, {"no", "false", "off", "0"}));
    case OnWhen::non_zero:
        return leading_int(*stored) != 0;
    }
    return fallback;
}

std::string Secret::parse(const std::optional<std::string> &stored) const {
    const std::string text = stored.value_or("");
    const Malloced<char> clear{Password_Decode(text.c_str(), static_cast<int>(text.size()), secret_kind)};
    return clear ? clear.get() : text;
}

bool Secret::set(ZString clear) const { return write(encoded(clear).get()); }

void Secret::set(IniFile &loaded, ZString clear) const { loaded.set(section, name, encoded(clear).get()); }

IniFile::IniFile(ZString path) : dir_{Conf_Dir_Load(path.c_str())} {}

IniFile IniFile::for_writing(ZString path, mode_t mode_if_new) {
    IniFile file{path};
    if (!file && errno == ENOENT && open_fd(path, O_WRONLY | O_CREAT, mode_if_new))
        return IniFile{path};
    return file;
}

std::optional<std::string> IniFile::find(ZString section, ZString key) const {
    return whole_value([&](char *buffer, int size) {
        return Conf_Dir_Get_Str(dir_.get(), section.c_str(), key.c_str(), absent, buffer, size);
    });
}

std::string IniFile::get(ZString section, ZString key, std::string_view fallback) const {
    return find(section, key).value_or(std::string{fallback});
}

std::vector<std::string> IniFile::sections() const {
    if (!dir_)
        return {};
    return {dir_->section_names, dir_->section_names + dir_->section_count};
}

std::vector<std::string> IniFile::keys(ZString section) const {
    std::vector<std::string> names;
    const auto collect = [](const char *name, void *list) {
        static_cast<decltype(names) *>(list)->emplace_back(name);
        return 0;
    };
    Conf_Dir_Enum_Key(dir_.get(), section.c_str(), collect, &names);
    return names;
}

IniFile &IniFile::set(ZString section, ZString key, ZString value) {
    return note(Conf_Dir_Set_Str(dir_.get(), section.c_str(), key.c_str(), value.c_str()));
}

IniFile &IniFile::set(ZString section, ZString key, int value) {
    return note(Conf_Dir_Set_Int(dir_.get(), section.c_str(), key.c_str(), value));
}

IniFile &IniFile::remove(ZString section, ZString key) {
    return note(key.is_null() ? -EINVAL : Conf_Dir_Remove(dir_.get(), section.c_str(), key.c_str()));
}

IniFile &IniFile::remove_section(ZString section) {
    return note(Conf_Dir_Remove(dir_.get(), section.c_str(), nullptr));
}

bool IniFile::save() { return !refused_ && Conf_Dir_Wirte_File(dir_.get()) == 0; }

IniFile &IniFile::note(int result) {
    refused_ = refused_ || (result != 0 && result != CONF_NOT_FOUND);
    return *this;
}

} // namespace ostra
