#include "netservices/render_openvpn.h"

#include "netservices/render_pptp_server.h"
#include "support/text.h"

#include <fmt/format.h>

namespace ostra {
namespace {

bool is_tcp(std::string_view protocol) { return starts_with_ignoring_case(protocol, "tcp"); }

std::string cipher_lines(int encryption) {
    if (encryption == 0)
        return "cipher none\n";
    return fmt::format("cipher {}\ntls-cipher {}\n", openvpn_cipher(encryption), openvpn_tls_ciphers);
}

} // namespace

std::string openvpn_cipher(int encryption) {
    if (encryption == 0)
        return "none";
    return encryption == 2 ? "AES-256-CBC" : "AES-128-CBC";
}

std::optional<std::string> render_openvpn_server(const OpenvpnServerData &data) {
    if (!is_option_word(data.pool_first) || !is_option_word(data.pool_last) || !is_option_word(data.dns))
        return std::nullopt;
    const auto pool = address_numbers(data.pool_first);
    std::string text = fmt::format("port {}\n", data.port < 1 ? 1194 : data.port);
    text += is_tcp(data.protocol) ? "proto tcp\n" : "proto udp\n";
    text += "dev tun\nca /etc/openvpn/keys/ca.crt\ncert /etc/openvpn/keys/myserver.crt\n"
            "key /etc/openvpn/keys/myserver.key\nauth-user-pass-verify /usr/sbin/vpn_check_account via-env\n"
            "client-cert-not-required\nusername-as-common-name\nno-name-remapping\n"
            "dh /etc/openvpn/keys/dh1024.pem\n";
    text += fmt::format("server {}.{}.{}.0 255.255.255.0 nopool\n", pool[0], pool[1], pool[2]);
    text += fmt::format("ifconfig-pool {} {}\nifconfig-pool-persist /var/log/ipp.txt\n", data.pool_first,
                        data.pool_last);
    if (data.redirect_gateway)
        text += "push \"redirect-gateway def1\"\n";
    text += fmt::format("push \"dhcp-option DNS {}\"\n", data.dns);
    text += "client-to-client\nduplicate-cn\nkeepalive 10 60\nreneg-sec 0\n";
    text += cipher_lines(data.encryption);
    if (data.compress == 1)
        text += "comp-lzo\n";
    const bool clients_in_range = data.max_clients >= 1 && data.max_clients <= 30;
    text += fmt::format("max-clients {}\n", clients_in_range ? data.max_clients : 5);
    text += "client-connect /etc/openvpn/connect.sh\nclient-disconnect /etc/openvpn/disconnect.sh\n";
    text += fmt::format("management localhost {}\n", data.management_port < 1 ? 7505 : data.management_port);
    text += "persist-key\npersist-tun\nstatus /var/log/openvpn-status.log\n#log /tmp/openvpn.log\nverb 3\n";
    return text;
}

std::optional<std::string> render_openvpn_client(const OpenvpnClientData &data) {
    if (!is_option_word(data.server))
        return std::nullopt;
    std::string text = fmt::format("client\ndev tun{}\nscript-security 3\n", 2000LL + data.number);
    text += is_tcp(data.protocol) ? "proto tcp\n" : "proto udp\nexplicit-exit-notify 1\n";
    // Two blanks on each side of the address, as clients have always been given it.
    text += data.port < 1 ? fmt::format("remote {} 1194\n", data.server)
                          : fmt::format("remote  {}  {}\n", data.server, data.port);
    text += "resolv-retry infinite\nnobind\n";
    text += data.bundle ? "ca ca.crt\nauth-user-pass\n"
                        : "ca /etc/openvpn/ca.crt\nauth-user-pass /etc/openvpn/openvpn_client_login.txt\n";
    text += "reneg-sec 0\n" + cipher_lines(data.encryption);
    if (data.compress == 1)
        text += "comp-lzo\n";
    if (data.bundle) {
        if (data.debug)
            text += "log /tmp/openvpn.log\n";
        return text;
    }
    text += fmt::format("writepid /var/run/openvpn.client{}.pid\n", data.number);
    text += "up /etc/openvpn/openvpn_up\ndown /etc/openvpn/openvpn_down\ndaemon openvpn-client\n";
    if (data.debug)
        text += "log /tmp/openvpn_client.log\nverb 3\n";
    return text;
}

std::string render_openvpn_readme(std::string_view server) {
    const std::string rule(93, '=');
    const std::string replace =
        fmt::format("Edit openvpn.ovpn and replace OPENVPN_SERVER_IP({}) with openvpn server IP.", server);
    const std::string lines[] = {
        "To set up a client of OpenVPN on Windows :",
        "1. Get the OpenVPN client for Windows at https://openvpn.net/community-downloads/ and install it.",
        "2. Download the configuration file and the certificate (openvpn.zip) from the NAS; unpack them.",
        "3. " + replace,
        "4. Put ca.crt and openvpn.ovpn into the OpenVPN client's folder C:\\Program Files\\OpenVPN\\config.",
        "5. Run the OpenVPN client as administrator.",
        "6. Let the client through the Windows firewall, and forward the server's port on your router.",
        "7. Connect, and log in with your NAS user name and password.",
        rule,
        "To set up a client of OpenVPN on Linux :",
        "1. Install the OpenVPN client from your distribution (see https://community.openvpn.net/).",
        "2. Download the configuration file and the certificate (openvpn.zip) from the NAS; unpack them.",
        "3. " + replace,
        "4. Put ca.crt and openvpn.ovpn into the client's configuration folder, such as /etc/openvpn.",
        "5. Run: openvpn --config openvpn.ovpn",
        "6. Log in with your NAS user name and password.",
        rule,
        "To set up a client of OpenVPN on MAC :",
        "1. Get an OpenVPN client for macOS at https://openvpn.net/client-connect-vpn-for-mac-os/.",
        "2. Download the configuration file and the certificate (openvpn.zip) from the NAS; unpack them.",
        "3. " + replace,
        "4. Put ca.crt and openvpn.ovpn into the client's configuration folder, or import openvpn.ovpn.",
        "5. Connect with the client.",
        "6. Log in with your NAS user name and password.",
    };
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace ostra
