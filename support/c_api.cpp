#include "support/c_api.h"

#include <cstdio>

namespace ostra {

int copy_text(char *buffer, long size, std::string_view text) {
    if (!buffer || size <= 0)
        return -1;
    text = text.substr(0, size - 1);
    if (!text.empty())
        std::memmove(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<int>(text.size());
}

bool copy_whole_text(char *buffer, long size, std::string_view text) {
    return static_cast<long>(text.size()) < size && copy_text(buffer, size, text) >= 0;
}

char *malloc_copy(std::string_view text) {
    char *copy = allocate<char>(text.size() + 1);
    copy_text(copy, static_cast<long>(text.size()) + 1, text);
    return copy;
}

std::vector<const char *> texts_until_null(va_list arguments) {
    std::vector<const char *> texts;
    while (const char *text = va_arg(arguments, const char *))
        texts.push_back(text);
    return texts;
}

std::string printf_text(const char *format, va_list arguments) {
    char *text = nullptr;
    const int length = format ? vasprintf(&text, format, arguments) : -1;
    if (length < 0)
        return {};
    const Malloced<char> owner{text};
    return {text, static_cast<size_t>(length)};
}

} // namespace ostra
