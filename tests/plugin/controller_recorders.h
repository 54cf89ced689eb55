// What the controller drives, recorded: a connecting dialog and a toolbar handler that
// write each call they get, in order, as one line of text into a shared record
// ("SetCaption Remote Control desk", "SetIconState 4 1 0", "Show 1"; "Create 1",
// "ParentBoundsChanged 0 0 320 200", "UpdateResolutions 2 1"), off the GUI thread with
// " OFF-GUI-THREAD". The dialog answers from its ticks and page, the toolbar from whether
// it was built, its band and its full-screen state; both may be read from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dialogs/connecting_flow_input.h"
#include "plugin/controller/unbuilt_toolbar_handler.h"
#include "support/call_record.h"

namespace plugin_test {

using SharedCalls = std::shared_ptr<km_test::CallRecord>;

class RecordingDialog : public IConnectingFlowInputInterface {
public:
    explicit RecordingDialog(SharedCalls calls) : m_calls(std::move(calls)) {}
    ~RecordingDialog() override;

    void Write(CString line) override;
    void SetIconState(DWORD type, int flag, int flag2) override;
    void GrayAllIcons() override;
    void UpdateIcons() override;
    void SetCaption(CString caption) override;
    void SetTitle(CString title) override;
    void SetSubtitle(CString subtitle) override;
    void Show(int show) override;
    void DestroyWindows() override;
    void ResizeParent() override;
    void SetButtonText(CString text) override;
    void SetShowDetailsText(CString showText, CString hideText) override;
    void SetAutoCloseText(CString text) override;
    int GetAutoClose() override { return autoClose.load(); }
    void SetAutoClose(int on) override;
    void SetMode(int mode) override;
    void SetPrinterText(CString text) override;
    void SetClipboardText(CString text) override;
    void SetClipboard(int on) override;
    void SetRememberText(CString text) override;
    void SetRemember(int on) override;
    void SetPrinter(int on) override;
    void EnablePrinter(int on) override;
    int GetPrinter() override { return printer.load(); }
    int GetClipboard() override { return clipboard.load(); }
    int GetRemember() override { return remember.load(); }
    void SetState(State state) override;
    State GetState() override { return state.load(); }
    void SetMachineName(CString name) override;
    void Create(void*, GtkWidget*, CString, State) override {}
    void Update(bool) override {}
    void SetTaskStatus(int, TaskStatus) override {}

    // The ticks and the page it answers with.
    std::atomic<int> printer{0};
    std::atomic<int> clipboard{0};
    std::atomic<int> remember{0};
    std::atomic<int> autoClose{0};
    std::atomic<State> state{STATE_CONNECTING};

private:
    void Add(const std::string& call) { m_calls->Add(call); }
    SharedCalls m_calls;
};

// A toolbar handler that is built by Create (in a display mode other than 0; in full
// screen with mode 2) or when the test says so, with a band of `band` pixels at the top
// of the area; CleanUp takes it down again.
class RecordingToolbarHandler : public UnbuiltToolbarHandler {
public:
    explicit RecordingToolbarHandler(SharedCalls calls) : m_calls(std::move(calls)) {}
    ~RecordingToolbarHandler() override { m_calls->Add("deleted"); }

    bool IsInFullscreenMode() override { return fullscreen.load(); }
    void SetPermission(int permission) override;
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem* item) override;
    void RemoveChat() override { m_calls->Add("RemoveChat"); }
    void Create(void* instance, GtkWidget* parent, const _tagRCDORAVIVOPTIONS* options, const CString* computerName,
                DisplayMode mode) override;
    void Update(bool redraw) override { m_calls->Add("Update " + std::to_string(redraw)); }
    bool WasCreated() override { return created.load(); }
    // The windows go: the toolbar is not built any more.
    void CleanUp() override
    {
        m_calls->Add("CleanUp");
        created = false;
    }
    void UpdateSize() override { m_calls->Add("UpdateSize"); }
    bool IsFullscreenChangeBlocked() override { return blocked.load(); }
    void AddQuickLinksIconsFromDWORD(DWORD dword) override;
    V2OR::Rect ParentBoundsChanged(V2OR::Rect bounds) override;
    void EnableToolbar(bool enable) override { m_calls->Add("EnableToolbar " + std::to_string(enable)); }
    void UpdateResolutions(DWORD* widths, DWORD* heights, DWORD count, DWORD selected) override;
    void UpdateBits(DWORD* bits, DWORD count, DWORD selected) override;
    void UpdateZoom(double percent) override;
    void UpdateButtons() override { m_calls->Add("UpdateButtons"); }
    void AddTerminalServer(const wchar_t* name, DWORD id) override;
    void RemoveAllTerminalServers() override { m_calls->Add("RemoveAllTerminalServers"); }
    void RemoveAllMonitors() override { m_calls->Add("RemoveAllMonitors"); }
    void AddMonitor(const wchar_t* name, long long key) override;
    void CheckMonitor(int index, bool check) override;
    void CloseAllPopups(V2ORLayoutWindow* except) override;
    void SetOutputTarget(IToolbarHandlerOutputInterface* target) override;
    int OnFullscreenPushed(unsigned long a, unsigned long b) override;
    int OnFullscreenReleased(unsigned long a, unsigned long b) override;
    void SetGlobalEventHandler(V2ORGlobalEventHandler* handler) override;

    std::atomic<bool> created{false};
    std::atomic<bool> fullscreen{false};
    std::atomic<int> band{30};
    // The end-of-session question is open.
    std::atomic<bool> blocked{false};
    // What Create and SetGlobalEventHandler were given (GUI thread).
    GtkWidget* parent = nullptr;
    const _tagRCDORAVIVOPTIONS* options = nullptr;
    std::string machine;
    V2ORGlobalEventHandler* eventHandler = nullptr;

private:
    SharedCalls m_calls;
};

}  // namespace plugin_test
