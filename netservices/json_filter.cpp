#include "netservices/json_filter.h"

#include "support/fd.h"
#include "support/file.h"

#include <unistd.h>

namespace ostra {

namespace {

constexpr char json_filter[] = "/usr/local/sbin/jq";

} // namespace

std::optional<std::string> filtered_first_line(const Command &tool, std::string_view filter) {
    const Outcome answer = tool.capture();
    TemporaryFile input{"/tmp/.jq_inputXXXXXX"};
    if (!input || !write_all(input.fd(), answer.output) || lseek(input.fd(), 0, SEEK_SET) != 0)
        return std::nullopt;
    const Outcome filtered = Command{json_filter, "-r", filter}.input_from(input.fd()).capture();
    if (!filtered.started())
        return std::nullopt;
    return filtered.first_line();
}

} // namespace ostra
