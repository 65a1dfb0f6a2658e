#include "tests/rig/test.h"

#include <sys/time.h>
#include <unistd.h>

TEST(Unit, CannotReachTheMachine) {
    EXPECT_EQ(getppid(), 1);
    EXPECT_EQ(getsid(0), 1);
    timeval now{};
    gettimeofday(&now, nullptr);
    EXPECT_EQ(settimeofday(&now, nullptr), -1);
    EXPECT_NE(access("/proc/sys/kernel/panic", W_OK), 0);
    EXPECT_NE(access("/.unit/sys/kernel", W_OK), 0);
    EXPECT_NE(access("/proc/self/exe", W_OK), 0);
    EXPECT_EQ(rig::names_in("/sys"), rig::Lines{});
    EXPECT_EQ(rig::shell("ip -o link show up | cut -d: -f2").output, " lo\n");
}

TEST(Unit, RecordsStandInsWithTheirArguments) {
    rig::stand_in("/bin/hostname", {.status = 3, .output = "it's\n"});
    const auto ran = rig::shell("hostname 'a b' '' c");
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.output, "it's\n");
    EXPECT_COMMANDS("/bin/hostname 'a b' '' c");
    // The check above used up the record, so no command is left here.
    EXPECT_COMMANDS();
}
