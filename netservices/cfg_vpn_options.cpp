#include <ostra/netservices/vpn_options.h>

#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <sys/stat.h>

using namespace ostra;

namespace {

constexpr std::string_view repeatable_words[] = {
    "route", "plugin", "remote", "asyncmap", "http-proxy-option", "ignore-unknown-option"};

/// In any letter case, as names are compared: the options of one name are then all repeatable or none is,
/// and a written file reads back with all of them.
bool is_repeatable(std::string_view name) {
    return std::any_of(std::begin(repeatable_words), std::end(repeatable_words),
                       [&](std::string_view word) { return contains_ignoring_case(name, word); });
}

constexpr bool is_printable(char c) { return c >= 0x20 && c < 0x7f; }
constexpr bool is_name_character(char c) { return is_letter_or_digit(c) || c == '-'; }
constexpr bool is_tag_character(char c) { return is_name_character(c) || c == '_'; }

std::string_view trimmed(std::string_view text) { return trim(text, " \t\r\n\v\f"); }

bool same_name(const VPN_OPTION *node, const char *name) {
    return node->name && name && equals_ignoring_case(node->name, name);
}

VPN_OPTION *new_node(const char *name, const char *value, int kind) {
    auto *node = allocate<VPN_OPTION>();
    if (!node)
        return nullptr;
    node->name = malloc_copy(name);
    node->value = value ? malloc_copy(value) : nullptr;
    node->kind = kind;
    if (!node->name || (value && !node->value)) {
        std::free(node->name);
        std::free(node->value);
        std::free(node);
        return nullptr;
    }
    return node;
}

void free_node(VPN_OPTION *node) {
    std::free(node->name);
    std::free(node->value);
    std::free(node);
}

void free_list(VPN_OPTION *list) {
    while (list) {
        VPN_OPTION *next = list->next;
        free_node(list);
        list = next;
    }
}

/// A list being parsed, freed unless it is handed over.
class Parsed {
public:
    ~Parsed() { free_list(first_); }
    bool add(std::string_view name, std::string_view value, int kind) {
        const std::string n{name}, v{value};
        VPN_OPTION *first =
            add_vpn_option(first_, n.c_str(), v.empty() ? nullptr : v.c_str(), kind, is_repeatable(n));
        if (!first)
            return false;
        first_ = first;
        return true;
    }
    VPN_OPTION *release() { return std::exchange(first_, nullptr); }

private:
    VPN_OPTION *first_ = nullptr;
};

/// An inline block at the start of `text`: its tag, its content and its length.
struct Block {
    std::string_view tag, content;
    size_t length;
};

std::optional<Block> inline_block(std::string_view text) {
    if (!text.starts_with('<'))
        return std::nullopt;
    size_t i = 1;
    while (i < text.size() && is_tag_character(text[i]))
        ++i;
    if (i == 1 || i >= text.size() || text[i] != '>')
        return std::nullopt;
    const std::string_view tag = text.substr(1, i - 1);
    const size_t content_start = i + 1;
    const size_t close = text.find('<', content_start);
    if (close == std::string_view::npos || text.substr(close, 2) != "</")
        return std::nullopt;
    size_t j = close + 2;
    while (j < text.size() && is_tag_character(text[j]))
        ++j;
    if (j >= text.size() || text[j] != '>' || text.substr(close + 2, j - close - 2) != tag)
        return std::nullopt;
    return Block{tag, text.substr(content_start, close - content_start), j + 1};
}

/// A plain option line: a name, blanks, and the rest of the line as its value.
std::optional<std::pair<std::string_view, std::string_view>> plain_option(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && is_name_character(line[i]))
        ++i;
    if (i == 0)
        return std::nullopt;
    return std::pair{line.substr(0, i), trim_left(line.substr(i), " \t")};
}

/// True when an option can be written so that it reads back as itself.
bool is_writable(const VPN_OPTION *node) {
    const std::string_view name = or_empty(node->name), value = or_empty(node->value);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), node->kind == 1 ? is_tag_character : is_name_character))
        return false;
    return node->kind == 1 ? !contains(value, "<") : !has_line_break(value);
}

} // namespace

char *ntrim(const char *text, int length) {
    if (!text || length <= 0)
        return nullptr;
    const std::string_view piece = trimmed({text, strnlen(text, static_cast<size_t>(length))});
    if (piece.empty())
        return nullptr;
    return malloc_copy(replace_all(piece, "\r", ""));
}

VPN_OPTION *read_vpn_content(const char *text) {
    if (!text)
        return nullptr;
    std::string_view rest{text};
    Parsed list;
    bool any = false;
    for (;;) {
        const auto start =
            std::find_if(rest.begin(), rest.end(), [](char c) { return is_printable(c) && c != ' '; });
        rest.remove_prefix(static_cast<size_t>(start - rest.begin()));
        if (rest.empty())
            break;
        if (rest.front() == '#' || rest.front() == ';') {
            take_line(rest);
            continue;
        }
        if (rest.front() == '<') {
            const auto block = inline_block(rest);
            if (!block || !list.add(trimmed(block->tag), replace_all(trimmed(block->content), "\r", ""), 1))
                return nullptr;
            rest.remove_prefix(block->length);
            any = true;
            continue;
        }
        const size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
        const auto option = plain_option(rest.substr(0, end));
        if (!option || !list.add(option->first, replace_all(trimmed(option->second), "\r", ""), 0))
            return nullptr;
        rest.remove_prefix(end);
        any = true;
    }
    return any ? list.release() : nullptr;
}

