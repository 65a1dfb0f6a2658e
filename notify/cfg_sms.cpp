#include <ostra/notify/sms.h>

#include "built_in.h"
#include "core/file_edit.h"
#include "core/record.h"
#include "notify/render_sms.h"
#include "notify/settings.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <cstddef>
#include <fcntl.h>
#include <fmt/format.h>
#include <ostra/platform/encoders.h>
#include <ostra/system/identity.h>

using namespace ostra;

static_assert(sizeof(SMS_CONFIG) == 112 && offsetof(SMS_CONFIG, Country) == 16 &&
              offsetof(SMS_CONFIG, Phone1) == 48 && offsetof(SMS_CONFIG, Phone2) == 80);
static_assert(sizeof(SMS_PROVIDER) == 712 && offsetof(SMS_PROVIDER, Password) == 64 &&
              offsetof(SMS_PROVIDER, Provider) == 320 && offsetof(SMS_PROVIDER, Other) == 384 &&
              offsetof(SMS_PROVIDER, Url_Type) == 448 && offsetof(SMS_PROVIDER, SSL) == 704 &&
              offsetof(SMS_PROVIDER, SSL_Port) == 708);

namespace {

constexpr char sms_conf[] = "/etc/config/sms_config.conf";
constexpr char sms_section[] = "SMS";
constexpr char answer_file[] = "/tmp/sms_result";
constexpr char gateway_name[] = "Clickatell";
constexpr int password_kind = 4;
/// The message's text, the server's name in parentheses first, is cut to this length.
constexpr size_t max_text = 149;
constexpr size_t max_joined_number = 31;
constexpr size_t max_field_value = 255;

constexpr Number sms_mode = Key{"Alert", "SMS Mode"}.as_number(0);
constexpr Number firmware_messages = Key{"Alert", "SMS_FW_UPDATE"}.as_number(1);

constexpr Key in_file(ZString section, ZString name) { return Key{section, name, sms_conf}; }

/// The gateway's answer lies in /tmp, where anyone may put a link of its name that wget would write through:
/// the file is made anew, as the library's own, before wget writes into it.
bool make_answer_file() { return static_cast<bool>(make_file_anew(answer_file, O_WRONLY, 0644)); }

constexpr Field<SMS_CONFIG> config_fields[] = {
    {&SMS_CONFIG::Mode, in_file(sms_section, "Mode").as_number(0)},
    {&SMS_CONFIG::Max_Provider, in_file(sms_section, "Max Provider").as_number(5)},
    {&SMS_CONFIG::Now_Provider, in_file(sms_section, "Now Provider").as_number(1)},
    {&SMS_CONFIG::Using_Provider, in_file(sms_section, "Using Provider").as_number(0)},
    Field<SMS_CONFIG>::text<&SMS_CONFIG::Country>(in_file(sms_section, "Country").as_text()),
    Field<SMS_CONFIG>::text<&SMS_CONFIG::Country_Code>(in_file(sms_section, "Country_Code").as_text()),
    Field<SMS_CONFIG>::text<&SMS_CONFIG::Phone1>(in_file(sms_section, "Phone1").as_text()),
    Field<SMS_CONFIG>::text<&SMS_CONFIG::Phone2>(in_file(sms_section, "Phone2").as_text()),
};
constexpr Fields config_record{config_fields};
constexpr Number mode_in_file = in_file(sms_section, "Mode").as_number(0);

// A provider's keys stand in its own section, "VOL" and its index. Its password is kept apart, encoded.
constexpr Field<SMS_PROVIDER> provider_fields[] = {
    Field<SMS_PROVIDER>::text<&SMS_PROVIDER::User>(in_file("VOL0", "user").as_text()),
    Field<SMS_PROVIDER>::text<&SMS_PROVIDER::Provider>(in_file("VOL0", "provider").as_text()),
    Field<SMS_PROVIDER>::text<&SMS_PROVIDER::Other>(in_file("VOL0", "other").as_text()),
    Field<SMS_PROVIDER>::text<&SMS_PROVIDER::Url_Type>(in_file("VOL0", "url_type").as_text()),
    {&SMS_PROVIDER::SSL, in_file("VOL0", "SSL").as_number(0)},
    {&SMS_PROVIDER::SSL_Port, in_file("VOL0", "SSL port").as_number(443)},
};
constexpr Fields provider_record{provider_fields};
constexpr Text encoded_password = in_file("VOL0", "enpassword").as_text();
constexpr Text clear_password = in_file("VOL0", "password").as_text();

std::string gateway_template() {
    return fmt::format("http://{}/http/sendmsg?user=@@UserName@@&password=@@Password@@&api_id=@@Other@@"
                       "&to=@@PhoneNumber@@&text=@@Text@@",
                       built_in::sms_gateway_host);
}

std::string provider_section(int index) { return fmt::format("VOL{}", index); }

Malloced<char> encode(std::string_view clear) {
    return Malloced<char>{
        Password_Encode(std::string{clear}.c_str(), static_cast<int>(clear.size()), password_kind)};
}

std::optional<std::string> decode(std::string_view encoded) {
    const Malloced<char> clear{
        Password_Decode(std::string{encoded}.c_str(), static_cast<int>(encoded.size()), password_kind)};
    return clear ? std::optional<std::string>{clear.get()} : std::nullopt;
}

/// Reads a provider, and moves a password that an older release stored in clear to its encoded key.
SMS_PROVIDER read_provider(IniFile &file, int index, bool &changed) {
    const std::string section = provider_section(index);
    SMS_PROVIDER provider = provider_record.read(file, {.section = section});
    const std::string encoded = encoded_password.in(section).get(file);
    const std::string clear = clear_password.in(section).get(file);
    std::string password;
    if (!encoded.empty()) {
        password = decode(encoded).value_or("");
        if (!clear.empty()) {
            file.remove(section, clear_password.name);
            changed = true;
        }
    } else if (!clear.empty()) {
        password = clear;
        if (const auto sealed = encode(clear)) {
            file.set(section, encoded_password.name, sealed.get()).remove(section, clear_password.name);
            password = decode(sealed.get()).value_or(clear);
            changed = true;
        }
    }
    copy_text(provider.Password, password);
    return provider;
}

bool write_provider(IniFile &file, const SMS_PROVIDER &provider, int index) {
    const auto password = record_text(provider.Password);
    if (!password || has_line_break(*password))
        return false;
    const std::string section = provider_section(index);
    const auto sealed = encode(*password);
    if (!provider_record.write(file, provider, {.section = section}))
        return false;
    file.set(section, encoded_password.name, sealed ? sealed.get() : "").remove(section, clear_password.name);
    return true;
}

/// The settings file, made with its defaults first when it is missing.
bool ensure_settings() {
    if (file_info(sms_conf))
        return true;
    if (!create_if_missing(sms_conf, 0644))
        return false;
    SMS_PROVIDER gateway{.SSL = 0, .SSL_Port = 443};
    copy_text(gateway.Provider, gateway_name);
    copy_text(gateway.Url_Type, gateway_template());
    const FileLock lock{sms_conf, FileLock::write};
    IniFile file = IniFile::for_writing(sms_conf);
    if (!lock || !file)
        return false;
    // Another process may have made the file first, and stored settings in it since.
    if (!file.sections().empty())
        return true;
    return config_record.write(file, config_record.defaults()) && write_provider(file, gateway, 0) &&
           file.save();
}

std::optional<SMS_CONFIG> sms_config() {
    SMS_CONFIG config{};
    return Get_SMS_config(&config) == 0 ? std::optional{config} : std::nullopt;
}

std::optional<SMS_PROVIDER> provider_in_use(const SMS_CONFIG &config) {
    SMS_PROVIDER provider{};
    return Get_SMS_provider_config(&provider, config.Using_Provider) == 0 ? std::optional{provider}
                                                                          : std::nullopt;
}

bool is_gateway(const SMS_PROVIDER &provider) { return field_text(provider.Provider) == gateway_name; }

/// Sends to each number that is set, stopping at the first that fails.
int send_to_numbers(std::string_view country_code, const std::vector<std::string_view> &numbers,
                    const char *message) {
    const auto config = sms_config();
    const auto provider = config ? provider_in_use(*config) : std::nullopt;
    if (!provider || country_code.empty() ||
        (is_gateway(*provider) &&
         (field_text(provider->User).empty() || field_text(provider->Other).empty())))
        return -ENOENT;
    for (const std::string_view number : numbers) {
        if (number.empty())
            continue;
        const std::string joined = join_phone_number(country_code, number).substr(0, max_joined_number);
        if (Combination_Send_SMS(&*provider, joined.c_str(), message, nullptr) != 0)
            return -ESRCH;
    }
    return 0;
}

int send_to_configured(const char *message) {
    const auto config = sms_config();
    if (!config)
        return -ENOENT;
    return send_to_numbers(field_text(config->Country_Code),
                           {field_text(config->Phone1), field_text(config->Phone2)}, message);
}

/// A URL on a line of its own, as wget reads it from a file: line ends inside are written as escapes.
std::string url_line(std::string_view url) {
    return replace_all(replace_all(url, "\r", "%0d"), "\n", "%0a") + '\n';
}

} // namespace

