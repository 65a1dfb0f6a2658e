#pragma once

#include <cstddef>
#include <semaphore>
#include <sys/types.h>

// The System V semaphores and shared-memory segments that processes of the unit share.

namespace ostra {

/// A semaphore of its own set, made with the value 1 by the process that finds it missing. The in-process
/// semaphore beside it orders this process's threads as the kernel's semaphore orders the processes.
struct SystemVLock {
    key_t key;
    std::binary_semaphore *in_process;

    /// Waits for the semaphore; false when it cannot be had.
    [[nodiscard]] bool take() const;
    void release() const;
};

/// Holds a lock for a scope.
class Hold {
public:
    explicit Hold(const SystemVLock &lock) : lock_{lock}, held_{lock.take()} {}
    ~Hold() {
        if (held_)
            lock_.release();
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;
    explicit operator bool() const { return held_; }

private:
    const SystemVLock &lock_;
    bool held_;
};

/// An attachment of a segment, detached when it goes.
class Attachment {
public:
    Attachment() = default;
    /// The segment of `key`, made with `size` bytes when it is missing (0 to attach an existing one only).
    Attachment(key_t key, size_t size_if_new);
    ~Attachment() { detach(); }
    Attachment(Attachment &&other) noexcept;
    Attachment &operator=(Attachment &&other) noexcept;

    explicit operator bool() const { return address_ != nullptr; }
    char *data() const { return static_cast<char *>(address_); }
    size_t size() const { return size_; }
    int id() const { return id_; }
    void detach();

private:
    void *address_ = nullptr;
    size_t size_ = 0;
    int id_ = -1;
};

/// Removes the segment of `key`, which lives on for those still attached.
void remove_segment(key_t key);

} // namespace ostra
