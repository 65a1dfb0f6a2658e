#include <ostra/netservices/ip_filter.h>

#include "core/file_edit.h"
#include "core/setting.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <iterator>
#include <ostra/platform/kernel.h>
#include <ostra/platform/locks.h>
#include <ostra/platform/packages.h>
#include <span>
#include <vector>

using namespace ostra;

namespace {

constexpr const char *list_files[] = {"/etc/config/ipsec.conf", "/etc/config/ipsec_deny.conf",
                                      "/etc/config/ipsec_allow.conf"};
constexpr int general_list = 0;
constexpr size_t longest_field = 256;
constexpr int reading = 0;
constexpr int writing = 1;

constexpr Text security_mode = Key{"Network", "IP Security"}.as_text("3");
constexpr char firewall_conf[] = "/etc/config/ZuFirewall.conf";
constexpr Number first_install = Key{"Global", "first_install_flag", firewall_conf}.as_number(1);

bool known_kind(int kind) { return kind >= 0 && kind < static_cast<int>(std::size(list_files)); }

/// An open list, closed with the mode it was opened with; a list opened for writing takes its new content
/// when it is closed.
class OpenList {
public:
    OpenList(const char *path, int mode)
        : path_{path}, mode_{mode}, result_{Open_File(path, mode, &stream_)} {}
    ~OpenList() {
        if (stream_)
            (void)Close_File(path_, mode_, stream_);
    }
    OpenList(const OpenList &) = delete;
    OpenList &operator=(const OpenList &) = delete;

    int result() const { return stream_ ? 0 : (result_ < 0 ? result_ : -EIO); }
    FILE *stream() const { return stream_; }
    int close() {
        const int closed = Close_File(path_, mode_, std::exchange(stream_, nullptr));
        return closed;
    }

private:
    const char *path_;
    int mode_;
    FILE *stream_ = nullptr;
    int result_;
};

/// The next field of a line: blanks and tabs skipped, then up to a ":" (consumed) or the line's end (left).
std::string_view read_rule_field(std::string_view &text) {
    text = trim_left(text, " \t");
    const size_t end = std::min(text.find_first_of(":\n"), longest_field);
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(field.size());
    if (text.starts_with(':'))
        text.remove_prefix(1);
    return field;
}

/// Four decimal octets joined by dots, in host order.
std::optional<uint32_t> dotted_address(std::string_view text) {
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (!text.starts_with('.'))
                return std::nullopt;
            text.remove_prefix(1);
        }
        const size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
        if (digits == 0 || digits > 3)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : text.substr(0, digits))
            value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
        text.remove_prefix(digits);
    }
    return text.empty() ? std::optional{address} : std::nullopt;
}

std::string dotted(uint32_t address) {
    return fmt::format("{}.{}.{}.{}", address >> 24, (address >> 16) & 0xff, (address >> 8) & 0xff,
                       address & 0xff);
}

/// The rule of a list line, or nothing for a line that holds none.
std::optional<IPSEC_RULE> parse_rule(std::string_view &text) {
    std::string_view fields[5];
    for (std::string_view &field : fields)
        field = read_rule_field(text);
    const size_t line_end = text.find('\n');
    text.remove_prefix(line_end == std::string_view::npos ? text.size() : line_end + 1);

    IPSEC_RULE rule{};
    rule.type = static_cast<uint32_t>(leading_int(fields[0]));
    rule.value = leading_int(fields[3]);
    rule.wide = leading_integer(fields[4]);
    const auto first = dotted_address(fields[1]);
    if (!first)
        return std::nullopt;
    rule.first = *first;
    if (rule.type == IPSEC_SINGLE)
        return rule;
    if (rule.type != IPSEC_NETMASK && rule.type != IPSEC_RANGE)
        return std::nullopt;
    const auto second = dotted_address(fields[2]);
    if (!second)
        return std::nullopt;
    rule.second = *second;
    return rule;
}

