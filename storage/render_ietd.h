#pragma once

#include <string>
#include <vector>

namespace ostra::iscsi {

/// A target of the older model as the target daemon's file shows it.
struct IetTarget {
    struct Lun {
        int position; ///< in the target's list, from 0
        std::string path;
        int io_mode; ///< 0 read-only, 2 read-write, else write-back
    };
    std::string iqn;
    std::vector<Lun> luns;
    bool header_digest;
    bool data_digest;
};

/// The IO mode's word of the target daemon: "ro", "rw" or "wb".
const char *iet_io_mode(int mode);
/// The digest's word: "CRC32C" when on, else "None".
const char *iet_digest(bool on);

/// "/etc/ietd.conf": the iSNS server's line when there is a server, then each target with its LUNs and
/// digests.
std::string render_ietd_conf(const std::string &isns_server, const std::vector<IetTarget> &targets);

} // namespace ostra::iscsi
