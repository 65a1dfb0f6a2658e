#include <ostra/core/section_cache.h>

#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <optional>

using namespace ostra;

namespace {

SECT_NODE *new_section(std::string_view name) {
    auto *node = static_cast<SECT_NODE *>(std::calloc(1, sizeof(SECT_NODE) + name.size() + 1));
    if (node)
        name.copy(node->name, name.size());
    return node;
}

PAIR_NODE *new_pair(std::string_view key, std::string_view value) {
    auto *node = static_cast<PAIR_NODE *>(std::calloc(1, sizeof(PAIR_NODE) + key.size() + value.size() + 2));
    if (node) {
        node->value = node->key + key.copy(node->key, key.size()) + 1;
        value.copy(node->value, value.size());
    }
    return node;
}

// A carriage return is an ordinary character to this parser, so only the line feed is refused.
bool is_section_name(const char *name) { return name && !contains_any(name, "]\n"); }
bool is_key(const char *key) {
    return key && *key && trim(key, blanks) == key && !contains_any(key, "=\n") &&
           !contains_any({key, 1}, "[;#");
}
bool is_value(const char *value) { return value && !contains(value, "\n"); }

template <typename Section>
Section *find_section(Section *list, std::string_view name) {
    while (list && list->name != name)
        list = list->next;
    return list;
}

int find_pair(const PAIR_NODE *pairs, std::string_view key, char **value) {
    for (; pairs; pairs = pairs->next) {
        if (pairs->key == key) {
            *value = pairs->value;
            return 0;
        }
    }
    return -ENODATA;
}

int copy_value(const char *stored, char *buffer, int *size) {
    if (!stored)
        return -EINVAL;
    const std::string_view value{stored};
    const int room = std::exchange(*size, static_cast<int>(value.size()) + 1);
    return copy_whole_text(buffer, room, value) ? 0 : -EOVERFLOW;
}

/// Builds a list from its front to its end.
class ListBuilder {
public:
    ~ListBuilder() { Free_Sect_Node(first_); }

    bool add_line(std::string_view line) {
        // No name or value can hold a NUL, so a line with one is as unreadable as a comment.
        if (line.starts_with(';') || line.starts_with('#') || line.find('\0') != line.npos)
            return true;
        if (line.starts_with('[')) {
            const auto header = cut(line.substr(1), "]");
            return !header || add_section(header->before);
        }
        const auto pair = cut(trim_left(line, blanks), "=");
        return !pair || pair->before.empty() ||
               add_pair(trim_right(pair->before, blanks), trim(pair->after, blanks));
    }

    int finish(SECT_NODE **list) {
        *list = std::exchange(first_, nullptr);
        return count_;
    }

private:
    bool add_section(std::string_view name) {
        SECT_NODE *section = *next_section_ = new_section(name);
        if (section) {
            next_section_ = &section->next;
            next_pair_ = &section->pairs;
            ++count_;
        }
        return section;
    }

    bool add_pair(std::string_view key, std::string_view value) {
        if ((!next_pair_ && !add_section("")) || !(*next_pair_ = new_pair(key, value)))
            return false;
        next_pair_ = &(*next_pair_)->next;
        return true;
    }

    SECT_NODE *first_ = nullptr;
    SECT_NODE **next_section_ = &first_;
    PAIR_NODE **next_pair_ = nullptr;
    int count_ = 0;
};

int parse(std::string_view text, SECT_NODE **list) {
    ListBuilder builder;
    while (!text.empty())
        if (!builder.add_line(take_line(text)))
            return -ENOMEM;
    return builder.finish(list);
}

Result<std::string> read_regular_file(const char *path) {
    const auto info = file_info(path);
    if (!info)
        return info.status();
    return S_ISREG(info->st_mode) ? read_file(path) : Status::failure(ENOMEDIUM);
}

/// Nothing when a pair has no value, which no text of the file could stand for.
std::optional<std::string> render(const PAIR_NODE *pair) {
    std::string text;
    for (; pair; pair = pair->next) {
        if (!pair->value)
            return std::nullopt;
        // A key that was read from an indented line stays one only when it is indented again.
        const char *indent = contains_any({pair->key, 1}, "[;#") ? " " : "";
        text += fmt::format("{}{} = {}\n", indent, static_cast<const char *>(pair->key), pair->value);
    }
    return text;
}

std::optional<std::string> render(const SECT_NODE *section) {
    std::string text;
    for (const SECT_NODE *first = section; section; section = section->next) {
        // A nameless section after the first was read from a "[]" header, and keeps it, or its pairs would
        // be read back as the section's before it. So does a first one without pairs, which would otherwise
        // vanish and leave its name to a later "[]".
        if (const std::string_view name{section->name}; !name.empty() || section != first || !section->pairs)
            text += fmt::format("[{}]\n", name);
        const auto pairs = render(section->pairs);
        if (!pairs)
            return std::nullopt;
        text.append(*pairs) += '\n';
    }
    return text;
}

template <typename Node>
int write_list(FILE *stream, const Node *list) {
    const auto text = stream && list ? render(list) : std::nullopt;
    if (!text)
        return -EINVAL;
    return fputs(text->c_str(), stream) < 0 || fflush(stream) != 0 || ferror(stream) ? -EIO : 0;
}

} // namespace

int Read_Conf_File(const char *path, SECT_NODE **list) {
    const auto text = path && list ? read_regular_file(path) : Status::failure(EINVAL);
    return text ? parse(*text, list) : text.status().code();
}

int Parse_Conf_Cache(char *text, SECT_NODE **list) { return text && list ? parse(text, list) : -EINVAL; }

