#include <ostra/sharing/ftp_settings.h>

#include "sharing/ftp_keys.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>
#include <cstring>

using namespace ostra;
using namespace ostra::ftp;

static_assert(sizeof(FTP_TAG) == 1336 && offsetof(FTP_TAG, Unicode) == 604 &&
              offsetof(FTP_TAG, WanIp) == 672 && offsetof(FTP_TAG, CustomRootPath) == 804);

namespace {

constexpr Words capitalised{"True", "False"};

constexpr Number system_code_page = keys::code_page.as_number(999);
/// The WAN address was read through a buffer of 64 bytes.
constexpr size_t wan_ip_length = 63;

bool is_port(int number) { return number >= 1 && number <= 65535; }

bool has_custom_root(const FTP_TAG &tag) {
    const std::string_view path = field_text(tag.CustomRootPath);
    return tag.EnableCustomRoot && path.starts_with('/') && path.size() > 2;
}

void correct(FTP_TAG &tag) {
    if (!is_port(tag.Port))
        tag.Port = 21;
    if (tag.MaxInstances < 1)
        tag.MaxInstances = 30;
    if (tag.MaxAnonymous < 1)
        tag.MaxAnonymous = 1;
    if (tag.CompressionMode == 0)
        tag.CompressionMode = 1;
}

// Which of the record's keys a write stores besides those that it always stores.
bool never(const FTP_TAG &) { return false; }
bool port_range(const FTP_TAG &tag) { return tag.PassiveMode == FTP_PASSIVE_RANGE; }
bool limited(const FTP_TAG &tag) { return tag.BandwidthEnabled == 1; }
bool limited_per_user(const FTP_TAG &tag) { return limited(tag) && tag.BandwidthType == FTP_BANDWIDTH_USER; }
bool limited_as_whole(const FTP_TAG &tag) { return limited(tag) && tag.BandwidthType != FTP_BANDWIDTH_USER; }

using TagField = Field<FTP_TAG>;

// The record's fields in the order in which they are written.
constexpr TagField tag_fields[] = {
    TagField::text<&FTP_TAG::ServerName>(key("ServerName").as_text("proftpd")),
    {&FTP_TAG::Enable, enable.as_switch(Default::off, OnWhen::is_true, capitalised)},
    {&FTP_TAG::AllowAnonymous, key("AllowAnonymous").as_switch(Default::off, OnWhen::is_true, capitalised)},
    {&FTP_TAG::Port, keys::ftp_port.as_number(21)},
    {&FTP_TAG::MaxInstances, key("MaxInstances").as_number(64)},
    {&FTP_TAG::MaxAnonymous, key("MaxAnonymous").as_number(10)},
    TagField::text<&FTP_TAG::User>(key("User").as_text("guest")),
    TagField::text<&FTP_TAG::Group>(key("Group").as_text("guest")),
    TagField::text<&FTP_TAG::DefaultRoot>(key("DefaultRoot").as_text("/share")),
    TagField::text<&FTP_TAG::Home>(key("Home").as_text("no")).written_when(never),
    {&FTP_TAG::Unicode, key("Unicode").as_number(1)},
    // The code page is stored under a key that is never read back: the reader takes it from the system.
    {&FTP_TAG::CodePage, key("CharsetRemote").as_number(999)},
    TagField::text<&FTP_TAG::CustomRootPath>(key("Custom Root Path").as_text()),
    {&FTP_TAG::EnableCustomRoot, key("Enable Custom Root").as_switch(Default::off, OnWhen::affirmative)},
    {&FTP_TAG::SslMode, ssl_mode},
    {&FTP_TAG::PassiveMode, passive_mode},
    TagField{&FTP_TAG::PassiveStart, passive_start}.written_when(port_range),
    TagField{&FTP_TAG::PassiveEnd, passive_end}.written_when(port_range),
    {&FTP_TAG::BandwidthEnabled, bandwidth_enabled},
    TagField{&FTP_TAG::BandwidthType, bandwidth_type}.written_when(limited),
    TagField{&FTP_TAG::WholeMaxDownload, whole_down}.written_when(limited_as_whole),
    TagField{&FTP_TAG::WholeMaxUpload, whole_up}.written_when(limited_as_whole),
    TagField{&FTP_TAG::UserMaxDownload, user_down}.written_when(limited_per_user),
    TagField{&FTP_TAG::UserMaxUpload, user_up}.written_when(limited_per_user),
    {&FTP_TAG::MaxConnPerAccount, max_conn_per_account},
    {&FTP_TAG::EnableUserWanIp, key("EnableUserWanIp").as_switch(Default::off, OnWhen::is_true)},
    TagField::text<&FTP_TAG::WanIp>(key("WanIp").as_text()),
    {&FTP_TAG::WelcomeMessage, key("Enable Welcome Message").as_switch(Default::off, OnWhen::affirmative)},
    {&FTP_TAG::Compression, key("Enable Compression").as_switch(Default::off, OnWhen::affirmative)},
    {&FTP_TAG::CompressionMode, key("Compression Mode").as_number(1)},
    {&FTP_TAG::Worm, key("Enable WORM").as_switch(Default::off, OnWhen::affirmative)},
    {&FTP_TAG::RateLimit, key("Enable Rate Limit").as_switch(Default::off, OnWhen::affirmative)},
};
constexpr Fields<FTP_TAG> tag_record{tag_fields};

/// The record as its keys are to hold it: the custom root only when it is a path, the limits on only for 1,
/// and a limit type that is neither the server's nor each user's with the per-user pair under the whole
/// server's keys.
FTP_TAG as_stored(FTP_TAG tag) {
    correct(tag);
    if (!has_custom_root(tag)) {
        tag.EnableCustomRoot = 0;
        std::memset(tag.CustomRootPath, 0, sizeof tag.CustomRootPath);
    }
    // Anything but 1 is a record that turns the limits off.
    if (!limited(tag))
        tag.BandwidthEnabled = 0;
    if (tag.BandwidthType != FTP_BANDWIDTH_WHOLE && tag.BandwidthType != FTP_BANDWIDTH_USER) {
        tag.WholeMaxDownload = tag.UserMaxDownload;
        tag.WholeMaxUpload = tag.UserMaxUpload;
    }
    return tag;
}

/// Stores the keys of a setter in one replacement of the file. Returns 1, or 0 when nothing was written.
template <typename Change>
int store_at_once(Change change) {
    IniFile main = IniFile::for_writing(main_config);
    if (!main)
        return 0;
    change(main);
    return main.save() ? 1 : 0;
}

} // namespace

