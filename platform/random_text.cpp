#include <ostra/platform/random_text.h>

#include <openssl/rand.h>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The largest multiple of the alphabet's size that a byte holds, so that every character is equally likely.
constexpr unsigned fair_limit = 256 / alphabet.size() * alphabet.size();

} // namespace

int Get_Random_String(char *buffer, int length) {
    if (!buffer || length < 0)
        return -1;
    int filled = 0;
    std::vector<unsigned char> random(static_cast<size_t>(length) + 16);
    while (filled < length) {
        if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1)
            return -1;
        for (const unsigned char byte : random)
            if (filled < length && byte < fair_limit)
                buffer[filled++] = alphabet[byte % alphabet.size()];
    }
    buffer[length] = '\0';
    return 0;
}
