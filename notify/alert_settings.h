#pragma once

#include "core/keys/main_conf.h"
#include "core/mail.h"
#include "core/setting.h"

// The alert mail's settings that both its setters and its composer read.

namespace ostra::alert {

inline constexpr char section[] = "Alert";

inline constexpr Text recipients = Key{section, "Alert Mail"}.as_text();
inline constexpr Text sender = keys::alert_sender.as_text();
inline constexpr Number plain_text = Key{section, "Plain Text"}.as_number(0);
inline constexpr Text smtp_server = Key{"", "mailhub", ssmtp_conf}.as_text("smtp");

} // namespace ostra::alert
