#include "support/system_library.h"

namespace ostra {

void *system_library(const char *file_name) {
    // Called from this library, so its own search path applies; symbols stay local, as with a link.
    return dlopen(file_name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace ostra
