#include <ostra/sharing/ftp_settings.h>

#include "sharing/ftp_keys.h"
#include "support/c_api.h"
#include "support/text.h"

#include <cstddef>

using namespace ostra;
using namespace ostra::ftp;

static_assert(sizeof(FTP_TAG) == 1336 && offsetof(FTP_TAG, Unicode) == 604 &&
              offsetof(FTP_TAG, WanIp) == 672 && offsetof(FTP_TAG, CustomRootPath) == 804);

namespace {

constexpr Words capitalised{"True", "False"};

constexpr Text server_name{section, "ServerName", "proftpd"};
constexpr Switch enabled{section, "Enable", Default::off, OnWhen::is_true, main_config, capitalised};
constexpr Number port{section, "Port", 21};
constexpr Number max_instances{section, "MaxInstances", 64};
constexpr Switch allow_anonymous{section,         "AllowAnonymous", Default::off,
                                 OnWhen::is_true, main_config,      capitalised};
constexpr Number max_anonymous{section, "MaxAnonymous", 10};
constexpr Text anonymous_user{section, "User", "guest"};
constexpr Text anonymous_group{section, "Group", "guest"};
constexpr Text default_root{section, "DefaultRoot", "/share"};
constexpr Text home{section, "Home", "no"};
constexpr Number unicode{section, "Unicode", 1};
constexpr Number system_code_page{"System", "Code Page", 999};
constexpr Number charset_remote{section, "CharsetRemote", 999};
constexpr Switch user_wan_ip{section, "EnableUserWanIp", Default::off, OnWhen::is_true};
constexpr Text wan_ip{section, "WanIp", ""};
constexpr Switch custom_root{section, "Enable Custom Root", Default::off, OnWhen::affirmative};
constexpr Text custom_root_path{section, "Custom Root Path", ""};
constexpr Switch welcome_message{section, "Enable Welcome Message", Default::off, OnWhen::affirmative};
constexpr Switch compression{section, "Enable Compression", Default::off, OnWhen::affirmative};
constexpr Number compression_mode{section, "Compression Mode", 1};
constexpr Switch worm{section, "Enable WORM", Default::off, OnWhen::affirmative};
constexpr Switch rate_limit{section, "Enable Rate Limit", Default::off, OnWhen::affirmative};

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

/// Writes the keys in their order, going on after a failure, and tells whether all of them were written.
class Writes {
public:
    template <typename Setting, typename Value>
    Writes &put(const Setting &setting, const Value &value) {
        return note(setting.set(value));
    }
    Writes &note(bool written) {
        all_ &= written;
        return *this;
    }
    bool all() const { return all_; }

private:
    bool all_ = true;
};

/// A field of the record as a text that ends in a NUL, as the writers want it.
template <size_t size>
std::string text_of(const char (&field)[size]) {
    return std::string{field_text(field)};
}

} // namespace