void append_rule_line(std::string &text, const IPSEC_RULE &rule) {
    fmt::format_to(std::back_inserter(text), "{}:{}:{}:{}:{}\n", rule.type, dotted(rule.first),
                   rule.type == IPSEC_SINGLE ? std::string{} : dotted(rule.second), rule.value, rule.wide);
}

std::string stream_text(FILE *stream) {
    std::string text;
    char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    return text;
}

/// The valid rules of a list, or the failure of opening it.
struct Loaded {
    int result = 0;
    std::vector<IPSEC_RULE> rules;
};

Loaded read_list(int kind) {
    OpenList list{list_files[kind], reading};
    if (list.result())
        return {list.result(), {}};
    const std::string text = stream_text(list.stream());
    Loaded loaded;
    // The shortest valid line, "0:1.1.1.1:::\n", has 13 characters.
    loaded.rules.reserve(text.size() / 13 + 1);
    std::string_view rest = text;
    while (!rest.empty())
        if (const auto rule = parse_rule(rest))
            loaded.rules.push_back(*rule);
    return loaded;
}

int write_all_rules(std::span<const IPSEC_RULE> rules, int kind) {
    if (kind != general_list && !exists(list_files[kind]))
        (void)replace_file(list_files[kind], "\n");
    OpenList list{list_files[kind], writing};
    if (list.result())
        return list.result();
    std::string text;
    for (const IPSEC_RULE &rule : rules)
        if (rule.type != IPSEC_EMPTY)
            append_rule_line(text, rule);
    if (!text.empty() && fwrite(text.data(), 1, text.size(), list.stream()) != text.size())
        return -EIO;
    return list.close();
}

/// Reads a list twice, as its count and then its rules, and refuses it when another process changed it
/// in between.
std::optional<std::vector<IPSEC_RULE>> read_twice(int kind) {
    int counted = 0;
    if (const int result = load_all_rules(nullptr, &counted, kind); result && result != -ECHILD)
        return std::nullopt;
    Loaded loaded = read_list(kind);
    if (loaded.result || static_cast<int>(loaded.rules.size()) != counted)
        return std::nullopt;
    return std::move(loaded.rules);
}

int mode_from(std::string_view stored) {
    if (equals_any_ignoring_case(stored, {"TRUE", "1"}))
        return 1;
    if (stored == "2")
        return 2;
    if (stored == "0")
        return 0;
    return 3;
}

void send_table(uint32_t kind, std::span<const IPSEC_RULE> rules) {
    std::vector<uint32_t> table{kind, static_cast<uint32_t>(rules.size())};
    table.reserve(2 + 3 * rules.size());
    for (const IPSEC_RULE &rule : rules) {
        uint32_t a = 0;
        uint32_t b = rule.first;
        if (rule.type == IPSEC_NETMASK) {
            a = rule.second;
            b = rule.first & rule.second;
        } else if (rule.type == IPSEC_RANGE) {
            a = rule.second;
        }
        table.insert(table.end(), {htonl(a), htonl(b), rule.type});
    }
    (void)Kernel_Set_Address_Filter(table.data(), table.size() * sizeof(uint32_t));
}

} // namespace

int load_all_rules(IPSEC_RULE *rules, int *count, int kind) {
    if (!count || !known_kind(kind))
        return -ECHILD;
    const int capacity = rules ? *count : 0;
    Loaded loaded = read_list(kind);
    if (loaded.result)
        return loaded.result;
    const size_t stored = std::min(loaded.rules.size(), static_cast<size_t>(std::max(capacity, 0)));
    std::copy_n(loaded.rules.begin(), stored, rules);
    *count = static_cast<int>(loaded.rules.size());
    return stored == loaded.rules.size() ? 0 : -ECHILD;
}

int add_rule(const IPSEC_RULE *rule, int kind) {
    if (!rule || !known_kind(kind))
        return -1;
    const FileLock lock{list_files[kind], FileLock::write};
    auto rules = read_twice(kind);
    if (!rules)
        return -1;
    rules->push_back(*rule);
    return write_all_rules(*rules, kind) ? -1 : 0;
}

