#pragma once

#include "support/zstring.h"

// Mail through the unit's sendmail, whose configuration is written outside this library.

namespace ostra {

inline constexpr char ssmtp_conf[] = "/etc/config/ssmtp/ssmtp.conf";

/// Hands the mail in `path`, headers and all, to /usr/sbin/sendmail with "-t" and, when sendmail's
/// configuration names an SMTP user, "-au" and the user; sendmail reads the password from its
/// configuration itself. Returns the raw wait status, or -1 when sendmail could not be started.
int sendmail_file(ZString path);

} // namespace ostra
