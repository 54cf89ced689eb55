// A session toolbar that records every call, in order, as text ("SetPermission 2").
// It keeps the number of terminal-session entries that the controller added, so that a
// CheckTS of an entry not yet added, or off the GUI thread, shows in its record.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "session/notices/rc_onthefly.h"
#include "session/session_toolbar.h"
#include "toolkit/gui_thread.h"

namespace session_test {

class FakeToolbar : public ISessionToolbar {
public:
    bool IsInFullscreenMode() override
    {
        Record("IsInFullscreenMode");
        return fullscreen;
    }
    bool ShowFullScreenTip() override
    {
        Record("ShowFullScreenTip");
        return true;
    }
    void SetPermission(int permission) override { Record("SetPermission " + std::to_string(permission)); }
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem* item) override
    {
        Record("RCOnTheFlyOnUpdateItem " + std::to_string(item->m_dwId) + " " + std::to_string(item->m_dwTicked));
    }
    void CheckTS(int index, bool checked) override
    {
        std::string call = "CheckTS " + std::to_string(index) + " " + (checked ? "1" : "0");
        if (!Toolkit::isGUIThread())
            call += " OFF-GUI-THREAD";
        if (index >= sessionEntries.load())
            call += " NO-ENTRY";
        Record(call);
    }
    void RemoveChat() override { Record("RemoveChat"); }
    void Init(ISessionController*, bool version4, bool chat, bool viewOnly, bool is9x, bool fxfer) override
    {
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
        return m_calls;
    }

    bool fullscreen = false;
    // The terminal-session entries the controller added (GUI thread writes).
    std::atomic<int> sessionEntries{0};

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
