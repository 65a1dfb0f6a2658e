/*
 * Writes the target daemon's configuration as text, one block for each target. A block opens with
 * a blank line and the Target line, and its LUN lines and digest lines follow.
 */
#include "storage/render_ietd.h"

#include <fmt/format.h>

namespace ostra::iscsi {

// Mode 1, like other values besides 0 and 2, gives wb.
const char *iet_io_mode(int mode) { return mode == 0 ? "ro" : mode == 2 ? "rw" : "wb"; }

const char *iet_digest(bool on) { return on ? "CRC32C" : "None"; }

std::string render_ietd_conf(const std::string &isns_server, const std::vector<IetTarget> &targets) {
    std::string text;
    if (!isns_server.empty())
        text += fmt::format("iSNSServer {}\n", isns_server);
    for (const IetTarget &target : targets) {
        text += fmt::format("\nTarget {}\n", target.iqn);
        for (const IetTarget::Lun &lun : target.luns)
            text += fmt::format("Lun {} Path={},Type=fileio,IOMode={}\n", lun.position, lun.path,
                                iet_io_mode(lun.io_mode));
        text += fmt::format("HeaderDigest {}\nDataDigest {}\n", iet_digest(target.header_digest),
                            iet_digest(target.data_digest));
    }
    return text;
}

} // namespace ostra::iscsi
