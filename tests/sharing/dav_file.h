#pragma once

#include <ostra/sharing.h>

#include "tests/rig/rig.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <string>

// What the WebDAV tests lay out and look at.

inline constexpr char dav_conf[] = "/etc/config/apache/extra/apache-dav.conf";

/// The text of a share's Location section, without its closing line.
inline std::string location_of(const std::string &share) {
    const std::string text = rig::content(dav_conf);
    const size_t start = text.find(fmt::format("<Location \"/{}\">", share));
    return start == text.npos ? rig::missing : text.substr(start, text.find("</Location>", start) - start);
}

/// Writes the file's fixed head, in the folder that the unit ships, and returns it.
inline std::string create_dav_conf() {
    rig::put_folder("/etc/config/apache/extra");
    EXPECT_EQ(Dav_Create_Conf(), 0);
    return rig::content(dav_conf);
}