int Get_SMS_Mode() { return sms_mode.get(); }

int Set_SMS_Mode(int mode) {
    // The settings file gets its defaults first, which a file made by this one key would never get.
    ensure_settings();
    static_cast<void>(mode_in_file.set(mode));
    return zero_or_minus_one(sms_mode.set(mode));
}

int Get_SMS_FW_Update() { return firmware_messages.get(); }
int Set_SMS_FW_Update(int on) { return zero_or_minus_one(firmware_messages.set(on)); }

int Get_SMS_config(SMS_CONFIG *config) {
    if (!config)
        return -1;
    ensure_settings();
    *config = config_record.read(IniFile{sms_conf});
    return 0;
}

int Set_SMS_config(const SMS_CONFIG *config) {
    return config && ensure_settings() && config_record.store(*config) ? 0 : -1;
}

int Get_SMS_provider_config(SMS_PROVIDER *provider, int index) {
    if (!provider || index < 0)
        return -1;
    const FileLock lock{sms_conf, FileLock::write};
    IniFile file{sms_conf};
    bool changed = false;
    *provider = read_provider(file, index, changed);
    if (changed)
        static_cast<void>(file.save());
    return 0;
}

int Set_SMS_provider_config(const SMS_PROVIDER *provider, int index) {
    if (!provider || index < 0)
        return -1;
    const FileLock lock{sms_conf, FileLock::write};
    IniFile file = IniFile::for_writing(sms_conf);
    return lock && file && write_provider(file, *provider, index) && file.save() ? 0 : -1;
}

