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
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "popup_top_window.h"
#include "scenes.h"
#include "session/handshake/rc_options.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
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
        SetKMContext(&m_catalogue);
        host.addCommand("open", [this](const std::vector<std::string>& arguments) {
            if (arguments.size() == 1)
                open(arguments[0]);
        });
    }
    ~HandlerScene() override
    {
        if (m_poll)
            g_source_remove(m_poll);
    }

    void start()
    {
        if (m_mode == DISPLAY_FULLSCREEN)
            m_settings.Edit()->m_bFullScreen = true;
        const CString name(L"PC1");
        Create(nullptr, m_host.container(), &m_options, &name, m_mode);
        if (!m_pToolbar)
            return;
        int x = 0, y = 0;
        m_host.origin(x, y);
        GtkAllocation area;
        gtk_widget_get_allocation(m_host.container(), &area);
        ParentBoundsChanged(V2OR::Rect{x, y, x + area.width, y + area.height});
        auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(m_pToolbar);
        GtkWidget* widget = popup ? PopupTopWindow(popup) : static_cast<GtkWidget*>(*m_pToolbar);
        m_host.waitUntil([widget] { return widget->window && gdk_window_is_viewable(widget->window); });
        m_host.settle();
        m_host.reportWindow(ToolbarElement::Toolbar, widget->window);
        m_poll = g_timeout_add(25, &HandlerScene::poll, this);
    }

    // Every event the toolbar's windows report, printed, then handled.
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        m_host.reportEvent(id, event, a, b);
        return V2ORToolBarHandler::ControlEventHandler(id, event, a, b);
    }

private:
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
                {"sessions", {ToolbarElement::TerminalServer, m_pTSMenu}}};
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
        return TRUE;
    }

    UiDemoHost& m_host;
    DisplayMode m_mode;
    CKMContext m_catalogue;
    _tagRCDORAVIVOPTIONS m_options;
    std::map<V2ORLayoutPopupWindow*, bool> m_opened;
    guint m_poll = 0;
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