VPN_OPTION *read_vpn_config(const char *path) {
    if (!path)
        return nullptr;
    const auto info = file_info(path);
    if (!info || !S_ISREG(info->st_mode) || info->st_size == 0)
        return nullptr;
    const auto text = read_file(path);
    return text ? read_vpn_content(text->c_str()) : nullptr;
}

int write_vpn_config(VPN_OPTION *list, const char *path) {
    if (!path)
        return 0;
    std::string plain, blocks;
    for (const VPN_OPTION *node = list; node; node = node->next) {
        if (!node->name)
            continue;
        if (!is_writable(node))
            return 0;
        if (node->kind == 0)
            plain += node->value ? fmt::format("{} {}\n", node->name, node->value)
                                 : fmt::format("{}\n", node->name);
        else if (node->value)
            blocks += fmt::format("<{}>\n{}\n</{}>\n", node->name, node->value, node->name);
    }
    return replace_file(path, plain + blocks, owner_only) ? 1 : 0;
}

VPN_OPTION *add_vpn_option(VPN_OPTION *list, const char *name, const char *value, int kind, int repeatable) {
    if (!name)
        return nullptr;
    if (!list)
        return new_node(name, value, kind);
    if (!list->name) {
        VPN_OPTION *node = new_node(name, value, kind);
        if (!node)
            return nullptr;
        node->next = list->next;
        free_node(list);
        return node;
    }
    VPN_OPTION *last = list;
    VPN_OPTION *after = nullptr;
    for (VPN_OPTION *node = list; node; node = node->next) {
        if (same_name(node, name)) {
            if (!repeatable) {
                char *new_name = malloc_copy(name);
                char *new_value = value ? malloc_copy(value) : nullptr;
                if (!new_name || (value && !new_value)) {
                    std::free(new_name);
                    std::free(new_value);
                    return nullptr;
                }
                std::free(node->name);
                std::free(node->value);
                node->name = new_name;
                node->value = new_value;
                node->kind = kind;
                return list;
            }
            after = node;
            while (after->next && same_name(after->next, name))
                after = after->next;
            break;
        }
        last = node;
    }
    VPN_OPTION *node = new_node(name, value, kind);
    if (!node)
        return nullptr;
    VPN_OPTION *previous = after ? after : last;
    node->next = previous->next;
    previous->next = node;
    return list;
}

VPN_OPTION *del_vpn_option(VPN_OPTION *list, const char *name, const char *value_prefix) {
    if (!name && !value_prefix) {
        free_list(list);
        return nullptr;
    }
    VPN_OPTION *first = nullptr;
    VPN_OPTION **link = &first;
    while (list) {
        VPN_OPTION *next = list->next;
        const bool name_matches = !name || same_name(list, name);
        const bool value_matches =
            !value_prefix || !list->value || std::string_view{list->value}.starts_with(value_prefix);
        if (list->name && name_matches && value_matches) {
            free_node(list);
        } else {
            list->next = nullptr;
            *link = list;
            link = &list->next;
        }
        list = next;
    }
    return first;
}

VPN_OPTION *get_vpn_option(VPN_OPTION *list, const char *name) {
    for (VPN_OPTION *node = list; node; node = node->next)
        if (same_name(node, name))
            return node;
    return nullptr;
}

void dump_option(VPN_OPTION *list) {
    for (const VPN_OPTION *node = list; node; node = node->next) {
        if (node->value)
            std::printf("[%d] - [%s] [%s]\n", node->kind, or_empty(node->name).data(), node->value);
        else
            std::printf("[%d] - [%s]\n", node->kind, or_empty(node->name).data());
    }
}

VPN_OPTION *Override_OPENVPN_Option(VPN_OPTION *list, int n) {
    for (const char *name : {"bind", "verb", "dev-type", "redirect-gateway"})
        list = del_vpn_option(list, name, nullptr);
    list = del_vpn_option(list, "plugin", "/usr/lib/vpn_ext.so");
    const std::pair<const char *, const char *> settings[] = {
        {"up", "/etc/openvpn/openvpn_up"},
        {"down", "/etc/openvpn/openvpn_down"},
        {"nobind", nullptr},
        {"daemon", "openvpn-client"},
        {"auth-retry", "nointeract"},
        {"route-noexec", nullptr},
        {"script-security", "3"},
        {"tls-exit", nullptr},
        {"remap-usr1", "SIGTERM"},
        {"connect-retry-max", "1"},
    };
    for (const auto &[name, value] : settings)
        if (VPN_OPTION *first = add_vpn_option(list, name, value, 0, 0))
            list = first;
    const std::string plugin = fmt::format("/usr/lib/vpn_ext.so {}", n);
    if (VPN_OPTION *first = add_vpn_option(list, "plugin", plugin.c_str(), 0, 1))
        list = first;
    return list;
}