// Adding and removing read the count under the lock that their write holds, so that two of them at once
// never take the same section or lose a provider.
int Add_SMS_provider_config(const SMS_PROVIDER *provider) {
    const FileLock lock{sms_conf, FileLock::write};
    auto config = sms_config();
    if (!provider || !lock || !config || config->Now_Provider >= config->Max_Provider ||
        config->Now_Provider < 0)
        return -1;
    IniFile file = IniFile::for_writing(sms_conf);
    const int index = config->Now_Provider;
    ++config->Now_Provider;
    return file && write_provider(file, *provider, index) && config_record.write(file, *config) && file.save()
               ? 0
               : -1;
}

int Del_SMS_provider_config(int index) {
    const FileLock lock{sms_conf, FileLock::write};
    auto config = sms_config();
    if (!lock || !config || index < 1 || index >= config->Now_Provider)
        return -1;
    IniFile file = IniFile::for_writing(sms_conf);
    if (!file)
        return -1;
    bool changed = false;
    for (int later = index + 1; later < config->Now_Provider; ++later)
        if (!write_provider(file, read_provider(file, later, changed), later - 1))
            return -1;
    // The provider in use keeps being the same account; the last old section stays as a stale copy.
    --config->Now_Provider;
    if (config->Using_Provider == index)
        config->Using_Provider = 0;
    else if (config->Using_Provider > index)
        --config->Using_Provider;
    return config_record.write(file, *config) && file.save() ? 0 : -1;
}

