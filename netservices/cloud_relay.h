#pragma once

#include "core/setting.h"
#include "netservices/render_cloud_request.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

// What the cloud relay client's families share: its two settings files, the identity that each request
// carries, and the posting of a request.

namespace ostra::cloud {

/// The file of record, and the working copy in RAM that holds the run-time values.
inline constexpr char record_file[] = "/etc/config/zavoddns.conf";
inline constexpr char ram_file[] = "/var/zavoddns.conf";
inline constexpr char users_file[] = "/etc/config/zddns_users.conf";
inline constexpr char service[] = "ZAVO DDNS Service";

constexpr Key in_record(ZString name) { return Key{service, name, record_file}; }
constexpr Key in_ram(ZString name) { return Key{service, name, ram_file}; }

inline constexpr Switch enabled = in_record("Enable").as_switch(Default::off, OnWhen::boolean);
inline constexpr Switch enabled_in_ram = in_ram("Enable").as_switch(Default::off, OnWhen::boolean);
inline constexpr Text cloud_key = in_record("Cloud Key").as_text();
inline constexpr Text cloud_key_in_ram = in_ram("Cloud Key").as_text();
/// The public address last used in a request key.
inline constexpr Text wan_ip = in_ram("Wan IP").as_text();

/// Creates the settings files and the user file, empty, when they are missing.
void ensure_files();

/// The platform writer's result of writing a key: non-zero on success.
int store(const Key &key, ZString value);
/// Writes a key to the RAM copy and then to the file of record; the result of the latter.
int store_in_both(ZString name, ZString value);

/// Serial number, MAC text and request key, as every request carries them.
struct Identity {
    std::string serial;
    std::string mac;
    std::string key;
};
Identity identity();

/// Writes a request into a new temporary file and returns its path; nothing when it cannot be written.
std::optional<std::string> write_request(const FormFields &fields);
/// The same, handing the path to a caller's buffer: 0, or -207 with no file left behind.
int write_request_to(const FormFields &fields, char *path_out, int size);
/// The same, removing the file when it goes out of scope.
class RequestFile {
public:
    explicit RequestFile(const FormFields &fields) : path_{write_request(fields)} {}
    ~RequestFile();
    RequestFile(const RequestFile &) = delete;
    RequestFile &operator=(const RequestFile &) = delete;

    explicit operator bool() const { return path_.has_value(); }
    const std::string &path() const { return *path_; }

private:
    std::optional<std::string> path_;
};

enum class Endpoint { requests, private_requests };

/// Posts a request file, or a literal body, to the service and returns the code of its answer; nothing
/// when the service cannot be reached or the answer holds no code.
std::optional<int> post_file(ZString path, Endpoint endpoint);
std::optional<int> post_body(std::string_view body, Endpoint endpoint);

/// What a request that registers, releases or updates the name made of the service's answer: the local
/// code, recorded in both files. A name taken by another unit switches the service off when `may_switch_off`.
int record_answer(std::optional<int> server_code, bool may_switch_off);
/// Posts a prepared request file and records the answer; the service stays on. A file that cannot be read
/// counts as an unreachable service.
int post_update(const char *path, Endpoint endpoint);

/// Records for the caller to free, in an array that holds room for at least one more step of ten, as the
/// callers expect of a list that grows; an empty list is an empty array. Null when memory runs out.
template <typename Record>
Record *stepped_array(const std::vector<Record> &records) {
    constexpr size_t step = 10;
    auto *array = static_cast<Record *>(std::calloc((records.size() / step + 1) * step, sizeof(Record)));
    if (array)
        std::copy(records.begin(), records.end(), array);
    return array;
}

} // namespace ostra::cloud
