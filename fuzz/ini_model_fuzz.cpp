#include "core/render_ini_text.h"
#include "fuzz/fuzz.h"

// After any series of changes, the model's text is what the same series of change_ini_text calls leaves, byte
// for byte, and it refuses exactly what they refuse; every read of the model is what find_ini_text_value
// reads of that text, and a missing file stays missing until a key is set.

namespace {

/// Names that the changes meet again and again, among fuzzed ones.
constexpr const char *names[] = {"", "A", "a", "B", " A ", "A]", "k", "K", "x y"};

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const bool exists = input.ConsumeBool();
    std::string text = exists ? input.ConsumeRandomLengthString(1024) : std::string{};
    bool file_exists = exists;
    ostra::IniModel model{text, exists};
    while (input.remaining_bytes() > 0) {
        const std::string section = next_name(input, names), key = next_name(input, names),
                          value = next_text(input);
        switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1: {
            const auto expected =
                ostra::change_ini_text(text, file_exists, section, key.c_str(), value.c_str());
            CHECK(model.change(section, key.c_str(), value.c_str()) == expected.has_value());
            if (expected)
                text = *expected, file_exists = true;
            break;
        }
        case 2: {
            const auto expected = ostra::change_ini_text(text, file_exists, section, key.c_str(), nullptr);
            CHECK(model.change(section, key.c_str(), nullptr) == expected.has_value());
            if (expected)
                text = *expected;
            break;
        }
        case 3: {
            const auto expected = ostra::change_ini_text(text, file_exists, section, nullptr, nullptr);
            CHECK(model.change(section, nullptr, nullptr) == expected.has_value());
            if (expected)
                text = *expected;
            break;
        }
        case 4:
            if (input.ConsumeBool()) {
                model.clear();
                text.clear();
                file_exists = false;
            } else {
                model.create();
                file_exists = true;
            }
            break;
        default:
            CHECK(model.find(section, key) == ostra::find_ini_text_value(text, section, key));
            break;
        }
        CHECK(model.exists() == file_exists);
        CHECK(model.text() == text);
    }
}
