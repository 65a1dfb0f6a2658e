#include <ostra/accounts/login_shield.h>

#include "core/record.h"

#include <array>
#include <string>

using namespace ostra;

static_assert(sizeof(SHIELD_SERV_SETTING) == 20);

namespace {

using Setting = SHIELD_SERV_SETTING;

constexpr char section[] = "Ban Engine";
constexpr Number address_block = Key{section, "Ban Enabled"}.as_number(0);
constexpr Number account_lock = Key{section, "Account Ban Enabled"}.as_number(0);
constexpr Number lock_scope = Key{section, "Account Ban Scope"}.as_number(0);
constexpr Number notice_decided = Key{section, "Notice"}.as_number(0);

constexpr int services = 10;
/// The array operations leave out the last service.
constexpr int array_services = 9;
// Each service's keys begin with its prefix; "Telnet" has no blank before the key word.
constexpr std::array<const char *, services + 1> prefixes{
    "", "SSH   ", "Telnet", "NFS   ", "FTP   ", "Http  ", "Samba ", "AFP   ", "VORL  ", "Rsync ", "ICMP  "};
constexpr std::array<bool, services + 1> blocked_by_default{false, true,  true, false, true, true,
                                                            false, false, true, true,  false};

template <unsigned Setting::*member>
bool given(const Setting &setting) {
    return setting.*member != SHIELD_UNCHANGED;
}

constexpr char ban_enabled[] = "Ban Enabled";
constexpr char interval[] = "Interval";
constexpr char max_login_times[] = "Max Login Times";
constexpr char keep_block_interval[] = "Keep Block Interval";
constexpr char account_ban_enabled[] = "Account Ban Enabled";
constexpr char account_interval[] = "Account Interval";
constexpr char account_max_login_times[] = "Account Max Login Times";
constexpr char account_keep_block_interval[] = "Account Keep Block Interval";

/// The fields of one kind of blocking, whose switch is on by default or not.
template <const char *enabled, const char *interval, const char *most_failures, const char *kept,
          int enabled_default, int interval_default, int kept_default>
constexpr Field<Setting> fields_of[] = {
    {&Setting::Enabled, Key{section, enabled}.as_number(enabled_default)},
    Field<Setting>{&Setting::Interval, Key{section, interval}.as_number(interval_default)}.written_when(
        &given<&Setting::Interval>),
    Field<Setting>{&Setting::Max_Login_Times, Key{section, most_failures}.as_number(5)}.written_when(
        &given<&Setting::Max_Login_Times>),
    Field<Setting>{&Setting::Keep_Block_Interval, Key{section, kept}.as_number(kept_default)}.written_when(
        &given<&Setting::Keep_Block_Interval>),
};

constexpr Fields<Setting> blocked_addresses{
    fields_of<ban_enabled, interval, max_login_times, keep_block_interval, 1, 1, 5>};
constexpr Fields<Setting> open_addresses{
    fields_of<ban_enabled, interval, max_login_times, keep_block_interval, 0, 1, 5>};
constexpr Fields<Setting> locked_accounts{
    fields_of<account_ban_enabled, account_interval, account_max_login_times, account_keep_block_interval, 0,
              5, 0>};
constexpr Number first_service_block = Key{section, "SSH   Ban Enabled"}.as_number(-1);

/// The address block and the account lock-out, which are twins.
struct Kind {
    const Fields<Setting> &(*fields)(int service);
    const Number &master;
};

const Fields<Setting> &address_fields(int service) {
    return blocked_by_default[static_cast<size_t>(service)] ? blocked_addresses : open_addresses;
}
const Fields<Setting> &account_fields(int) { return locked_accounts; }

constexpr Kind addresses{&address_fields, address_block};
constexpr Kind accounts{&account_fields, account_lock};

bool is_service(long index) { return index >= 1 && index <= services; }

Place place_of(int service) { return {.prefix = prefixes[static_cast<size_t>(service)]}; }

int get_one(const Kind &kind, int index, Setting *record) {
    if (!record)
        return -1;
    *record = {.Index = static_cast<unsigned>(index)};
    if (!is_service(index))
        return -1;
    kind.fields(index).read(IniFile{main_config}, *record, place_of(index));
    record->Index = static_cast<unsigned>(index);
    return 0;
}

/// Sets the records of the services whose index is valid in one loaded file; false when any could not be.
bool write_all(const Kind &kind, IniFile &loaded, std::span<const Setting> records) {
    bool all = true;
    for (const Setting &record : records)
        all = is_service(record.Index) &&
              kind.fields(static_cast<int>(record.Index))
                  .write(loaded, record, place_of(static_cast<int>(record.Index))) &&
              all;
    return all;
}

int set_one(const Kind &kind, const Setting *record) {
    if (!record || !is_service(record->Index))
        return -1;
    IniFile loaded = IniFile::for_writing(main_config);
    return loaded && write_all(kind, loaded, {record, 1}) && loaded.save() ? 0 : -1;
}

void get_array(const Kind &kind, Setting *array) {
    if (!array)
        return;
    const IniFile loaded{main_config};
    for (int service = 1; service <= array_services; ++service) {
        array[service] = {.Index = static_cast<unsigned>(service)};
        kind.fields(service).read(loaded, array[service], place_of(service));
    }
}

void set_array(const Kind &kind, const Setting *array) {
    if (!array)
        return;
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded)
        return;
    (void)write_all(kind, loaded, {array + 1, array_services});
    (void)loaded.save();
}

