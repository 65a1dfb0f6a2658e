#pragma once

#include <cerrno>
#include <optional>
#include <utility>

namespace ostra {

/// Success, or the errno value of a failure. True means success.
class [[nodiscard]] Status {
public:
    constexpr Status() = default;
    static constexpr Status failure(int error) { return Status{error}; }
    static Status from_errno() { return Status{errno ? errno : EIO}; }
    /// The status of a system call that has just returned `result`.
    static Status of(long result) { return result < 0 ? from_errno() : Status{}; }

    constexpr explicit operator bool() const { return error_ == 0; }
    constexpr int error() const { return error_; }
    /// 0 or the negated errno value.
    constexpr int code() const { return -error_; }

private:
    constexpr explicit Status(int error) : error_{error} {}
    int error_ = 0;
};

/// An optional that knows why it is empty.
template <typename T>
class [[nodiscard]] Result : public std::optional<T> {
public:
    Result(T value) : std::optional<T>{std::move(value)} {}
    Result(Status failure) : status_{failure} {}

    Status status() const { return status_; }
    int error() const { return status_.error(); }

private:
    Status status_;
};

} // namespace ostra
