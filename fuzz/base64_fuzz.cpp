#include "fuzz/fuzz.h"

#include <ostra/core.h>

// The buffers are exactly as large as callers are told to make them.
void fuzz(FuzzedDataProvider &input) {
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::vector<char> decoded(bytes.size() / 4 * 3);
    from64tobits(decoded.data(), bytes.c_str());

    std::vector<char> text((bytes.size() + 2) / 3 * 4 + 1);
    CHECK(to64frombits(text.data(), bytes.data(), bytes.size()) == &text.back());
    std::string back(bytes.size(), '\0');
    CHECK(bytes.empty() || from64tobits(back.data(), text.data()) == std::ssize(bytes));
    CHECK(back == bytes);
}
