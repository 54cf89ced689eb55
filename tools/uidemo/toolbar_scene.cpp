// The toolbar scene: the session toolbar built by its skin, `--skin 0` (default) as a child
// window across the top of the host's container, `--skin 2` as the full-screen popup that
// slides in there; every quick-link icon shown, the texts from the English catalogue, the
// computer name "HOST". Once it is on the screen it prints the toolbar's X window as
// "WINDOW 1 <xid> <x> <y> <w> <h>", its buttons, quick links, computer name, menu button
// and icons as ELEMENT lines (their toolbar ids), and every event as an EVENT line.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "event_printer.h"
#include "popup_top_window.h"
#include "scenes.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_skins.h"
#include "transport/kmc_context.h"
#include "uidemo_host.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"

namespace uidemo {

namespace {

class ToolbarScene {
public:
    ToolbarScene(UiDemoHost& host, unsigned skin)
        : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_catalogue.LoadMsgs();
        m_data->SetHwndParent(host.container());
        V2ORSkins* skins = V2ORSkins::InstallIn(m_data.get());
        m_window = static_cast<V2ORLayoutWindow*>(skins->AddSkin(nullptr, skin, 0, nullptr, &m_catalogue));
        m_window->SetExternalMessageTarget(&m_printer);
        m_popup = dynamic_cast<V2ORLayoutPopupWindow*>(m_window);
    }

    // Shows the toolbar, lays it out at its width as the toolbar handler does, and prints
    // where it is.
    void open()
    {
        if (m_popup) {
            m_popup->Open(false);
            m_host.waitUntil([this] {
                GtkWidget* top = PopupTopWindow(m_popup);
                return m_popup->m_nAnimTicks == 0 && top && top->window && gdk_window_is_viewable(top->window);
            });
        }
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

    UiDemoHost& m_host;
    EventPrinter m_printer;
    CKMContext m_catalogue;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the window
    V2ORLayoutWindow* m_window;
    V2ORLayoutPopupWindow* m_popup;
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

}  // namespace uidemo
