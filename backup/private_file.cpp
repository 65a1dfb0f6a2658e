#include "backup/private_file.h"

#include "support/fd.h"
#include "support/file.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace ostra::backup {

PrivateFile::PrivateFile(std::string path, std::string_view content) : path_{std::move(path)} {
    (void)remove_tree(path_);
    const Fd file{open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (!file)
        return;
    made_ = true;
    if (!write_all(file.get(), content)) {
        (void)remove_file(path_);
        made_ = false;
    }
}

PrivateFile PrivateFile::fresh(std::string_view content) {
    PrivateFile file;
    std::string name = "/tmp/.credentials.XXXXXX";
    const Fd made{mkostemp(name.data(), O_CLOEXEC)};
    if (!made)
        return file;
    file.path_ = name;
    file.made_ = true;
    if (!write_all(made.get(), content)) {
        (void)remove_file(name);
        file.made_ = false;
    }
    return file;
}

PrivateFile::~PrivateFile() {
    if (made_)
        (void)remove_file(path_);
}

} // namespace ostra::backup
