// The controller in its remote-control instance, in this process: a browser area of its
// own that the browser gives to the instance (NPP_SetWindow), whose main window's creation
// starts the session; the instance's hooks watched where a test needs them (the drop of a
// connection attempt, the toolbar handler and the connecting dialog it makes).
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "controller_recorders.h"
#include "process_proxy_state.h"
#include "remote_control_fixture.h"
#include "session/canvas/kmc_canvas_wnd.h"
#include "toolbar/v2or_toolbar_handler.h"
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

// The canvas's allocation in the main window's container (GTK's, once the loop ran).
inline Toolkit::Rect Allocation(CKMCCanvasWnd& canvas)
{
    GtkWidget* widget = canvas.get();
    while (widget && gtk_widget_get_parent(widget) && !GTK_IS_FIXED(gtk_widget_get_parent(widget)))
        widget = gtk_widget_get_parent(widget);
    GtkAllocation a{};
    if (widget)
        gtk_widget_get_allocation(widget, &a);
    return Toolkit::Rect{a.x, a.y, a.x + a.width, a.y + a.height};
}

// "x,y wxh".
inline std::string Text(const Toolkit::Rect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// The recorded calls that start with one of the prefixes, in order.
inline std::vector<std::string> CallsStartingWith(const std::vector<std::string>& calls,
                                                  const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& call : calls) {
        for (const std::string& prefix : prefixes) {
            if (call.starts_with(prefix)) {
                kept.push_back(call);
                break;
            }
        }
    }
    return kept;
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
    // The browser sizes the area and gives it to the instance at this size: the first
    // time its main window is created, later it is resized.
    NPError Show(int width, int height)
    {
        gtk_widget_set_size_request(GTK_WIDGET(m_area.socket()), width, height);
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

// The instance with its connection drops, its toolbar handler and (when the test asks
// for one) its connecting dialog recorded in one record, which outlives the instance
// (its teardown deletes the handler and the dialog).
// The product's toolbar with its bar's window in view.
class ExposedToolbarHandler : public V2ORToolBarHandler {
public:
    V2ORLayoutWindow* Bar() const { return m_pToolbar; }
};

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
    RecordingDialog* Dialog() { return static_cast<RecordingDialog*>(m_pConnectDlg); }

    SharedCalls calls = std::make_shared<km_test::CallRecord>();
    // The session's connecting dialog is a recording one, with this auto-close tick.
    bool makesDialog = false;
    int dialogAutoClose = 0;
    // The session's toolbar is the product's (V2ORToolBarHandler), not the recorder
    // (Toolbar() is then not to be used).
    bool realToolbar = false;
    // The local monitor that MatchResolution fits to (unset: the canvas's).
    std::optional<Toolkit::Rect> monitor;

protected:
    IToolbarHandlerInputInterface* NewToolbarHandler() override
    {
        if (realToolbar)
            return new ExposedToolbarHandler();
        return new RecordingToolbarHandler(calls);
    }
    Toolkit::Rect LocalMonitorRect() override { return monitor ? *monitor : KMRemoteControlMoz::LocalMonitorRect(); }
    IConnectingFlowInputInterface* NewConnectingDialog(GtkWidget* parent, const CString& machine) override
    {
        if (!makesDialog)
            return nullptr;
        calls->Add(std::string("NewConnectingDialog ") + (parent ? "parent " : "no parent ") +
                   km::EncodeUtf8(machine.GetString()));
        auto* dialog = new RecordingDialog(calls);
        dialog->autoClose = dialogAutoClose;
        return dialog;
    }
};

}  // namespace plugin_test
