#include "accounts/sysv.h"

#include <cerrno>
#include <cstdint>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>
#include <utility>

namespace ostra {

namespace {

// The argument that semctl takes for IPC_STAT, which the caller declares.
union semun_argument {
    int value;
    semid_ds *status;
};

// The permissions of the sets: only their owner may change them.
constexpr int semaphore_mode = 0755;
// Others may read the segments, but only their owner may write them.
constexpr int segment_mode = 0644;

/// True when only this process's user may change the set, as when this system made it.
bool is_trusted_set(int set) {
    semid_ds status{};
    semun_argument argument{.status = &status};
    return semctl(set, 0, IPC_STAT, argument) == 0 && status.sem_perm.uid == geteuid() &&
           (status.sem_perm.mode & 022) == 0;
}

int semaphore_set(key_t key) {
    // Someone else may make a set under the key again as soon as his is removed: a few tries, then none.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int existing = semget(key, 1, 0);
        if (existing >= 0) {
            if (is_trusted_set(existing))
                return existing;
            // Made by someone else, who could open the lock for anyone at will: it is made again.
            (void)semctl(existing, 0, IPC_RMID);
            continue;
        }
        if (errno != ENOENT)
            return -1;
        const int made = semget(key, 1, IPC_CREAT | IPC_EXCL | semaphore_mode);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        return semctl(made, 0, SETVAL, 1) == 0 ? made : -1;
    }
    return -1;
}

bool change(key_t key, short by) {
    const int set = semaphore_set(key);
    if (set < 0)
        return false;
    sembuf operation{0, by, SEM_UNDO};
    while (semop(set, &operation, 1) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool is_trusted(const shmid_ds &status) {
    return status.shm_perm.uid == geteuid() && (status.shm_perm.mode & 022) == 0;
}

} // namespace

bool SystemVLock::take() const {
    in_process->acquire();
    if (change(key, -1))
        return true;
    in_process->release();
    return false;
}

void SystemVLock::release() const {
    (void)change(key, 1);
    in_process->release();
}

Attachment::Attachment(key_t key, size_t size_if_new) {
    int id = shmget(key, 0, 0);
    shmid_ds status{};
    if (id >= 0 && shmctl(id, IPC_STAT, &status) == 0 && !is_trusted(status)) {
        // Someone else's segment under the key: what it holds could grant anything.
        (void)shmctl(id, IPC_RMID, nullptr);
        id = -1;
        errno = ENOENT;
    }
    if (id < 0 && errno == ENOENT && size_if_new > 0) {
        id = shmget(key, size_if_new, IPC_CREAT | IPC_EXCL | segment_mode);
        if (id < 0 && errno == EEXIST)
            id = shmget(key, 0, 0); // made meanwhile by another
    }
    if (id < 0 || shmctl(id, IPC_STAT, &status) != 0 || !is_trusted(status))
        return;
    void *address = shmat(id, nullptr, 0);
    if (reinterpret_cast<intptr_t>(address) == -1)
        return;
    address_ = address;
    size_ = status.shm_segsz;
    id_ = id;
}

Attachment::Attachment(Attachment &&other) noexcept
    : address_{std::exchange(other.address_, nullptr)}, size_{other.size_}, id_{other.id_} {}

Attachment &Attachment::operator=(Attachment &&other) noexcept {
    if (this != &other) {
        detach();
        address_ = std::exchange(other.address_, nullptr);
        size_ = other.size_;
        id_ = other.id_;
    }
    return *this;
}

void Attachment::detach() {
    if (address_)
        (void)shmdt(address_);
    address_ = nullptr;
}

void remove_segment(key_t key) {
    const int id = shmget(key, 0, 0);
    if (id >= 0)
        (void)shmctl(id, IPC_RMID, nullptr);
}

} // namespace ostra
