#pragma once

/* What stands between these two has C linkage and is exported; every other symbol is hidden. */
#ifdef __cplusplus
#define OSTRA_BEGIN_DECLS _Pragma("GCC visibility push(default)") extern "C" {
#define OSTRA_END_DECLS                                                                                      \
    }                                                                                                        \
    _Pragma("GCC visibility pop")
#else
#define OSTRA_BEGIN_DECLS _Pragma("GCC visibility push(default)")
#define OSTRA_END_DECLS _Pragma("GCC visibility pop")
#endif
