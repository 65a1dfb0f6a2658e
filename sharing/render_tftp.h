#pragma once

#include <ostra/sharing/tftp.h>
#include <string>

namespace ostra {

/// The TFTP server's settings file for a record, and whether clients may read.
std::string render_tftp(const TFTP_CONF &conf, bool readable);

} // namespace ostra
