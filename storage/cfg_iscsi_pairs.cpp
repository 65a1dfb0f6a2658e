#include <ostra/storage/iscsi_initiators.h>

#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/text.h"

#include <memory>
#include <ostra/platform/encoders.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr int secret_kind = 100;

constexpr Key aes_flag = store_key("", "aes_encode_flag");

/// One half of a CHAP setting, incoming or mutual, as a pair stores it.
struct ChapHalf {
    Key on, user, plain, encoded;
};
constexpr ChapHalf incoming{store_key("", "bCHAPEnable"), store_key("", "CHAPUserName"),
                            store_key("", "CHAPPasswd"), store_key("", "CHAPPasswd_AES")};
constexpr ChapHalf mutual{store_key("", "bMutualCHAPEnable"), store_key("", "mutualCHAPUserName"),
                          store_key("", "mutualCHAPPasswd"), store_key("", "mutualCHAPPasswd_AES")};

bool in_range(int index) { return index >= 0 && index < Bitmap::bits; }

bool is_storable(const char *text) { return !text || !has_line_break(text); }

std::optional<std::string> encoded(std::string_view secret) {
    const std::unique_ptr<char, decltype(&free)> text{
        Password_Encode(std::string{secret}.c_str(), static_cast<int>(secret.size()), secret_kind), &free};
    return text ? std::optional<std::string>{text.get()} : std::nullopt;
}

/// Keeps only the encoded form of a secret: the clear one never stays beside it.
bool store_encoded(const std::string &section, const ChapHalf &half, std::string_view secret) {
    const auto text = encoded(secret);
    return text && set(half.encoded.in(section), *text) && remove(half.plain.in(section));
}

/// The pair's flag that its secrets are encoded. When it is missing it is written as 1, and the clear secrets
/// that an older release left are moved into the encoded keys, so that they still read.
int encoding_flag(const std::string &section) {
    if (const auto flag = find_number(aes_flag.in(section)))
        return static_cast<int>(*flag);
    for (const ChapHalf *half : {&incoming, &mutual})
        if (const auto clear = find(half->plain.in(section)))
            (void)store_encoded(section, *half, *clear);
    (void)set_number(aes_flag.in(section), 1);
    return 1;
}

bool write_half(const std::string &section, const ChapHalf &half, int flag, int on, const char *user,
                const char *secret) {
    bool written = set_bool(half.on.in(section), on != 0);
    if (user)
        written = set(half.user.in(section), user) && written;
    if (secret)
        written = (flag == 1 ? store_encoded(section, half, secret) : set(half.plain.in(section), secret)) &&
                  written;
    return written;
}

bool alias_is_empty(int initiator) { return !find(keys::initiator_alias.in(init_section(initiator))); }

/// Removes an initiator's own keys once nothing refers to it.
void forget_initiator(int initiator) {
    const std::string section = init_section(initiator);
    if (const auto iqn = find(keys::initiator_iqn.in(section)))
        (void)remove(store_key(keys::initiator_key_section, reverse_key_name(Kind::initiator, *iqn)));
    (void)remove_section(section);
    (void)Bitmap{keys::portal, keys::initiator_bitmap}.reset(initiator);
}

} // namespace

int CFG_Add_Target_Init_Info_By_Index(int target, int initiator, int chap_on, const char *user,
                                      const char *secret, int mutual_on, const char *mutual_user,
                                      const char *mutual_secret) {
    if (!in_range(target) || !in_range(initiator))
        return -1;
    for (const char *text : {user, secret, mutual_user, mutual_secret})
        if (!is_storable(text))
            return -1;
    const StoreHold hold{StoreHold::write};
    const std::string section = target_init_section(target, initiator);
    const int flag = encoding_flag(section);
    (void)set_number(keys::target_index.in(section), target);
    (void)Bitmap{target_section(target), keys::target_init_bitmap}.set(initiator);
    (void)set_number(keys::initiator_index.in(section), initiator);
    (void)Bitmap{init_section(initiator), keys::initiator_target_bitmap}.set(target);
    (void)write_half(section, incoming, flag, chap_on, user, secret);
    (void)write_half(section, mutual, flag, mutual_on, mutual_user, mutual_secret);
    set_create_info(section, Stamp::created, true);
    return 0;
}

