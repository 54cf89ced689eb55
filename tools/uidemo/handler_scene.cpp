// The handler scene: the session toolbar as V2ORToolBarHandler builds it, with the
// English catalogue, the computer name "PC1", whiteboard and laser pointer supported.
//
// handler [--mode 1|2] [--width W]: Create in display mode 1 (the child window across the
// top of the host's container, the default) or 2 (the full-screen popup); --width sets
// the host's width (a narrow host puts the toolbar's right end nearer the screen's left
// edge than the ribbon is wide). Until the toolbar's commands are wired its windows open
// by command:
//   open ribbon|qlmenu|color|resolution|zoom|network|monitors|sessions
// opens that window (the panels under the toolbar's right end, the quick-link menu under
// its menu button) and prints it as "WINDOW <n> <xid> <x> <y> <w> <h>" (n: 16 the ribbon,
// 11 the quick-link menu, 30 colour, 31 resolution, 33 zoom, 22 network, 34 monitors, 37
// sessions) with its shown entries as ELEMENT lines, then "OPENED <name>". Every panel that opens
// or closes by itself (a nested panel after its delay) prints "PANEL <name> open|closed";
// every event that reaches the handler prints an EVENT line.
//
// The owner records what the toolbar tells it as "OWNER <call>" lines and answers
// FullScreenON and FullScreenOFF as the controller does: from the main loop, never inside
// the toolbar's own event, it rebuilds the toolbar in mode 2 (CleanUp, Create,
// SetOutputTarget) or 1 (CleanUp, SetOutputTarget, Create, Update, UpdateSize), prints the
// new toolbar's WINDOW and ELEMENT lines and "REBUILT <mode>". A press in the host's own
// area (the canvas) prints "CANVAS PRESS" and closes the popups, as the controller's
// canvas does. The full-screen toolbar's closing and opening print "PANEL toolbar
// closed|open"; the nubbin, once it shows, its "WINDOW 2" line, and "NUBBIN gone" when it
// goes. The command "state" prints "STATE toolbar open|closed nubbin shown|none".
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "popup_top_window.h"
#include "recording_toolbar_output.h"
#include "scenes.h"
#include "session/handshake/rc_options.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/messages/gui_call.h"
#include "transport/kmc_context.h"
#include "uidemo_host.h"

namespace uidemo {

namespace {

class HandlerScene : public V2ORToolBarHandler {
public:
    HandlerScene(UiDemoHost& host, DisplayMode mode) : m_host(host), m_mode(mode)
    {
        m_catalogue.LoadMsgs();
        m_options.DRAWMODE = 1;
        m_options.LASERPOINTER = 1;
        m_widgetTimeouts = host.widgetTimeouts();
        SetKMContext(&m_catalogue);
        host.addCommand("open", [this](const std::vector<std::string>& arguments) {
            if (arguments.size() == 1)
                open(arguments[0]);
        });
        host.addCommand("state", [this](const std::vector<std::string>&) {
            m_host.say("STATE toolbar %s nubbin %s", m_pToolbar && m_pToolbar->IsOpen() ? "open" : "closed",
                       m_pNubbin ? "shown" : "none");
        });
        m_owner.record.onCall = [this](const std::string& call) { answer(call); };
        SetOutputTarget(&m_owner);
        gtk_widget_add_events(host.container(), GDK_BUTTON_PRESS_MASK);
        g_signal_connect(host.container(), "button-press-event", G_CALLBACK(&HandlerScene::canvasPress), this);
    }
    ~HandlerScene() override
    {
        m_owner.record.onCall = nullptr;
        g_signal_handlers_disconnect_by_data(m_host.container(), this);
        if (m_poll)
            g_source_remove(m_poll);
    }

    void start()
    {
        if (m_mode == DISPLAY_FULLSCREEN)
            m_settings.Edit()->m_bFullScreen = true;
        const CString name(L"PC1");
        Create(nullptr, m_host.container(), &m_options, &name, m_mode);
        show();
        m_poll = g_timeout_add(25, &HandlerScene::poll, this);
    }

