#include <ostra/core/lock_registry.h>

#include "core/ini_engine.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"

#include <atomic>
#include <execinfo.h>
#include <fmt/core.h>
#include <numeric>
#include <unistd.h>

using namespace ostra;

namespace {

constinit pthread_mutex_t tlc_mutex = PTHREAD_MUTEX_INITIALIZER;
constinit pthread_once_t fork_handlers_once = PTHREAD_ONCE_INIT;

// The places that the traces name for a lock, an unlock by path and an unlock by descriptor.
constexpr int lock_mark = 475;
constexpr int unlock_mark = 687;
constexpr int unlock_by_fd_mark = 656;

// The child of a fork has only the forking thread, so whoever held the mutex is gone. Taking the mutex around
// the fork instead could deadlock, as its holders trace and the trace has fork handlers of its own.
void revive_in_child() {
    pthread_mutex_init(&tlc_mutex, nullptr);
    // Walk forwards only, and mend the back links: another thread may have been linking a node.
    TLC_LINK *previous = &TLC_List;
    for (TLC_LINK *link = TLC_List.next; link != &TLC_List; link = link->next) {
        auto *node = reinterpret_cast<TLC_NODE *>(link);
        link->previous = std::exchange(previous, link);
        pthread_cond_init(&node->released, nullptr);
        node->user_count = 0;
    }
    TLC_List.previous = previous;
}

class RegistryLock {
public:
    RegistryLock() { TLC_List_Lock(); }
    ~RegistryLock() { TLC_List_Unlock(); }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;
};

int key_of(std::string_view path) { return std::accumulate(path.begin(), path.end(), 0); }

std::string_view stored_form(const char *path) { return or_empty(path).substr(0, sizeof TLC_NODE::path - 1); }

template <typename IsWanted>
TLC_NODE *find_node(IsWanted is_wanted) {
    for (TLC_LINK *link = TLC_List.next; link != &TLC_List; link = link->next)
        if (auto *node = reinterpret_cast<TLC_NODE *>(link); is_wanted(*node))
            return node;
    return nullptr;
}

void discard(TLC_NODE *node) {
    TLC_Delete(node);
    TLC_Destroy(node);
}

void trace_stack(void *const *frames, int count) {
    const Malloced<char *> lines{ini_trace_wants(ini_registry) ? backtrace_symbols(frames, count) : nullptr};
    for (int i = 0; lines && i < count; ++i)
        INI_ERR_TRACE(ini_registry, "%s\n", lines.get()[i]);
}

void trace_holder_stack(const TLC_NODE &node) { trace_stack(node.frames, node.frame_count); }

std::string process_name() { return read_first_line(fmt::format("/proc/{}/comm", getpid())).value_or(""); }

void trace_violation(const TLC_NODE &node) {
    INI_ERR_TRACE(ini_registry, "(pid %d)%s: recursive lock violation\n", getpid(), process_name().c_str());
    INI_ERR_TRACE(ini_registry, "pid %d read lock\n", getpid());
    trace_holder_stack(node);
    INI_ERR_TRACE(ini_registry, "pid %d write lock\n", getpid());
    void *frames[TLC_MAX_FRAMES];
    trace_stack(frames, backtrace(frames, TLC_MAX_FRAMES));
    INI_ERR_TRACE(ini_registry, "end\n");
}

void trace_wait(const TLC_NODE &node) {
    const std::string name = process_name();
    INI_ERR_TRACE(ini_registry, "pid %d %s%swait for %s, locked thread %d\n", getpid(), name.c_str(),
                  name.empty() ? "" : " ", node.path, node.holder_thread);
    trace_holder_stack(node);
    INI_ERR_TRACE(ini_registry, "end\n");
}

void trace_hold(const TLC_NODE &node, int result) {
    INI_ERR_TRACE(ini_registry, "TLC_LOCK file %s\n", node.path);
    INI_ERR_TRACE(ini_registry, "pid = %d, tid = %d, r_count = %d, t_count = %d, ret = %d\n",
                  node.holder_process, node.holder_thread, node.hold_count, node.user_count, result);
    if (result == TLC_NEW_HOLD)
        trace_holder_stack(node);
}

void trace_release(const TLC_NODE &node) {
    INI_ERR_TRACE(ini_registry, "TLC_UNLOCK file %s\n", node.path);
    INI_ERR_TRACE(ini_registry, "pid = %d, tid = %d, r_count = %d, t_count = %d\n", node.holder_process,
                  node.holder_thread, node.hold_count, node.user_count);
}

TLC_NODE *find_or_add(const char *path) {
    TLC_NODE *node = TLC_Find(path);
    if (TLC_Get_Status(node) == TLC_OTHER_PROCESS)
        discard(std::exchange(node, nullptr));
    if (!node)
        TLC_Add(node = TLC_Create(path));
    return node;
}

int nest(TLC_NODE &node, bool write) {
    ++node.hold_count;
    if (TLC_Debug_Trace_pid() && write && !node.for_writing)
        trace_violation(node);
    return TLC_NESTED;
}

int take(TLC_NODE &node, bool write, bool wait, int cancel_state) {
    if (!wait && TLC_Get_Status(&node) != TLC_FREE)
        return TLC_BUSY;
    ++node.user_count;
    while (TLC_Get_Status(&node) != TLC_FREE) {
        if (TLC_Debug_Trace_pid())
            trace_wait(node);
        TLC_Wait_Node(&node);
    }
    TLC_Hold_Node(&node);
    node.hold_count = 1;
    node.for_writing = write;
    node.saved_cancel_state = cancel_state;
    INI_ERR_TRACE(ini_registry, "%s:%d, lock file hash 0x%x, reset cancelstate = %d\n", "TLC_Lock_File",
                  lock_mark, node.key, cancel_state);
    return TLC_NEW_HOLD;
}

int lock_node(const char *path, bool write, bool wait, int cancel_state) {
    const RegistryLock lock;
    TLC_NODE *node = find_or_add(path);
    if (!node)
        return TLC_ERROR;
    const int result =
        TLC_Get_Status(node) == TLC_THIS_THREAD ? nest(*node, write) : take(*node, write, wait, cancel_state);
    // The engine's switch is read once in a call, and this one only when it lets the trace through.
    if (result != TLC_BUSY && ini_trace_wants(ini_registry) && TLC_Debug_Trace_Lockfile(path))
        trace_hold(*node, result);
    return result;
}

// Cancellation stays off until the thread's last lock is gone, in whatever order it releases them.
int cancel_state_after_release(int saved_state) {
    TLC_NODE *other =
        find_node([](const TLC_NODE &node) { return TLC_Get_Status(&node) == TLC_THIS_THREAD; });
    if (!other)
        return saved_state;
    if (saved_state == PTHREAD_CANCEL_ENABLE)
        other->saved_cancel_state = saved_state;
    return PTHREAD_CANCEL_DISABLE;
}

template <typename Find>
int release(Find find, const char *function, int mark) {
    int cancel_state = 0;
    int result = TLC_ERROR;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    {
        const RegistryLock lock;
        TLC_NODE *node = find();
        const bool is_last = TLC_Get_Status(node) == TLC_THIS_THREAD && node->hold_count == 1;
        const auto [key, saved_state] =
            is_last ? std::pair{node->key, node->saved_cancel_state} : std::pair{0, 0};
        result = __TLC_unlock_node(node);
        if (is_last)
            cancel_state = cancel_state_after_release(saved_state);
        if (result == TLC_RELEASED)
            INI_ERR_TRACE(ini_registry, "%s:%d, unlock file hash 0x%x, reset cancelstate = %d\n", function,
                          mark, key, saved_state);
    }
    pthread_setcancelstate(cancel_state, nullptr);
    if (result == TLC_RELEASED)
        pthread_testcancel();
    return result;
}

} // namespace

