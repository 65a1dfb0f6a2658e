#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <string>
#include <string_view>
#include <vector>

namespace ostra::backup {

/// Replaces a job family's lines of the crontab of record, those that hold `marker`, by `lines`, and installs
/// the crontab. The installer's result, or -EIO when the crontab could not be rewritten.
int rewrite_crontab(std::string_view marker, const std::vector<std::string> &lines);

} // namespace ostra::backup

namespace ostra::backup {

/// The same in three steps, for the families that export them: a draft of the crontab without the lines
/// that hold `marker`, made afresh in /tmp with mode 0600; a line added to it; the draft installed and
/// removed.
Status make_crontab_draft(std::string_view marker, std::string &path);
Status add_to_crontab_draft(ZString path, std::string_view line);
int install_crontab_draft(ZString path);

} // namespace ostra::backup
