#include <ostra/core/ini_conf.h>

#include "core/file_edit.h"
#include "core/ini_engine.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/core/ini_text.h>
#include <ostra/platform/ini.h>

using namespace ostra;

namespace {

constexpr std::string_view cached_sections[] = {"System", "Storage", "Misc", "LDAP", "WebFS", "Samba"};

bool is_cached(const char *file, const char *section) {
    return or_empty(file) == OSTRA_MAIN_CONFIG &&
           equals_any_ignoring_case(or_empty(section), cached_sections);
}

// Files are replaced in one step, so a reader that cannot have the lock reads all the same.
Result<std::string> read_locked(const char *file, const char *section, const char *key) {
    const IniLock lock{file, IniLock::read};
    return read_ini_value(file, section, key);
}

// The platform's accessors write some of the same files, so their lock is taken too.
bool write_locked(const char *file, const char *section, const char *key, const char *value,
                  IfMissing if_missing) {
    const IniLock lock{file, IniLock::write};
    if (!lock)
        return false;
    const FileLock platform_lock{file, FileLock::write};
    return platform_lock && (if_missing == IfMissing::create || exists(file)) &&
           ini_puts(section, key, value, file);
}

int get_field(const char *function, const char *file, const char *section, const char *key, char *buffer,
              int size) {
    const TracedCall traced{function, key};
    const int length = copy_text(buffer, size, read_locked(file, section, key).value_or(""));
    return length > 0 ? length : -1;
}

template <typename Number>
int get_number(const char *function, const char *file, const char *section, const char *key, Number *out,
               int hex) {
    char text[33];
    const int length = get_field(function, file, section, key, text, sizeof text);
    if (length > 0)
        store(out, std::strtoull(text, nullptr, hex ? 16 : 10));
    return length;
}

int set_field(const char *function, const char *file, const char *section, const char *key, ZString value) {
    const TracedCall traced{function, key};
    return key && write_locked(file, section, key, value.c_str(), IfMissing::create) ? 1 : -1;
}

int write_compatible(const char *file, const char *section, const char *key, const char *value) {
    return write_locked(file, section, key, value, IfMissing::fail) ? 0 : -EIO;
}

} // namespace

int Ini_Conf_Get_Field(const char *file, const char *section, const char *key, char *buffer, int size) {
    return get_field(__func__, file, section, key, buffer, size);
}

int Ini_Conf_Get_Field_Int(const char *file, const char *section, const char *key, uint32_t *out, int hex) {
    return get_number(__func__, file, section, key, out, hex);
}

int Ini_Conf_Get_Field_uint64(const char *file, const char *section, const char *key, uint64_t *out,
                              int hex) {
    return get_number(__func__, file, section, key, out, hex);
}

int Ini_Conf_Set_Field(const char *file, const char *section, const char *key, const char *value) {
    return set_field(__func__, file, section, key, value);
}

int Ini_Conf_Set_Field_Int(const char *file, const char *section, const char *key, uint32_t value, int hex) {
    return set_field(__func__, file, section, key,
                     hex ? fmt::format("0x{:x}", value) : std::to_string(static_cast<int32_t>(value)));
}

int Ini_Conf_Set_Field_uint64(const char *file, const char *section, const char *key, uint64_t value,
                              int hex) {
    return set_field(__func__, file, section, key,
                     hex ? fmt::format("0x{:x}", value) : std::to_string(value));
}

int Ini_Conf_Remove_Field(const char *file, const char *section, const char *key) {
    return set_field(__func__, file, section, key, nullptr);
}

int Ini_Conf_Remove_Section(const char *file, const char *section) {
    const TracedCall traced{__func__, section};
    return write_locked(file, section, nullptr, nullptr, IfMissing::create) ? 1 : -1;
}

int Ini_Conf_Get_Field_Compatible(const char *file, const char *section, const char *key, char *buffer,
                                  int size) {
    if (is_cached(file, section))
        if (const int result = SHM_Get_Field(section, key, buffer, size); result != CONF_NOT_FOUND)
            return result;

    const auto value = read_locked(file, section, key);
    const int copied = copy_text(buffer, size, value.value_or(""));
    if (!value)
        return -ENXIO;
    if (!buffer)
        return static_cast<int>(value->size()) + 1;
    return copied == std::ssize(*value) ? 0 : -EBADF;
}

int Ini_Conf_Set_Field_Compatible(const char *file, const char *section, const char *key, const char *value) {
    if (!key || (is_cached(file, section) && SHM_Set_Field(section, key, value) != 0))
        return -EIO;
    return write_compatible(file, section, key, value);
}

int Ini_Conf_Remove_Field_Compatible(const char *file, const char *section, const char *key) {
    return key ? write_compatible(file, section, key, nullptr) : -EIO;
}

int Ini_Conf_Remove_Section_Compatible(const char *file, const char *section) {
    return write_compatible(file, section, nullptr, nullptr);
}

mode_t read_umask() {
    const std::string status = read_file("/proc/self/status").value_or("");
    if (const auto field = cut(status, "\nUmask:"))
        return leading_integer(first_line(field->after), 8);
    // Without /proc the mask can only be had by setting it. For that instant it is strict rather than open.
    const mode_t mask = umask(077);
    umask(mask);
    return mask;
}
