#include "core/kept_secret.h"

#include "support/c_api.h"

#include <ostra/platform/encoders.h>

namespace ostra {

std::string kept_or_encoded(std::string_view stored, std::string_view clear, int kind) {
    std::string stored_text{stored};
    const std::string clear_text{clear};
    const Malloced<char> was{
        Password_Decode(stored_text.c_str(), static_cast<int>(stored_text.size()), kind)};
    if (was && std::string_view{was.get()} == clear)
        return stored_text;
    const Malloced<char> sealed{
        Password_Encode(clear_text.c_str(), static_cast<int>(clear_text.size()), kind)};
    return sealed ? std::string{sealed.get()} : std::string{};
}

} // namespace ostra
