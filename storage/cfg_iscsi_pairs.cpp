#include <ostra/storage/iscsi_initiators.h>

#include "storage/log.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/text.h"

#include <memory>
#include <ostra/platform/encoders.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr int secret_kind = 100;

constexpr Key aes_flag = store_key("", "aes_encode_flag");
constexpr Key pair_global_chap = store_key("", "global_chap");
constexpr char global_section[] = "global_chap";
constexpr Key chap_policy{"", "global_chap", "/etc/config/.@iscsi_trgt_chap.conf", Via::engine};
constexpr size_t max_user_length = 255;
constexpr size_t max_secret_bytes = 16;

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

std::optional<std::string> decoded(std::string_view text) {
    const std::unique_ptr<char, decltype(&free)> clear{
        Password_Decode(std::string{text}.c_str(), static_cast<int>(text.size()), secret_kind), &free};
    return clear ? std::optional<std::string>{clear.get()} : std::nullopt;
}

/// Reads one half of a CHAP setting; what is not stored, or cannot be decoded, is left as it was.
template <size_t size>
void read_half(const std::string &section, const ChapHalf &half, int flag, bool numeric, int &on,
               char (&user)[size], char (&secret)[size]) {
    if (const auto stored = find(half.on.in(section)))
        on = numeric ? static_cast<int>(leading_integer(*stored)) : equals_ignoring_case(*stored, "TRUE");
    if (const auto stored = find(half.user.in(section)))
        copy_text(user, *stored);
    if (flag == 1) {
        if (const auto stored = find(half.encoded.in(section)))
            if (const auto clear = decoded(*stored))
                copy_text(secret, *clear);
    } else if (const auto stored = find(half.plain.in(section))) {
        copy_text(secret, *stored);
    }
}

void read_chap(const std::string &section, bool numeric, CFG_CHAP_INFO &chap) {
    const StoreHold hold{StoreHold::read};
    const int flag = static_cast<int>(get_number(aes_flag.in(section), 0));
    read_half(section, incoming, flag, numeric, chap.chap_on, chap.user, chap.secret);
    read_half(section, mutual, flag, numeric, chap.mutual_chap_on, chap.mutual_user, chap.mutual_secret);
}

/// Writes what differs of one half of a pair.
void edit_half(const std::string &section, const ChapHalf &half, int flag, int was_on,
               std::string_view was_user, std::string_view was_secret, int on, const char *user,
               const char *secret) {
    if ((on != 0) != (was_on != 0))
        (void)set_bool(half.on.in(section), on != 0);
    if (user && user != was_user)
        (void)set(half.user.in(section), user);
    if (secret && secret != was_secret)
        (void)(flag == 1 ? store_encoded(section, half, secret) : set(half.plain.in(section), secret));
}

/// The part of a global setting that passes: a user name of at most 255 characters and a base64 secret of at
/// most 16 bytes, counted up to its first zero byte.
bool is_valid_global_half(int on, const char (&user)[256], const char (&secret)[256]) {
    if (on != 1)
        return true;
    const auto name = record_text(user);
    const auto text = record_text(secret);
    if (!name || name->size() > max_user_length || !text || has_line_break(*name))
        return false;
    const auto bytes = base64_decode(*text);
    return bytes && std::string_view{*bytes}.substr(0, bytes->find('\0')).size() <= max_secret_bytes;
}

bool write_global_half(const ChapHalf &half, int flag, int on, const char (&user)[256],
                       const char (&secret)[256]) {
    bool written =
        set(half.user.in(global_section), field_text(user)) && set_number(half.on.in(global_section), on);
    const std::string_view text = field_text(secret);
    if (on == 0)
        written =
            set(half.plain.in(global_section), "") && set(half.encoded.in(global_section), "") && written;
    else if (on == 1 && !text.empty())
        written = (flag == 1 ? store_encoded(global_section, half, text)
                             : set(half.plain.in(global_section), text)) &&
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
    // An entry made again gives up the number it had, which nothing else would free.
    if (const auto number = find_number(keys::initiator_lun_number.in(entry)); number && *number >= 0)
        (void)Bitmap{init_section(initiator), keys::initiator_lun_number_bitmap}.reset(
            static_cast<int>(*number));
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

int CFG_Get_Target_Init_Info_By_Index(int target, int initiator, CFG_CHAP_INFO *chap) {
    if (!chap || !in_range(target) || !in_range(initiator))
        return -1;
    if (!Bitmap{target_section(target), keys::target_init_bitmap}.test(initiator)) {
        iscsi_lib_log(
            log_error,
            "Initiator (index = %d) does not assign to target (index = %d), skip retrieving targetACL.\n",
            initiator, target);
        return -1;
    }
    read_chap(target_init_section(target, initiator), false, *chap);
    return 0;
}

int CFG_Get_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, CFG_CHAP_INFO *chap) {
    const auto target = target_iqn ? index_of(Kind::target, target_iqn) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    return target && initiator ? CFG_Get_Target_Init_Info_By_Index(*target, *initiator, chap) : -1;
}

