#pragma once

#include <array>
#include <optional>
#include <string>

namespace ostra {

/// What the PPTP server's files are made of.
struct PptpServerData {
    std::array<int, 4> pool_first{}; ///< the four numbers of the pool's first address
    int pool_last = 0;               ///< the last number of its last address
    std::string device;              ///< the interface whose broadcasts are relayed
    bool broadcast = false;
    int max_clients = 0;
    bool debug = false;
    int authentication = 0; ///< 1 PAP, else MS-CHAPv2
    int encryption = 0;     ///< 0 none, 1 MPPE, 2 MPPE 128-bit
    std::string dns;        ///< the name server handed to clients
};

struct PptpServerFiles {
    std::string pptpd_conf;
    std::string options;
};

/// The four numbers of a dotted address; a missing or empty piece is 0.
std::array<int, 4> address_numbers(std::string_view address);

/// The texts of "pptpd.conf" and "options.pptpd"; nothing when the device or the name server cannot stand
/// as one word.
std::optional<PptpServerFiles> render_pptp_server(const PptpServerData &data);

/// True for a plain host name or address that does not begin with "-": pppd unquotes its pty line and a
/// shell reads it again, so nothing else may stand there.
bool is_plain_host(std::string_view host);

/// True for a text that can stand as one word of a pppd or OpenVPN option line.
bool is_option_word(std::string_view text);

} // namespace ostra
