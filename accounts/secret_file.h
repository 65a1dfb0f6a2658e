#pragma once

#include "support/file.h"

#include <string_view>

namespace ostra {

/// A secret in a temporary file that only its owner may read, without a line end, for a program that reads
/// it from there; the file is removed when this goes.
class SecretFile {
public:
    explicit SecretFile(std::string_view secret);
    explicit operator bool() const { return written_; }
    const std::string &path() const { return file_.path(); }
    int fd() const { return file_.fd(); }

private:
    TemporaryFile file_;
    bool written_;
};

} // namespace ostra