namespace ostra::ftp {

void read_tag(const IniFile &main, FTP_TAG &tag) {
    const int compression_mode = tag.CompressionMode;
    tag_record.read(main, tag);
    tag.CodePage = tag.Unicode != 0 ? 999 : system_code_page.get(main);
    if (!tag.Compression)
        tag.CompressionMode = compression_mode;
    std::memset(tag.WanIp + wan_ip_length, 0, sizeof tag.WanIp - wan_ip_length);
}

FTP_TAG factory_tag() {
    FTP_TAG tag = tag_record.defaults();
    copy_text(tag.ServerName, "ProFTPD");
    tag.Enable = 1;
    tag.Unicode = 0;
    return tag;
}

bool is_single_word(std::string_view value) { return !contains_any(value, " \t\r\n>\"\\"); }

} // namespace ostra::ftp

int Ftp_Read_Tag(FTP_TAG *tag) {
    if (tag)
        read_tag(IniFile{main_config}, *tag);
    return 0;
}

int Ftp_Read_Old_Tag(FTP_TAG *tag) { return Ftp_Read_Tag(tag); }

int Ftp_Write_Tag(FTP_TAG *tag) {
    if (!tag || !is_single_word(field_text(tag->User)) || !is_single_word(field_text(tag->Group)) ||
        !is_single_word(field_text(tag->WanIp)) || !tag_record.store(as_stored(*tag)))
        return -EIO;
    correct(*tag);
    return 0;
}

int Get_SSL_Mode() { return ssl_mode.get(); }
int Set_SSL_Mode(int mode) { return ssl_mode.set(mode); }

int Get_Passive_Ports(int *start, int *end) {
    store(start, passive_start.get());
    store(end, passive_end.get());
    return passive_mode.get();
}

int Set_Passive_Ports(int mode, int start, int end) {
    return store_at_once([&](IniFile &main) {
        passive_mode.set(main, mode);
        if (mode == FTP_PASSIVE_RANGE) {
            passive_start.set(main, start);
            passive_end.set(main, end);
        }
    });
}

int Is_Bandwidth_Enabled() { return bandwidth_enabled.get(); }

namespace {

void set_bandwidth(IniFile &main, int type, int down, int up) {
    const bool per_user = type == FTP_BANDWIDTH_USER;
    bandwidth_type.set(main, type);
    (per_user ? user_down : whole_down).set(main, down);
    (per_user ? user_up : whole_up).set(main, up);
}

} // namespace

int Enable_Bandwidth(int type, int down, int up) {
    return store_at_once([&](IniFile &main) {
        bandwidth_enabled.set(main, 1);
        set_bandwidth(main, type, down, up);
    });
}

int Disable_Bandwidth() { return bandwidth_enabled.set(0); }
int Get_Bandwidth_Type() { return bandwidth_type.get(); }

int Set_Bandwidth_Info(int type, int down, int up) {
    return store_at_once([&](IniFile &main) { set_bandwidth(main, type, down, up); });
}

int Get_User_Bandwidth_Info(int *down, int *up) {
    store(down, user_down.get());
    store(up, user_up.get());
    return 0;
}

int Get_Whole_Bandwidth_Info(int *down, int *up) {
    store(down, whole_down.get());
    store(up, whole_up.get());
    return 0;
}

int Get_Max_Conn_Per_Account() { return max_conn_per_account.get(); }
int Set_Max_Conn_Per_Account(int count) { return max_conn_per_account.set(count); }