int CFG_Edit_Target_Init_Info_By_Index(int target, int initiator, int chap_on, const char *user,
                                       const char *secret, int mutual_on, const char *mutual_user,
                                       const char *mutual_secret, CFG_CHAP_INFO *previous) {
    CFG_CHAP_INFO was{};
    if (previous)
        *previous = {};
    for (const char *text : {user, secret, mutual_user, mutual_secret})
        if (!is_storable(text))
            return -1;
    const StoreHold hold{StoreHold::write};
    if (CFG_Get_Target_Init_Info_By_Index(target, initiator, &was) != 0)
        return -1;
    const std::string section = target_init_section(target, initiator);
    const int flag = encoding_flag(section);
    edit_half(section, incoming, flag, was.chap_on, field_text(was.user), field_text(was.secret), chap_on,
              user, secret);
    edit_half(section, mutual, flag, was.mutual_chap_on, field_text(was.mutual_user),
              field_text(was.mutual_secret), mutual_on, mutual_user, mutual_secret);
    if (previous)
        *previous = was;
    set_create_info(section, Stamp::modified, false);
    return 0;
}

int CFG_Edit_Target_Init_Info_By_Iqn(const char *target_iqn, const char *initiator_iqn, int chap_on,
                                     const char *user, const char *secret, int mutual_on,
                                     const char *mutual_user, const char *mutual_secret,
                                     CFG_CHAP_INFO *previous) {
    const StoreHold hold{StoreHold::write};
    const auto target = target_iqn ? index_of(Kind::target, target_iqn) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    if (!target || !initiator)
        return -1;
    return CFG_Edit_Target_Init_Info_By_Index(*target, *initiator, chap_on, user, secret, mutual_on,
                                              mutual_user, mutual_secret, previous);
}

int CFG_Remove_Target_Init_info_By_Iqn(const char *target_iqn, const char *initiator_iqn) {
    const StoreHold hold{StoreHold::write};
    const auto target = target_iqn ? index_of(Kind::target, target_iqn) : std::nullopt;
    const auto initiator = initiator_iqn ? index_of(Kind::initiator, initiator_iqn) : std::nullopt;
    return target && initiator ? CFG_Remove_Target_Init_info_By_Index(*target, *initiator) : -1;
}

int CFG_Get_Target_global_chap(const char *target_iqn, const char *initiator_iqn, int *value) {
    if (!target_iqn || !initiator_iqn || !value)
        return 0;
    if (const auto policy = chap_policy.in(target_iqn).find(); policy && !policy->empty()) {
        *value = static_cast<int>(leading_integer(*policy));
        return 0;
    }
    const StoreHold hold{StoreHold::read};
    const auto target = index_of(Kind::target, target_iqn);
    const auto initiator = index_of(Kind::initiator, initiator_iqn);
    if (target && initiator)
        if (const auto stored = find_number(pair_global_chap.in(target_init_section(*target, *initiator))))
            *value = static_cast<int>(*stored);
    return 0;
}

int CFG_Get_Global_Chap(CFG_CHAP_INFO *chap) {
    if (!chap)
        return -1;
    chap->chap_on = 0;
    chap->mutual_chap_on = 0;
    read_chap(global_section, true, *chap);
    return 0;
}

int CFG_Set_Global_Chap(const CFG_CHAP_INFO *chap) {
    if (!chap)
        return -3;
    const int refused =
        (is_valid_global_half(chap->chap_on, chap->user, chap->secret) ? 0 : 1) |
        (is_valid_global_half(chap->mutual_chap_on, chap->mutual_user, chap->mutual_secret) ? 0 : 2);
    if (refused)
        return -refused;
    for (const auto *text : {&chap->user, &chap->secret, &chap->mutual_user, &chap->mutual_secret})
        if (!record_text(*text) || has_line_break(field_text(*text)))
            return -3;
    StoreHold hold{StoreHold::write};
    const int flag = encoding_flag(global_section);
    const int failed =
        (write_global_half(incoming, flag, chap->chap_on, chap->user, chap->secret) ? 0 : 1) |
        (write_global_half(mutual, flag, chap->mutual_chap_on, chap->mutual_user, chap->mutual_secret) ? 0
                                                                                                       : 2);
    return hold.flush() ? -failed : -3;
}
