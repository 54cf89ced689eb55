// The exception thrown when a POSIX call that must not fail (a mutex operation) fails.
#pragma once

#include "platform/errors/exception_base.h"

class ErrnoException : public ExceptionBase {
public:
    // Takes the thread's current errno. Neither constructor writes to the log.
    explicit ErrnoException(const char* name);
    ErrnoException(int code, const char* name);

    // what(): the name of the failing call, " errno:" and the C library's text for the code.
    int Errno() const noexcept { return m_errno; }

private:
    void Build(const char* name);

    int m_errno;
};
