// The debug log of the whole system. Logging is off unless the switch file
// "$HOME/.zelvaro/enable_log" existed when Log::init ran; then every line goes to
// standard output and to "$HOME/.zelvaro/kmctrl.log". A line reads
//   "(<thread id>) (Zelvaro) <indentation> <function> (<class>) - <text>"
// where the indentation is two spaces per open trace scope of the whole process.
// Function names are the compiler's full signatures (__PRETTY_FUNCTION__), class names
// the run-time type names of the logging objects, or "n/a" in static and free functions
// (the TK_ macros below fill both in). Any thread may log.
#pragma once

#include <atomic>
#include <cstdarg>
#include <string>
#include <typeinfo>

namespace Toolkit {

class LogPrivate;

class Log {
public:
    // Called by the plug-in's initialisation before anything else: opens the log file
    // (created when missing), reads the switch, and makes the log the sink of the
    // emulation layer's winlog and of the transport layer. A later call reads the switch
    // again; the file and the sinks stay.
    static void init();
    // The one instance, made on first use and kept for the process lifetime (threads may
    // still log while the process ends).
    static Log* instance();
    static bool isEnabled() { return s_enabled.load(std::memory_order_relaxed); }
    static int getIndentation() { return s_indentation.load(std::memory_order_relaxed); }
    // Moves the process-wide indentation (trace scopes).
    static void indent(int delta) { s_indentation.fetch_add(delta, std::memory_order_relaxed); }
    // Logs the calling thread's stack, innermost frame first, when logging is on.
    static void backtrace();

    // Writes "(<thread id>) " and the formatted text to both outputs when logging is on.
    void log(const char* format, va_list arguments);

    // Back to the state before init: log file closed, logging off, sinks removed. For
    // tests that initialise the log more than once in one process.
    static void resetForTesting();

private:
    Log();
    LogPrivate* m_pImpl;
    static std::atomic<bool> s_enabled;
    static std::atomic<int> s_indentation;
    friend class LogPrivate;
};

// One line in the format above; the caller's format is the C library's (narrow "%s",
// wide "%S" or "%ls", converted as UTF-8) and carries its own trailing newline. '%' in
// the names is written as it stands. Nothing happens when logging is off.
void log(const char* function, const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The most characters of a wide line: longer ones are cut.
constexpr size_t kMaxWideLogCharacters = 1023;

// The same with a wide format of the C library ("%s" narrow UTF-8, "%S" or "%ls" wide);
// the text is cut at kMaxWideLogCharacters characters.
void log(const char* function, const char* className, const wchar_t* format, ...);
// A Windows-style wide format ("%s" wide, "%S" narrow), cut at kMaxWideLogCharacters, logged
// with empty function and class names.
void logVA(const wchar_t* format, va_list arguments);
// A line with only the thread prefix: no tag, indentation or names.
void logVA(const char* format, va_list arguments);

// A scope that logs "enter" and "exit" around its lines and indents what is logged
// inside it (in every thread: the indentation is process-wide) by two spaces.
class Trace {
public:
    Trace(const char* function, const char* className);
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

private:
    // Copies, made only when logging is on (names of a scope that began with logging
    // off are never logged).
    bool m_logged;
    std::string m_function;
    std::string m_className;
};

// The run-time type name of an object (the compiler's mangled form).
template <typename T>
const char* className(const T* object)
{
    return typeid(*object).name();
}

}  // namespace Toolkit

// Log lines and trace scopes with the enclosing function's signature and, in members,
// the object's run-time class name; the _STATIC forms name the class "n/a".
#define TK_LOG(...) ::Toolkit::log(__PRETTY_FUNCTION__, ::Toolkit::className(this), __VA_ARGS__)
#define TK_LOG_STATIC(...) ::Toolkit::log(__PRETTY_FUNCTION__, "n/a", __VA_ARGS__)
#define TK_TRACE() ::Toolkit::Trace tkTraceScope(__PRETTY_FUNCTION__, ::Toolkit::className(this))
#define TK_TRACE_STATIC() ::Toolkit::Trace tkTraceScope(__PRETTY_FUNCTION__, "n/a")