int CFG_Remove_Target_Init_info_By_Index(int target, int initiator) {
    if (!in_range(target) || !in_range(initiator))
        return 0;
    const StoreHold hold{StoreHold::write};
    const std::string section = init_section(initiator);
    (void)Bitmap{target_section(target), keys::target_init_bitmap}.reset(initiator);
    (void)Bitmap{section, keys::initiator_target_bitmap}.reset(target);
    (void)remove_section(target_init_section(target, initiator));
    if (!alias_is_empty(initiator) || Bitmap{section, keys::initiator_target_bitmap}.count() > 0)
        return 0;
    for (const int lun : Bitmap{keys::portal, keys::lun_bitmap}.indexes()) {
        (void)Bitmap{lun_section(lun), keys::lun_init_bitmap}.reset(initiator);
        (void)Bitmap{section, keys::initiator_lun_bitmap}.reset(lun);
        (void)remove_section(lun_init_section(lun, initiator));
    }
    if (Bitmap{section, keys::initiator_lun_bitmap}.count() == 0)
        forget_initiator(initiator);
    return 0;
}

int CFG_Remove_Initiator_Info_By_Index(int initiator) {
    if (!in_range(initiator))
        return 0;
    const StoreHold hold{StoreHold::write};
    const std::string section = init_section(initiator);
    for (const int target : Bitmap{section, keys::initiator_target_bitmap}.indexes())
        (void)CFG_Remove_Target_Init_info_By_Index(target, initiator);
    for (const int lun : Bitmap{section, keys::initiator_lun_bitmap}.indexes())
        (void)CFG_Remove_LUN_Init_Info_By_Index(lun, initiator);
    forget_initiator(initiator);
    return 0;
}

int CFG_Remove_LUN_Init_Info_By_Index(int lun, int initiator) {
    if (!in_range(lun) || !in_range(initiator))
        return 0;
    const StoreHold hold{StoreHold::write};
    const std::string entry = lun_init_section(lun, initiator);
    if (const auto number = find_number(keys::initiator_lun_number.in(entry)); number && *number >= 0)
        (void)Bitmap{init_section(initiator), keys::initiator_lun_number_bitmap}.reset(
            static_cast<int>(*number));
    (void)Bitmap{lun_section(lun), keys::lun_init_bitmap}.reset(initiator);
    (void)Bitmap{init_section(initiator), keys::initiator_lun_bitmap}.reset(lun);
    (void)remove_section(entry);
    return 0;
}

int CFG_Add_LUN_Init_Info_By_Index(int lun, int initiator, int access_mode) {
    if (!in_range(lun) || !in_range(initiator))
        return -1;
    const StoreHold hold{StoreHold::write};
    const std::string entry = lun_init_section(lun, initiator);
    const std::string lun_record = lun_section(lun);
    (void)set_number(keys::lun_index.in(entry), lun);
    (void)set_number(keys::initiator_index.in(entry), initiator);
    (void)set_number(keys::initiator_lun_number.in(entry), -1);
    (void)set_number(keys::lun_access_mode.in(entry), access_mode);
    (void)Bitmap{lun_record, keys::lun_init_bitmap}.set(initiator);
    (void)Bitmap{init_section(initiator), keys::initiator_lun_bitmap}.set(lun);
    // Only a LUN of the older layout, which keeps its number in its own section, numbers its initiators.
    const auto older_number = find_number(keys::lun_number.in(lun_record));
    if (Bitmap{lun_record, keys::lun_target_bitmap}.count() > 0 && older_number && *older_number != -1 &&
        access_mode != -1)
        if (const auto number = Bitmap{init_section(initiator), keys::initiator_lun_number_bitmap}.acquire())
            (void)set_number(keys::initiator_lun_number.in(entry), *number);
    return 0;
}
