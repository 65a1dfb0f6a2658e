#pragma once

#include "support/command.h"

// What the platform knows of the unit, and where it puts what it is asked to do. See docs/platform.md.

namespace ostra::platform {

inline constexpr char facts_file[] = "/etc/platform.conf";

/// A fact about the hardware, the cluster, the volumes or the packages; `fallback` is that of a plain unit.
std::string fact(std::string_view section, std::string_view key, std::string_view fallback = "");
int number_fact(std::string_view section, std::string_view key, int fallback = 0);
bool flag_fact(std::string_view section, std::string_view key, bool fallback = false);
/// Stores a fact that a call has changed. Returns 0 or -1.
int remember(std::string_view section, std::string_view key, const Argument &value);

/// Adds one line to the journal: the call's name and its arguments. Returns 0 or -1.
int journal(std::string_view call, const std::vector<Argument> &arguments = {});

} // namespace ostra::platform