constinit TLC_LINK TLC_List{&TLC_List, &TLC_List};
constinit pthread_mutex_t *TLC_mtx = &tlc_mutex;
constinit int TLC_pid = 0;

int TLC_Lock_File(const char *path, int write, int wait) {
    int cancel_state = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
    const int result = lock_node(path, write, wait, cancel_state);
    if (result != TLC_NEW_HOLD)
        pthread_setcancelstate(cancel_state, nullptr);
    return result;
}

int TLC_Unlock_File(const char *path) {
    return release([path] { return TLC_Find(path); }, __func__, unlock_mark);
}

int TLC_Unlock_File_By_FD(int fd) {
    return release([fd] { return TLC_Find_By_FD(fd); }, __func__, unlock_by_fd_mark);
}

int __TLC_unlock_node(TLC_NODE *node) {
    const int status = TLC_Get_Status(node);
    if (status == TLC_OTHER_PROCESS) {
        INI_ERR_TRACE(ini_registry, "Unlock after fork, node pid %d, current pid %d\n", node->holder_process,
                      getpid());
        trace_holder_stack(*node);
    }
    if (status != TLC_THIS_THREAD)
        return TLC_ERROR;
    if (ini_trace_wants(ini_registry) && TLC_Debug_Trace_Lockfile(node->path))
        trace_release(*node);
    if (--node->hold_count > 0)
        return TLC_NESTED;

    const bool unlocked = node->fd < 0 || ini_conf_unlock_file(node->fd) == 0;
    TLC_Release_Node(node);
    if (--node->user_count > 0)
        TLC_Wakeup_Node(node, false);
    else
        discard(node);
    return unlocked ? TLC_RELEASED : TLC_ERROR;
}

int TLC_Lock_File_Removable_After_Unlock(int fd) {
    const RegistryLock lock;
    const TLC_NODE *node = TLC_Find_By_FD(fd);
    return node && node->hold_count == 1;
}

