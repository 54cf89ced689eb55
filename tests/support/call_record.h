// The record of a recording fake: each call as one line of text, in order, from any
// thread. A call made off the GUI thread carries " OFF-GUI-THREAD", so a test sees a
// report that reached its owner on the wrong thread. onCall, when set, runs after the
// line is recorded (outside the lock), so a test can answer a call.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/gui_thread.h"

namespace km_test {

class CallRecord {
public:
    void Add(std::string call)
    {
        if (!Toolkit::isGUIThread())
            call += " OFF-GUI-THREAD";
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_calls.push_back(call);
        }
        if (onCall)
            onCall(call);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_calls;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.clear();
    }

    std::function<void(const std::string& call)> onCall;

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;  // m_lock
};

}  // namespace km_test
