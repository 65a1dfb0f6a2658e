#include "bench/comparison.h"

#include <ostra/core.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using bench::require;
using benchmark::State;

namespace {

void spawn(const char *program) {
    char *const arguments[] = {const_cast<char *>(program), nullptr};
    pid_t child = 0;
    int status = -1;
    require(posix_spawn(&child, program, nullptr, nullptr, arguments, environ) == 0 &&
                waitpid(child, &status, 0) == child && status == 0,
            program);
}

bench::Work spawning(const char *program) {
    return [program](State &state) {
        for (auto _ : state)
            spawn(program);
    };
}

void make_process_large() {
    static const std::vector<char> resident(size_t{1} << 30, 1);
    benchmark::DoNotOptimize(resident.data());
}

void bare_spawn(State &state) {
    make_process_large();
    spawning("/bin/true")(state);
}

void library_spawn(State &state) {
    make_process_large();
    for (auto _ : state)
        require(zavo_system("/bin/true", nullptr) == 0, "zavo_system");
}

} // namespace

void bench::add_process_comparisons() {
    const std::string run = "`zavo_system` with 1 GiB resident", bare = "posix_spawn";
    const std::string named = "a program that reads the server name", empty = "an empty program";
    measure(run, library_spawn);
    measure(bare, bare_spawn);
    measure(named, spawning(PROGRAM_FOLDER "/print_name"));
    measure(empty, spawning(PROGRAM_FOLDER "/empty"));
    compare(run, bare, 1.25);
    compare(named, empty, 1.25);
}
