/*
 * Runs small scripts and tools through Command and checks both forms of the status, the captured
 * output, and how children start and are waited for. Several tests first put the caller in an
 * awkward state, since a child inherits part of it.
 */
#include "support/command.h"

#include "support/fd.h"
#include "tests/rig/test.h"

#include <csignal>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostra;

TEST(Command, ReportsEachEndInBothForms) {
    rig::put("/bin/plain", "exit $1\n", 0755);
    rig::put("/bin/data", "", 0644);
    // A command that cannot start has exit status 1, while its wait status holds 127 for absent
    // and 126 for not executable.
    const struct {
        Command command;
        int exit_status, wait_status;
    } cases[] = {
        {{"true"}, 0, 0},
        {{"/bin/plain", 7}, 7, 7 << 8},
        {{"/bin/sh", "-c", "kill -9 $$"}, 128 + 9, 9},
        {{"/bin/absent"}, 1, 127 << 8},
        {{"/bin/data"}, 1, 126 << 8},
    };
    for (const auto &[command, exit_status, wait_status] : cases) {
        EXPECT_EQ(command.run().exit_status(), exit_status);
        EXPECT_EQ(command.run().wait_status(), wait_status);
    }
}

TEST(Command, PassesArgumentsLiterallyAndNothingElse) {
    // dup() sets no close-on-exec flag; if inherited, this descriptor would be listed besides 0 to
    // 2 and the 3 that ls opens.
    const Fd leaked{dup(0)};
    EXPECT_EQ((Command{"echo", "|", "&", "$HOME;"}.capture().output), "| & $HOME;\n");
    EXPECT_EQ((Command{"ls", "/proc/self/fd"}.capture().output), "0\n1\n2\n3\n");
    Command script{"/bin/sh", "-c", "echo $HOME $PWD; echo oops >&2"};
    EXPECT_EQ(script.environment("HOME", "/x").in_folder("/tmp").capture_with_errors().output,
              "/x /tmp\noops\n");
}

TEST(Command, CapturesForACallerWithoutStandardStreams) {
    EXPECT_EQ(
        rig::exit_status_of(rig::in_child([] {
            closefrom(0);
            return Command{"/bin/sh", "-c", "echo a; echo b >&2"}.capture_with_errors().output != "a\nb\n";
        })),
        0);
}

TEST(Command, StopsReadingAfterTheFirstLine) {
    // An ignored signal stays ignored across exec, so the child needs SIGPIPE back at its default
    // to die of it.
    signal(SIGPIPE, SIG_IGN);
    const Outcome endless = Command{"/bin/sh", "-c", "while :; do echo first; done"}.capture_first_line();
    EXPECT_EQ(endless.output, "first\n");
    EXPECT_EQ(endless.exit_status(), 128 + SIGPIPE);
    EXPECT_EQ((Command{"printf", "no end"}.capture_first_line().output), "no end");
}

TEST(Command, WaitsThroughSignals) {
    // Without SA_RESTART each alarm, one every 5 ms, can break off the wait with EINTR.
    struct sigaction interrupting = {};
    interrupting.sa_handler = [](int) {};
    sigaction(SIGALRM, &interrupting, nullptr);
    const itimerval often{{0, 5000}, {0, 5000}};
    setitimer(ITIMER_REAL, &often, nullptr);
    EXPECT_EQ((Command{"/bin/sh", "-c", "sleep 0.05; exit 4"}.run().exit_status()), 4);
    signal(SIGALRM, SIG_IGN);
    // The kernel now reaps children itself and leaves no status to collect, so even false reports
    // 0.
    signal(SIGCHLD, SIG_IGN);
    EXPECT_EQ(Command{"false"}.run().exit_status(), 0);
}

TEST(Command, DetachesIntoASessionWithoutAZombie) {
    // Fields 1 and 6 of stat are process and session, equal in a session leader. The mv makes the
    // report appear whole.
    const char *report = "set -- $(cat /proc/$$/stat); [ $1 = $6 ] && grep SigBlk /proc/self/status >/tmp/a "
                         "&& mv /tmp/a /tmp/b";
    EXPECT_TRUE((Command{"/bin/sh", "-c", report}.detach().succeeded()));
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    ASSERT_TRUE(rig::eventually([] { return rig::present("/tmp/b"); }));
    EXPECT_EQ(rig::content("/tmp/b"), "SigBlk:\t0000000000000000\n");
    EXPECT_FALSE(Command{"/bin/absent"}.detach().started());
}