/// Writes the master switch, and when it is off each service's switch too, in one replacement of the file.
bool switch_master(const Kind &kind, int on) {
    IniFile loaded = IniFile::for_writing(main_config);
    if (!loaded)
        return false;
    kind.master.set(loaded, on);
    if (!on)
        for (int service = 1; service <= array_services; ++service) {
            const Setting off{static_cast<unsigned>(service), 0, SHIELD_UNCHANGED, SHIELD_UNCHANGED,
                              SHIELD_UNCHANGED};
            (void)write_all(kind, loaded, {&off, 1});
        }
    return loaded.save();
}

} // namespace

int Is_Shield_Enabled() {
    if (address_block.get() == 0)
        (void)Enabled_Shield(1);
    return 1;
}

int Is_Account_Shield_Enabled() {
    if (account_lock.get() == 0)
        (void)Enabled_Account_Shield(1);
    return 1;
}

int Enabled_Shield(int on) { return switch_master(addresses, on) ? 1 : 0; }
int Enabled_Account_Shield(int on) { return switch_master(accounts, on) ? 0 : -1; }

int Get_One_Serv_Setting(int index, SHIELD_SERV_SETTING *rec) { return get_one(addresses, index, rec); }
int Get_Account_Shield_One_Serv_Setting(int index, SHIELD_SERV_SETTING *rec) {
    return get_one(accounts, index, rec);
}
int Set_One_Serv_Setting(const SHIELD_SERV_SETTING *rec) { return set_one(addresses, rec); }
int Set_Account_Shield_One_Serv_Setting(const SHIELD_SERV_SETTING *rec) { return set_one(accounts, rec); }
void Get_Serv_Setting(SHIELD_SERV_SETTING *array) { get_array(addresses, array); }
void Set_Serv_Setting(const SHIELD_SERV_SETTING *array) { set_array(addresses, array); }
void Get_Account_Shield_Serv_Setting(SHIELD_SERV_SETTING *array) { get_array(accounts, array); }
void Set_Account_Shield_Serv_Setting(const SHIELD_SERV_SETTING *array) { set_array(accounts, array); }

int Get_Account_Shield_Scope() { return lock_scope.get(); }
int Set_Account_Shield_Scope(int scope) { return lock_scope.set(scope) ? 0 : -1; }

int Is_Shield_Send_Default_Notication() {
    if (notice_decided.get() != 0)
        return 1;
    (void)notice_decided.set(1);
    return first_service_block.get() != -1 ? 1 : 0;
}