int add_all_rules(const IPSEC_RULE *rules, int count, int kind) {
    if (!known_kind(kind) || (count > 0 && !rules))
        return -1;
    const auto all =
        rules && count > 0 ? std::span{rules, static_cast<size_t>(count)} : std::span<const IPSEC_RULE>{};
    return write_all_rules(all, kind) ? -1 : 0;
}

int remove_rule(const IPSEC_RULE *rule, int kind) {
    if (!rule || !known_kind(kind))
        return -1;
    const FileLock lock{list_files[kind], FileLock::write};
    auto rules = read_twice(kind);
    if (!rules)
        return -1;
    const auto found = std::ranges::find_if(*rules, [&](const IPSEC_RULE &stored) {
        return stored.type == rule->type && stored.first == rule->first &&
               (rule->type != IPSEC_NETMASK || stored.second == rule->second);
    });
    if (found == rules->end())
        return -1;
    *found = rules->back();
    rules->pop_back();
    return write_all_rules(*rules, kind) ? -1 : 0;
}

int remove_all_rules(int kind) {
    if (!known_kind(kind))
        return 0;
    OpenList list{list_files[kind], writing};
    if (list.result())
        return list.result();
    return list.close();
}

int Load_All_IPSEC_Rules(IPSEC_RULE *rules, int *count) { return load_all_rules(rules, count, 0); }
int Load_All_IPSEC_Deny_Rules(IPSEC_RULE *rules, int *count) { return load_all_rules(rules, count, 1); }
int Load_All_IPSEC_AllowSec_Rules(IPSEC_RULE *rules, int *count) { return load_all_rules(rules, count, 2); }
int Add_IPSEC_Rule(const IPSEC_RULE *rule) { return add_rule(rule, 0); }
int Add_IPSEC_Deny_Rule(const IPSEC_RULE *rule) { return add_rule(rule, 1); }
int Add_IPSEC_AllowSec_Rule(const IPSEC_RULE *rule) { return add_rule(rule, 2); }
int Add_All_IPSEC_Rules(const IPSEC_RULE *rules, int count) { return add_all_rules(rules, count, 0); }
int Add_All_IPSEC_Deny_Rules(const IPSEC_RULE *rules, int count) { return add_all_rules(rules, count, 1); }
int Add_All_IPSEC_AllowSec_Rules(const IPSEC_RULE *rules, int count) {
    return add_all_rules(rules, count, 2);
}
int Remove_IPSEC_Rule(const IPSEC_RULE *rule) { return remove_rule(rule, 0); }
int Remove_IPSEC_Deny_Rule(const IPSEC_RULE *rule) { return remove_rule(rule, 1); }
int Remove_IPSEC_AllowSec_Rules(const IPSEC_RULE *rule) { return remove_rule(rule, 2); }
int Remove_All_IPSEC_Rules() { return remove_all_rules(0); }
int Remove_All_IPSEC_Deny_Rules() { return remove_all_rules(1); }

int Is_IPSEC_Enabled() { return mode_from(security_mode.get()); }
int Enable_IPSEC(int mode) { return security_mode.store(std::to_string(mode)); }

int ipsec_apply_rules() {
    if (Is_ZPKG_Installed("zufirewall") && first_install.get() == 0)
        return 0;
    return Is_IPSEC_Enabled() == 0 ? ipsec_clean_rules() : ipsec_set_rules();
}

int ipsec_set_rules() {
    const int mode = Is_IPSEC_Enabled();
    const int kind = mode == 1 ? 0 : mode == 2 ? 1 : 2;
    const Loaded loaded = read_list(kind);
    send_table(mode == 1 ? 1 : 2, loaded.rules);
    return 0;
}

int ipsec_clean_rules() {
    send_table(Is_IPSEC_Enabled() != 0 ? 2 : 0, {});
    return 0;
}
