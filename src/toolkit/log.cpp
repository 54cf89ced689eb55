#include "toolkit/log.h"

#include <algorithm>
#include <cwchar>

#include "platform/text/utf8_locale.h"
#include "platform/text/win_printf.h"
#include "toolkit/gtk/log_private.h"

namespace Toolkit {

std::atomic<bool> Log::s_enabled{false};
std::atomic<int> Log::s_indentation{0};

namespace {

// Wide texts are formatted into this many characters, the last always the terminator.
constexpr size_t kWideLineChars = kMaxWideLogCharacters + 1;

// Names become part of the format: a '%' in them must stand for itself.
void AppendEscaped(std::string& format, const char* name)
{
    for (const char* c = name ? name : ""; *c; ++c) {
        if (*c == '%')
            format += '%';
        format += *c;
    }
}

}  // namespace

Log::Log() : m_pImpl(new LogPrivate) {}

Log* Log::instance()
{
    static Log* log = new Log;
    return log;
}

void Log::init()
{
    LogPrivate::init();
    s_enabled.store(LogPrivate::checkEnabled());
    // After the switch is read, so the lines winlog queued before reach a log that is on.
    LogPrivate::installSinks();
}

void Log::log(const char* format, va_list arguments)
{
    if (isEnabled())
        m_pImpl->log(format ? format : "", arguments);
}

void Log::backtrace()
{
    if (isEnabled())
        instance()->m_pImpl->backtrace();
}

void Log::resetForTesting()
{
    LogPrivate::reset();
    s_enabled.store(false);
    s_indentation.store(0);
}

void log(const char* function, const char* className, const char* format, ...)
{
    if (!Log::isEnabled())
        return;
    std::string line = "(Zelvaro) ";
    line.append(static_cast<size_t>(std::max(Log::getIndentation(), 0)), ' ');
    line += ' ';
    AppendEscaped(line, function);
    line += " (";
    AppendEscaped(line, className);
    line += ") - ";
    line += format ? format : "";
    va_list arguments;
    va_start(arguments, format);
    Log::instance()->log(line.c_str(), arguments);
    va_end(arguments);
}

void log(const char* function, const char* className, const wchar_t* format, ...)
{
    if (!Log::isEnabled())
        return;
    // Zeroed: a formatting error may leave a partial text without its terminator.
    wchar_t text[kWideLineChars] = {};
    {
        ScopedUtf8Locale utf8;  // narrow arguments are UTF-8
        va_list arguments;
        va_start(arguments, format);
        std::vswprintf(text, kWideLineChars, format ? format : L"", arguments);
        va_end(arguments);
    }
    // The C library leaves a text it had to cut without its terminator.
    text[kWideLineChars - 1] = 0;
    log(function, className, "%ls", text);
}

void logVA(const wchar_t* format, va_list arguments)
{
    if (!Log::isEnabled())
        return;
    wchar_t text[kWideLineChars] = {};
    win__vsnwprintf(text, kWideLineChars - 1, format ? format : L"", arguments);
    text[kWideLineChars - 1] = 0;
    log("", "", "%ls", text);
}

void logVA(const char* format, va_list arguments)
{
    Log::instance()->log(format, arguments);
}

Trace::Trace(const char* function, const char* className) : m_logged(Log::isEnabled())
{
    if (m_logged) {
        m_function = function ? function : "";
        m_className = className ? className : "";
        log(m_function.c_str(), m_className.c_str(), "enter\n");
    }
    Log::indent(2);
}

Trace::~Trace()
{
    Log::indent(-2);
    if (m_logged)
        log(m_function.c_str(), m_className.c_str(), "exit\n");
}

}  // namespace Toolkit
