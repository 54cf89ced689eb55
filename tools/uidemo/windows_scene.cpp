// The windows scene: layout windows with their GTK halves. A child window in the host's
// container (id 1) holding three swatches (11-13), a popup above it (2, swatch 21), a
// popup anchored at the container's right edge (3, swatch 31) and one that slides up from
// the container's bottom edge (4, swatch 41). Once all are on the screen it prints
// "WINDOW <id> <xid> <x> <y> <w> <h>" for the host window (id 0) and each of them
// (screen coordinates; a popup's X window is a top-level of its own), the swatches as
// ELEMENT lines, and every event the windows report as EVENT lines.
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "event_printer.h"
#include "popup_top_window.h"
#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_rectangle.h"

namespace uidemo {

namespace {

using Placement = V2ORLayoutWindow::PlacementProperties;

// A control filled with one colour (a darker frame around it) that reports its mouse
// events like every control.
class Swatch : public V2ORControl {
public:
    Swatch(V2ORInstanceGlobalData* data, unsigned id, int width, int height, V2ORColor colour)
        : V2ORControl(data, Leaf, width, height, 0, 0, 0, 0, id, nullptr, nullptr, new V2ORLayoutElementPrivate()),
          m_colour(colour)
    {
        m_bPassive = false;
    }
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override
    {
        const int width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
        if (!m_fill || width != m_width || height != m_height) {
            m_fill = std::make_unique<V2ORRectangle>(width, height, 2, 0xFF202020, m_colour);
            m_width = width;
            m_height = height;
        }
        m_fill->Draw(device, rect.left, rect.top, 255, false);
    }
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

private:
    V2ORColor m_colour;
    std::unique_ptr<V2ORRectangle> m_fill;
    int m_width = 0, m_height = 0;
};

class WindowsScene {
public:
    WindowsScene(UiDemoHost& host) : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_data->SetHwndParent(host.container());
        m_child = new V2ORLayoutChildWindow(m_data.get(), Placement({0, 400, 240, 0, 0, 0, 0, 20, 20}),
                                            V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 1, false,
                                            new V2ORLayoutChildWindowPrivate, 0);
        m_child->SetExternalMessageTarget(&m_printer);
        m_child->AddElement(swatch(11, 120, 240, 0xFF3060D0));
        m_child->AddElement(swatch(12, 120, 240, 0xFF30B050));
        m_child->AddElement(swatch(13, 160, 240, 0xFFE08020));
        m_popups.push_back(popup(2, Placement({0, 200, 100, 0, 0, 0, 0, 60, 80}), 21, 0xFFD03030));
        m_popups.push_back(popup(3, Placement({1, 150, 80, 0, 10, 10, 0, 0, 1, 0, 0}), 31, 0xFF8040C0));
        m_popups.push_back(popup(4, Placement({1, 300, 60, 200, 0, 0, 10, 0, 0, 0, 1}), 41, 0xFF20A0A0));
        m_popups.back()->m_eAnimation = V2ORLayoutPopupWindow::Slide;
    }

    // Opens everything, waits until it is all shown, and prints where it is.
    void open()
    {
        m_child->Redraw(true);
        for (V2ORLayoutPopupWindow* window : m_popups)
            window->Open(false);
        m_popups.back()->StartSlideUpAnimation(0.0, 8);
        m_host.waitUntil([this] { return allShown(); });
        m_host.settle();
        m_host.reportWindow(0, m_host.window()->window);
        m_host.reportWindow(1, static_cast<GtkWidget*>(*m_child)->window);
        for (V2ORLayoutPopupWindow* window : m_popups)
            m_host.reportWindow(window->m_nID, PopupTopWindow(window)->window);
        for (V2ORLayoutElement* element : m_swatches)
            m_host.reportElement(element->m_nID, element->m_nPosX, element->m_nPosY, element->m_nActualWidth,
                                 element->m_nActualHeight);
    }

private:
    Swatch* swatch(unsigned id, int width, int height, V2ORColor colour)
    {
        auto* element = new Swatch(m_data.get(), id, width, height, colour);
        m_swatches.push_back(element);
        return element;
    }
    V2ORLayoutPopupWindow* popup(unsigned id, Placement placement, unsigned swatchID, V2ORColor colour)
    {
        auto* window = new V2ORLayoutPopupWindow(m_data.get(), placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0,
                                                 0, static_cast<int>(id), &m_printer, true, false,
                                                 new V2ORLayoutPopupWindowPrivate);
        window->AddElement(swatch(swatchID, placement[1], placement[2], colour));
        return window;
    }
    bool allShown()
    {
        for (V2ORLayoutPopupWindow* window : m_popups) {
            GtkWidget* top = PopupTopWindow(window);
            if (window->m_nAnimTicks > 0 || !top || !top->window || !gdk_window_is_viewable(top->window))
                return false;
        }
        GtkWidget* area = *m_child;
        return area->window && gdk_window_is_viewable(area->window);
    }

    UiDemoHost& m_host;
    EventPrinter m_printer;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the windows
    V2ORLayoutChildWindow* m_child;
    std::vector<V2ORLayoutPopupWindow*> m_popups;
    std::vector<V2ORLayoutElement*> m_swatches;
};

}  // namespace

bool BuildWindowsScene(UiDemoHost& host)
{
    WindowsScene* scene = host.keep(std::make_unique<WindowsScene>(host));
    host.onReady([scene] { scene->open(); });
    return true;
}

}  // namespace uidemo
