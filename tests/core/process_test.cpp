#include <ostra/core.h>

#include "tests/rig/test.h"

#include <atomic>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>

namespace {

constexpr char out[] = "/tmp/out";
constexpr char run_log[] = "/tmp/log";

std::string next_line(FILE *stream) {
    const char *line = get_one_line_of_string(stream);
    return line ? line : rig::missing;
}

} // namespace

TEST(Runner, GivesTheExitStatusAndAppendsTheStreams) {
    EXPECT_EQ(zavo_system("true", nullptr), 0);
    EXPECT_EQ(zavo_system("absent", nullptr), 1);
    EXPECT_EQ(zavo_system("sh", "-c", "kill $$", nullptr), 128 + SIGTERM);
    rig::put(out, "0\n");
    EXPECT_EQ(zavo_exec(out, out, nullptr, "sh", "-c", "echo 1; echo 2 >&2; exit 3", nullptr), 3);
    const char *argv[] = {"ignored", "||", "&x", nullptr};
    EXPECT_EQ(zavo_exec_v(out, "/absent/err", nullptr, "echo", argv), 0);
    EXPECT_EQ(rig::content(out), "0\n1\n2\n|| &x\n");

    const char *count[] = {"wc", "-l", nullptr};
    EXPECT_EQ(zavo_exec_v2(out, "/tmp/count", nullptr, nullptr, O_WRONLY | O_CREAT, 0, "wc", count), 0);
    EXPECT_EQ(rig::content("/tmp/count"), "4\n");
    EXPECT_EQ(rig::mode_of("/tmp/count"), 0754);
}

TEST(Runner, JoinsStagesButNeverFeedsAnInterpreter) {
    EXPECT_EQ(zavo_exec_pipe(out, nullptr, "sh", "-c", "echo ab", "|", "tr", "a", "x", "|", "tr", "b", "y",
                             nullptr),
              0);
    EXPECT_EQ(zavo_exec_pipe(out, nullptr, "echo", "exit 5", "|", "dash", nullptr), 5);
    for (const char *interpreter : {"sh", "/usr/bin/python3"}) {
        EXPECT_EQ(zavo_exec(out, nullptr, run_log, "echo", "echo z", "|", interpreter, nullptr), 1);
        EXPECT_HAS(rig::content(run_log),
                   "[WARN] [2] insecure exec pipeline " + std::string{interpreter} + "\n");
    }
    EXPECT_EQ(zavo_exec_pipe(out, nullptr, "echo", "echo z", "|", "sh", "|", "cat", nullptr), 0);
    EXPECT_EQ(rig::content(out), "xy\n");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(Runner, RefusesInterpretersInEveryThreadAndForkedChild) {
    // The check is made ready by whichever comes first, maybe a child forked while a thread makes it.
    const auto refused = [] {
        return zavo_exec_pipe(nullptr, nullptr, "echo", "exit 5", "|", "sh", nullptr) == 1;
    };
    std::atomic<int> wrong = 0;
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread)
            threads.emplace_back([&] {
                for (int round = 0; round < 5; ++round)
                    wrong += !refused();
            });
        for (int round = 0; round < (rig::forks_beside_threads ? 5 : 0); ++round)
            EXPECT_EQ(rig::exit_status_of(rig::in_child([&] { return refused() ? 0 : 1; })), 0);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(zavo_exec_pipe(nullptr, nullptr, "echo", "exit 5", "|", "dash", nullptr), 5);
}

TEST(Runner, DetachesAndMarksTheCallersVector) {
    rig::stand_in("/bin/tool", {.status = 9});
    const char *argv[] = {"true", "|", "/bin/tool", "a", "&", "b", nullptr};
    EXPECT_EQ(zavo_execvp(-1, -1, -1, nullptr, argv), 0);
    EXPECT_STREQ(argv[1], "&");
    EXPECT_EQ(argv[4], nullptr);
    EXPECT_EQ(rig::await_commands(1), rig::Lines{"/bin/tool a"});

    EXPECT_EQ(zavo_exec(nullptr, nullptr, run_log, "&", nullptr), -1);
    EXPECT_EQ(rig::content(run_log), "[WARN] [2] cannot execvp NULL command\n");
    EXPECT_EQ(zavo_execvp(-1, -1, -1, nullptr, nullptr), -1);
}

TEST(Popen, ReadsWritesAndDoesBoth) {
    FILE *stream = zavo_popen_pipe("echo", "x", "|", "tr", "x", "y", nullptr);
    EXPECT_EQ(next_line(stream), "y");
    EXPECT_EQ(next_line(stream), rig::missing);
    EXPECT_EQ(zavo_pclose_pipe(stream), 256);
    EXPECT_EQ(zavo_pclose(stdin), -1);

    stream = zavo_popen_log("w", out, nullptr, "sh", "-c", "cat >&2", nullptr);
    fputs("written", stream);
    EXPECT_EQ(zavo_pclose(stream), 256);
    EXPECT_TRUE(rig::eventually([] { return rig::content(out) == "written"; }));

    stream = zavo_popen("w+", "cat", nullptr);
    fputs("back\n", stream);
    fflush(stream);
    EXPECT_EQ(next_line(stream), "back");
    EXPECT_EQ(zavo_pclose(stream), 256);

    EXPECT_EQ(zavo_popen_log("rw", nullptr, run_log, "cat", nullptr), nullptr);
    EXPECT_EQ(rig::content(run_log), "[ERROR] [2] create pipe fail: cat\n");
}

TEST(Popen, ServesSeveralThreads) {
    std::vector<std::jthread> threads;
    for (const char *word : {"a", "b", "c", "d"})
        threads.emplace_back([word] {
            for (int round = 0; round < 20; ++round) {
                FILE *stream = zavo_popen("r", "echo", word, nullptr);
                EXPECT_EQ(next_line(stream), word);
                EXPECT_EQ(zavo_pclose(stream), 256);
            }
        });
}
