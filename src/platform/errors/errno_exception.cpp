/*
 * Composes the message "name errno:text" with CLibraryErrorText and hands it to the base through
 * SetString, so the default base constructor runs and nothing is logged.
 */
#include "platform/errors/errno_exception.h"

#include <cerrno>

#include "platform/errors/errno_text.h"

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
    char buffer[256];
    std::string message = name ? name : "";
    message += " errno:";
    message += CLibraryErrorText(m_errno, buffer, sizeof buffer);
    SetString(message);
}
