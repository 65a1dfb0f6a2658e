#include <ostra/notify/alert_mail.h>

#include "core/mail.h"
#include "notify/alert_settings.h"
#include "notify/render_alert_mail.h"
#include "notify/render_mail.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cerrno>
#include <ctime>
#include <fmt/format.h>
#include <ostra/core/text.h>
#include <ostra/network/legacy.h>
#include <ostra/platform/text.h>
#include <ostra/system/clock.h>
#include <ostra/system/identity.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char template_file[] = "/home/httpd/cgi-bin/html/email.tpl";
constexpr char spool[] = "/tmp/alert_mail_queue";
constexpr char boot_done[] = "/tmp/.boot_done";
constexpr char maker_flag[] = "/etc/IS_G";

enum Code { composed = 0, no_server_or_recipient = 1, no_spool = 2, unwritable = 3 };

/// The template's lines arrive as a 2,048-byte buffer of fgets holds them: a longer line in pieces.
constexpr size_t template_piece = 2047;
constexpr size_t max_sender = 255;

/// The unit's address by its name, else that of its first port.
std::string unit_address() {
    char address[64];
    if (Get_LAN_IP_By_Hostname_Ex(address, sizeof address) != 0)
        return address;
    NETWORK_INTERFACE_CONFIG port{};
    Get_Network_Interface_Volatile(0, &port);
    return std::string{field_text(port.ip)};
}

/// Another sender may make the spool between our look and our mkdir; its folder takes our mail as well.
bool make_spool() {
    if (mkdir(spool, 0777) == 0)
        return chmod(spool, 0777) == 0;
    return errno == EEXIST;
}

/// What every mail of one call shares, read once.
struct Composer {
    AlertFacts facts;
    std::string smtp_server;
    std::optional<std::string> html; ///< the template, unless the mail is plain

    explicit Composer(AlertForm form) {
        if (form == AlertForm::with_level) {
            char text[128];
            Get_Server_Name(text, sizeof text);
            facts.server_name = one_line(text);
            Get_Current_Date_Time_Ex(text);
            facts.date_time = text;
            facts.address = unit_address();
        }
        char server[64];
        alert::smtp_server.copy_to(server, sizeof server);
        smtp_server = server;
        const std::string sender = alert::sender.get().substr(0, max_sender);
        facts.sender = can_address(sender) ? sender : "";
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        facts.year = local.tm_year + 1900;
        facts.maker_line = !exists(maker_flag);
        if (alert::plain_text.get() == 0)
            if (auto text = read_file(template_file))
                html = std::move(*text);
    }

    std::string expand(const AlertMail &mail) const {
        std::string text;
        for (std::string_view rest = *html; !rest.empty();) {
            const size_t length = std::min(std::min(rest.find('\n'), rest.size() - 1) + 1, template_piece);
            std::string piece{rest.substr(0, length)};
            rest.remove_prefix(length);
            char *plain = piece.data();
            char *after = nullptr;
            while (const char *token = strstrip(plain, "$", &after)) {
                text += plain;
                const auto value = alert_token(facts, mail, token);
                text += value ? *value : fmt::format("${}$", token);
                plain = after;
            }
            text += plain;
        }
        return text;
    }

    int compose(const AlertMail &mail, ZString path) const {
        if (smtp_server.empty() || mail.recipient.empty() || !can_address(mail.recipient))
            return no_server_or_recipient;
        const Fd file = open_fd(path, O_WRONLY | O_TRUNC | O_NOFOLLOW);
        const std::string text = html ? expand(mail) : render_plain_alert(facts, mail);
        return file && write_all(file.get(), text) ? composed : unwritable;
    }

    int send_now(const AlertMail &mail) const {
        const TemporaryFile file{"/tmp/alert_mail-XXXXXX"};
        if (!file)
            return unwritable;
        const int code = compose(mail, file.path());
        return code == composed ? sendmail_file(file.path()) : code;
    }

    int spool_mail(const AlertMail &mail) const {
        // A link at the spool's name would put root's mail into whatever folder it names.
        struct stat info {};
        if (lstat(spool, &info) == 0 ? !S_ISDIR(info.st_mode) : !make_spool())
            return no_spool;
        std::string path = fmt::format("{}/alert_mail-XXXXXX", spool);
        return zavo_mktmpname(path.data()) == 0 ? compose(mail, path) : unwritable;
    }
};

