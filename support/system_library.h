#pragma once

#include <dlfcn.h>

namespace ostra {

// A system library that only a few calls need is loaded at the first of them, not with every program
// that links this one: the loader binds each symbol of a library it loads at start, which for SQLite
// alone costs a program that only reads a setting about a tenth of its start-up.

/// The library of the given file name (the name it is linked by, such as "libsqlite3.so.0"), found as
/// the loader finds this library's own, and kept loaded for the process; null when it cannot be loaded.
void *system_library(const char *file_name);

/// The function `name` of a library that `system_library` gave, as a pointer of the type `Function`
/// (the type of the function as its header declares it); null when the library or the name is missing.
template <typename Function>
Function library_function(void *library, const char *name) {
    return library ? reinterpret_cast<Function>(dlsym(library, name)) : nullptr;
}

} // namespace ostra
