#pragma once

#include "support/result.h"
#include "support/zstring.h"

#include <string>
#include <string_view>

namespace ostra::backup {

/// A file readable by root alone that lives as long as this object: a password handed to a program, or the
/// output a program leaves for us. Whatever stood at the path before is removed, and the file is made anew,
/// so nobody can have put a link or a file of their own in its place.
class PrivateFile {
public:
    /// At a fixed path.
    explicit PrivateFile(std::string path, std::string_view content = {});
    /// At a fresh path in /tmp.
    static PrivateFile fresh(std::string_view content);
    PrivateFile(PrivateFile &&other) noexcept : path_{std::move(other.path_)}, made_{other.made_} {
        other.made_ = false;
    }
    PrivateFile(const PrivateFile &) = delete;
    PrivateFile &operator=(const PrivateFile &) = delete;
    PrivateFile &operator=(PrivateFile &&) = delete;
    ~PrivateFile();

    explicit operator bool() const { return made_; }
    const std::string &path() const { return path_; }

private:
    PrivateFile() = default;
    std::string path_;
    bool made_ = false;
};

} // namespace ostra::backup
