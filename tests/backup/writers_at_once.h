#pragma once

#include "tests/rig/test.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// Writers of one job list in several processes at once, each adding jobs and renaming every one it added.

namespace writers {

/// Adds a job under the first name and renames it to the second; true when both succeeded.
using AddAndRename = std::function<bool(const std::string &added, const std::string &renamed)>;

/// Three writers, two of them in child processes, each add and rename `each` jobs at once. The names that the
/// list must end with, sorted; the test fails when a writer met a failure.
inline std::vector<std::string> add_and_rename_at_once(int each, const AddAndRename &add_and_rename) {
    const auto writer = [&](const std::string &name) {
        for (int i = 0; i < each; ++i)
            if (!add_and_rename(name + "-new" + std::to_string(i), name + "-" + std::to_string(i)))
                return 1;
        return 0;
    };
    const pid_t children[] = {rig::in_child([&] { return writer("a"); }),
                              rig::in_child([&] { return writer("b"); })};
    EXPECT_EQ(writer("c"), 0);
    for (const pid_t child : children)
        EXPECT_EQ(rig::exit_status_of(child), 0);
    std::vector<std::string> names;
    for (const char *name : {"a", "b", "c"})
        for (int i = 0; i < each; ++i)
            names.push_back(std::string{name} + "-" + std::to_string(i));
    std::ranges::sort(names);
    return names;
}

} // namespace writers
