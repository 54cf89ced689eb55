#include "toolkit/gtk/log_private.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/utf8_locale.h"
#include "toolkit/log.h"
#include "transport/transport_log.h"

namespace Toolkit {

std::atomic<FILE*> LogPrivate::s_logFile{nullptr};
bool LogPrivate::s_initialized = false;

namespace {

constexpr size_t kPathBytes = 1024;
constexpr size_t kHomeLimit = 1000;

// "$HOME/.zelvaro/<name>"; false when HOME is unset, too long, or the path does not fit.
bool UserFilePath(const char* name, char (&path)[kPathBytes])
{
    const char* home = std::getenv("HOME");
    if (!home || std::strlen(home) >= kHomeLimit)
        return false;
    const int length = std::snprintf(path, sizeof path, "%s/.zelvaro/%s", home, name);
    return length > 0 && static_cast<size_t>(length) < sizeof path;
}

// The transport layer's lines, with the names it gives (the log ends each line).
class TransportSink final : public ITransportLogSink {
public:
    bool IsEnabled() const override { return Log::isEnabled(); }
    void Line(const char* function, const char* className, const wchar_t* text) override
    {
        log(function, className, "%ls", text);
    }
};

TransportSink& TheTransportSink()
{
    static TransportSink* sink = new TransportSink;
    return *sink;
}

// The prefixed line, formatted with the caller's arguments; false when the C library
// cannot format it (a wide argument that is no character, say).
bool FormatLine(std::string& line, const char* format, va_list arguments)
{
    char prefix[32];
    const int prefixLength =
        std::snprintf(prefix, sizeof prefix, "(%ld) ", static_cast<long>(pthread_self()));
    ScopedUtf8Locale utf8;  // wide arguments become UTF-8
    char local[1024];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(local, sizeof local, format, copy);
    va_end(copy);
    if (length < 0)
        return false;
    line.assign(prefix, prefixLength);
    if (static_cast<size_t>(length) < sizeof local) {
        line.append(local, length);
        return true;
    }
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, arguments);
    const int again = std::vsnprintf(text.data(), text.size(), format, copy);
    va_end(copy);
    if (again < 0)
        return false;
    line.append(text.data(), std::min<size_t>(again, static_cast<size_t>(length)));
    return true;
}

void WriteLine(FILE* stream, const std::string& line)
{
    // One call per line and stream: lines of different threads do not mix.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

void LogPrivate::init()
{
    if (s_initialized) {
        TK_LOG_STATIC("Logging already initialized\n");
        return;
    }
    char path[kPathBytes];
    const bool havePath = UserFilePath("kmctrl.log", path);
    if (havePath) {
        // Private to the user, like the registry file; appended to, never truncated.
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            FILE* file = ::fdopen(fd, "a");
            if (file)
                s_logFile.store(file);
            else
                ::close(fd);
        }
    }
    TK_LOG_STATIC("Logging initialized\n");
    if (!s_logFile.load())
        TK_LOG_STATIC("Cannot open %s for writing\n", havePath ? path : "kmctrl.log");
    s_initialized = true;
}

bool LogPrivate::checkEnabled()
{
    char path[kPathBytes];
    struct stat info;
    return UserFilePath("enable_log", path) && ::stat(path, &info) == 0;
}

void LogPrivate::installSinks()
{
    winlog_setcallback(&LogPrivate::winlogcallback, nullptr);
    SetTransportLogSink(&TheTransportSink());
}

void LogPrivate::reset()
{
    SetTransportLogSink(nullptr);
    winlog_setcallback(nullptr, nullptr);
    if (FILE* file = s_logFile.exchange(nullptr))
        std::fclose(file);
    s_initialized = false;
}

void LogPrivate::log(const char* format, va_list arguments)
{
    std::string line;
    if (!FormatLine(line, format, arguments)) {
        // Better the bare format than a lost line.
        line = "(";
        line += std::to_string(static_cast<long>(pthread_self()));
        line += ") ";
        line += format;
    }
    // Every call is one whole line: a line without its newline (a wide text cut at its
    // limit loses it) would take the next writer's line into it, on standard output a
    // line of the browser's own.
    if (line.empty() || line.back() != '\n')
        line += '\n';
    WriteLine(stdout, line);
    if (FILE* file = s_logFile.load())
        WriteLine(file, line);
}

void LogPrivate::backtrace()
{
    void* frames[256];
    const int count = ::backtrace(frames, 256);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols)
        return;
    for (int i = 0; i < count; ++i)
        TK_LOG("%s\n", symbols[i]);
    std::free(symbols);
}

void LogPrivate::winlogcallback(void* context, WINLOG_LEVEL level, const wchar_t* module, const wchar_t* text)
{
    (void)context;
    (void)level;
    TK_LOG_STATIC("%ls - %ls\n", module, text);
}

}  // namespace Toolkit