    // Every event the toolbar's windows report, printed, then handled.
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        m_host.reportEvent(id, event, a, b);
        return V2ORToolBarHandler::ControlEventHandler(id, event, a, b);
    }

private:
    // The built toolbar placed over the host and its lines printed: the window and the
    // pin and full-screen buttons.
    void show()
    {
        if (!m_pToolbar)
            return;
        int x = 0, y = 0;
        m_host.origin(x, y);
        auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(m_pToolbar);
        if (popup) {
            // Laid out over the host's width as ParentBoundsChanged would, which would
            // also close the popups, and so slide the full-screen toolbar away.
            if (popup->UpdatePlacementValues()) {
                popup->UpdateFlexibleElements();
                popup->UpdateElements();
            }
            Update(true);
        } else {
            GtkAllocation area;
            gtk_widget_get_allocation(m_host.container(), &area);
            ParentBoundsChanged(V2OR::Rect{x, y, x + area.width, y + area.height});
        }
        GtkWidget* widget = popup ? PopupTopWindow(popup) : static_cast<GtkWidget*>(*m_pToolbar);
        m_host.waitUntil([widget] { return widget->window && gdk_window_is_viewable(widget->window); });
        m_host.settle();
        m_host.reportWindow(ToolbarElement::Toolbar, widget->window);
        int windowX = 0, windowY = 0;
        gdk_window_get_origin(widget->window, &windowX, &windowY);
        for (unsigned id : {ToolbarElement::Pin, ToolbarElement::FullScreen}) {
            V2ORLayoutElement* button = m_pToolbar->GetElementControlByID(static_cast<int>(id));
            if (button && !button->m_bGhost)
                m_host.reportElement(id, windowX - x + button->m_nPosX - m_pToolbar->LeftOffset(),
                                     windowY - y + button->m_nPosY, button->m_nActualWidth, button->m_nActualHeight);
        }
    }

    // The owner's call printed; full screen answered from the main loop.
    void answer(const std::string& call)
    {
        m_host.say("OWNER %s", call.c_str());
        if (call != "FullScreenON" && call != "FullScreenOFF")
            return;
        const DisplayMode mode = call == "FullScreenON" ? DISPLAY_FULLSCREEN : DISPLAY_WINDOWED;
        Toolkit::queueGUICall([this, mode, alive = std::weak_ptr<bool>(m_alive)] {
            if (!alive.expired())
                rebuild(mode);
        });
    }
    void rebuild(DisplayMode mode)
    {
        CleanUp();
        if (mode == DISPLAY_WINDOWED)
            SetOutputTarget(&m_owner);
        Create(nullptr, m_host.container(), &m_options, nullptr, mode);
        if (mode == DISPLAY_FULLSCREEN) {
            SetOutputTarget(&m_owner);
        } else {
            Update(true);
            UpdateSize();
        }
        show();
        m_host.say("REBUILT %d", static_cast<int>(mode));
    }

    // A press in the host's own area, not in one of the toolbar's windows.
    static gboolean canvasPress(GtkWidget* widget, GdkEventButton* event, gpointer self)
    {
        if (event->window != widget->window || event->button != 1)
            return FALSE;
        auto* scene = static_cast<HandlerScene*>(self);
        scene->m_host.say("CANVAS PRESS");
        scene->CloseAllPopups(nullptr);
        return FALSE;
    }

    struct Panel {
        unsigned id;
        V2ORLayoutPopupWindow* window;
    };
    std::map<std::string, Panel> panels()
    {
        return {{"ribbon", {ToolbarElement::Ribbon, m_pRibbon}},
                {"qlmenu", {ToolbarElement::QuickLinksMenu, m_pQuickLinksMenu}},
                {"qlconnection", {68, m_pQLConnectionMenu}},
                {"qltools", {73, m_pQLToolsMenu}},
                {"qlscreen", {76, m_pQLScreenMenu}},
                {"color", {ToolbarElement::ColorQuality, m_pColorPanel}},
                {"resolution", {ToolbarElement::Resolution, m_pResolutionPanel}},
                {"zoom", {ToolbarElement::View, m_pZoomPanel}},
                {"network", {ToolbarElement::Network, m_pNetworkPanel}},
                {"monitors", {ToolbarElement::MonitorsRibbon, m_pMonitorMenu}},
                {"sessions", {ToolbarElement::TerminalServer, m_pTSMenu}},
                {"toolbar", {ToolbarElement::Toolbar, dynamic_cast<V2ORLayoutPopupWindow*>(m_pToolbar)}}};
    }

