#pragma once

#include <optional>
#include <string>

namespace ostra {

/// What the OpenVPN server's configuration is made of.
struct OpenvpnServerData {
    int port = 0;
    std::string protocol; ///< "tcp" in any letter case, else UDP
    std::string pool_first;
    std::string pool_last;
    bool redirect_gateway = false;
    std::string dns;
    int encryption = 0;
    int compress = 0;
    int max_clients = 0;
    int management_port = 0;
};

/// What a client configuration is made of: for the download bundle, or for a client profile.
struct OpenvpnClientData {
    bool bundle = false;
    int number = 0; ///< the profile's number
    std::string protocol;
    std::string server;
    int port = 0;
    int encryption = 0;
    int compress = 0;
    bool debug = false;
};

/// The text of "server.conf"; nothing when an address or the name server cannot stand as one word.
std::optional<std::string> render_openvpn_server(const OpenvpnServerData &data);
/// The text of a client configuration; nothing when the server's address cannot stand as one word.
std::optional<std::string> render_openvpn_client(const OpenvpnClientData &data);
/// The read-me of the bundle, with CR LF line ends, naming the server's address.
std::string render_openvpn_readme(std::string_view server);

/// The cipher lines of an encryption code.
std::string openvpn_cipher(int encryption);
inline constexpr char openvpn_tls_ciphers[] =
    "TLS-SRP-SHA-RSA-WITH-3DES-EDE-CBC-SHA:TLS-DHE-RSA-WITH-AES-128-CBC-SHA:TLS-DHE-RSA-WITH-AES-256-CBC-SHA";

} // namespace ostra
