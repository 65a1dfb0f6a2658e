/*
 * Fills the temporary file and rewinds it, so that a reader of fd() starts at the first byte.
 */
#include "accounts/secret_file.h"

#include "support/fd.h"

#include <unistd.h>

namespace ostra {

SecretFile::SecretFile(std::string_view secret)
    : file_{"/tmp/secret_XXXXXX"}, written_{file_ && write_all(file_.fd(), secret) &&
                                            lseek(file_.fd(), 0, SEEK_SET) == 0} {}

} // namespace ostra
