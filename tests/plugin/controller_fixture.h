// The controller in its remote-control instance, in this process: a browser area of its
// own that the browser gives to the instance (NPP_SetWindow), whose main window's creation
// starts the session; the instance's hooks watched where a test needs them (the drop of a
// connection attempt, the toolbar handler it makes); a connecting dialog whose ticks the
// test sets.
#pragma once

#include <memory>
#include <string>

#include "plugin/controller/unbuilt_toolbar_handler.h"
#include "process_proxy_state.h"
#include "remote_control_fixture.h"
#include "support/call_record.h"
#include "window_test_support.h"

namespace plugin_test {

// The page parameters of a plain version-3 session with a loopback test host, then extra.
inline Parameters HostParameters(int port, const Parameters& extra = {})
{
    Parameters parameters = {{"bughost", "127.0.0.1"}, {"bugport", std::to_string(port)}, {"sslok", "0"},
                             {"commv", "3"}, {"SessionID", "sid"}};
    parameters.insert(parameters.end(), extra.begin(), extra.end());
    return parameters;
}

class ControllerPage {
public:
    explicit ControllerPage(int width = 320, int height = 200) : m_area(width, height) {}
    ControllerPage(const ControllerPage&) = delete;
    ControllerPage& operator=(const ControllerPage&) = delete;

    template <class Instance = KMRemoteControlMoz>
    Instance& Start(const Parameters& parameters)
    {
        return m_page.Start<Instance>(parameters);
    }
    // The browser gives the instance the area at this size: the first time its main
    // window is created, later it is resized.
    NPError Show(int width, int height)
    {
        m_window.window = m_area.handle();
        m_window.width = static_cast<uint32>(width);
        m_window.height = static_cast<uint32>(height);
        m_window.clipRect = {0, 0, static_cast<uint16>(height), static_cast<uint16>(width)};
        m_window.type = NPWindowTypeWindow;
        return m_page.plugin().NPP_SetWindow(m_page.instance(), &m_window);
    }
    void Destroy() { m_page.Destroy(); }
    RemoteControlPage& page() { return m_page; }

private:
    ProcessProxyState m_proxy;
    toolkit_test::BrowserArea m_area;
    NPWindow m_window{};
    RemoteControlPage m_page;  // goes first: the instance leaves the area
};

using SharedCalls = std::shared_ptr<km_test::CallRecord>;

// A toolbar handler that records what the controller asks of it ("CloseAllPopups",
// "Update 1", "CleanUp", "deleted"); built (WasCreated) when the test says so.
class RecordingToolbarHandler : public UnbuiltToolbarHandler {
public:
    explicit RecordingToolbarHandler(SharedCalls calls) : m_calls(std::move(calls)) {}
    ~RecordingToolbarHandler() override { m_calls->Add("deleted"); }

    bool WasCreated() override { return created; }
    void Update(bool redraw) override { m_calls->Add("Update " + std::to_string(redraw)); }
    void CleanUp() override { m_calls->Add("CleanUp"); }
    void CloseAllPopups(V2ORLayoutWindow* except) override
    {
        m_calls->Add(except ? "CloseAllPopups window" : "CloseAllPopups");
    }

    bool created = false;

private:
    SharedCalls m_calls;
};

// The instance with its connection drops and its toolbar handler recorded; the record
// outlives the instance (its teardown deletes the handler).
class WatchedInstance : public KMRemoteControlMoz {
public:
    // The session's threads call this class's overrides: they end before it goes.
    ~WatchedInstance() override { Stop(); }

    int DropConnection(int sync) override
    {
        calls->Add("DropConnection " + std::to_string(sync));
        return KMRemoteControlMoz::DropConnection(sync);
    }
    RecordingToolbarHandler* Toolbar() { return static_cast<RecordingToolbarHandler*>(GetToolbarHandler()); }

    SharedCalls calls = std::make_shared<km_test::CallRecord>();

protected:
    IToolbarHandlerInputInterface* NewToolbarHandler() override { return new RecordingToolbarHandler(calls); }
};

// A connecting dialog with the option and auto-close ticks of the test; Show is recorded.
class TickedDialog : public CConnectDlg {
public:
    TickedDialog(SharedCalls calls, int printer, int clipboard, int remember, int autoClose)
        : m_calls(std::move(calls)), m_printer(printer), m_clipboard(clipboard), m_remember(remember), m_autoClose(autoClose)
    {
    }
    int GetPrinter() override { return m_printer; }
    int GetClipboard() override { return m_clipboard; }
    int GetRemember() override { return m_remember; }
    int GetAutoClose() override { return m_autoClose; }
    void Show(int show) override { m_calls->Add("Show " + std::to_string(show)); }

private:
    SharedCalls m_calls;
    int m_printer;
    int m_clipboard;
    int m_remember;
    int m_autoClose;
};

}  // namespace plugin_test