AlertMail alert_mail(const char *subject, const char *body, const char *recipient, const char *level,
                     AlertForm form) {
    return {.subject = or_empty(subject),
            .body = or_empty(body),
            .recipient = or_empty(recipient),
            .level = level ? std::optional<std::string_view>{level} : std::nullopt,
            .form = form};
}

int send_to_all(const char *subject, const char *body, const char *level, AlertForm form) {
    char list[512];
    Get_Alert_Mail_Address(list, sizeof list);
    const auto recipients = split_recipients(list, ",\n");
    if (recipients.empty())
        return 0;
    const Composer composer{form};
    const bool booted = link_info(boot_done).has_value();
    int code = 0;
    AlertMail mail = alert_mail(subject, body, nullptr, level, form);
    for (const std::string_view recipient : recipients) {
        mail.recipient = recipient;
        code = booted ? composer.send_now(mail) : composer.spool_mail(mail);
    }
    return code;
}

/// Spooled plain mails tell the address that the unit had when they were composed; they are sent with the
/// one that it has now. A mail that cannot be rewritten is sent as it is.
int update_queued_mail_ip(int folder, ZString name, std::string_view address) {
    const auto text = read_file_at(folder, name);
    if (!text)
        return 3;
    std::string updated;
    for (std::string_view rest = *text; !rest.empty();) {
        const size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == rest.npos ? rest.size() : end + 1);
        rest.remove_prefix(line.size());
        updated +=
            line.starts_with(" IP Address") ? fmt::format(" IP Address: {}\n", address) : std::string{line};
    }
    return replace_file_at(folder, name, updated) ? 0 : 4;
}

/// sendmail's exit statuses 4 and 5 say that the mail could not go now, but may later. A sendmail that could
/// not be started, or is not there (127), cannot send any of them: the spool is kept for when it can.
bool ends_the_pass(int status) {
    if (status == -1 || !WIFEXITED(status))
        return status == -1;
    const int code = WEXITSTATUS(status);
    return code == 4 || code == 5 || code == 127;
}

} // namespace

int Send_Alert_Mail(const char *subject, const char *body, const char *level) {
    return send_to_all(subject, body, level, AlertForm::with_level);
}

int Send_Alert_Mail_Without_Level(const char *subject, const char *body) {
    return send_to_all(subject, body, nullptr, AlertForm::without_level);
}

int send_mail_now(const char *subject, const char *body, const char *recipient, const char *level) {
    return Composer{AlertForm::with_level}.send_now(
        alert_mail(subject, body, recipient, level, AlertForm::with_level));
}

int Send_Mail_Now_Without_Level(const char *subject, const char *body, const char *recipient) {
    return Composer{AlertForm::without_level}.send_now(
        alert_mail(subject, body, recipient, nullptr, AlertForm::without_level));
}

int Send_Mail_To_Queue(const char *subject, const char *body, const char *recipient, const char *level) {
    return Composer{AlertForm::with_level}.spool_mail(
        alert_mail(subject, body, recipient, level, AlertForm::with_level));
}

int Send_Mail_To_Queue_Without_Level(const char *subject, const char *body, const char *recipient) {
    return Composer{AlertForm::without_level}.spool_mail(
        alert_mail(subject, body, recipient, nullptr, AlertForm::without_level));
}

int Send_Mail_From_Queue() {
    // Each mail is removed once sent: through a link at the spool's name that would empty another folder.
    const Fd folder = open_fd(spool, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder || fchdir(folder.get()) != 0)
        return 3;
    const std::string address = unit_address();
    for (const std::string &name : list_folder(".").value_or(std::vector<std::string>{})) {
        struct stat info {};
        if (fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        update_queued_mail_ip(folder.get(), name, address);
        if (ends_the_pass(sendmail_file(name)))
            break;
        unlinkat(folder.get(), name.c_str(), 0);
    }
    [[maybe_unused]] const int left = chdir("/");
    return 0;
}
