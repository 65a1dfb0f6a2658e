#include <ostra/notify/alert_mail.h>

#include "core/keys/main_conf.h"
#include "notify/alert_settings.h"
#include "notify/settings.h"
#include "support/c_api.h"
#include "support/text.h"

using namespace ostra;

namespace {

constexpr Text level = Key{alert::section, "Alert Level"}.as_text("0");
constexpr Text smtp_ip = Key{alert::section, "SMTP IP"}.as_text();
constexpr Text authentication = keys::alert_smtp_authentication.as_text("OFF");
constexpr Text smtp_user = Key{alert::section, "SMTP User Name"}.as_text();
constexpr Secret smtp_password = Key{alert::section, "SMTP Password"}.as_secret();
constexpr Number firmware_mails = Key{alert::section, "SMTP_FW_UPDATE"}.as_number(1);

int store_or_eio(const Text &setting, const char *value) { return zero_or_eio(setting.set(value)); }

} // namespace

int Get_Alert_Level(unsigned int *stored) {
    store(stored, 0);
    char text[128];
    if (!stored || level.copy_to(text, sizeof text) <= 0 || !is_all_digits(text))
        return -EINTR;
    *stored = static_cast<unsigned int>(leading_integer(text));
    return 0;
}

int Set_Alert_Level(int value) { return zero_or_eio(level.set(std::to_string(value))); }

int Get_Alert_Mail_Address(char *buffer, int size) {
    if (!buffer || size < 1)
        return -EINTR;
    if (alert::recipients.copy_to(buffer, size) > 0 && buffer[0] != ',')
        return 0;
    return copy_or_eintr(alert::sender, buffer, size);
}

int Set_Alert_Mail_Address(const char *list) {
    if (!list)
        return -EIO;
    // A value holds one line, so each line of a list becomes one more separator.
    const std::string one_line =
        replace_all(replace_all(replace_all(list, "\r\n", ","), "\n", ","), "\r", ",");
    return zero_or_eio(alert::recipients.set(one_line));
}

int Get_Alert_SMTP_Server_IP(char *buffer, int size) {
    return copy_or_eintr(alert::smtp_server, buffer, size);
}
int Set_Alert_SMTP_Server_IP(const char *name) { return store_or_eio(smtp_ip, name); }
int Get_Alert_SMTP_Auth(char *buffer, int size) { return copy_or_eintr(authentication, buffer, size); }
int Set_Alert_SMTP_Auth(const char *value) { return store_or_eio(authentication, value); }
int Get_Alert_SMTP_Username(char *buffer, int size) { return copy_or_eintr(smtp_user, buffer, size); }
int Set_Alert_SMTP_Username(const char *user) { return store_or_eio(smtp_user, user); }

int Get_Alert_SMTP_Password(char *buffer, int size) {
    return copy_text(buffer, size, smtp_password.get()) > 0 ? 0 : -EINTR;
}

int Set_Alert_SMTP_Password(const char *password) { return zero_or_eio(smtp_password.set(password)); }

int Get_Alert_SMTP_Plain_Text() { return alert::plain_text.get(); }
int Set_Alert_SMTP_Plain_Text(int on) { return zero_or_minus_one(alert::plain_text.set(on)); }
int Get_SMTP_FW_Update() { return firmware_mails.get(); }
int Set_SMTP_FW_Update(int on) { return zero_or_minus_one(firmware_mails.set(on)); }
