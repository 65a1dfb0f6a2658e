#include <ostra/core/ini_conf.h>

#include "core/ini_engine.h"
#include "support/text.h"

using namespace ostra;

namespace {

constexpr int bits_per_digit = 4;
constexpr size_t max_digits = INI_BITMAP_BITS / bits_per_digit;
constexpr std::string_view hex_digits = "0123456789abcdef";

/// A bitmap as it is stored, read and held under its file's lock.
class Bitmap {
public:
    Bitmap(const char *file, const char *section, const char *key, IniLock::Mode mode)
        : lock_{file, mode}, file_{file}, section_{section}, key_{key} {
        const auto value = read_ini_value(file, section, key);
        digits_ = value.value_or("");
        if (const size_t prefix = to_lower(digits_).find("0x"); prefix != digits_.npos)
            digits_.erase(0, prefix + 2);
        sound_ = (value || value.error() == ENXIO || value.error() == ENOENT) &&
                 to_lower(digits_).find_first_not_of(hex_digits) == digits_.npos;
    }

    /// False for a value that cannot be read, whose bits may be in use for all we know.
    bool is_sound() const { return sound_; }
    int size() const { return static_cast<int>(std::min(digits_.size(), max_digits)) * bits_per_digit; }
    bool is_set(int bit) const { return bit < size() && (nibble(bit) & mask(bit)); }

    int change(int bit, bool on) {
        if (!lock_ || !sound_)
            return -1;
        if (bit >= size() && !on)
            return 0;
        if (bit >= size())
            digits_.insert(0, bit / bits_per_digit + 1 - digits_.size(), '0');
        digits_[position(bit)] = hex_digits[on ? nibble(bit) | mask(bit) : nibble(bit) & ~mask(bit)];
        if (digits_.size() > max_digits)
            return -ENOENT;
        return Ini_Conf_Set_Field(file_, section_, key_, ("0x" + digits_).c_str()) < 0 ? -1 : 0;
    }

private:
    static size_t mask(int bit) { return size_t{1} << bit % bits_per_digit; }
    size_t position(int bit) const { return digits_.size() - 1 - bit / bits_per_digit; }
    size_t nibble(int bit) const {
        const size_t value = hex_digits.find(to_lower(digits_[position(bit)]));
        return value == hex_digits.npos ? 0 : value;
    }

    IniLock lock_;
    const char *file_, *section_, *key_;
    std::string digits_;
    bool sound_;
};

bool is_in_range(const char *function, int bit) {
    if (bit >= 0 && bit < INI_BITMAP_BITS)
        return true;
    INI_ERR_TRACE(ini_error, "%s: bit is out of maximum bitmap size %d!\n", function, INI_BITMAP_BITS);
    return false;
}

int change_bit(const char *function, const char *file, const char *section, const char *key, int bit,
               bool on) {
    const TracedCall traced{function, key};
    return is_in_range(function, bit) ? Bitmap{file, section, key, IniLock::write}.change(bit, on) : -1;
}

int walk(const Bitmap &bitmap, int *bits, int max, INI_BITMAP_VISITOR visit, void *cookie) {
    int count = 0;
    for (int bit = 0; bit < bitmap.size(); ++bit) {
        if (!bitmap.is_set(bit))
            continue;
        if (bits && count < max)
            bits[count] = bit;
        const int verdict = visit ? visit(bit, cookie) : 0;
        count += verdict != INI_BITMAP_SKIP;
        if (verdict == INI_BITMAP_STOP)
            break;
    }
    return count;
}

} // namespace

int Ini_Conf_Bitmap_Set_Bit(const char *file, const char *section, const char *key, int bit) {
    return change_bit(__func__, file, section, key, bit, true);
}

int Ini_Conf_Bitmap_Reset_Bit(const char *file, const char *section, const char *key, int bit) {
    return change_bit(__func__, file, section, key, bit, false);
}

int Ini_Conf_Bitmap_Is_Bit_Set(const char *file, const char *section, const char *key, int bit) {
    const TracedCall traced{__func__, key};
    return is_in_range(__func__, bit) && Bitmap{file, section, key, IniLock::read}.is_set(bit);
}

int Ini_Conf_Bitmap_Get_Set_Count(const char *file, const char *section, const char *key) {
    const TracedCall traced{__func__, key};
    return walk({file, section, key, IniLock::read}, nullptr, 0, nullptr, nullptr);
}

int Ini_Conf_Bitmap_Enumerate(const char *file, const char *section, const char *key, int *bits, int max,
                              INI_BITMAP_VISITOR visit, void *cookie) {
    const TracedCall traced{__func__, key};
    return walk({file, section, key, IniLock::read}, bits, max, visit, cookie);
}

int Ini_Conf_Bitmap_Get_Next_Free_Bit(const char *file, const char *section, const char *key, int *bit,
                                      int start, int set) {
    const TracedCall traced{__func__, key};
    if (!bit || !is_in_range(__func__, start))
        return -1;
    const Bitmap bitmap{file, section, key, IniLock::write};
    if (!bitmap.is_sound())
        return -1;
    for (*bit = start; bitmap.is_set(*bit);)
        ++*bit;
    return set ? Ini_Conf_Bitmap_Set_Bit(file, section, key, *bit) : 0;
}
