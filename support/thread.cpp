/*
 * Caches the process and thread ids, with 0 for not yet known, and clears them in a fork's child.
 */
#include "support/thread.h"

#include <atomic>
#include <unistd.h>

namespace ostra {

namespace {

std::atomic<pid_t> process_id = 0;
thread_local pid_t thread_id = 0;
pthread_once_t fork_handler_once = PTHREAD_ONCE_INIT;

void forget_ids() {
    process_id = 0;
    thread_id = 0;
}

void watch_forks() {
    pthread_once(&fork_handler_once, [] { pthread_atfork(nullptr, nullptr, forget_ids); });
}

} // namespace

pid_t this_process() {
    if (process_id == 0) {
        // The handler is registered before the id is stored, so no fork can hand a child a stale
        // id.
        watch_forks();
        process_id = getpid();
    }
    return process_id.load(std::memory_order_relaxed);
}

pid_t this_thread() {
    if (thread_id == 0) {
        watch_forks();
        thread_id = gettid();
    }
    return thread_id;
}

} // namespace ostra
