#pragma once

// The header of every fuzzer, which defines `fuzz`. Fuzzers run in a unit like the tests.

#include "support/base64.h"
#include "tests/rig/rig.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

/// The input being tried, which a failed check prints: the unit that libFuzzer saves it in goes with the run.
inline std::string_view fuzzed_input;

[[noreturn]] inline void fail_check(const char *file, int line, const char *condition) {
    std::fprintf(stderr, "%s:%d: %s\ninput in base64: %s\n", file, line, condition,
                 ostra::base64_encode(fuzzed_input).c_str());
    std::abort();
}

#define CHECK(condition) ((condition) ? void() : fail_check(__FILE__, __LINE__, #condition))

void fuzz(FuzzedDataProvider &input);

/// A short text without a NUL.
inline std::string next_text(FuzzedDataProvider &input) {
    return input.ConsumeRandomLengthString(24).c_str();
}

/// Now one of `names`, so that a series of calls meets the same ones again, now a short fuzzed text.
template <size_t count>
std::string next_name(FuzzedDataProvider &input, const char *const (&names)[count]) {
    return input.ConsumeBool() ? names[input.ConsumeIntegralInRange<size_t>(0, count - 1)] : next_text(input);
}

extern "C" [[gnu::visibility("default")]] int LLVMFuzzerInitialize(int *, char ***) {
    rig::require_unit();
    return 0;
}

extern "C" [[gnu::visibility("default")]] int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    fuzzed_input = {reinterpret_cast<const char *>(bytes), size};
    FuzzedDataProvider input{bytes, size};
    fuzz(input);
    return 0;
}
