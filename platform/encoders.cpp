#include <ostra/platform/encoders.h>

#include "platform/file_hold.h"
#include "support/base64.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/replace_file.h"

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace ostra;
using namespace ostra::platform;

// An encoded password is `marker` and the base64 text of nonce, ciphertext and tag of AES-256-GCM.
// The kind is authenticated with it.

namespace {

constexpr char key_file[] = "/etc/config/.unit_key";
constexpr std::string_view marker = "$o1$";
constexpr size_t key_size = 32;
constexpr size_t nonce_size = 12;
constexpr size_t tag_size = 16;

enum Direction { decipher = 0, encipher = 1 };

unsigned char *bytes(std::string &text) { return reinterpret_cast<unsigned char *>(text.data()); }
const unsigned char *bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

std::optional<std::string> random_bytes(size_t count) {
    std::string random(count, '\0');
    return RAND_bytes(bytes(random), static_cast<int>(count)) == 1 ? std::optional{random} : std::nullopt;
}

std::optional<std::string> stored_key() {
    const auto key = read_file(key_file);
    return key && key->size() == key_size ? std::optional{*key} : std::nullopt;
}

// A key file that is there but unusable is never replaced: every stored password depends on it.
std::optional<std::string> stored_or_new_key() {
    if (auto key = stored_key())
        return key;
    const FileHold hold{key_file, LockMode::exclusive};
    if (hold && file_info(key_file).error() == ENOENT)
        if (const auto key = random_bytes(key_size))
            // Whether the key was written is read back from the file itself.
            static_cast<void>(replace_file(key_file, *key, owner_only));
    return stored_key();
}

/// Transforms `data` in place, and makes or checks `tag`.
bool run_cipher(Direction direction, std::string_view key, std::string_view nonce, int kind,
                std::string &data, std::string &tag) {
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> owner{EVP_CIPHER_CTX_new(),
                                                                                EVP_CIPHER_CTX_free};
    EVP_CIPHER_CTX *cipher = owner.get();
    std::string label = std::to_string(kind);
    int length = 0;
    return cipher &&
           EVP_CipherInit_ex(cipher, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce), direction) == 1 &&
           EVP_CipherUpdate(cipher, nullptr, &length, bytes(label), static_cast<int>(label.size())) == 1 &&
           EVP_CipherUpdate(cipher, bytes(data), &length, bytes(data), static_cast<int>(data.size())) == 1 &&
           (direction == encipher ||
            EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_SET_TAG, tag_size, tag.data()) == 1) &&
           EVP_CipherFinal_ex(cipher, bytes(data) + data.size(), &length) == 1 &&
           (direction == decipher ||
            EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, tag_size, tag.data()) == 1);
}

} // namespace

char *Password_Encode(const char *clear, int length, int kind) {
    if (!clear || length < 0)
        return nullptr;
    const auto key = stored_or_new_key();
    const auto nonce = random_bytes(nonce_size);
    std::string data(clear, length);
    std::string tag(tag_size, '\0');
    if (!key || !nonce || !run_cipher(encipher, *key, *nonce, kind, data, tag))
        return nullptr;
    return malloc_copy(std::string{marker} + base64_encode(*nonce + data + tag));
}

char *Password_Decode(const char *encoded, int length, int kind) {
    const std::string_view text = encoded && length > 0 ? std::string_view(encoded, length) : "";
    const auto sealed = text.starts_with(marker) ? base64_decode(text.substr(marker.size())) : std::nullopt;
    if (!sealed || sealed->size() < nonce_size + tag_size ||
        base64_encode(*sealed) != text.substr(marker.size()))
        return nullptr;
    const auto key = stored_key();
    std::string data = sealed->substr(nonce_size, sealed->size() - nonce_size - tag_size);
    std::string tag = sealed->substr(sealed->size() - tag_size);
    return key && run_cipher(decipher, *key, *sealed, kind, data, tag) ? malloc_copy(data) : nullptr;
}

int NAS_Hash_Hex_Ex(const char *text, char *out, int size, int kind) {
    if (!text || !out || size < 33 || kind != 100)
        return -1;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text, strlen(text), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        return -1;
    constexpr char hex_digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        out[2 * i] = hex_digits[digest[i] >> 4];
        out[2 * i + 1] = hex_digits[digest[i] & 0xf];
    }
    out[32] = '\0';
    return 0;
}

int b64_Encode_Ex(const unsigned char *bytes, int length, char *out, int size) {
    if (!bytes || length < 0 || !out || size <= 0)
        return -1;
    const std::string text =
        base64_encode({reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)});
    if (text.size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

int b64_Decode_Ex(const char *text, int length, unsigned char *out, int size) {
    if (!text || length < 0 || !out || size < 0)
        return -1;
    std::string_view encoded{text, static_cast<size_t>(length)};
    while (encoded.ends_with('\n') || encoded.ends_with('\r'))
        encoded.remove_suffix(1);
    const auto bytes = base64_decode(encoded);
    if (!bytes || bytes->size() > static_cast<size_t>(size))
        return -1;
    std::copy(bytes->begin(), bytes->end(), out); // bytes, without a NUL
    return static_cast<int>(bytes->size());
}
