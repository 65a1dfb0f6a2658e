#include <ostra/netservices/cloud_ddns.h>
#include <ostra/netservices/cloud_mail.h>
#include <ostra/netservices/cloud_users.h>

#include "core/colon_file.h"
#include "core/keys/main_conf.h"
#include "core/mail.h"
#include "netservices/cloud_relay.h"
#include "netservices/render_cloud_mail.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/scope_exit.h"
#include "support/text.h"

#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <ostra/accounts/password_reset.h>
#include <ostra/core/text.h>
#include <ostra/notify/alert_mail.h>
#include <ostra/platform/address_book.h>
#include <ostra/system/identity.h>
#include <ostra/system/web_access.h>
#include <sys/wait.h>

using namespace ostra;
using namespace ostra::cloud;

static_assert(sizeof(SEND_MAIL_STATUS) == 40 && offsetof(SEND_MAIL_STATUS, Code) == 36);

char gloub_sender[257];
char gloub_user_name[33];
char gloub_user_mail[289];
char mail_qname[257];
char mail_dname[257];
char mail_to[256];
char mail_from[128];
char mail_subject[512];
char NASName[128];
RESET_PWD_INFO reset_pwd;
char mail_title[256];

namespace {

constexpr char status_file[] = "/var/send_mail.status";
constexpr char sky_relay_folder[] = "/home/httpd/cgi-bin/sky_relay/";
constexpr char mail_folder[] = "/home/httpd/cgi-bin/sky_relay/mail";
constexpr char mail_archive[] = "/home/httpd/cgi-bin/sky_relay/sky_relay_mail.tgz";
constexpr char mail_template[] = "/tmp/send_mail.html.XXXXXX";
constexpr char fallback_language[] = "eng";
constexpr char separator[] =
    "<div>---------------------------------------------------------------------------------"
    "------------------------------------</div>\n";
static_assert(sizeof separator - 1 == 5 + 117 + 6 + 1);
constexpr size_t address_at = 33;
constexpr int admin_port_selector = 0;

constexpr char subject_file[] = "/home/httpd/cgi-bin/sky_relay/mail/multilanguage";
constexpr char default_subject[] =
    "%s has shared files or services with you through SkyRelay by ZAVO Systems, Inc.";
constexpr Text subject_template = Key{"eng", "Subject", subject_file}.as_text(default_subject);
constexpr Text alert_sender = keys::alert_sender.as_text();

enum Status { being_sent = 2, sent = 3, failed = 4, nothing_to_send = 5 };

struct MailStatus {
    std::string_view name;
    int code;
};

std::optional<MailStatus> parse_status(std::string_view line) {
    const auto fields = colon_file::fields(line);
    if (fields.size() != 2 || fields[0].empty())
        return std::nullopt;
    return MailStatus{fields[0], leading_int(fields[1])};
}

std::string_view user_address() {
    const char *address = gloub_user_mail + address_at;
    return {address, strnlen(address, sizeof gloub_user_mail - address_at)};
}

std::string template_path(std::string_view language, std::string_view name) {
    std::string path = fmt::format("{}/{}/{}.html", mail_folder, language, name);
    return exists(path) ? path : fmt::format("{}/{}/{}.html", mail_folder, fallback_language, name);
}

/// Unpacks the templates when the English ones are missing.
void ensure_templates() {
    if (exists(template_path(fallback_language, "Beginning")))
        return;
    static_cast<void>(make_folders(mail_folder));
    static_cast<void>(Command{"/bin/tar", "-xzf", mail_archive, "-C", sky_relay_folder}.run());
}

bool put(FILE *out, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

std::string skyrelay_address() { return fmt::format("{}.{}", mail_qname, mail_dname); }

/// The exit status of sendmail, as the exported runner gives it; -1 when it could not be started.
int exit_status_of(int wait_status) {
    if (wait_status == -1)
        return -1;
    if (WIFEXITED(wait_status))
        return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

/// Records the status and passes the result on.
int finish(const char *user, int status, int result) {
    static_cast<void>(Set_ZAVODDNS_Send_Mail_Status(user, status));
    return result;
}

struct Included {
    bool website;
    bool vpn;
    bool password;
};

/// Writes the body: the beginning, the sections that apply with a separator between two of them, the end.
bool write_body(FILE *out, std::string_view language, const Included &included) {
    const auto copy = [&](std::string_view name, HTML_FILL fill) {
        return Output_Html_To_File(out, template_path(language, name).c_str(), "$", fill, nullptr) != 1;
    };
    bool written = copy("Beginning", html_zavo_ddns_send_mail_replace);
    bool first = true;
    const struct {
        bool wanted;
        std::string_view name;
        HTML_FILL fill;
    } middle[] = {
        {included.website, "website", html_zavo_ddns_send_mail_replace},
        {included.vpn, "vpn", html_zavo_ddns_send_mail_replace},
        {included.password, "changpwd", html_change_pwd_replace},
    };
    for (const auto &[wanted, name, fill] : middle) {
        if (!wanted)
            continue;
        if (!first)
            written = put(out, separator) && written;
        first = false;
        written = copy(name, fill) && written;
    }
    written = copy("Ending", html_zavo_ddns_send_mail_replace) && written;
    return put(out, "\n ") && written;
}

/// Fills the headers of the mail; false when a name or an address cannot stand in one.
bool set_headers(std::string_view user, std::string_view language) {
    const std::string stored_sender = alert_sender.get();
    const std::string display = stored_sender.empty() ? std::string{field_text(NASName)}
                                                      : stored_sender.substr(0, stored_sender.find('@'));
    const std::string_view from_address = stored_sender.empty() ? user_address() : stored_sender;
    if (!fits_mail_header(user) || !fits_mail_header(user_address()) || !fits_mail_header(display) ||
        !fits_mail_header(from_address))
        return false;
    copy_text(mail_to, fmt::format("To: \"{}\" <{}>", user, user_address()));
    copy_text(gloub_sender, display);
    copy_text(mail_from, fmt::format("From: \"{}\" <{}>", display, from_address));
    const std::string subject =
        mail_subject_text(subject_template.in(std::string{language}).get(), field_text(gloub_sender));
    copy_text(mail_subject, fmt::format("Subject: =?UTF-8?B?{}?=", base64_encode(subject)));
    return true;
}

} // namespace

extern "C" {

int ZAVODDNS_Send_Mail(const char *user, const char *language_cookie, int with_password_link) {
    Get_Server_Name(NASName, sizeof NASName);
    Get_ZAVODDNS_DNAME(mail_qname, sizeof mail_qname, mail_dname, sizeof mail_dname);

    char mail_server[256] = "";
    Get_Alert_SMTP_Server_IP(mail_server, sizeof mail_server);
    if (!*mail_server)
        return finish(user, failed, SKYRELAY_NO_MAIL_SERVER);
    ZAVODDNS_USER cloud_user;
    if (Get_One_Zavoddns_User(user, &cloud_user) != 0)
        return finish(user, failed, SKYRELAY_NO_MAIL_SERVER);
    if (!with_password_link && !cloud_user.Web && !cloud_user.Vpn)
        return finish(user, nothing_to_send, 0);

    copy_text(gloub_user_name, user);
    std::memset(gloub_user_mail, 0, sizeof gloub_user_mail);
    copy_text(gloub_user_mail, address_at, gloub_user_name);
    if (Get_System_User_Email(user, gloub_user_mail + address_at, sizeof gloub_user_mail - address_at) != 0)
        return finish(user, failed, SKYRELAY_NO_ADDRESS);

    ensure_templates();
    char path[sizeof mail_template];
    std::memcpy(path, mail_template, sizeof path);
    if (zavo_mktmpname(path) != 0)
        return finish(user, failed, SKYRELAY_NO_FILE);
    const ScopeExit remove_mail{[&] { static_cast<void>(remove_file(path)); }};

    char language[8] = "";
    Change_Language_Cookie_To_File(language_cookie, language, sizeof language);
    if (!set_headers(user, language))
        return finish(user, failed, SKYRELAY_NO_ADDRESS);
    const bool password = with_password_link && !equals_any_ignoring_case(user, {"admin", "guest"});
    if (password && Add_One_Reset_Pwd_By_User(user, &reset_pwd) != 0)
        return finish(user, failed, SKYRELAY_NO_ADDRESS);
    static_cast<void>(Set_ZAVODDNS_Send_Mail_Status(user, being_sent));

    FILE *out = std::fopen(path, "we");
    if (!out)
        return finish(user, failed, SKYRELAY_NO_FILE);
    const bool written = write_body(out, language, {cloud_user.Web != 0, cloud_user.Vpn != 0, password});
    if (std::fclose(out) != 0 || !written)
        return finish(user, failed, SKYRELAY_NO_FILE);

    const int status = exit_status_of(sendmail_file(path));
    return finish(user, status == 0 ? sent : failed, status);
}

int Output_Html_To_File(FILE *out, const char *template_path, const char *delimiter, HTML_FILL fill,
                        void *arg) {
    if (!template_path)
        return 2;
    const auto text = read_file(template_path);
    if (!text)
        return 2;
    if (!out || !delimiter || !*delimiter)
        return 1;
    bool written = true;
    for (std::string_view rest = *text; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        for (const TemplatePiece &piece : template_pieces(line, delimiter)) {
            if (!piece.token) {
                written = put(out, piece.text) && written;
                continue;
            }
            const std::string token{piece.text};
            if (!fill || fill(out, token.c_str(), arg) != 0)
                written = put(out, fmt::format("{0}{1}{0}", delimiter, token)) && written;
        }
    }
    return written && std::ferror(out) == 0 ? 0 : 1;
}

int html_zavo_ddns_send_mail_replace(FILE *out, const char *token, void * /*arg*/) {
    if (!out || !token)
        return 1;
    const std::string_view name = token;
    std::string value;
    if (name == "SENDER")
        value = field_text(gloub_sender);
    else if (name == "SKYRELAY_NAME")
        value = field_text(mail_qname);
    else if (name == "USER_NAME")
        value = field_text(gloub_user_name);
    else if (name == "ACCESS_CODE")
        value = cloud_key.get();
    else if (name == "SKYRELAY_ADDRESS")
        value = skyrelay_address();
    else if (name == "MAIL_TO")
        value = field_text(mail_to);
    else if (name == "MAIL_FROM")
        value = field_text(mail_from);
    else if (name == "EMAIL_USER")
        value = user_address();
    else if (name == "MAIL_SUBJECT")
        value = field_text(mail_subject);
    else
        return 1;
    static_cast<void>(put(out, value));
    return 0;
}

int html_change_pwd_replace(FILE *out, const char *token, void * /*arg*/) {
    if (!out || !token)
        return 1;
    const std::string_view name = token;
    const std::string_view key = field_text(reset_pwd.Key);
    const int port = Get_Service_External_Port(admin_port_selector);
    std::string value;
    if (name == "KEY")
        value = key;
    else if (name == "USER_NAME")
        value = field_text(gloub_user_name);
    else if (name == "ENDTIME")
        value = std::to_string(reset_pwd.Expiry);
    else if (name == "SKYRELAY_ADDRESS")
        value = skyrelay_address();
    else if (name == "WEB_ADMIN_PORT")
        value = std::to_string(port);
    else if (name == "CHANGE_PWD_URL")
        value = fmt::format("http://{}:{}/cgi-bin/HVX.cgi?key={}&endtime={}", skyrelay_address(), port, key,
                            reset_pwd.Expiry);
    else
        return 1;
    static_cast<void>(put(out, value));
    return 0;
}

int Set_ZAVODDNS_Send_Mail_Status(const char *user, int code) {
    if (!user)
        return SKYRELAY_NULL_USER;
    const std::string_view name = user;
    if (name.empty() || colon_file::breaks_record(name))
        return SKYRELAY_BAD_LINE;
    if (!create_if_missing(status_file, 0644))
        return SKYRELAY_NO_FILE;
    const std::string line = code != 0 ? fmt::format("{}:{}\n", name, code) : "";
    const auto edit = [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
        std::string text;
        bool found = false;
        for (const std::string_view stored : lines) {
            if (found) {
                text += stored;
                continue;
            }
            const auto status = parse_status(stored);
            if (!status)
                continue;
            if (status->name == name) {
                found = true;
                text += line;
                continue;
            }
            append_line(text, stored.substr(0, stored.find('\n')));
        }
        if (!found && line.empty())
            return std::nullopt;
        return found ? text : text + line;
    };
    return colon_file::result_of(colon_file::rewrite(status_file, edit), SKYRELAY_NO_FILE, 0);
}

SEND_MAIL_STATUS *Get_ZAVODDNS_Send_Mail_Status(int *count, int *error) {
    store(count, 0);
    const auto text = read_file(status_file);
    if (!text) {
        store(error, SKYRELAY_NO_FILE);
        return nullptr;
    }
    std::vector<SEND_MAIL_STATUS> found;
    for (const std::string_view line : split_lines(*text))
        if (const auto status = parse_status(line)) {
            SEND_MAIL_STATUS record{};
            copy_text(record.Name, status->name);
            record.Code = status->code;
            found.push_back(record);
        }
    auto *records = stepped_array(found);
    if (!records) {
        store(error, SKYRELAY_NO_MEMORY);
        return nullptr;
    }
    store(count, found.size());
    store(error, 0);
    return records;
}

int Clean_ZAVODDNS_Send_Mail_Status(void) { return replace_file(status_file, "") ? 0 : SKYRELAY_NO_FILE; }

} // extern "C"
