#include <ostra/accounts/ldap_auth.h>

#include "accounts/ldap_client.h"
#include "accounts/secret_file.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/system_library.h"
#include "support/text.h"

#include <cerrno>
#include <crypt.h>
#include <cstring>
#include <ctime>
#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <ostra/accounts/ldap_client.h>
#include <ostra/platform/encoders.h>

using namespace ostra;

// Logs directory users in: by a bind as the user's DN, and when that fails by checking the password
// against the value that the directory stores.

namespace {

constexpr size_t longest_line = 511;
constexpr size_t password_buffer = 512;
constexpr size_t longest_fetched = 255;
constexpr size_t decoded_buffer = 256;
constexpr size_t dn_buffer = 280;
constexpr int plain_port = 389;
constexpr long seconds_a_day = 86400;

// Entries of the directory services' notice catalogue.
constexpr int account_expired = 14;
constexpr int password_must_change = 16;
constexpr int authentication_failed = 17;

/// The tool's output with its folded lines joined again.
std::vector<std::string> unfolded_lines(std::string_view output) {
    std::vector<std::string> lines;
    for (const std::string_view line : split_lines(output)) {
        const std::string_view text = trim_right(line, "\r");
        if (text.starts_with(' ') && !lines.empty())
            lines.back().append(text.substr(1));
        else
            lines.emplace_back(text);
    }
    return lines;
}

/// A filter value with the characters that are syntax in filters escaped.
std::string filter_value(std::string_view text) {
    std::string escaped;
    for (const char c : text)
        if (is_one_of(c, "*()\\"))
            escaped += fmt::format("\\{:02x}", static_cast<unsigned char>(c));
        else
            escaped += c;
    return escaped;
}

ldap::Server server_of(const LDAP_INFO &info) { return {info.ssl, field_text(info.host)}; }

/// The search with the unit's own bind, with its password handed over in a file.
std::optional<ldap::Search> search_as_unit(const LDAP_INFO &info, std::vector<std::string> arguments,
                                           ldap::Bind bind) {
    const SecretFile password{field_text(info.password)};
    if (!password)
        return std::nullopt;
    std::vector<std::string> bound{"-D", std::string{field_text(info.rootbindn)}, "-y", password.path()};
    bound.insert(bound.end(), arguments.begin(), arguments.end());
    return ldap::search(server_of(info), bound, bind);
}

std::optional<std::string> find_dn(const LDAP_INFO &info, std::string_view user) {
    for (const char *attribute : {"uid", "cn"}) {
        const auto found = search_as_unit(info,
                                          {"-b", std::string{field_text(info.nss_base_passwd)},
                                           fmt::format("{}={}", attribute, filter_value(user)), "dn"},
                                          ldap::Bind::tool_default);
        if (!found || found->exit_status != 0)
            continue;
        for (const std::string &line : unfolded_lines(found->output)) {
            if (line.starts_with("dn:: ")) {
                if (auto dn = base64_decode(std::string_view{line}.substr(5)); dn && !dn->empty())
                    return dn;
            } else if (line.starts_with("dn:")) {
                if (line.size() > 4)
                    return line.substr(4);
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> fetch_password(const LDAP_INFO &info, std::string_view user) {
    const auto found = search_as_unit(
        info,
        {"-b", std::string{field_text(info.base)}, fmt::format("uid={}", filter_value(user)), "userPassword"},
        ldap::Bind::simple);
    if (!found)
        return std::nullopt;
    for (const std::string &line : unfolded_lines(found->output))
        if (line.starts_with("userPassword::"))
            return line.substr(std::min<size_t>(15, line.size()), longest_line - 15) + "\n";
    return std::nullopt;
}

std::string digest(const EVP_MD *kind, std::string_view bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &length, kind, nullptr) != 1)
        return {};
    return {reinterpret_cast<const char *>(out), length};
}

bool same_bytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string> decoded(std::string_view text) {
    unsigned char bytes[decoded_buffer];
    const int length = b64_Decode_Ex(text.data(), static_cast<int>(text.size()), bytes, sizeof bytes);
    if (length <= 0)
        return std::nullopt;
    return std::string{reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)};
}

/// 0 when the password matches the stored value, 1 when not, -1 when the value's kind is not known.
int check_stored(std::string_view password, std::string_view stored) {
    if (!stored.starts_with('{'))
        return same_bytes(password, stored) ? 0 : 1;
    const auto matches = [](bool same) { return same ? 0 : 1; };
    struct Salted {
        std::string_view tag;
        const EVP_MD *kind;
        size_t digest_size;
        bool salted;
    };
    const Salted hashes[] = {
        {"{MD5}", EVP_md5(), 16, false},
        {"{SHA}", EVP_sha1(), 20, false},
        {"{SMD5}", EVP_md5(), 16, true},
        {"{SSHA}", EVP_sha1(), 20, true},
    };
    for (const Salted &hash : hashes) {
        if (!stored.starts_with(hash.tag))
            continue;
        const auto value = decoded(stored.substr(hash.tag.size()));
        if (!value || value->size() < hash.digest_size || (!hash.salted && value->size() != hash.digest_size))
            return value ? 1 : -1;
        const std::string_view salt = std::string_view{*value}.substr(hash.digest_size);
        const std::string computed = digest(hash.kind, std::string{password}.append(salt));
        return matches(same_bytes(computed, std::string_view{*value}.substr(0, hash.digest_size)));
    }
    constexpr std::string_view crypt_tag = "{CRYPT}";
    if (!stored.starts_with(crypt_tag))
        return -1;
    const std::string hashed{stored.substr(crypt_tag.size())};
    const size_t salt_end = hashed.starts_with("$1$") ? hashed.find('$', 3) : std::string::npos;
    if (salt_end == std::string::npos)
        return -1;
    // The reentrant form that takes its scratch size, which sanitizers leave to the library itself;
    // libcrypt is loaded at the first such check.
    static const auto crypt =
        library_function<decltype(&crypt_rn)>(system_library(OSTRA_CRYPT_LIBRARY), "crypt_rn");
    crypt_data scratch{};
    const std::string salt = hashed.substr(0, salt_end + 1);
    const char *computed =
        crypt ? crypt(std::string{password}.c_str(), salt.c_str(), &scratch, sizeof scratch) : nullptr;
    return matches(computed && same_bytes(computed, hashed));
}

struct Account {
    long expire_day = -1;
    long last_change_day = -1;
};

Account account_of(const std::vector<std::string> &lines) {
    long shadow_last_change = -1;
    long samba_last_set = -1;
    Account account;
    const auto after_colon = [](std::string_view line) {
        return leading_integer(line.substr(line.find(':') + 1));
    };
    for (const std::string &line : lines) {
        if (line.starts_with("shadowExpire:"))
            account.expire_day = leading_integer(std::string_view{line}.substr(13));
        else if (line.starts_with("shadowLastChange:"))
            shadow_last_change = after_colon(line);
        else if (line.starts_with("sambaPwdLastSet:"))
            samba_last_set = after_colon(line);
    }
    if (samba_last_set != -1)
        samba_last_set /= seconds_a_day;
    account.last_change_day = samba_last_set >= 0 ? samba_last_set : shadow_last_change;
    return account;
}

/// The directory's result code in the first line of the tool's errors, as "text: text (code)".
std::optional<int> result_code(std::string_view errors) {
    const std::string_view line = first_line(errors);
    const size_t colon = line.find(':');
    const size_t parenthesis = colon == std::string_view::npos ? colon : line.find('(', colon);
    if (parenthesis == std::string_view::npos)
        return std::nullopt;
    return static_cast<int>(leading_integer(line.substr(parenthesis + 1)));
}

/// The bind as the user: a result when it decides, nothing for the check of the stored value, which
/// `failure` then reports.
std::optional<int> bind_as_user(const LDAP_INFO &info, std::string_view dn, std::string_view password,
                                int &failure) {
    const SecretFile secret{password};
    if (!secret)
        return std::nullopt;
    std::vector<std::string> arguments;
    if (info.ssl != 1 && info.ssl != 2)
        arguments = {"-p", std::to_string(plain_port)};
    arguments.insert(arguments.end(), {"-D", std::string{dn}, "-b", std::string{dn}, "-y", secret.path()});
    const ldap::Search bound = ldap::search(server_of(info), arguments, ldap::Bind::tool_default);
    if (bound.exit_status != 0)
        return std::nullopt;
    if (const auto code = result_code(bound.errors)) {
        if (*code == 0)
            return 0;
        if (*code == -EKEYEXPIRED) {
            ldap::notify(account_expired);
            return -EKEYEXPIRED;
        }
        if (*code == -ENOKEY) {
            ldap::notify(password_must_change);
            return -ENOKEY;
        }
        failure = *code;
        return std::nullopt;
    }
    const Account account = account_of(unfolded_lines(bound.output));
    const long today = std::time(nullptr) / seconds_a_day;
    if (account.expire_day > 0 &&
        (account.expire_day < account.last_change_day || account.expire_day < today)) {
        ldap::notify(account_expired);
        return -EKEYEXPIRED;
    }
    if (account.last_change_day == 0) {
        ldap::notify(password_must_change);
        return -ENOKEY;
    }
    return 0;
}

int check_encoded(std::string_view password, std::string_view stored) {
    const auto clear = decoded(stored);
    return clear ? check_stored(password, *clear) : -1;
}

int check_with_directory(const LDAP_INFO &info, std::string_view user, std::string_view password) {
    const auto stored = fetch_password(info, user);
    return stored ? check_encoded(password, std::string_view{*stored}.substr(0, longest_fetched)) : -1;
}

} // namespace

int get_dn_from_ldap(const char *user, char *dn, int size) {
    if (!user || !dn || size <= 0)
        return -1;
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    std::memset(dn, 0, static_cast<size_t>(size));
    const auto found = find_dn(info, user);
    if (!found)
        return -1;
    copy_text(dn, size, *found);
    return 0;
}

int get_pass_from_ldap(const char *user, char *out) {
    if (!user || !out)
        return -1;
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    const auto stored = fetch_password(info, user);
    if (!stored)
        return -1;
    copy_text(out, password_buffer, *stored);
    return 0;
}

int LDAP_User_Auth2(const char *user, const char *password, const char *stored) {
    if (!user || !password)
        return -1;
    if (stored && *stored)
        return check_encoded(password, stored);
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    return check_with_directory(info, user, password);
}

int LDAP_User_Auth(const char *user, const char *password) {
    if (!user || !password)
        return -1;
    // The settings are read once: each reading asks the SMB server for its SID.
    LDAP_INFO info{};
    (void)Get_LDAP_Info(&info);
    int failure = -1;
    // An empty password would make the bind an anonymous one, which a directory may accept.
    if (*password != '\0') {
        if (const auto dn = find_dn(info, user)) {
            std::string cut = dn->substr(0, dn_buffer - 1);
            if (const auto decided = bind_as_user(info, cut, password, failure))
                return *decided;
        }
    }
    if (check_with_directory(info, user, password) == 0)
        return 0;
    ldap::notify(authentication_failed);
    return failure;
}
