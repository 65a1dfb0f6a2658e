#include "core/mail.h"

#include "core/setting.h"
#include "support/command.h"
#include "support/fd.h"

namespace ostra {
namespace {

constexpr Text smtp_user = Key{"", "AuthUser", ssmtp_conf}.as_text();

} // namespace

int sendmail_file(ZString path) {
    const Fd mail = open_fd(path, O_RDONLY);
    if (!mail)
        return -1;
    Command sendmail{"/usr/sbin/sendmail"};
    if (const std::string user = smtp_user.get(); !user.empty())
        sendmail.add("-au" + user);
    return sendmail.add("-t").input_from(mail.get()).run().wait_status();
}

} // namespace ostra
