/*
 * Builds an exception message of the form "name errno:text" from a call name and an errno code.
 * The text comes from strerror_r through whichever of its two return forms the C library provides,
 * and a null name becomes empty.
 */
#include "platform/errno_exception.h"

#include <cerrno>
#include <cstring>

namespace {
// strerror_r comes in a GNU (char*) and an XSI (int) form; accept either.
[[maybe_unused]] const char* ErrorText(char* result, const char*) { return result; }
[[maybe_unused]] const char* ErrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : "Unknown error";
}
}  // namespace

// errno is read in the member initializer, before Build can call anything that might change it.
ErrnoException::ErrnoException(const char* name) : m_errno(errno)
{
    Build(name);
}

ErrnoException::ErrnoException(int code, const char* name) : m_errno(code)
{
    Build(name);
}

void ErrnoException::Build(const char* name)
{
    char buffer[256] = {};
    const char* text = ErrorText(strerror_r(m_errno, buffer, sizeof buffer), buffer);
    m_message = name ? name : "";
    m_message += " errno:";
    m_message += text ? text : "";
}
