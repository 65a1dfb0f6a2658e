#pragma once

#include <cstdlib>
#include <memory>
#include <ostra/platform/shares.h>
#include <span>
#include <utility>

// A list that the platform hands out, owned until it goes and then given back through the platform's own
// call: `Release_List` for the arrays of names, `SMB_Free_Share_Info` for the share chain, free for the
// arrays that a call fills with their count (`counted_platform_list`).
//
//     const auto shares = platform_list(Get_NAS_Share_List_Ex);
//     for (const NAS_SHARE_NAME &share : shares) ...
//
// A call that fails (a negative count) gives an empty list, whose `count()` keeps the call's result.

namespace ostra {

template <typename T, auto release = Release_List>
class PlatformList {
public:
    PlatformList() = default;
    PlatformList(T *first, int count) : items_{first}, count_{count} {}

    /// The call's own result: the number of items, or a negative failure.
    int count() const { return count_; }
    bool failed() const { return count_ < 0; }
    T *get() const { return items_.get(); }

    std::span<T> items() const {
        return items_ && count_ > 0 ? std::span<T>{items_.get(), static_cast<size_t>(count_)}
                                    : std::span<T>{};
    }
    T *begin() const { return items().data(); }
    T *end() const { return items().data() + items().size(); }
    bool empty() const { return items().empty(); }

private:
    struct Release {
        void operator()(T *first) const { release(first); }
    };
    std::unique_ptr<T, Release> items_;
    int count_ = 0;
};

/// Calls a platform list call that fills a pointer and returns the count, with any arguments after it.
template <typename T, typename... Arguments, typename... Given>
PlatformList<T> platform_list(int (*list_call)(T **, Arguments...), Given &&...arguments) {
    T *first = nullptr;
    const int count = list_call(&first, std::forward<Given>(arguments)...);
    return PlatformList<T>{first, count};
}

/// Gives back a list that the platform hands out for its caller to free.
inline void free_list(void *first) { std::free(first); }

/// Calls a platform list call that fills a pointer and a count, returning 0 or a failure, for a list that
/// the caller frees; with any arguments after them.
template <typename T, typename... Arguments, typename... Given>
PlatformList<T, free_list> counted_platform_list(int (*list_call)(T **, int *, Arguments...),
                                                 Given &&...arguments) {
    T *first = nullptr;
    int count = 0;
    const int result = list_call(&first, &count, std::forward<Given>(arguments)...);
    return PlatformList<T, free_list>{first, result == 0 ? count : result < 0 ? result : -1};
}

/// The share chain, walked by `next`, released whole from its first node.
class ShareChain {
public:
    ShareChain() = default;
    explicit ShareChain(SMB_SHARE_INFO *first) : first_{first} {}

    SMB_SHARE_INFO *get() const { return first_.get(); }

    class Iterator {
    public:
        explicit Iterator(SMB_SHARE_INFO *node) : node_{node} {}
        SMB_SHARE_INFO &operator*() const { return *node_; }
        Iterator &operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator==(const Iterator &other) const = default;

    private:
        SMB_SHARE_INFO *node_;
    };
    Iterator begin() const { return Iterator{first_.get()}; }
    Iterator end() const { return Iterator{nullptr}; }

private:
    struct Release {
        void operator()(SMB_SHARE_INFO *first) const { SMB_Free_Share_Info(first); }
    };
    std::unique_ptr<SMB_SHARE_INFO, Release> first_;
};

} // namespace ostra
