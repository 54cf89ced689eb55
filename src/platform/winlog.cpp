#include "platform/winlog.h"

#include <cerrno>
#include <cwchar>
#include <string>

#include "platform/linked_value_list.h"
#include "platform/tsd_buffer.h"
#include "platform/utf8_locale.h"

namespace {
constexpr size_t kInitialBufferBytes = 1000 * sizeof(wchar_t);
// The buffer doubles while it holds at most this many characters: 1000 -> 128000.
constexpr size_t kGrowLimitCharacters = 65534;

struct Entry {
    WINLOG_LEVEL level;
    std::wstring module;
    std::wstring text;
};

// The queue's own recursive lock is the winlog lock: it guards the queue, the sink
// and the drop count. Nothing else is locked while it is held, except that the
// replay calls the sink under it (a sink may write again: the lock is recursive).
struct WinlogState {
    LinkedValueList<Entry*> queue{10, nullptr};
    WINLOG_CALLBACK sink = nullptr;
    void* context = nullptr;
    size_t dropped = 0;
};

// Made on first use and kept for the process lifetime, so threads still writing
// while the process ends never meet a destroyed queue or buffer.
WinlogState& State()
{
    static WinlogState* state = new WinlogState;
    return *state;
}

TSDBuffer& FormatBuffer()
{
    static TSDBuffer* buffer = new TSDBuffer(kInitialBufferBytes);
    return *buffer;
}

// Formats with the C library into characters units at text; false when the text
// did not fit. The result is always terminated.
bool FormatOnce(wchar_t* text, size_t characters, const wchar_t* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    errno = 0;
    int written = vswprintf(text, characters, format, copy);
    va_end(copy);
    text[characters - 1] = 0;
    // A failure is either a text too long or an argument that is not valid UTF-8;
    // only the first is helped by a larger buffer.
    return written >= 0 || errno == EILSEQ;
}

// Depth of winlog calls on this thread: a sink that writes again must not reuse (and
// possibly regrow) the buffer that holds the text it is being handed.
thread_local int t_depth = 0;

class DepthGuard {
public:
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Formats into the calling thread's buffer (a private one for a nested call), growing
// it 1000 -> 2000 -> ... -> 128000 characters while the text does not fit; a text
// longer than that is delivered cut.
const wchar_t* Format(const wchar_t* format, va_list arguments, std::wstring& nested)
{
    if (!format)
        format = L"";
    ScopedUtf8Locale utf8;  // "%s" arguments are UTF-8
    if (t_depth > 1) {
        nested.assign(kInitialBufferBytes / sizeof(wchar_t), L'\0');
        while (!FormatOnce(nested.data(), nested.size(), format, arguments) &&
               nested.size() <= kGrowLimitCharacters)
            nested.assign(nested.size() * 2, L'\0');
        return nested.c_str();
    }
    TSDBuffer& buffer = FormatBuffer();
    for (;;) {
        // The size of this thread's own block: the shared size may have grown meanwhile.
        size_t bytes = 0;
        wchar_t* text = static_cast<wchar_t*>(buffer.getBuffer(&bytes));
        size_t characters = bytes / sizeof(wchar_t);
        if (FormatOnce(text, characters, format, arguments) || characters > kGrowLimitCharacters)
            return text;
        buffer.resize(buffer.size() * 2);
    }
}

void Deliver(WINLOG_CALLBACK sink, void* context, const Entry& entry)
{
    sink(context, entry.level, entry.module.c_str(), entry.text.c_str());
}
}  // namespace

void winlog(WINLOG_LEVEL level, const wchar_t* module, const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    winlog_va(level, module, format, arguments);
    va_end(arguments);
}

void winlog_va(WINLOG_LEVEL level, const wchar_t* module, const wchar_t* format, va_list arguments)
{
    int savedErrno = errno;
    DepthGuard depth;
    std::wstring nested;
    const wchar_t* text = Format(format, arguments, nested);
    if (!module)
        module = L"";

    WinlogState& state = State();
    WINLOG_CALLBACK sink;
    void* context;
    {
        LockableGuard guard(state.queue);
        sink = state.sink;
        context = state.context;
        if (!sink) {
            if (static_cast<size_t>(state.queue.count()) >= kWinlogQueueLimit) {
                int oldest = state.queue.first();
                delete state.queue.value(oldest);
                state.queue.remove(oldest);
                ++state.dropped;
            }
            state.queue.append(new Entry{level, module, text});
        }
    }
    if (sink)
        sink(context, level, module, text);
    errno = savedErrno;
}

void winlog_setcallback(WINLOG_CALLBACK sink, void* context)
{
    int savedErrno = errno;
    WinlogState& state = State();
    LockableGuard guard(state.queue);
    state.sink = sink;
    state.context = context;
    if (!sink)
        return;
    if (state.dropped > 0) {
        Entry notice{WINLOG_ERROR, L"winlog",
                     std::to_wstring(state.dropped) + L" earlier records were dropped: more than " +
                         std::to_wstring(kWinlogQueueLimit) + L" were queued before a log sink was installed"};
        state.dropped = 0;
        Deliver(sink, context, notice);
    }
    for (int oldest = state.queue.first(); oldest != -1; oldest = state.queue.first()) {
        Entry* entry = state.queue.value(oldest);
        state.queue.remove(oldest);
        Deliver(sink, context, *entry);
        delete entry;
    }
    errno = savedErrno;
}
