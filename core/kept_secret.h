#pragma once

#include <string>
#include <string_view>

namespace ostra {

/// The stored form of `clear`, encoded with the platform's password encoding under `kind`: `stored` itself
/// when it already encodes exactly that text, else a new encoding, or "" when none can be made. Each encoding
/// draws a new nonce, so a list that is written back whole would otherwise change every stored secret in it.
std::string kept_or_encoded(std::string_view stored, std::string_view clear, int kind);

} // namespace ostra
