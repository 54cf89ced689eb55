// A connection context that keeps every connection log line, for tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "transport/kmc_context.h"

namespace transport_test {

class RecordingContext : public CKMContext {
public:
    void ConnLog(const wchar_t* text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        lines.push_back(text ? text : L"(null)");
    }
    bool Logged(const std::wstring& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const std::wstring& logged : lines) {
            if (logged == line)
                return true;
        }
        return false;
    }
    bool LoggedPart(const std::wstring& part)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (const std::wstring& logged : lines) {
            if (logged.find(part) != std::wstring::npos)
                return true;
        }
        return false;
    }

    // Read directly only once the threads that log have finished.
    std::vector<std::wstring> lines;

protected:
    std::mutex m_lock;
};

}  // namespace transport_test
