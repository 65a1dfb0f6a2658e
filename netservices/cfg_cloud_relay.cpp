#include "netservices/cloud_relay.h"

#include "built_in.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/text.h"

#include <cstring>
#include <fmt/format.h>
#include <ostra/core/text.h>
#include <ostra/netservices/cloud_ddns.h>
#include <ostra/platform/encoders.h>
#include <ostra/platform/identity.h>

namespace ostra::cloud {

namespace {

constexpr char curl[] = "/sbin/curl";
constexpr char serial_tool[] = "/sbin/get_hwsn";
constexpr char request_template[] = "/tmp/temp.XXXXXX";
constexpr char unknown_serial[] = "--";
constexpr char unknown_mac[] = "000000000509";
constexpr size_t serial_field = 64;
constexpr size_t max_key_text = 255;
constexpr int address_size = 64;
constexpr int digest_size = 33;
constexpr int digest_kind = 100;

constexpr Text serial_number = Key{"Hardware", "serial number", "/var/hw_serial_number"}.as_text();
constexpr Text mac_text = Key{"MAC", "eth0", "/var/MacAddress"}.as_text("00:00:00:00:05:09");
constexpr Text request_word = in_record("Request Word").as_text(built_in::skyrelay_request_word);
constexpr Key server_url = in_record("Server URL");
constexpr Key server_private_url = in_record("Server Private URL");

std::string endpoint_url(Endpoint endpoint) {
    const bool private_request = endpoint == Endpoint::private_requests;
    const auto stored = (private_request ? server_private_url : server_url).find();
    if (stored)
        return *stored;
    return fmt::format("https://{}/cgi-bin/{}", built_in::skyrelay_server_host,
                       private_request ? "privRequest.cgi" : "dnsRequest.cgi");
}

std::string serial() {
    std::string found = serial_number.get();
    if (found.empty()) {
        if (!Command{serial_tool}.run().succeeded())
            return unknown_serial;
        found = serial_number.get();
    }
    if (found.empty() || found == "null" || found.size() >= serial_field)
        return unknown_serial;
    return found;
}

std::string mac() {
    const std::string plain = replace_all(mac_text.get(), ":", "");
    return plain.size() == 12 ? plain : unknown_mac;
}

std::string public_address() {
    if (std::string stored = wan_ip.get(); !stored.empty())
        return stored;
    char address[address_size] = "";
    if (Get_External_IP(address, sizeof address) != 0)
        return "";
    static_cast<void>(wan_ip.set(address));
    return address;
}

std::string request_key(std::string_view serial_text, std::string_view mac_plain) {
    std::string text =
        std::string{serial_text} + request_word.get() + public_address() + std::string{mac_plain};
    text.resize(std::min(text.size(), max_key_text));
    char digest[digest_size] = "";
    if (NAS_Hash_Hex_Ex(text.c_str(), digest, sizeof digest, digest_kind) != 0)
        return "";
    return digest;
}

std::optional<int> post(std::string_view data, Endpoint endpoint) {
    const Outcome answer =
        Command{curl, "-4", "--connect-timeout", "30", "--data", data, "--url", endpoint_url(endpoint)}
            .capture();
    if (!answer.started())
        return std::nullopt;
    return cloud_return_code(answer.output);
}

} // namespace

void ensure_files() {
    for (const char *path : {record_file, ram_file, users_file})
        static_cast<void>(create_if_missing(path, 0644));
}

int store(const Key &key, ZString value) { return key.store(value); }

int store_in_both(ZString name, ZString value) {
    static_cast<void>(in_ram(name).store(value));
    return in_record(name).store(value);
}

Identity identity() {
    Identity found{.serial = serial(), .mac = mac(), .key = ""};
    found.key = request_key(found.serial, found.mac);
    return found;
}

std::optional<std::string> write_request(const FormFields &fields) {
    char path[sizeof request_template];
    std::memcpy(path, request_template, sizeof path);
    if (zavo_mktmpname(path) != 0)
        return std::nullopt;
    if (!write_file(path, render_cloud_request(fields))) {
        static_cast<void>(remove_file(path));
        return std::nullopt;
    }
    return std::string{path};
}

int write_request_to(const FormFields &fields, char *path_out, int size) {
    if (!path_out || size < 1)
        return SKYRELAY_NO_FILE;
    const auto path = write_request(fields);
    if (!path)
        return SKYRELAY_NO_FILE;
    if (!copy_whole_text(path_out, size, *path)) {
        static_cast<void>(remove_file(*path));
        return SKYRELAY_NO_FILE;
    }
    return 0;
}

RequestFile::~RequestFile() {
    if (path_)
        static_cast<void>(remove_file(*path_));
}

std::optional<int> post_file(ZString path, Endpoint endpoint) {
    return post("@" + std::string{path.view()}, endpoint);
}

std::optional<int> post_body(std::string_view body, Endpoint endpoint) { return post(body, endpoint); }

int record_answer(std::optional<int> server_code, bool may_switch_off) {
    int local = SKYRELAY_UNREACHABLE;
    switch (server_code.value_or(-100)) {
    case 0:
        local = 0;
        break;
    case -103:
        local = SKYRELAY_NAME_TAKEN;
        if (may_switch_off)
            static_cast<void>(Enable_ZAVODDNS_Config(0));
        break;
    case -101:
    case -102:
    case -104:
    case -105:
    case -199:
        local = SKYRELAY_REFUSED;
        break;
    case -106:
        local = SKYRELAY_KEY_REFUSED;
        break;
    default:
        break;
    }
    static_cast<void>(Set_ZAVODDNS_Return_And_Update_Time(local));
    return local;
}

int post_update(const char *path, Endpoint endpoint) {
    if (!path || !read_file(path))
        return record_answer(std::nullopt, false);
    return record_answer(post_file(path, endpoint), false);
}

} // namespace ostra::cloud