int SMS_Sender(const char *message) { return send_to_configured(message); }
int SMS_Sender_Test(const char *message) { return send_to_configured(message); }

int SMS_Sender_FW_Update(const char *message) {
    return firmware_messages.get() == 0 ? -1 : send_to_configured(message);
}

int SMS_Custom_Sender_Test(const char *country_code, char **phones, int count, const char *message) {
    std::vector<std::string_view> numbers;
    for (int at = 0; phones && at < count; ++at)
        numbers.push_back(or_empty(phones[at]));
    return send_to_numbers(or_empty(country_code), numbers, message);
}

int Combination_Send_SMS(const SMS_PROVIDER *provider, const char *number, const char *message, FILE *debug) {
    if (!provider)
        return -EINTR;
    const auto own_template = record_text(provider->Url_Type);
    const std::string url_template =
        is_gateway(*provider) ? gateway_template() : std::string{own_template.value_or("")};
    if (!is_usable_sms_template(url_template))
        return -EINTR;
    char name[15];
    Get_Server_Name(name, sizeof name);
    const std::string text = fmt::format("({}) {}", name, or_empty(message)).substr(0, max_text);
    const std::string encoded = encode_sms_text(text);
    const SmsUrl url = fill_sms_template(url_template, {.user = field_text(provider->User),
                                                        .password = field_text(provider->Password),
                                                        .other = field_text(provider->Other),
                                                        .number = or_empty(number),
                                                        .text = encoded});
    if (url.result != 0)
        return url.result;
    const char *secure = provider->SSL ? "--secure-protocol=auto " : "";
    if (debug) {
        fmt::print(debug, "cmd \t[/usr/bin/wget {}\"{}\" -O {}]\n", secure, url.shown, answer_file);
        return 0;
    }
    // The URL holds the gateway's password, so it reaches wget in a file of ours and not on its command line.
    const TemporaryFile list{"/tmp/sms_url-XXXXXX"};
    if (!list || !write_all(list.fd(), url_line(url.url)) || !make_answer_file())
        return -1;
    Command wget{"/usr/bin/wget"};
    if (provider->SSL)
        wget.add("--secure-protocol=auto");
    return wget.add({"-i", list.path(), "-O", answer_file}).run().exit_status();
}

int Phone_Change_TO(const char *country_code, const char *phone, char *out) {
    if (!out)
        return -1;
    copy_text(out, max_joined_number + 1, join_phone_number(or_empty(country_code), or_empty(phone)));
    return 0;
}

int Message_Change_Text(const char *in, char *out) {
    if (!out)
        return -1;
    const std::string encoded = encode_sms_text(or_empty(in));
    // A piece that does not fit whole is left out, so that no escape is cut in two.
    size_t fits = 0;
    while (fits < encoded.size()) {
        const size_t next = fits + (encoded[fits] == '%' ? 3 : 1);
        if (next > max_field_value)
            break;
        fits = next;
    }
    copy_text(out, static_cast<long>(fits + 1), encoded);
    return 0;
}

int my_replace_url_string(char *out, const char *field, const SMS_PROVIDER *provider, const char *number,
                          const char *text) {
    if (!out)
        return -1;
    out[0] = '\0';
    if (!provider)
        return -1;
    bool known = false;
    const std::string_view value = sms_field({.user = field_text(provider->User),
                                              .password = field_text(provider->Password),
                                              .other = field_text(provider->Other),
                                              .number = or_empty(number),
                                              .text = or_empty(text)},
                                             or_empty(field), known);
    if (!known)
        return -1;
    copy_text(out, max_field_value + 1, value);
    return 0;
}
