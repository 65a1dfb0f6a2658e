#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ostra::backup {

/// Replaces a job family's lines of the crontab of record, those that hold `marker`, by `lines`, and installs
/// the crontab. The installer's result, or -EIO when the crontab could not be rewritten.
int rewrite_crontab(std::string_view marker, const std::vector<std::string> &lines);

} // namespace ostra::backup
