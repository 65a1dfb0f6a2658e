#pragma once

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <ostra/system/clock.h>

// A unit whose sendmail records the mails that it is given, one file each under /tmp/sent.

namespace mail {

inline constexpr char ssmtp_conf[] = "/etc/config/ssmtp/ssmtp.conf";
inline constexpr char sendmail[] = "/usr/sbin/sendmail";
inline constexpr char spool[] = "/tmp/alert_mail_queue";

/// sendmail keeps each mail as /tmp/sent/<n> and ends with `status`.
inline void record_mails(int status = 0) {
    rig::put_folder("/tmp/sent");
    rig::stand_in(sendmail, {.status = status, .script = "cat >/tmp/sent/$(ls /tmp/sent | wc -l)"});
}

/// The mails that sendmail was given, in order.
inline rig::Lines sent() {
    rig::Lines mails;
    for (size_t n = 0; rig::present("/tmp/sent/" + std::to_string(n)); ++n)
        mails.push_back(rig::content("/tmp/sent/" + std::to_string(n)));
    return mails;
}

/// A booted unit named "nas1" at 192.0.2.7, whose sendmail uses `server`. Its clock stands still, so that a
/// mail's date is the one that the test expects.
inline void set_up(const std::string &server = "mail.example") {
    rig::stop_clock(1700000000);
    rig::put(ssmtp_conf, "mailhub=" + server + "\n");
    rig::put("/etc/hosts", "192.0.2.7 nas1\n");
    rig::set("System", "Server Name", "nas1");
    rig::put("/tmp/.boot_done", "");
    record_mails();
}

inline std::string now_text() {
    char text[128];
    Get_Current_Date_Time_Ex(text);
    return text;
}

} // namespace mail
