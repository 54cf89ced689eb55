// The base of the emulation layer's exceptions: a message text.
#pragma once

#include <exception>
#include <string>

class ExceptionBase : public std::exception {
public:
    // Empty message, nothing logged.
    ExceptionBase() = default;
    // Message = text (empty for null); the text is also written to the emulation log
    // (debug level, module "Exception"), so a throw leaves a trace even when caught.
    explicit ExceptionBase(const char* text);

    const char* what() const noexcept override { return m_message.c_str(); }
    void SetString(const std::string& message) { m_message = message; }

private:
    std::string m_message;
};
