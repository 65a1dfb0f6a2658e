#pragma once

// The header of every test file. Each TEST runs in a unit, and a process, of its own, so it lays out what it
// needs and cleans up nothing; docs/adding-a-setting.md shows a first test. The files of tests/<area>/ make
// the program <area>_tests, and each of its tests is named <area>.<Suite>.<Test> for `make test ONLY=`.

#include "tests/rig/rig.h"

#include <gtest/gtest.h>

/// Asserts on the stand-ins that ran since the last check, in order.
#define EXPECT_COMMANDS(...) EXPECT_EQ(rig::commands(), (rig::Lines{__VA_ARGS__}))
/// Asserts on what the platform journalled since the last check, in order.
#define EXPECT_JOURNAL(...) EXPECT_EQ(rig::journal(), (rig::Lines{__VA_ARGS__}))

/// Asserts that a text holds a piece, or that it does not.
#define EXPECT_HAS(text, piece)                                                                              \
    EXPECT_PRED_FORMAT2(testing::IsSubstring, std::string{piece}, std::string{text})
#define EXPECT_LACKS(text, piece)                                                                            \
    EXPECT_PRED_FORMAT2(testing::IsNotSubstring, std::string{piece}, std::string{text})

#define SKIP_UNLESS_MANY_IDS()                                                                               \
    if (!rig::has_many_ids())                                                                                \
    GTEST_SKIP() << "only root can give a unit several user ids"
