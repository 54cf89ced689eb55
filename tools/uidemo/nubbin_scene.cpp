// The nubbin scene: the full-screen toolbar's nubbin (skin 8 for a toolbar as wide as the
// host), the 200 x 8 strip at the top centre of the screen, over a host as wide as the
// suite's screen. Once it is on the screen it prints its X window as
// "WINDOW 2 <xid> <x> <y> <w> <h>" and every event it reports as an EVENT line (12 enter,
// 13 leave, 15 dwell, 18 press).
#include <gtk/gtk.h>

#include <memory>

#include "event_printer.h"
#include "popup_top_window.h"
#include "scenes.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_skins.h"
#include "uidemo_host.h"
#include "widgets/v2or_instance_global_data.h"

namespace uidemo {

namespace {

class NubbinScene {
public:
    NubbinScene(UiDemoHost& host, int toolbarWidth)
        : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_data->SetHwndParent(host.container());
        V2ORSkins* skins = V2ORSkins::InstallIn(m_data.get());
        m_nubbin = static_cast<V2ORNubbin*>(skins->AddSkin(nullptr, V2ORSkins::Nubbin, toolbarWidth, nullptr, nullptr));
        // As the toolbar handler does: its width, the handler as its target, opened.
        m_nubbin->m_nActualWidth = V2ORNubbin::kWidth;
        m_nubbin->SetExternalMessageTarget(&m_printer);
    }

    void open()
    {
        m_nubbin->Open(false);
        m_host.waitUntil([this] {
            GtkWidget* top = PopupTopWindow(m_nubbin);
            return m_nubbin->m_nAnimTicks == 0 && top && top->window && gdk_window_is_viewable(top->window);
        });
        m_host.settle();
        m_host.reportWindow(2, PopupTopWindow(m_nubbin)->window);
    }

private:
    UiDemoHost& m_host;
    EventPrinter m_printer;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the nubbin
    V2ORNubbin* m_nubbin;
};

}  // namespace

bool BuildNubbinScene(UiDemoHost& host)
{
    NubbinScene* scene = host.keep(std::make_unique<NubbinScene>(host, 1280));
    host.onReady([scene] { scene->open(); });
    return true;
}

}  // namespace uidemo
