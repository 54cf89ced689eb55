// The toolbar scenes, built by the toolbar's skins in a UI context of their own.
//
// toolbar [--skin 0|2]: the session toolbar, as a child window across the top of the
// host's container (0, the default) or as the full-screen popup that slides in there (2);
// every quick-link icon shown, the texts from the English catalogue, the computer name
// "HOST". Once it is on the screen it prints the toolbar's X window as
// "WINDOW 1 <xid> <x> <y> <w> <h>", its buttons, quick links, computer name, menu button and
// icons as ELEMENT lines (their toolbar ids), and every event as an EVENT line.
//
// nubbin: the full-screen toolbar's nubbin (skin 8 for a toolbar as wide as the host), the
// 200 x 8 strip at the top centre of the screen, over a host as wide as the suite's screen.
// It prints its X window as "WINDOW 2 <xid> ..." and every event it reports (12 enter,
// 13 leave, 15 dwell, 18 press).
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "event_printer.h"
#include "popup_top_window.h"
#include "scenes.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_skins.h"
#include "transport/kmc_context.h"
#include "uidemo_host.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

namespace uidemo {

namespace {

// A UI context under the host's container with the toolbar's skins, its windows' events
// printed.
class SkinScene {
protected:
    explicit SkinScene(UiDemoHost& host)
        : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_catalogue.LoadMsgs();
        m_data->SetHwndParent(host.container());
        m_data->SetWidgetTimeouts(host.widgetTimeouts());
        m_skins = V2ORSkins::InstallIn(m_data.get());
    }
    // The skin's window, its events printed.
    template <typename Window>
    Window* build(unsigned skin, unsigned value)
    {
        auto* window = dynamic_cast<Window*>(m_skins->AddSkin(nullptr, skin, value, nullptr, &m_catalogue));
        window->SetExternalMessageTarget(&m_printer);
        return window;
    }
    // Opens the popup and runs the loop until it is on the screen, fully in.
    void open(V2ORLayoutPopupWindow* popup)
    {
        popup->Open(false);
        m_host.waitUntil([popup] {
            GtkWidget* top = PopupTopWindow(popup);
            return popup->m_nAnimTicks == 0 && top && top->window && gdk_window_is_viewable(top->window);
        });
    }

    UiDemoHost& m_host;
    EventPrinter m_printer;
    CKMContext m_catalogue;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the windows
    V2ORSkins* m_skins;
};

class ToolbarScene : SkinScene {
public:
    ToolbarScene(UiDemoHost& host, unsigned skin)
        : SkinScene(host), m_window(build<V2ORLayoutWindow>(skin, 0)),
          m_popup(dynamic_cast<V2ORLayoutPopupWindow*>(m_window))
    {
    }

    // Shows the toolbar, lays it out at its width as the toolbar handler does, and prints
    // where it is.
    void open()
    {
        if (m_popup)
            SkinScene::open(m_popup);
        m_window->UpdatePlacementValues();
        m_window->UpdateFlexibleElements();
        m_window->Redraw(true);
        GtkWidget* area = *m_window;
        m_host.waitUntil([area] { return area->window && gdk_window_is_viewable(area->window); });
        m_host.settle();
        m_host.reportWindow(1, m_popup ? PopupTopWindow(m_popup)->window : area->window);
        for (V2ORLayoutElement* element : m_window->m_children)
            report(element);
        auto* links = dynamic_cast<V2ORQuickLinks*>(m_window->GetElementControlByID(13));
        report(links->m_pMenuButton);
        for (V2ORLayoutElement* icon : links->m_pIconRow->m_children)
            report(icon);
    }

private:
    // Elements with an id, in the container's coordinates (where the window lies).
    void report(V2ORLayoutElement* element)
    {
        if (element->m_nID != 0)
            m_host.reportElement(element->m_nID, element->m_nPosX - m_window->LeftOffset(), element->m_nPosY,
                                 element->m_nActualWidth, element->m_nActualHeight);
    }

    V2ORLayoutWindow* m_window;
    V2ORLayoutPopupWindow* m_popup;
};

class NubbinScene : SkinScene {
public:
    NubbinScene(UiDemoHost& host, unsigned toolbarWidth)
        : SkinScene(host), m_nubbin(build<V2ORNubbin>(V2ORSkins::Nubbin, toolbarWidth))
    {
        // Its width as the toolbar handler sets it.
        m_nubbin->m_nActualWidth = V2ORNubbin::kWidth;
    }

    void open()
    {
        SkinScene::open(m_nubbin);
        m_host.settle();
        m_host.reportWindow(2, PopupTopWindow(m_nubbin)->window);
    }

private:
    V2ORNubbin* m_nubbin;
};

}  // namespace

bool BuildToolbarScene(UiDemoHost& host)
{
    const std::string skin = host.option("skin", "0");
    if (skin != "0" && skin != "2") {
        std::fprintf(stderr, "uidemo: toolbar --skin takes 0 or 2\n");
        return false;
    }
    ToolbarScene* scene = host.keep(std::make_unique<ToolbarScene>(host, skin == "2" ? V2ORSkins::ToolbarPopup
                                                                                     : V2ORSkins::ToolbarChild));
    host.onReady([scene] { scene->open(); });
    return true;
}

bool BuildNubbinScene(UiDemoHost& host)
{
    NubbinScene* scene = host.keep(std::make_unique<NubbinScene>(host, 1280));
    host.onReady([scene] { scene->open(); });
    return true;
}

}  // namespace uidemo
