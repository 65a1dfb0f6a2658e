#include "core/ipv4_routes.h"

#include "support/file.h"
#include "support/text.h"

namespace ostra {

namespace {

uint32_t hex_field(const std::vector<std::string_view> &fields, size_t at, uint32_t missing) {
    if (at >= fields.size())
        return 0;
    return static_cast<uint32_t>(parse_integer(fields[at], 16).value_or(missing));
}

} // namespace

std::vector<Ipv4Route> ipv4_routes() {
    std::vector<Ipv4Route> routes;
    const std::string table = read_file("/proc/net/route").value_or("");
    std::string_view rest = table;
    take_line(rest);
    while (!rest.empty()) {
        const auto fields = split_words(take_line(rest));
        if (fields.size() < 3)
            continue;
        const int metric = fields.size() > 6 ? static_cast<int>(parse_integer(fields[6]).value_or(0)) : 0;
        routes.push_back({std::string{fields[0]}, hex_field(fields, 1, UINT32_MAX), hex_field(fields, 2, 0),
                          hex_field(fields, 3, 0), metric, hex_field(fields, 7, 0)});
    }
    return routes;
}

} // namespace ostra
