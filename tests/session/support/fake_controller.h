// A session controller for tests: the connection context (with the real catalogue),
// the page parameters, and the listener of the session's messages. Every message it
// handles, every dialog call and every connection call is recorded as one UTF-8 line
// ("SetTitle <text>", "Dialog.SetCaption <text>", "DropConnection 1"), in order; the
// test decides what ConnectSocket hands out.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "fake_toolbar.h"
#include "session/notification_base.h"
#include "session/notices/rc_onthefly.h"
#include "session/input/ctrl_alt_flags.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/clipboard.h"
#include "toolkit/cursor.h"
#include "toolkit/gtk/cursor_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/messages/message_listener.h"
#include "transport/kmc_context.h"

namespace session_test {

inline std::string Utf8(const wchar_t* text)
{
    return km::EncodeUtf8(text ? text : L"");
}

class FakeController;

// The connecting dialog the fake controller creates (the context owns it).
class FakeDialog : public CConnectDlg {
public:
    FakeDialog(FakeController* controller, int autoClose) : m_pController(controller), m_nAutoClose(autoClose) {}
    int GetAutoClose() override { return m_nAutoClose; }
    void SetCaption(CString caption) override;
    void SetTitle(CString title) override;
    void SetIconState(DWORD index, int shown, int lit) override;

private:
    FakeController* m_pController;
    int m_nAutoClose;
};

class FakeController : public CKMContext,
                       public ISessionController,
                       public Toolkit::MessageListener,
                       public CClipboard::IClipboardChangeObserver {
public:
    FakeController()
    {
        LoadMsgs();
        m_activeCount = 1;
    }

    // ---- ISessionController ----

    SessionParameters& GetSessionParameters() override { return parameters; }
    CKMContext* GetContext() override { return this; }
    Toolkit::MessageListener* GetSessionListener() override { return this; }
    ISessionToolbar* GetToolbar() override { return toolbar; }
    IRenderCanvas* GetRenderCanvas() override { return canvas; }
    void On_WM_CONNECTINGDLG_GETSETTINGS(UINT, int* settings, long, int* result) override
    {
        Record("GetSettings");
        *settings = connectSettings;
        *result = 1;
    }

    int IsCtrlAltUp(unsigned vk, int down) override { return ctrlAlt.IsCtrlAltUp(vk, down); }
    void ClearCtrlAltFlags() override { ctrlAlt.Clear(); }
    bool HasChatFocus() override { return chatFocus; }

    // ---- The local clipboard (when the test observes it for the controller) ----

    void ClipboardChanged() override
    {
        Record("ClipboardChanged");
        if (CRCTask* current = task.load())
            current->AutoSendClipboard();
    }

    // ---- The connection ----

    CKMCSocket* ConnectSocket() override
    {
        Record("ConnectSocket");
        return connect ? connect() : nullptr;
    }
    int DropConnection(int sync) override
    {
        Record("DropConnection " + std::to_string(sync));
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bDropped = true;
        }
        m_changed.notify_all();
        return CKMContext::DropConnection(sync);
    }
    // What the real controller does with the connection's log lines.
    void ConnLog(const wchar_t* text) override
    {
        if (CRCTask* current = task.load())
            current->ConnLog(text);
    }
    void ConnErrorLog(const wchar_t* text) override { ConnLog(text); }
    HANDLE TryP2P() override
    {
        Record("TryP2P");
        return CKMContext::TryP2P();
    }
    void SetLocation(const wchar_t* url, const wchar_t* target, const wchar_t* features) override
    {
        Record("SetLocation " + Utf8(url) + " " + Utf8(target) + " [" + Utf8(features) + "]");
    }
    // Blocks until DropConnection is called (at most timeoutMs); true when it was.
    bool WaitForDrop(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_bDropped; });
    }

    // ---- The session's messages ----

    bool onConnectingDialogCreate(CConnectDlg** dialog) override
    {
        Record("Create");
        delete m_pConnectDlg;
        m_pConnectDlg = new FakeDialog(this, autoClose);
        *dialog = m_pConnectDlg;
        return askForOptions;
    }
    bool onConnectingDialogStartup() override { return Record("Startup"); }
    bool onConnectingDialogWriteLog(const wchar_t* text) override { return Record("WriteLog " + Utf8(text)); }
    bool onConnectingDialogSetTitle(const wchar_t* title) override { return Record("SetTitle " + Utf8(title)); }
    bool onConnectingDialogSetCaption(const wchar_t* caption) override { return Record("SetCaption " + Utf8(caption)); }
    bool onConnectingDialogSetButtonText(const wchar_t* text) override { return Record("SetButtonText " + Utf8(text)); }
    bool onConnectingDialogSetState(CConnectDlg::State state) override
    {
        return Record("SetState " + std::to_string(static_cast<int>(state)));
    }
    bool onConnectingDialogHide() override { return Record("Hide"); }
    bool onConnectingDialogDisconnected() override { return Record("Disconnected"); }
    bool onWarnParent() override { return Record("WarnParent"); }
    bool onConnectingDialogDestroyWindows() override { return Record("DestroyWindows"); }
    bool onUpdateToolbar(int resolutionIndex, int depthIndex) override
    {
        return Record("UpdateToolbar " + std::to_string(resolutionIndex) + " " + std::to_string(depthIndex));
    }
    // The canvas's cursor message (a test makes the controller the canvas's listener):
    // "SetCursor WxH" of the session's current cursor, or "SetCursor none".
    bool onSetCursor() override
    {
        const std::shared_ptr<Toolkit::Cursor> cursor = task.load() ? task.load()->GetCurrentCursor() : nullptr;
        if (onCursor)
            onCursor(cursor.get());
        if (!cursor)
            return Record("SetCursor none");
        return Record("SetCursor " + std::to_string(cursor->get()->getWidth()) + "x" +
                      std::to_string(cursor->get()->getHeight()));
    }
    // The host's notices and lists. A notice record becomes the controller's, which
    // deletes it once recorded; an on-the-fly item is recorded, then (with a toolbar)
    // shown by the toolbar, as the real controller does.
    bool onSendNotification(NotificationBase* record) override
    {
        std::string line = "Notification " + std::to_string(record->m_nKind) + " " + std::to_string(record->m_dwId);
        if (record->m_nKind != NotificationBase::kKindClose)
            line += " [" + Utf8(record->m_strTitle) + "] [" + Utf8(record->m_strText) + "]";
        if (record->m_nKind == NotificationBase::kKindButtons) {
            line += " " + std::to_string(record->m_nButtons);
            for (int i = 0; i < NotificationBase::kMaxButtons; ++i)
                line += " " + std::to_string(record->m_nValue[i]) + ":" + Utf8(record->m_strLabel[i]);
        }
        delete record;
        return Record(line);
    }
    bool onIddleImminent(DWORD seconds) override { return Record("IddleImminent " + std::to_string(seconds)); }
    bool onPermission(int permission) override
    {
        if (toolbar)
            toolbar->SetPermission(permission);
        return Record("Permission " + std::to_string(permission));
    }
    bool onOnTheFlyUpdateItem(CRCOnTheFlyItem* item) override
    {
        Record("OnTheFly " + std::to_string(item->m_dwId) + " " + std::to_string(item->m_dwTicked) + " " +
               std::to_string(item->m_dwChangeable) + " [" + Utf8(item->m_strLabel) + "]");
        if (toolbar)
            toolbar->RCOnTheFlyOnUpdateItem(item);
        return true;
    }
    // Several items in one message: noted, then each as above.
    bool onOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count) override
    {
        Record("OnTheFlyItems " + std::to_string(count));
        return MessageListener::onOnTheFlyUpdateItems(items, count);
    }
    bool onToolbarRemoveMonitors() override { return Record("RemoveMonitors"); }
    bool onToolbarAddMonitor(const wchar_t* name, long long key) override
    {
        return Record("AddMonitor [" + Utf8(name) + "] " + std::to_string(key));
    }
    bool onToolbarCheckMonitor(DWORD index, bool checked) override
    {
        return Record("CheckMonitor " + std::to_string(index) + " " + (checked ? "1" : "0"));
    }
    bool onToolbarRemoveAllTerminalServers() override
    {
        if (auto* fake = dynamic_cast<FakeToolbar*>(toolbar))
            fake->sessionEntries = 0;
        return Record("RemoveAllTerminalServers");
    }
    bool onToolbarAddTerminalServer(const wchar_t* text, LONG id) override
    {
        if (auto* fake = dynamic_cast<FakeToolbar*>(toolbar))
            ++fake->sessionEntries;
        return Record("AddTerminalServer [" + Utf8(text) + "] " + std::to_string(id));
    }
    bool onSwitchFullscreen(bool fullscreen) override
    {
        return Record("SwitchFullscreen " + std::to_string(fullscreen ? 1 : 0));
    }
    bool onToolbarRemoveChat() override
    {
        if (toolbar)
            toolbar->RemoveChat();
        return Record("ToolbarRemoveChat");
    }

    // ---- What was recorded ----

    bool Record(std::string line)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(std::move(line));
        }
        m_changed.notify_all();
        return true;
    }
    // Forgets what was recorded (a test that runs several sessions).
    void ClearLines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.clear();
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    // The recorded lines that start with one of the prefixes.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes)
    {
        std::vector<std::string> chosen;
        for (const std::string& line : Lines()) {
            for (const std::string& prefix : prefixes) {
                if (line.compare(0, prefix.size(), prefix) == 0) {
                    chosen.push_back(line);
                    break;
                }
            }
        }
        return chosen;
    }
    bool Has(const std::string& line)
    {
        for (const std::string& recorded : Lines()) {
            if (recorded == line)
                return true;
        }
        return false;
    }
    // A catalogue text as recorded.
    std::string Msg(int id) { return Utf8(GetMsg(id).GetString()); }

    SessionParameters parameters;
    // Set before the session starts.
    ISessionToolbar* toolbar = nullptr;
    // The canvas the session makes its screen renderer on (null: none).
    IRenderCanvas* canvas = nullptr;
    // Set by the test before the session starts.
    bool askForOptions = false;
    // The connecting dialog's ticks: bit 0 printer, 1 clipboard, 2 remember.
    int connectSettings = 7;
    int autoClose = 0;
    std::function<CKMCSocket*()> connect;
    // Called by onSetCursor with the current cursor (null: none), on the GUI thread.
    std::function<void(Toolkit::Cursor*)> onCursor;
    CtrlAltFlags ctrlAlt;
    bool chatFocus = false;
    // The session whose ConnLog gets the connection's lines (and whose cursor
    // onSetCursor shows).
    std::atomic<CRCTask*> task{nullptr};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_bDropped = false;
};

inline void FakeDialog::SetCaption(CString caption)
{
    m_pController->Record("Dialog.SetCaption " + Utf8(caption));
}

inline void FakeDialog::SetTitle(CString title)
{
    m_pController->Record("Dialog.SetTitle " + Utf8(title));
}

inline void FakeDialog::SetIconState(DWORD index, int shown, int lit)
{
    m_pController->Record("Dialog.Icon " + std::to_string(index) + " " + std::to_string(shown) + " " +
                          std::to_string(lit));
}

}  // namespace session_test
