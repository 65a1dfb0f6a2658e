#include "fuzz/fuzz.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostra/netservices/vpn_options.h>

// Whatever an OpenVPN file holds, the options read from it can be written, and the written file reads
// back as the same options, each with its name, value and kind, but for blocks without a content, which
// are not written. The options of a name stay together, and they stay in their order: in the file the
// blocks come after the plain options, so in the list that is read back a name's blocks follow its plain
// options, and a name that has only blocks comes after the names that have plain ones. From then on,
// writing and reading again change nothing.

namespace {

constexpr char file[] = "/etc/openvpn/client.ovpn";

struct Option {
    std::string name;
    std::optional<std::string> value;
    int kind;
    bool operator==(const Option &) const = default;
};

std::vector<Option> options(const VPN_OPTION *list) {
    std::vector<Option> result;
    for (; list; list = list->next) {
        CHECK(list->name != nullptr);
        result.push_back(
            {list->name, list->value ? std::optional<std::string>{list->value} : std::nullopt, list->kind});
    }
    return result;
}

bool is_name_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

/// What any option read from a file looks like: a name of its kind, a value without white space at either
/// end nor carriage returns, with no line end for a plain option and no "<" in a block.
void check_shape(const Option &option) {
    CHECK(option.kind == 0 || option.kind == 1);
    CHECK(!option.name.empty());
    CHECK(std::ranges::all_of(
        option.name, [&](char c) { return is_name_character(c) || (option.kind == 1 && c == '_'); }));
    if (!option.value)
        return;
    const std::string &value = *option.value;
    CHECK(!value.empty() && !is_blank(value.front()) && !is_blank(value.back()));
    CHECK(value.find('\r') == std::string::npos && value.find('\0') == std::string::npos);
    CHECK(value.find(option.kind == 0 ? '\n' : '<') == std::string::npos);
}

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

/// The options a written list reads back as.
std::vector<Option> read_back(const std::vector<Option> &read) {
    std::vector<std::vector<Option>> runs;
    for (const Option &option : read) {
        if (runs.empty() || !same_name(runs.back().front().name, option.name)) {
            for (const auto &run : runs)
                CHECK(!same_name(run.front().name, option.name));
            runs.emplace_back();
        }
        runs.back().push_back(option);
    }
    const auto has_plain = [](const std::vector<Option> &run) {
        return std::ranges::any_of(run, [](const Option &o) { return o.kind == 0; });
    };
    std::vector<Option> options;
    for (const bool plain_ones : {true, false})
        for (const auto &run : runs) {
            if (has_plain(run) != plain_ones)
                continue;
            std::ranges::copy_if(run, std::back_inserter(options),
                                 [](const Option &o) { return o.kind == 0; });
            std::ranges::copy_if(run, std::back_inserter(options),
                                 [](const Option &o) { return o.kind == 1 && o.value; });
        }
    return options;
}

void release(VPN_OPTION *list) { del_vpn_option(list, nullptr, nullptr); }

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string text = input.ConsumeRemainingBytesAsString();
    rig::put(file, text);
    VPN_OPTION *list = read_vpn_config(file);
    const std::vector<Option> read = options(list);
    if (VPN_OPTION *same = read_vpn_content(text.c_str())) {
        CHECK(options(same) == read);
        release(same);
    } else {
        CHECK(read.empty());
    }
    if (!list)
        return;
    CHECK(!read.empty());
    std::ranges::for_each(read, check_shape);

    CHECK(write_vpn_config(list, file) == 1);
    release(list);
    const std::vector<Option> expected = read_back(read);
    list = read_vpn_config(file);
    CHECK(options(list) == expected);
    if (!list) {
        CHECK(rig::content(file).empty());
        return;
    }

    // Once written, a list is in the order its file reads back in.
    CHECK(write_vpn_config(list, file) == 1);
    release(list);
    const std::string written = rig::content(file);
    list = read_vpn_config(file);
    CHECK(options(list) == expected);
    CHECK(write_vpn_config(list, file) == 1);
    release(list);
    CHECK(rig::content(file) == written);
}
