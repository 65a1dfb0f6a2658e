#include <ostra/accounts/password_reset.h>

#include "core/colon_file.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <cstddef>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>

using namespace ostra;

static_assert(sizeof(RESET_PWD_INFO) == 112 && offsetof(RESET_PWD_INFO, Key) == 33 &&
              offsetof(RESET_PWD_INFO, Expiry) == 104);

namespace {

// One request a line: "user:key:expiry". The keys are secrets, so only root reads the file.
constexpr char requests_file[] = "/etc/config/.reset_pwd.conf";
constexpr char uuidgen[] = "/sbin/uuidgen";
constexpr time_t lifetime = 86400;

constexpr int malformed_or_unknown = -1101;
constexpr int unreachable = -1102;
constexpr int out_of_memory = -1103;
constexpr int bad_user = -1105;

/// A stored request, or nothing for a malformed line.
std::optional<RESET_PWD_INFO> parse(std::string_view line) {
    const auto fields = colon_file::fields(line);
    if (fields.size() != 3)
        return std::nullopt;
    RESET_PWD_INFO request{};
    copy_text(request.User, fields[0]);
    copy_text(request.Key, fields[1]);
    request.Expiry = static_cast<uint64_t>(leading_integer(fields[2]));
    return request;
}

std::string line_of(const RESET_PWD_INFO &request) {
    return fmt::format("{}:{}:{}\n", request.User, request.Key, request.Expiry);
}

uint64_t now() { return static_cast<uint64_t>(time(nullptr)); }

} // namespace

int Add_One_Reset_Pwd_By_User(const char *user, RESET_PWD_INFO *out) {
    if (!user || !out || colon_file::breaks_record(user) || !*user)
        return bad_user;
    RESET_PWD_INFO request{};
    copy_text(request.User, user);
    std::string key = Command{uuidgen}.capture_first_line().first_line();
    key.resize(std::min(key.size(), sizeof request.Key - 1));
    const std::string_view made = trim_right(key, "\r\n");
    if (made.empty() || colon_file::breaks_record(made))
        return unreachable;
    copy_text(request.Key, made);
    request.Expiry = now() + lifetime;
    // A file that an older release made may be readable by all; it is made root's alone before the key
    // goes in.
    (void)chmod(requests_file, 0600);
    if (!colon_file::append(requests_file, line_of(request), 0600))
        return unreachable;
    *out = request;
    return 0;
}

RESET_PWD_INFO *Get_Reset_Pwd_List(int *count, int *err) {
    store(count, 0);
    store(err, 0);
    if (!count || !err)
        return nullptr;
    const auto lines = colon_file::lines(requests_file);
    if (!lines) {
        *err = unreachable;
        return nullptr;
    }
    std::vector<RESET_PWD_INFO> requests;
    for (const std::string &line : *lines)
        if (!line.starts_with('\n'))
            if (const auto request = parse(line))
                requests.push_back(*request);
    auto *array = allocate<RESET_PWD_INFO>(std::max<size_t>(requests.size(), 1));
    if (!array) {
        *err = out_of_memory;
        return nullptr;
    }
    std::copy(requests.begin(), requests.end(), array);
    *count = static_cast<int>(requests.size());
    return array;
}

int Is_Valid_Key_Change_PWD_User(RESET_PWD_INFO *out, const char *key, uint64_t expiry) {
    if (!key)
        return 0;
    const auto lines = colon_file::lines(requests_file);
    if (!lines)
        return 0;
    const uint64_t current = now();
    for (const std::string &line : *lines) {
        const auto request = parse(line);
        if (!request || std::string_view{request->Key} != key)
            continue;
        store(out, *request);
        if (request->Expiry == expiry)
            return expiry >= current ? 1 : 0;
    }
    return 0;
}

int Remove_Reset_Pwd_By_Key(const char *key) {
    if (!key)
        return malformed_or_unknown;
    return colon_file::result_of(
        colon_file::rewrite(
            requests_file,
            [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
                auto replaced = colon_file::replace_first(
                    lines,
                    [&](std::string_view line) {
                        const auto request = parse(line);
                        if (!request)
                            return colon_file::Line::malformed;
                        return std::string_view{request->Key} == key ? colon_file::Line::target
                                                                     : colon_file::Line::other;
                    },
                    [](std::string_view) { return std::string{}; });
                if (!replaced.found)
                    return std::nullopt;
                return std::move(replaced.text);
            },
            owner_only),
        unreachable, malformed_or_unknown);
}

int Clean_Reset_Pwd_Over_Endtime() {
    const uint64_t current = now();
    return colon_file::result_of(
        colon_file::rewrite(
            requests_file,
            [&](const std::vector<std::string_view> &lines) -> std::optional<std::string> {
                std::string kept;
                for (const std::string_view line : lines)
                    if (const auto request = parse(line); request && request->Expiry >= current)
                        kept += line;
                return kept;
            },
            owner_only),
        unreachable, malformed_or_unknown);
}
