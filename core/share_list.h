#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <ostra/platform/shares.h>
#include <string>
#include <string_view>
#include <vector>

// The platform's SMB share list, converted from its records for the generators that read it.

namespace ostra {

/// The names of an account list, kept together in one text, each ended by a NUL (which no name of a record
/// holds), rather than a record or a string apiece: a long share list of long account lists stays small.
class AccountNames {
public:
    AccountNames() = default;
    AccountNames(std::initializer_list<std::string_view> names) {
        for (const std::string_view name : names)
            push_back(name);
    }

    void push_back(std::string_view name) { text_.append(name.substr(0, name.find('\0'))).push_back('\0'); }
    bool empty() const { return text_.empty(); }
    /// The bytes that the names take together, one more for each name.
    size_t packed_size() const { return text_.size(); }
    size_t size() const { return static_cast<size_t>(std::ranges::count(text_, '\0')); }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = const std::string_view *;
        using reference = std::string_view;

        Iterator() = default;
        explicit Iterator(const char *at) : at_{at} {}
        std::string_view operator*() const { return at_; }
        Iterator &operator++() {
            at_ += std::char_traits<char>::length(at_) + 1;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator &other) const = default;

    private:
        const char *at_ = nullptr;
    };
    Iterator begin() const { return Iterator{text_.data()}; }
    Iterator end() const { return Iterator{text_.data() + text_.size()}; }

    bool operator==(const AccountNames &other) const = default;

private:
    std::string text_;
};

struct ListedShare {
    std::string name;
    std::string path;
    AccountNames invalid, read_only, read_write, valid;
    bool admin_only = false; ///< only the administrator may see and change the content
    bool no_splice = false;  ///< AFP splice is off for the share
};

/// The shares as the platform lists them; empty when there are none or they cannot be read. Each share's
/// record is taken from the platform and released before the next, so that the records are never held
/// whole.
std::vector<ListedShare> list_shares();

/// The names of an account list of a share record, in its order.
AccountNames account_names(const SMB_USER_INFO *first);

} // namespace ostra
