#pragma once

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Crossing the boundary to C callers: their buffers, their records and the memory that they free.

namespace ostra {

/// A caller's text; empty for NULL.
constexpr std::string_view or_empty(const char *text) { return text ? text : ""; }

/// The text in a record's field, which a caller may have filled to the brim without a NUL.
template <size_t size>
std::string_view field_text(const char (&field)[size]) {
    return {field, strnlen(field, size)};
}

/// The text in a record's field that a caller must have ended with a NUL; nothing when it fills the field to
/// the brim, since its end is then unknown and writing it would store what the caller did not mean.
/// Every reader of a text that a record hands in goes through this.
inline std::optional<std::string_view> record_text(const char *field, size_t size) {
    if (!field)
        return std::nullopt;
    const size_t length = strnlen(field, size);
    return length < size ? std::optional<std::string_view>{std::string_view{field, length}} : std::nullopt;
}

template <size_t size>
std::optional<std::string_view> record_text(const char (&field)[size]) {
    return record_text(field, size);
}

/// The same for a text that goes into one line of a file: nothing when it holds a line end.
template <size_t size>
std::optional<std::string_view> record_line(const char (&field)[size]) {
    const auto text = record_text(field, size);
    return text && text->find_first_of("\r\n") == std::string_view::npos ? text : std::nullopt;
}

/// Copies as much of `text` as fits, and a NUL. Returns the length copied, or -1 when there is no buffer.
int copy_text(char *buffer, long size, std::string_view text);

template <size_t size>
int copy_text(char (&field)[size], std::string_view text) {
    return copy_text(field, size, text);
}

/// Copies `text` and a NUL only when both fit.
bool copy_whole_text(char *buffer, long size, std::string_view text);

template <size_t size>
bool copy_whole_text(char (&field)[size], std::string_view text) {
    return copy_whole_text(field, size, text);
}

/// Fills an output that the caller may have left NULL.
template <typename T, typename Value>
void store(T *output, Value value) {
    if (output)
        *output = static_cast<T>(value);
}

struct Free {
    void operator()(void *memory) const { std::free(memory); }
};
/// Owns memory that came from malloc.
template <typename T>
using Malloced = std::unique_ptr<T, Free>;

/// Zeroed records for the caller to free; null when memory runs out.
template <typename T>
T *allocate(size_t count = 1) {
    return static_cast<T *>(std::calloc(count, sizeof(T)));
}

/// A copy for the caller to free; null when memory runs out.
char *malloc_copy(std::string_view text);

/// Gives the caller an array to free, NULL when it is empty. Returns its length, or -1 on failure.
template <typename T>
int hand_over(const std::vector<T> &records, T **array) {
    if (!array)
        return -1;
    *array = records.empty() ? nullptr : allocate<T>(records.size());
    if (!*array)
        return records.empty() ? 0 : -1;
    std::memcpy(*array, records.data(), records.size() * sizeof(T));
    return static_cast<int>(records.size());
}

/// The same for records that hold just a `name`. A name that does not fit is left out, since its
/// beginning could name something else.
template <typename T, typename Names>
int hand_over_names(const Names &names, T **array) {
    std::vector<T> records;
    for (const auto &name : names)
        if (T record{}; copy_whole_text(record.name, name))
            records.push_back(record);
    return hand_over(records, array);
}

/// Frees a chain of malloc'ed nodes that are linked by `next`.
template <typename Node>
void free_chain(Node *node) {
    while (node) {
        Node *next = node->next;
        std::free(node);
        node = next;
    }
}

/// The remaining texts of a variable argument list that ends with NULL.
std::vector<const char *> texts_until_null(va_list arguments);

/// What vprintf would print.
[[gnu::format(printf, 1, 0)]] std::string printf_text(const char *format, va_list arguments);

} // namespace ostra