int Cache_Conf_File(const char *path, char **text) {
    auto content = path && text ? read_regular_file(path) : Status::failure(EINVAL);
    if (!content)
        return content.status().code();
    if (!content->empty() && content->back() != '\n')
        *content += '\n';
    return (*text = malloc_copy(*content)) ? static_cast<int>(content->size()) : -ENOMEM;
}

int Write_Conf_File(const char *path, const SECT_NODE *list) {
    const auto text = path && list ? render(list) : std::nullopt;
    return text ? replace_file(path, *text).code() : -EINVAL;
}

int Update_Conf_File(const char *path, const SECT_NODE *list) { return Write_Conf_File(path, list); }

int Write_Sect_Node(FILE *stream, const SECT_NODE *list) { return write_list(stream, list); }
int Write_Pair_Node(FILE *stream, const PAIR_NODE *pairs) { return write_list(stream, pairs); }

int Get_Conf_String_Pointer(const SECT_NODE *list, const char *section, const char *key, char **value) {
    if (!list || !section || !key || !value)
        return -EINVAL;
    const SECT_NODE *found = find_section(list, section);
    return found ? find_pair(found->pairs, key, value) : -ENOANO;
}

int Get_Pair_String_Buffer(const PAIR_NODE *pairs, const char *key, char **value) {
    return pairs && key && value ? find_pair(pairs, key, value) : -EINVAL;
}

int Get_Conf_String_Value(const SECT_NODE *list, const char *section, const char *key, char *buffer,
                          int *size) {
    char *value = nullptr;
    const int result = buffer && size ? Get_Conf_String_Pointer(list, section, key, &value) : -EINVAL;
    return result == 0 ? copy_value(value, buffer, size) : result;
}

int Get_Pair_String_Value(const PAIR_NODE *pairs, const char *key, char *buffer, int *size) {
    char *value = nullptr;
    const int result = buffer && size ? Get_Pair_String_Buffer(pairs, key, &value) : -EINVAL;
    return result == 0 ? copy_value(value, buffer, size) : result;
}

int Get_Pair_Int64_Value(const PAIR_NODE *pairs, const char *key, int64_t *out) {
    char *value = nullptr;
    const int result = out ? Get_Pair_String_Buffer(pairs, key, &value) : -EINVAL;
    if (result != 0)
        return result;
    if (!value)
        return -EINVAL;
    *out = leading_integer(value);
    return 0;
}

int Get_Pair_Int32_Value(const PAIR_NODE *pairs, const char *key, int32_t *out) {
    int64_t wide = 0;
    if (const int result = out ? Get_Pair_Int64_Value(pairs, key, &wide) : -EINVAL)
        return result;
    *out = static_cast<int32_t>(wide);
    return *out == wide ? 0 : -EOVERFLOW;
}

int Set_Pair_String_Value(PAIR_NODE **pairs, const char *key, const char *value) {
    if (!pairs || !key || (value && !is_value(value)))
        return -EINVAL;
    PAIR_NODE **link = pairs;
    while (*link && (*link)->key != std::string_view{key})
        link = &(*link)->next;
    PAIR_NODE *old = *link;

    // In place when it fits, which keeps the pointers that the getters handed out valid.
    if (old && value && copy_whole_text(old->value, static_cast<long>(std::strlen(old->value)) + 1, value))
        return 0;
    PAIR_NODE *replacement = old ? old->next : nullptr;
    if (value) {
        if (!old && !is_key(key))
            return -EINVAL;
        PAIR_NODE *pair = new_pair(key, value);
        if (!pair)
            return -ENOMEM;
        pair->next = std::exchange(replacement, pair);
    }
    *link = replacement;
    std::free(old);
    return 0;
}

int Set_Pair_Integer_Value(PAIR_NODE **pairs, const char *key, int64_t value) {
    return Set_Pair_String_Value(pairs, key, std::to_string(value).c_str());
}

int Set_Conf_String_Value(SECT_NODE *list, const char *section, const char *key, const char *value) {
    if (!list || !section || !key)
        return -EINVAL;
    if (SECT_NODE *found = find_section(list, section))
        return Set_Pair_String_Value(&found->pairs, key, value);
    if (!value)
        return 0;

    // A nameless section at the end would be read back as more pairs of the one before it.
    SECT_NODE *added = nullptr;
    int result = *section ? Create_Sect_Node(&added, section) : -EINVAL;
    if (result == 0)
        result = Create_Pair_Node(&added->pairs, key, value);
    if (result != 0) {
        std::free(added);
        return result;
    }
    while (list->next)
        list = list->next;
    list->next = added;
    return 0;
}

int Set_Conf_Integer_Value(SECT_NODE *list, const char *section, const char *key, int64_t value) {
    return Set_Conf_String_Value(list, section, key, std::to_string(value).c_str());
}

int Create_Sect_Node(SECT_NODE **node, const char *name) {
    if (!node || !is_section_name(name))
        return -EINVAL;
    return (*node = new_section(name)) ? 0 : -ENOMEM;
}

int Create_Pair_Node(PAIR_NODE **node, const char *key, const char *value) {
    if (!node || !is_key(key) || !is_value(value))
        return -EINVAL;
    return (*node = new_pair(key, value)) ? 0 : -ENOMEM;
}

int Free_Sect_Node(SECT_NODE *list) {
    const int result = list ? 0 : -EINVAL;
    for (const SECT_NODE *section = list; section; section = section->next)
        free_chain(section->pairs);
    free_chain(list);
    return result;
}

int Free_Pair_Node(PAIR_NODE *pairs) {
    const int result = pairs ? 0 : -EINVAL;
    free_chain(pairs);
    return result;
}