int TLC_List_Lock() {
    pthread_once(&fork_handlers_once, [] { pthread_atfork(nullptr, nullptr, revive_in_child); });
    return TLC_mtx && pthread_mutex_lock(TLC_mtx) == 0 ? 0 : -1;
}

int TLC_List_Unlock() { return TLC_mtx && pthread_mutex_unlock(TLC_mtx) == 0 ? 0 : -1; }

TLC_NODE *TLC_Create(const char *path) {
    auto *node = path ? allocate<TLC_NODE>() : nullptr;
    if (node) {
        copy_text(node->path, path);
        node->key = key_of(node->path);
        node->fd = -1;
        pthread_cond_init(&node->released, nullptr);
    }
    return node;
}

void TLC_Destroy(TLC_NODE *node) {
    if (node && node->user_count == 0) {
        pthread_cond_destroy(&node->released);
        std::free(node);
    }
}

void TLC_Add(TLC_NODE *node) {
    if (!node)
        return;
    node->link = {TLC_List.next, &TLC_List};
    TLC_List.next->previous = &node->link;
    // Last, so that a fork in another thread finds the forward links whole.
    std::atomic_ref{TLC_List.next}.store(&node->link, std::memory_order_release);
}

void TLC_Delete(TLC_NODE *node) {
    if (!node || !node->link.next)
        return;
    std::atomic_ref{node->link.previous->next}.store(node->link.next);
    node->link.next->previous = node->link.previous;
    node->link = {};
}

TLC_NODE *TLC_Find(const char *path) {
    const std::string_view wanted = stored_form(path);
    return find_node([&, key = key_of(wanted)](const TLC_NODE &node) {
        return path && node.key == key && node.path == wanted;
    });
}

TLC_NODE *TLC_Find_By_FD(int fd) {
    return find_node([fd](const TLC_NODE &node) { return fd >= 0 && node.fd == fd; });
}

int TLC_Set_FD(const char *path, int fd) {
    TLC_NODE *node = TLC_Find(path);
    if (node && fd >= 0)
        node->fd = fd;
    return node ? node->fd : -1;
}

int TLC_Get_FD(const char *path) { return TLC_Set_FD(path, -1); }

int TLC_Get_Status(const TLC_NODE *node) {
    if (!node)
        return TLC_NO_NODE;
    if (node->holder_process == 0)
        return TLC_FREE;
    if (node->holder_process != this_process())
        return TLC_OTHER_PROCESS;
    return node->holder_thread == this_thread() ? TLC_THIS_THREAD : TLC_OTHER_THREAD;
}

int TLC_Hold_Node(TLC_NODE *node) {
    if (!node)
        return -1;
    if (TLC_Get_Status(node) == TLC_OTHER_THREAD)
        return -ENOENT;
    node->holder_process = this_process();
    node->holder_thread = this_thread();
    // The stack is only ever shown in the registry's trace.
    node->frame_count = ini_trace_wants(ini_registry) ? backtrace(node->frames, TLC_MAX_FRAMES) : 0;
    return node->holder_thread;
}

int TLC_Release_Node(TLC_NODE *node) {
    if (!node)
        return -1;
    node->holder_process = node->holder_thread = node->frame_count = 0;
    node->fd = -1;
    return 0;
}

int TLC_Wait_Node(TLC_NODE *node) {
    return node && TLC_mtx && pthread_cond_wait(&node->released, TLC_mtx) == 0 ? 0 : -1;
}

int TLC_Wakeup_Node(TLC_NODE *node, int all) {
    return node && (all ? pthread_cond_broadcast : pthread_cond_signal)(&node->released) == 0 ? 0 : -1;
}

int TLC_Debug_Trace_pid() {
    constexpr int nobody = -1;
    if (const auto line = read_first_line("/var/log/tlc.pid")) {
        const int64_t pid = leading_integer(*line, 0);
        TLC_pid = pid >= 0 && pid <= UINT32_MAX ? static_cast<int>(pid) : nobody;
    }
    return TLC_pid == 0 || TLC_pid == getpid();
}

int TLC_Debug_Trace_Lockfile(const char *path) {
    const auto line = read_first_line("/var/log/tlc.lockfile");
    return path && line && split(*line, ':').front().starts_with(path);
}

int ini_conf_unlock_file(int fd) {
    if (fd < 0)
        return -1;
    const Fd file{fd};
    struct flock whole = {.l_type = F_UNLCK, .l_whence = SEEK_SET};
    const int result = fcntl(fd, F_SETLK, &whole);
    const char *outcome = result == 0 ? "success" : strerror(errno);
    if (ini_trace_wants(ini_flow))
        INI_ERR_TRACE(ini_flow, "\t(pid 0x%x)%s(%d): return 0x%x (%s).\n", getpid(), __func__, fd, result,
                      outcome);
    return result;
}
