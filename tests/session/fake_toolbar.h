// A session toolbar that records every call, in order, as text ("SetPermission 2").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "session/session_toolbar.h"

namespace session_test {

// Test double for ISessionToolbar. Each override appends one text to m_calls under m_lock, so a
// test reads the whole sequence with Calls() while calls may still arrive from another thread.
class FakeToolbar : public ISessionToolbar {
public:
    bool IsInFullscreenMode() override
    {
        Record("IsInFullscreenMode");
        // Answers with the public fullscreen field, so a test sets it beforehand to steer the code
        // under test.
        return fullscreen;
    }
    bool ShowFullScreenTip() override
    {
        Record("ShowFullScreenTip");
        return true;
    }
    void SetPermission(int permission) override { Record("SetPermission " + std::to_string(permission)); }
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*) override { Record("RCOnTheFlyOnUpdateItem"); }
    void CheckTS(int index, bool checked) override
    {
        // Both arguments go into one text: CheckTS(3, true) records "CheckTS 3 1".
        Record("CheckTS " + std::to_string(index) + " " + (checked ? "1" : "0"));
    }
    void RemoveChat() override { Record("RemoveChat"); }
    void Init(ISessionController*, bool version4, bool chat, bool viewOnly, bool is9x, bool fxfer) override
    {
        // The five flags become five digits in argument order, with no spaces. Init(c, true,
        // false, true, false, true) records "Init 10101". The controller pointer is not recorded.
        Record(std::string("Init ") + (version4 ? "1" : "0") + (chat ? "1" : "0") + (viewOnly ? "1" : "0") +
               (is9x ? "1" : "0") + (fxfer ? "1" : "0"));
    }
    void EnableAdvanced(bool advanced) override { Record(std::string("EnableAdvanced ") + (advanced ? "1" : "0")); }
    void Disable() override { Record("Disable"); }
    void UpdateSize() override { Record("UpdateSize"); }
    void CancelFirstSlide() override { Record("CancelFirstSlide"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Returns a copy taken under the lock, so the caller's vector stays fixed while later
        // calls are recorded.
        return m_calls;
    }

    bool fullscreen = false;

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_calls.push_back(std::move(call));
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

}  // namespace session_test