    void open(const std::string& name)
    {
        const auto all = panels();
        const auto found = all.find(name);
        if (found == all.end() || !found->second.window || !m_pToolbar) {
            m_host.say("NO WINDOW %s", name.c_str());
            return;
        }
        V2ORLayoutPopupWindow* window = found->second.window;
        if (window == m_pRibbon) {
            m_pRibbon->Open(false);
        } else {
            // Under the quick-link menu button, or under the toolbar's right end.
            V2ORLayoutElement* anchor = m_pToolbar->GetElementControlByID(ToolbarElement::QuickLinks);
            const int x = name == "qlmenu" && anchor
                              ? anchor->m_nPosX - m_pToolbar->LeftOffset() + anchor->m_nActualWidth - window->m_nActualWidth
                              : m_pToolbar->m_nActualWidth - window->m_nActualWidth;
            window->Open(x, m_pToolbar->m_nActualHeight);
        }
        m_opened[window] = true;
        GtkWidget* top = PopupTopWindow(window);
        m_host.waitUntil([window, top] {
            return window->m_nAnimTicks == 0 && top && top->window && gdk_window_is_viewable(top->window);
        });
        m_host.settle();
        m_host.reportWindow(found->second.id, top->window);
        // The entries lie at the window's place in the container.
        for (V2ORLayoutElement* entry : window->m_children)
            if (entry->m_nID != 0 && !entry->m_bGhost)
                m_host.reportElement(entry->m_nID, entry->m_nPosX, entry->m_nPosY, entry->m_nActualWidth,
                                     entry->m_nActualHeight);
        m_host.say("OPENED %s", name.c_str());
    }

    // Prints the panels that opened or closed since the last look.
    static gboolean poll(gpointer self)
    {
        auto* scene = static_cast<HandlerScene*>(self);
        for (const auto& [name, panel] : scene->panels()) {
            if (!panel.window)
                continue;
            const bool open = panel.window->IsOpen();
            bool& was = scene->m_opened[panel.window];
            if (open != was)
                scene->m_host.say("PANEL %s %s", name.c_str(), open ? "open" : "closed");
            was = open;
        }
        scene->pollNubbin();
        return TRUE;
    }
    // The nubbin's window once it shows, and its end.
    void pollNubbin()
    {
        auto* nubbin = dynamic_cast<V2ORLayoutPopupWindow*>(m_pNubbin);
        if (nubbin == m_reportedNubbin)
            return;
        if (!nubbin) {
            m_reportedNubbin = nullptr;
            m_host.say("NUBBIN gone");
            return;
        }
        GtkWidget* top = PopupTopWindow(nubbin);
        if (!top || !top->window || !gdk_window_is_viewable(top->window))
            return;
        m_host.reportWindow(ToolbarElement::Nubbin, top->window);
        m_reportedNubbin = nubbin;
    }

    UiDemoHost& m_host;
    DisplayMode m_mode;
    CKMContext m_catalogue;
    _tagRCDORAVIVOPTIONS m_options;
    std::map<V2ORLayoutPopupWindow*, bool> m_opened;
    guint m_poll = 0;
    toolbar_test::RecordingToolbarOutput m_owner;
    V2ORLayoutPopupWindow* m_reportedNubbin = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // for the owner's queued rebuilds
};

}  // namespace

bool BuildHandlerScene(UiDemoHost& host)
{
    const std::string mode = host.option("mode", "1");
    if (mode != "1" && mode != "2") {
        std::fprintf(stderr, "uidemo: handler --mode takes 1 or 2\n");
        return false;
    }
    const int width = std::atoi(host.option("width", "0").c_str());
    if (width > 0)
        gtk_widget_set_size_request(host.container(), width, 120);
    HandlerScene* scene = host.keep(std::make_unique<HandlerScene>(
        host, mode == "2" ? IToolbarHandlerInputInterface::DISPLAY_FULLSCREEN
                          : IToolbarHandlerInputInterface::DISPLAY_WINDOWED));
    host.onReady([scene] { scene->start(); });
    return true;
}

}  // namespace uidemo
