#include "platform/system/winlog.h"

#include <cerrno>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/kernel/linked_value_list.h"
#include "platform/kernel/tsd_buffer.h"
#include "platform/text/utf8_locale.h"

namespace {
constexpr size_t kInitialBufferBytes = 1000 * sizeof(wchar_t);
// The buffer doubles while it holds at most this many characters: 1000 -> 128000.
constexpr size_t kGrowLimitCharacters = 65534;

struct Entry {
    WINLOG_LEVEL level;
    std::wstring module;
    std::wstring text;
};

// The queue's own lock is the winlog lock: it guards the queue, the sink, the drop
// count and the replay flag. Nothing else is locked and no sink is called while it is
// held, so a sink may take locks of its own that its writers hold.
struct WinlogState {
    LinkedValueList<Entry*> queue{10, nullptr};
    WINLOG_CALLBACK sink = nullptr;
    void* context = nullptr;
    size_t dropped = 0;
    // While queued records are handed to a new sink, other threads' records queue
    // behind them, so each thread's records stay in order.
    bool replaying = false;
};

// Set on the thread that replays: a record its sink writes goes to the sink at once.
thread_local bool t_replaying = false;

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

// Under the winlog lock: adds a record, dropping the oldest beyond the limit.
void Enqueue(WinlogState& state, Entry* entry)
{
    if (static_cast<size_t>(state.queue.count()) >= kWinlogQueueLimit) {
        int oldest = state.queue.first();
        delete state.queue.value(oldest);
        state.queue.remove(oldest);
        ++state.dropped;
    }
    state.queue.append(entry);
}

// Under the winlog lock: moves the queued records (after a notice of dropped ones)
// into batch, oldest first.
void TakeQueued(WinlogState& state, std::vector<Entry*>& batch)
{
    if (state.dropped > 0) {
        batch.push_back(new Entry{WINLOG_ERROR, L"winlog",
                                  std::to_wstring(state.dropped) + L" earlier records were dropped: more than " +
                                      std::to_wstring(kWinlogQueueLimit) +
                                      L" were queued before a log sink was installed"});
        state.dropped = 0;
    }
    for (int oldest = state.queue.first(); oldest != -1; oldest = state.queue.first()) {
        batch.push_back(state.queue.value(oldest));
        state.queue.remove(oldest);
    }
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
        if (!sink || (state.replaying && !t_replaying)) {
            Enqueue(state, new Entry{level, module, text});
            sink = nullptr;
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
    std::vector<Entry*> batch;
    {
        LockableGuard guard(state.queue);
        state.sink = sink;
        state.context = context;
        // A replay under way hands the rest of the queue to the new sink itself.
        if (!sink || state.replaying)
            return;
        state.replaying = true;
    }
    // Hands over the queue batch by batch, outside the lock; records written meanwhile
    // by other threads queue behind and go in the next batch. The replay ends under
    // the lock once the queue is empty (or the sink was removed: the rest then waits
    // for the next one).
    t_replaying = true;
    for (;;) {
        WINLOG_CALLBACK current;
        void* currentContext;
        {
            LockableGuard guard(state.queue);
            current = state.sink;
            currentContext = state.context;
            if (current)
                TakeQueued(state, batch);
            if (batch.empty()) {
                state.replaying = false;
                break;
            }
        }
        for (Entry* entry : batch) {
            Deliver(current, currentContext, *entry);
            delete entry;
        }
        batch.clear();
    }
    t_replaying = false;
    errno = savedErrno;
}
