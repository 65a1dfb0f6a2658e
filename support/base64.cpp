#include "support/base64.h"

#include <cstdint>

namespace ostra {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char padding = '=';

// The 24 bits of a group; only its last two characters may be padding.
std::optional<uint32_t> group_bits(std::string_view group) {
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
        const size_t digit = i >= 2 && group[i] == padding ? 0 : alphabet.find(group[i]);
        if (digit == alphabet.npos)
            return std::nullopt;
        bits = bits << 6 | digit;
    }
    return bits;
}

} // namespace

std::string base64_encode(std::string_view bytes) {
    std::string text;
    for (size_t start = 0; start < bytes.size(); start += 3) {
        const std::string_view group = bytes.substr(start, 3);
        uint32_t bits = 0;
        for (size_t i = 0; i < 3; ++i)
            bits = bits << 8 | (i < group.size() ? static_cast<unsigned char>(group[i]) : 0);
        for (size_t i = 0; i < 4; ++i)
            text += i <= group.size() ? alphabet[bits >> (18 - 6 * i) & 0x3f] : padding;
    }
    return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
    std::string bytes;
    for (; !text.empty(); text.remove_prefix(4)) {
        const auto bits = text.size() >= 4 ? group_bits(text) : std::nullopt;
        if (!bits)
            return std::nullopt;
        const int count = text[2] == padding ? 1 : text[3] == padding ? 2 : 3;
        for (int i = 0; i < count; ++i)
            bytes += static_cast<char>(*bits >> (16 - 8 * i));
        if (text[3] == padding)
            break;
    }
    return bytes;
}

} // namespace ostra
