#include "netservices/render_pptp_server.h"

#include "support/text.h"

#include <algorithm>
#include <fmt/format.h>

namespace ostra {

std::array<int, 4> address_numbers(std::string_view address) {
    std::array<int, 4> numbers{};
    const auto pieces = split(address, '.');
    for (size_t i = 0; i < numbers.size() && i < pieces.size(); ++i)
        numbers[i] = leading_int(pieces[i]);
    return numbers;
}

bool is_plain_host(std::string_view host) {
    return !host.empty() && !host.starts_with('-') && std::all_of(host.begin(), host.end(), [](char c) {
        return is_letter_or_digit(c) || is_one_of(c, ".-:");
    });
}

bool is_option_word(std::string_view text) { return !text.empty() && !contains_any(text, " \t\r\n\"'\\#;"); }

std::optional<PptpServerFiles> render_pptp_server(const PptpServerData &data) {
    if (!is_option_word(data.dns) || (data.broadcast && !is_option_word(data.device)))
        return std::nullopt;
    const auto &ip = data.pool_first;
    PptpServerFiles files;
    std::string &conf = files.pptpd_conf;
    conf = "ppp /usr/sbin/pppd\noption /etc/ppp/options.pptpd\n";
    conf += fmt::format("localip {}.{}.{}.1\n", ip[0], ip[1], ip[2]);
    conf += fmt::format("remoteip {}.{}.{}.{}-{}\n", ip[0], ip[1], ip[2], ip[3], data.pool_last);
    if (data.broadcast)
        conf += fmt::format("bcrelay {}\n", data.device);
    conf += fmt::format("connections {}\n", data.max_clients);
    if (data.debug)
        conf += "debug\n";

    std::string &options = files.options;
    options = "lock\nproxyarp\nname pptpd\n";
    int encryption = data.encryption;
    if (data.authentication == 1) {
        options += "require-pap\nrefuse-mschap-v2\n";
        encryption = 0;
    } else {
        options += "refuse-pap\nrequire-mschap-v2\n";
        if (encryption == 0)
            encryption = 2;
    }
    options += "refuse-chap\nrefuse-mschap\n";
    if (encryption == 1)
        options += "require-mppe\n";
    else if (encryption == 2)
        options += "require-mppe-128\n";
    options += fmt::format("ms-dns {}\n", data.dns);
    options += "dump\nnobsdcomp\nnovj\nnovjccomp\nnologfd\nmtu 1400\nmru 1400\nlcp-echo-failure 3\n"
               "lcp-echo-interval 60\n";
    if (data.debug)
        options += "debug\nlogfile /var/log/pptp.log\n";
    return files;
}

} // namespace ostra
