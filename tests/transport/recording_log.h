// A transport log sink that keeps every line, installed for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "transport/transport_log.h"

namespace transport_test {

struct LogLine {
    std::string function;
    std::string className;
    std::wstring text;
};

// It is installed as the transport log sink while it lives, and IsEnabled is always true so every
// line reaches it. A mutex guards the list so lines logged from other threads are kept too.
class RecordingLog : public ITransportLogSink {
public:
    RecordingLog() { SetTransportLogSink(this); }
    // Unset on destruction so no line is delivered to a destroyed object.
    ~RecordingLog() override { SetTransportLogSink(nullptr); }

    bool IsEnabled() const override { return true; }
    void Line(const char* function, const char* className, const wchar_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.push_back({function, className, text});
    }
    // Returns a copy taken under the lock; Contains and Count search that copy without holding it.
    std::vector<LogLine> Lines() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    bool Contains(const std::wstring& part) const
    {
        for (const LogLine& line : Lines()) {
            if (line.text.find(part) != std::wstring::npos)
                return true;
        }
        return false;
    }
    size_t Count(const std::wstring& part) const
    {
        size_t count = 0;
        for (const LogLine& line : Lines())
            count += line.text.find(part) != std::wstring::npos;
        return count;
    }

private:
    // Mutable so the const readers can lock it.
    mutable std::mutex m_lock;
    std::vector<LogLine> m_lines;
};

}  // namespace transport_test
