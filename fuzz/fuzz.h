#pragma once

// The header of every fuzzer, which defines `fuzz`. Fuzzers run in a unit like the tests.

#include "tests/rig/rig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#define CHECK(condition)                                                                                     \
    ((condition) ? void()                                                                                    \
                 : (std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition), std::abort()))

void fuzz(FuzzedDataProvider &input);

/// A short text without a NUL.
inline std::string next_text(FuzzedDataProvider &input) {
    return input.ConsumeRandomLengthString(24).c_str();
}

extern "C" [[gnu::visibility("default")]] int LLVMFuzzerInitialize(int *, char ***) {
    rig::require_unit();
    return 0;
}

extern "C" [[gnu::visibility("default")]] int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    FuzzedDataProvider input{bytes, size};
    fuzz(input);
    return 0;
}
