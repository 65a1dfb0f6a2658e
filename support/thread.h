#pragma once

#include <cerrno>
#include <pthread.h>
#include <sys/types.h>

namespace ostra {

/// Holds off thread cancellation for a scope. A destructor that closes or unlocks needs one,
/// because a cancellation acted on inside a destructor ends the whole process.
class NoCancel {
public:
    NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous_); }
    ~NoCancel() { pthread_setcancelstate(previous_, nullptr); }
    NoCancel(const NoCancel &) = delete;
    NoCancel &operator=(const NoCancel &) = delete;

private:
    int previous_ = PTHREAD_CANCEL_ENABLE;
};

/// The ids of the calling process and thread, as getpid() and gettid() give them, without a system call
/// after the first; a fork's child gets its own.
pid_t this_process();
pid_t this_thread();

/// Holds the process-wide mutex named by the type `Tag` for a scope.
/// Unlike a plain mutex it is never left locked in a child that another thread forks meanwhile.
/// Code that holds one must not take another.
template <typename Tag>
class ProcessLock {
public:
    ProcessLock() {
        pthread_once(&once_, [] { pthread_atfork(lock, unlock, unlock); });
        lock();
    }
    ~ProcessLock() { unlock(); }
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;

private:
    static void lock() { pthread_mutex_lock(&mutex_); }
    static void unlock() { pthread_mutex_unlock(&mutex_); }

    static inline pthread_once_t once_ = PTHREAD_ONCE_INIT;
    static inline pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

/// The calling thread's own object of type `T`, destroyed when the thread ends.
/// Unlike a thread_local object it is still there for a caller's atexit handlers.
template <typename T>
T &per_thread() {
    static constinit pthread_once_t once = PTHREAD_ONCE_INIT;
    static constinit pthread_key_t key{};
    pthread_once(&once,
                 [] { pthread_key_create(&key, [](void *object) { delete static_cast<T *>(object); }); });
    if (!pthread_getspecific(key))
        pthread_setspecific(key, new T);
    return *static_cast<T *>(pthread_getspecific(key));
}

/// Repeats a system call for as long as a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR)
        result = call();
    return result;
}

} // namespace ostra
