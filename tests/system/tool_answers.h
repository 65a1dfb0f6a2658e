#pragma once

#include "tests/rig/rig.h"

#include <string>
#include <utility>
#include <vector>

/// Puts a stand-in tool at `path` that answers each request, as "$*" names it, with its text (in which
/// "\n" is a line feed), and every other request with nothing.
inline void tool_answers(const std::string &path,
                         const std::vector<std::pair<std::string, std::string>> &replies, int status = 0) {
    std::string script = "case \"$*\" in\n";
    for (const auto &[request, reply] : replies)
        script += "'" + request + "') printf '%b' '" + reply + "';;\n";
    rig::stand_in(path, {.status = status, .script = script + "esac"});
}
