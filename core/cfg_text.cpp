#include <ostra/core/text.h>

#include "support/account.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"

using namespace ostra;

namespace {

constexpr auto unknown_id = static_cast<uid_t>(-1);

struct LineStorage {
    char *line = nullptr;
    size_t capacity = 0;
    ~LineStorage() { std::free(line); }
};

} // namespace

int zavo_mktmpname(char *path_template) {
    return path_template && Fd{mkostemp(path_template, O_CLOEXEC)} ? 0 : -1;
}

void erase_char(char *text) {
    const std::string_view trimmed = trim(or_empty(text));
    copy_text(text, std::ssize(trimmed) + 1, trimmed);
}

char *stripe_white_space_tail(char *text) {
    if (text)
        text[trim_right(text, blanks).size()] = '\0';
    return text;
}

char *skip_white_space(const char *text) {
    return text ? const_cast<char *>(trim_left(text, blanks).data()) : nullptr;
}

int string_ended_with_EOL(const char *text) { return or_empty(text).ends_with('\n'); }

int strip_EOL(char *text) {
    const std::string_view line = or_empty(text);
    if (!text || !line.ends_with('\n'))
        return 0;
    text[line.size() - (line.ends_with("\r\n") ? 2 : 1)] = '\0';
    return 1;
}

char *combine_string(const char *first, const char *second) {
    return first && second ? malloc_copy(std::string{first} + second) : nullptr;
}

void Transfer_Special_Char(const char *text, char *out) {
    std::string quoted;
    for (const char c : or_empty(text))
        quoted += {'\\', c};
    copy_text(out, std::ssize(quoted) + 1, quoted);
}

int skip_to_EOL(FILE *stream) {
    for (int c; stream && (c = getc(stream)) != EOF;)
        if (c == '\n')
            return 1;
    return 0;
}

char *get_one_line_of_string(FILE *stream) {
    auto &storage = per_thread<LineStorage>();
    if (!stream || getline(&storage.line, &storage.capacity, stream) < 0)
        return nullptr;
    strip_EOL(storage.line);
    return storage.line;
}

uid_t get_uid_by_name(const char *name) {
    const auto user = find_user(name);
    return user ? user->id : unknown_id;
}

gid_t get_gid_by_name(const char *name) {
    const auto group = find_group(name);
    return group ? group->id : unknown_id;
}

uid_t get_uid_by_name_from_file(const char *name, const char *path) {
    const std::string text = name ? read_file(path).value_or("") : "";
    for (const std::string_view line : split_lines(text)) {
        const auto fields = split(trim_left(line), ':');
        const auto id = fields.size() >= 4 ? parse_integer(fields[2]) : std::nullopt;
        if (id && *id >= 0 && *id < unknown_id && !line.starts_with('#') &&
            equals_ignoring_case(fields[0], name))
            return static_cast<uid_t>(*id);
    }
    return unknown_id;
}

char *to64frombits(char *out, const void *bytes, int length) {
    const std::string text =
        bytes && length > 0 ? base64_encode({static_cast<const char *>(bytes), size_t(length)}) : "";
    return out ? out + copy_text(out, std::ssize(text) + 1, text) : nullptr;
}

int from64tobits(void *out, const char *text) {
    constexpr std::string_view continuation = "+ ";
    std::string_view encoded = or_empty(text);
    if (encoded.starts_with(continuation))
        encoded.remove_prefix(continuation.size());
    const auto bytes = base64_decode(encoded.substr(0, encoded.find('\r')));
    if (!out || encoded.empty() || !bytes)
        return -1;
    return static_cast<int>(bytes->copy(static_cast<char *>(out), bytes->size()));
}
