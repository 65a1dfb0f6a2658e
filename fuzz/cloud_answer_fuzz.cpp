#include "fuzz/fuzz.h"
#include "netservices/render_cloud_request.h"

#include <string>

// The relay service's answer carries its code in the first line that holds "<returnCode>": a number written
// there reads back whatever lines come before it without the tag and whatever follows it, and an answer
// without the tag has no code.

void fuzz(FuzzedDataProvider &input) {
    constexpr std::string_view tag = "<returnCode>";
    const auto without_tag = [&](std::string text) {
        for (size_t at; (at = text.find(tag)) != std::string::npos;)
            text.erase(at, 1);
        return text;
    };
    const std::string before = without_tag(input.ConsumeRandomLengthString(512));
    const int code = input.ConsumeIntegral<int>();
    std::string after = input.ConsumeRandomLengthString(512);
    const std::string lead = input.ConsumeBool() ? std::string{} : std::string{"\t "};
    const std::string rest = input.ConsumeRemainingBytesAsString();

    CHECK(ostra::cloud_return_code(before) == std::nullopt);
    // After the number, a text that cannot be read as more digits.
    if (!after.empty() && after.front() >= '0' && after.front() <= '9')
        after.insert(0, "<");
    const std::string answer = before + "\n" + "<returnCode>" + lead + std::to_string(code) + after;
    CHECK(ostra::cloud_return_code(answer) == code);
    CHECK(ostra::cloud_return_code(before + "\n<returnCode>" + std::to_string(code) + "</returnCode>\n" +
                                   rest) == code);
    (void)ostra::cloud_return_code(rest);
}
