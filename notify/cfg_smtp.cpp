#include <ostra/notify/smtp.h>

#include "core/keys/main_conf.h"
#include "notify/render_mail.h"
#include "notify/render_smtp.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <fmt/format.h>
#include <netdb.h>
#include <ostra/network/legacy.h>
#include <ostra/system/clock.h>
#include <ostra/system/identity.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(SMTP_LOGIN) == 258 && offsetof(SMTP_LOGIN, password) == 129);

namespace {

constexpr char reply_log_folder[] = "/tmp";
constexpr char reply_log_name[] = "SMTP_tmp.log";
constexpr int failed = 1;
/// The base64 text of a login text fills at most 127 characters of a 128-byte buffer.
constexpr size_t max_login_text = 93;

constexpr Text authentication = keys::alert_smtp_authentication.as_text("OFF");

/// The connection of the one delivery that a process may run at a time, which chat and get_response use.
struct Connection {
    FILE *to_server;
    FILE *from_server;
};
constinit Connection connection{nullptr, nullptr};

/// Writes to the server without SIGPIPE when it has hung up: the write fails instead.
ssize_t send_quietly(void *socket, const char *data, size_t size) {
    const ssize_t sent = send(static_cast<int>(reinterpret_cast<intptr_t>(socket)), data, size, MSG_NOSIGNAL);
    return sent < 0 ? -1 : sent;
}
int close_socket(void *socket) { return close(static_cast<int>(reinterpret_cast<intptr_t>(socket))); }

Fd connect_to(const char *server) {
    const addrinfo hints{.ai_family = AF_INET, .ai_socktype = SOCK_STREAM};
    addrinfo *found = nullptr;
    if (getaddrinfo(server, "25", &hints, &found) != 0 || !found)
        return Fd{};
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner{found, freeaddrinfo};
    Fd socket_fd{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    if (!socket_fd || connect(socket_fd.get(), found->ai_addr, found->ai_addrlen) != 0)
        return Fd{};
    return socket_fd;
}

/// Opens the connection for a scope, and closes it by whatever road the delivery ends.
class Session {
public:
    explicit Session(const char *server) {
        Fd writing = connect_to(server);
        Fd reading{writing ? fcntl(writing.get(), F_DUPFD_CLOEXEC, 0) : -1};
        if (!reading)
            return;
        constexpr cookie_io_functions_t quiet{
            .read = nullptr, .write = send_quietly, .seek = nullptr, .close = close_socket};
        FILE *from_server = fdopen(reading.get(), "r");
        if (!from_server)
            return;
        reading.release();
        // The cookie is the descriptor itself, so nothing else must live as long as the stream.
        void *cookie = reinterpret_cast<void *>(static_cast<intptr_t>(writing.get())); // NOLINT
        FILE *to_server = fopencookie(cookie, "w", quiet);
        if (!to_server) {
            fclose(from_server);
            return;
        }
        writing.release();
        connection = {to_server, from_server};
    }
    ~Session() {
        if (connection.to_server)
            fclose(connection.to_server);
        if (connection.from_server)
            fclose(connection.from_server);
        connection = {nullptr, nullptr};
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    explicit operator bool() const { return connection.to_server != nullptr; }
};

/// The unit's facts that each message tells, read once for all recipients.
struct UnitFacts {
    std::string address;
    std::string date_time;

    static UnitFacts now() {
        NETWORK_INTERFACE_CONFIG port{};
        Get_Network_Interface_Volatile(0, &port);
        char date_time[128];
        Get_Current_Date_Time_Ex(date_time);
        return {std::string{field_text(port.ip)}, date_time};
    }
};

int reply_or_failed(int reply) { return reply != 0 ? reply : failed; }

std::optional<std::string> login_text(const char *text, size_t size) {
    const auto whole = record_text(text, size);
    return whole && whole->size() <= max_login_text ? std::optional{base64_encode(*whole)} : std::nullopt;
}

/// The account as AUTH LOGIN sends it.
struct EncodedLogin {
    std::string user;
    std::string password;
};

std::optional<EncodedLogin> encoded_login(const SMTP_LOGIN &login) {
    auto user = login_text(login.user, sizeof login.user);
    auto password = login_text(login.password, sizeof login.password);
    if (!user || !password)
        return std::nullopt;
    return EncodedLogin{std::move(*user), std::move(*password)};
}

int log_in(const std::string &name, const EncodedLogin &login) {
    if (chat("EHLO %s\r\n", name.c_str()) != 0)
        if (const int reply = chat("HELO %s\r\n", name.c_str()))
            return reply;
    if (const int reply = chat("AUTH LOGIN %s\r\n", login.user.c_str()))
        return reply;
    return chat("%s\r\n", login.password.c_str());
}

int deliver(const SmtpMessage &message, const char *server, const SMTP_LOGIN *login) {
    const auto account = login ? encoded_login(*login) : std::nullopt;
    if (!server || message.recipient.empty() || !can_address(message.recipient) || (login && !account))
        return failed;
    const Session session{server};
    if (!session)
        return failed;
    if (const int reply = get_response())
        return reply;
    const std::string name = one_line(message.name);
    const int greeted = account ? log_in(name, *account) : chat("HELO %s\r\n", name.c_str());
    if (greeted)
        return greeted;
    const std::string recipient{message.recipient};
    for (const std::string &command : {fmt::format("MAIL FROM: <{}>\r\n", recipient),
                                       fmt::format("RCPT TO: <{}>\r\n", recipient), std::string{"DATA\r\n"}})
        if (const int reply = chat("%s", command.c_str()))
            return reply;
    const std::string text = render_smtp_message(message);
    if (fwrite(text.data(), 1, text.size(), connection.to_server) != text.size())
        return failed;
    if (const int reply = chat(".\r\n"))
        return reply;
    return chat("QUIT\r\n");
}

int deliver_one(const char *name, const char *subject, const char *body, const char *recipient,
                const char *server, const char *level, const SMTP_LOGIN *login, const UnitFacts &facts) {
    return deliver({.name = or_empty(name),
                    .subject = or_empty(subject),
                    .recipient = or_empty(recipient),
                    .address = facts.address,
                    .date_time = facts.date_time,
                    .level = level ? std::optional<std::string_view>{level} : std::nullopt,
                    .body = or_empty(body)},
                   server, login);
}

int deliver_to_all(const char *subject, const char *body, const char *recipients, const char *server,
                   const char *level, const SMTP_LOGIN *login) {
    std::string name(8192, '\0');
    Get_Server_Name(name.data(), static_cast<int>(name.size()));
    name.resize(std::strlen(name.c_str()));
    const UnitFacts facts = UnitFacts::now();
    int result = 0;
    for (const std::string_view address : split_recipients(or_empty(recipients), ";\n"))
        result = deliver_one(name.c_str(), subject, body, std::string{address}.c_str(), server, level, login,
                             facts);
    return result;
}

void log_reply(std::string_view line) {
    const Fd folder = open_fd(reply_log_folder, O_RDONLY | O_DIRECTORY);
    if (folder)
        static_cast<void>(replace_file_at(folder.get(), reply_log_name, std::string{line} + '\n'));
}

bool continues(std::string_view line) { return line.size() > 3 && is_digit(line[0]) && line[3] == '-'; }

} // namespace

int Send_Mail(const char *subject, const char *body, const char *recipients, const char *server,
              const char *level) {
    return deliver_to_all(subject, body, recipients, server, level, nullptr);
}

int Send_Mail_Auth(const char *subject, const char *body, const char *recipients, const char *server,
                   const char *level, const SMTP_LOGIN *login) {
    return login ? deliver_to_all(subject, body, recipients, server, level, login) : failed;
}

int send_single_mail(const char *name, const char *subject, const char *body, const char *recipient,
                     const char *server, const char *level) {
    return deliver_one(name, subject, body, recipient, server, level, nullptr, UnitFacts::now());
}

int send_single_mail_auth(const char *name, const char *subject, const char *body, const char *recipient,
                          const char *server, const char *level, const SMTP_LOGIN *login) {
    return login ? deliver_one(name, subject, body, recipient, server, level, login, UnitFacts::now())
                 : failed;
}

int chat(const char *format, ...) {
    if (!connection.to_server || !format)
        return failed;
    va_list arguments;
    va_start(arguments, format);
    const int written = vfprintf(connection.to_server, format, arguments);
    va_end(arguments);
    if (written < 0 || fflush(connection.to_server) != 0)
        return failed;
    return get_response();
}

int get_response() {
    if (!connection.from_server)
        return failed;
    char buffer[8192];
    std::string_view line;
    do {
        if (!fgets(buffer, sizeof buffer, connection.from_server))
            return failed;
        line = buffer;
        // A line may end without a line feed, at the end of the stream or of the buffer, or be empty where
        // it begins with a NUL.
        if (line.ends_with('\n'))
            line.remove_suffix(1);
    } while (continues(line));
    if (!line.empty() && line[0] >= '0' && line[0] <= '3')
        return 0;
    log_reply(line);
    const size_t blank = line.find(' ');
    if (blank == line.npos || !is_digit(line[0]))
        return failed;
    return reply_or_failed(leading_int(line.substr(0, blank)));
}

int Is_SMTP_auth_on() {
    char value[128];
    authentication.copy_to(value, sizeof value);
    return equals_ignoring_case(value, "ON");
}

void toqp(FILE *in, FILE *out) {
    if (!in || !out)
        return;
    QuotedPrintable encoder;
    std::string encoded;
    char piece[65536];
    size_t length = 0;
    while ((length = fread(piece, 1, sizeof piece, in)) > 0) {
        encoder.add({piece, length}, encoded);
        fwrite(encoded.data(), 1, encoded.size(), out);
        encoded.clear();
    }
    encoder.finish(encoded);
    fwrite(encoded.data(), 1, encoded.size(), out);
}
