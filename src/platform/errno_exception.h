// The exception thrown when a POSIX call that must not fail (a mutex operation) fails.
#pragma once

#include <exception>
#include <string>

class ErrnoException : public std::exception {
public:
    // Takes the thread's current errno.
    explicit ErrnoException(const char* name);
    ErrnoException(int code, const char* name);

    // The name of the failing call, " errno:" and the C library's text for the code.
    const char* what() const noexcept override { return m_message.c_str(); }
    int Errno() const noexcept { return m_errno; }

private:
    void Build(const char* name);

    std::string m_message;
    int m_errno;
};
