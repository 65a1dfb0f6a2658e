#pragma once

#include "tests/rig/rig.h"

#include <fmt/format.h>
#include <string>
#include <vector>

// A directory's accounts, served through the name service after the local ones by a small module.

namespace directory_fixture {

inline void install_module() {
    if (rig::present("/etc/directory"))
        return;
    rig::put("/usr/lib/x86_64-linux-gnu/libnss_directory.so.2",
             rig::content(STAND_IN_FOLDER "/libnss_directory.so"), 0755);
    rig::put("/etc/nsswitch.conf", "passwd: files directory\ngroup: files directory\nshadow: files\n");
    rig::put("/etc/directory/group", "");
}

/// Users given as "name:comment", with uids from `first_uid` on and group 100.
inline void serve(const std::vector<std::string> &users, int first_uid = 5000) {
    install_module();
    std::string lines;
    int uid = first_uid;
    for (const std::string &user : users) {
        const size_t colon = user.find(':');
        lines += fmt::format("{}:x:{}:100:{}:/tmp:/bin/sh\n", user.substr(0, colon), uid++,
                             colon == std::string::npos ? "" : user.substr(colon + 1));
    }
    rig::put("/etc/directory/passwd", lines);
}

/// Groups given as lines of /etc/group.
inline void serve_groups(const std::vector<std::string> &groups) {
    install_module();
    std::string lines;
    for (const std::string &entry : groups)
        lines += entry + "\n";
    rig::put("/etc/directory/group", lines);
    if (!rig::present("/etc/directory/passwd"))
        rig::put("/etc/directory/passwd", "");
}

} // namespace directory_fixture