namespace ostra::ftp {

void read_tag(const IniFile &main, FTP_TAG &tag) {
    copy_text(tag.ServerName, server_name.get(main));
    tag.Enable = enabled.get(main);
    tag.Port = port.get(main);
    tag.MaxInstances = max_instances.get(main);
    tag.AllowAnonymous = allow_anonymous.get(main);
    tag.MaxAnonymous = max_anonymous.get(main);
    copy_text(tag.User, anonymous_user.get(main));
    copy_text(tag.Group, anonymous_group.get(main));
    copy_text(tag.DefaultRoot, default_root.get(main));
    copy_text(tag.Home, home.get(main));
    tag.Unicode = unicode.get(main);
    tag.CodePage = tag.Unicode != 0 ? 999 : system_code_page.get(main);
    tag.SslMode = ssl_mode.get(main);
    tag.PassiveMode = passive_mode.get(main);
    tag.PassiveStart = passive_start.get(main);
    tag.PassiveEnd = passive_end.get(main);
    tag.BandwidthEnabled = bandwidth_enabled.get(main);
    tag.BandwidthType = bandwidth_type.get(main);
    tag.UserMaxDownload = user_down.get(main);
    tag.UserMaxUpload = user_up.get(main);
    tag.WholeMaxDownload = whole_down.get(main);
    tag.WholeMaxUpload = whole_up.get(main);
    tag.MaxConnPerAccount = max_conn_per_account.get(main);
    tag.EnableUserWanIp = user_wan_ip.get(main);
    copy_text(tag.WanIp, std::string_view{wan_ip.get(main)}.substr(0, wan_ip_length));
    tag.EnableCustomRoot = custom_root.get(main);
    copy_text(tag.CustomRootPath, custom_root_path.get(main));
    tag.WelcomeMessage = welcome_message.get(main);
    tag.Compression = compression.get(main);
    if (tag.Compression)
        tag.CompressionMode = compression_mode.get(main);
    tag.Worm = worm.get(main);
    tag.RateLimit = rate_limit.get(main);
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
        !is_single_word(field_text(tag->WanIp)) || !server_name.set(text_of(tag->ServerName)))
        return -EIO;
    correct(*tag);
    const bool custom = has_custom_root(*tag);
    const bool per_user = tag->BandwidthType != FTP_BANDWIDTH_WHOLE;
    Writes writes;
    writes.put(enabled, tag->Enable != 0)
        .put(allow_anonymous, tag->AllowAnonymous != 0)
        .put(port, tag->Port)
        .put(max_instances, tag->MaxInstances)
        .put(max_anonymous, tag->MaxAnonymous)
        .put(anonymous_user, text_of(tag->User))
        .put(anonymous_group, text_of(tag->Group))
        .put(default_root, text_of(tag->DefaultRoot))
        .put(unicode, tag->Unicode)
        .put(charset_remote, tag->CodePage)
        .put(custom_root_path, custom ? text_of(tag->CustomRootPath) : "")
        .put(custom_root, custom)
        .note(Set_SSL_Mode(tag->SslMode) != 0)
        .note(Set_Passive_Ports(tag->PassiveMode, tag->PassiveStart, tag->PassiveEnd) != 0);
    if (tag->BandwidthEnabled == 1)
        writes.note(Enable_Bandwidth(tag->BandwidthType,
                                     per_user ? tag->UserMaxDownload : tag->WholeMaxDownload,
                                     per_user ? tag->UserMaxUpload : tag->WholeMaxUpload) != 0);
    else
        writes.note(Disable_Bandwidth() != 0);
    writes.note(Set_Max_Conn_Per_Account(tag->MaxConnPerAccount) != 0)
        .put(user_wan_ip, tag->EnableUserWanIp != 0)
        .put(wan_ip, text_of(tag->WanIp))
        .put(welcome_message, tag->WelcomeMessage != 0)
        .put(compression, tag->Compression != 0)
        .put(compression_mode, tag->CompressionMode)
        .put(worm, tag->Worm != 0)
        .put(rate_limit, tag->RateLimit != 0);
    return zero_or_eio(writes.all());
}

int Get_SSL_Mode() { return ssl_mode.get(); }
int Set_SSL_Mode(int mode) { return ssl_mode.set(mode); }

int Get_Passive_Ports(int *start, int *end) {
    store(start, passive_start.get());
    store(end, passive_end.get());
    return passive_mode.get();
}

int Set_Passive_Ports(int mode, int start, int end) {
    const bool written = passive_mode.set(mode);
    if (mode != FTP_PASSIVE_RANGE)
        return written;
    return passive_start.set(start) && passive_end.set(end) && written;
}

int Is_Bandwidth_Enabled() { return bandwidth_enabled.get(); }

int Enable_Bandwidth(int type, int down, int up) {
    const bool written = bandwidth_enabled.set(1);
    return Set_Bandwidth_Info(type, down, up) && written;
}

int Disable_Bandwidth() { return bandwidth_enabled.set(0); }
int Get_Bandwidth_Type() { return bandwidth_type.get(); }

int Set_Bandwidth_Info(int type, int down, int up) {
    const bool per_user = type == FTP_BANDWIDTH_USER;
    const bool written = bandwidth_type.set(type);
    return (per_user ? user_down : whole_down).set(down) && (per_user ? user_up : whole_up).set(up) &&
           written;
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
