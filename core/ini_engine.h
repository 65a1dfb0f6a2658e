#pragma once

#include "core/render_ini_text.h"
#include "core/trace_log.h"
#include "support/result.h"
#include "support/thread.h"
#include "support/zstring.h"

#include <ostra/core/ini_conf.h>
#include <ostra/core/ini_lock.h>

// The library's own ini engine, as C++ sees it.

namespace ostra {

/// Levels of INI_ERR_TRACE.
enum IniTraceLevel { ini_error = 1, ini_flow = 4, ini_registry = 32 };

/// Whether INI_ERR_TRACE would write a message of this level.
bool ini_trace_wants(IniTraceLevel level);

/// Holds the Ini_Conf lock of a file, or of any name, for a scope.
class IniLock {
public:
    enum Mode { read, write };

    /// A negative `seconds` waits for as long as it takes.
    IniLock(ZString path, Mode mode, int seconds = -1)
        : fd_{(mode == write ? Ini_Conf_Write_Lock_File_Timeout
                             : Ini_Conf_Read_Lock_File_Timeout)(path.c_str(), seconds)} {}
    ~IniLock() {
        if (fd_ >= 0)
            Ini_Conf_Unlock_File(fd_);
    }

    explicit operator bool() const { return fd_ >= 0; }

private:
    TraceSwitchScope switches_;
    NoCancel no_cancel_; ///< or the unlock would act on a cancellation inside the destructor
    int fd_;
};

/// The whole value, without locking; ENXIO when the key is missing.
Result<std::string> read_ini_value(ZString path, ZString section, ZString key);

/// Traces the entry into a field call and the return from it, reading the trace switches once between.
class TracedCall {
public:
    TracedCall(const char *function, ZString field);
    ~TracedCall();

private:
    TraceSwitchScope switches_;
    const char *function_; ///< null when the call flow is not traced
};

} // namespace ostra
