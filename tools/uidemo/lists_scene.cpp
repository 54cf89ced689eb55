// The lists scene: a child window (id 1) at (10, 10) of the host's container holding a
// zoom combo box (50: 20% to 200% by 10, item id the percentage, value 10 times it; a
// free text shown first), a horizontal slider (21), a vertical slider (22) and a list box
// (30) of 20 coloured entries with separators between them, whose scroll bar is 119. Once
// shown it prints the elements as ELEMENT lines, "THUMB <x> <y> <w> <h>" for the list's
// thumb and "LIST <content height> <visible height>" (screen coordinates), then every
// event as an EVENT line and each scroll of the list as "SCROLL <position> <offset>".
// Each time the combo's list is on the screen it prints "WINDOW 2 <xid> <x> <y> <w> <h>"
// and "ENTRY <text> <item> <x> <y> <w> <h>" for every entry.
// Command: scroll N   moves the list's bar by N (its Scroll).
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "event_printer.h"
#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/cg2ui_list_box.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_combo_box_elements.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_rectangle.h"
#include "widgets/v2or_separator.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_slider.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_text_image.h"

namespace uidemo {

namespace {

using Placement = V2ORLayoutWindow::PlacementProperties;

constexpr unsigned kHorizontalSliderID = 21;
constexpr unsigned kVerticalSliderID = 22;
constexpr unsigned kListID = 30;
constexpr unsigned kComboID = 50;
constexpr unsigned kComboListWindowID = 2;
constexpr unsigned kArrowImage = 218;
constexpr int kEntries = 20;

// A container that fills its area with one colour under its children (the sliders'
// images have transparent parts, and a window without background keeps what it drew).
class Backdrop : public V2ORSimpleContainer {
public:
    Backdrop(V2ORInstanceGlobalData* data, int width, int height, V2ORColor colour)
        : V2ORSimpleContainer(data, LeftToRight, width, height, 10, 10, 10, 10, 0),
          m_fill(width, height, 1, 0xFF8090A0, colour)
    {
    }
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override
    {
        m_fill.Draw(device, rect.left, rect.top, 255, false);
    }

private:
    V2ORRectangle m_fill;
};

// One line of the list: a band of its own colour with its text.
class ListEntry : public V2ORControl {
public:
    ListEntry(V2ORInstanceGlobalData* data, int index, int width)
        : V2ORControl(data, Leaf, width, 24, 0, 0, 0, 0, 0, nullptr, nullptr, new V2ORLayoutElementPrivate()),
          m_text(L"Entry " + std::to_wstring(index)),
          m_colour(index % 2 ? 0xFFD8E4F0 : 0xFFF0E0C8)
    {
    }
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override
    {
        if (!m_fill) {
            m_fill = std::make_unique<V2ORRectangle>(m_nActualWidth, m_nActualHeight, 0, m_colour, m_colour);
            m_image = std::make_unique<V2ORTextImage>(&gG2Font, m_text.c_str(), -1, m_nActualWidth - 8,
                                                      m_nActualHeight, V2OR::TextVCenter, 0xFF203040);
        }
        m_fill->Draw(device, rect.left, rect.top, 255, false);
        m_image->Draw(device, rect.left + 8, rect.top);
    }
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

private:
    std::wstring m_text;
    V2ORColor m_colour;
    std::unique_ptr<V2ORRectangle> m_fill;
    std::unique_ptr<V2ORTextImage> m_image;
};

// The list box, telling the host where its column scrolled to.
class DemoListBox : public CG2UIListBox {
public:
    DemoListBox(V2ORInstanceGlobalData* data, UiDemoHost& host, int width, int height)
        : CG2UIListBox(data, nullptr, nullptr, width, height, 0, 0, 0, 0, kListID, nullptr), m_host(host)
    {
    }
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        const int32_t answer = CG2UIListBox::ControlEventHandler(id, event, a, b);
        m_host.reportEvent(id, event, a, b);
        if (id == kScrollBarID && event == ControlEventSliderMoved)
            m_host.say("SCROLL %lu %d", a, m_pContent->m_nVScrollOffset);
        return answer;
    }

private:
    UiDemoHost& m_host;
};

// The combo's target: prints its events and, once its list is on the screen after an
// opening (9), where the list and its entries are.
class ComboWatcher : public IG2UIControlCommandTarget {
public:
    explicit ComboWatcher(UiDemoHost& host) : m_host(host) {}
    ~ComboWatcher() override
    {
        if (m_watch)
            g_source_remove(m_watch);
    }
    void watch(V2ORComboBox* combo) { m_combo = combo; }
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override
    {
        m_host.reportEvent(id, event, a, b);
        if (event == ControlEventComboOpened && !m_watch)
            m_watch = g_timeout_add(20, &ComboWatcher::poll, this);
        return 0;
    }

private:
    static gboolean poll(gpointer data)
    {
        auto* watcher = static_cast<ComboWatcher*>(data);
        if (!watcher->reportListWhenShown())
            return TRUE;
        watcher->m_watch = 0;
        return FALSE;
    }
    // False while the list is not on the screen yet.
    bool reportListWhenShown()
    {
        V2ORLayoutPopupWindow* list = m_combo ? m_combo->m_pDropDown : nullptr;
        if (!list)
            return true;  // gone meanwhile
        GtkWidget* top = static_cast<V2ORLayoutPopupWindowPrivate*>(list->getWindowImpl())->getTopWindow();
        if (list->m_nAnimTicks > 0 || !top || !top->window || !gdk_window_is_viewable(top->window))
            return false;
        m_host.settle();
        m_host.reportWindow(kComboListWindowID, top->window);
        int x = 0, y = 0;
        m_host.origin(x, y);
        for (const V2ORComboBoxListElement* entry : m_combo->m_entries)
            m_host.say("ENTRY %ls %d %d %d %d %d", entry->m_text.c_str(), m_combo->m_itemIds[entry->m_nItem - 1],
                       x + entry->m_nPosX, y + entry->m_nPosY, entry->m_nActualWidth, entry->m_nActualHeight);
        return true;
    }

    UiDemoHost& m_host;
    V2ORComboBox* m_combo = nullptr;
    guint m_watch = 0;
};

class ListsScene {
public:
    explicit ListsScene(UiDemoHost& host)
        : m_host(host), m_printer(host), m_comboWatcher(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_data->SetHwndParent(host.container());
        V2ORInstanceGlobalData* data = m_data.get();
        m_window = new V2ORLayoutChildWindow(data, Placement({0, 580, 360, 0, 0, 0, 0, 10, 10}),
                                             V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 1, false,
                                             new V2ORLayoutChildWindowPrivate, 0);
        auto* backdrop = new Backdrop(data, 580, 360, 0xFFEEF2F6);
        m_window->AddElement(backdrop);

        auto* controls = new V2ORSimpleContainer(data, V2ORLayoutElement::TopToBottom, 220, 340, 0, 0, 0, 0, 0);
        backdrop->AddElement(controls);
        controls->AddElement(new V2ORSpacer(data, 220, 10));
        auto* comboRow = new V2ORSimpleContainer(data, V2ORLayoutElement::LeftToRight, 220, 22, 0, 0, 0, 0, 0);
        controls->AddElement(comboRow);
        m_combo = new V2ORComboBox(data, 120, 22, kArrowImage, 0, 0, 0, 0, kComboID, &m_comboWatcher, nullptr);
        comboRow->AddElement(m_combo);
        for (int percent = 20; percent <= 200; percent += 10)
            m_combo->AddTextElement((std::to_wstring(percent) + L"%").c_str(), percent, 10 * percent);
        m_combo->SetText(L"87%");
        m_comboWatcher.watch(m_combo);
        controls->AddElement(new V2ORSpacer(data, 220, 40));
        m_horizontal = new V2ORSlider(data, 220, 16, g_horizontalSliderStyle, kHorizontalSliderID, 0, 0, 0, 0,
                                      &m_printer, 25);
        controls->AddElement(m_horizontal);
        backdrop->AddElement(new V2ORSpacer(data, 20, 340));
        m_vertical =
            new V2ORSlider(data, 16, 340, g_verticalSliderStyle, kVerticalSliderID, 0, 0, 0, 0, &m_printer, 60);
        backdrop->AddElement(m_vertical);
        backdrop->AddElement(new V2ORSpacer(data, 30, 340));
        m_list = new DemoListBox(data, host, 260, 340);
        backdrop->AddElement(m_list);
        m_window->UpdateElements();
        for (int index = 1; index <= kEntries; ++index) {
            if (index > 1)
                m_list->Add(new V2ORSeparator(data, 237, 5, 4, 4, 2, 0));
            m_list->Add(new ListEntry(data, index, 237));
        }

        host.addCommand("scroll", [this](const std::vector<std::string>& arguments) {
            if (arguments.size() == 1)
                m_list->m_pScrollBar->Scroll(std::atoi(arguments[0].c_str()));
        });
    }

    // Draws the window and prints where everything is.
    void show()
    {
        m_window->Redraw(true);
        m_host.settle();
        for (V2ORLayoutElement* element : {static_cast<V2ORLayoutElement*>(m_combo),
                                           static_cast<V2ORLayoutElement*>(m_horizontal),
                                           static_cast<V2ORLayoutElement*>(m_vertical),
                                           static_cast<V2ORLayoutElement*>(m_list),
                                           static_cast<V2ORLayoutElement*>(m_list->m_pScrollBar)})
            report(element);
        const V2ORSlider* bar = m_list->m_pScrollBar;
        int x = 0, y = 0;
        m_host.origin(x, y);
        m_host.say("THUMB %d %d %d %d", x + bar->m_nPosX + bar->m_nThumbGapX,
                   y + bar->m_nPosY + bar->m_pMinEndImage->GetHeight() + bar->m_nThumbOffsetY,
                   bar->m_pThumbImage->GetWidth(), bar->m_nThumbLength);
        m_host.say("LIST %d %d", m_list->m_pContent->m_nVirtualHeight, m_list->m_pContent->m_nActualHeight);
    }

private:
    void report(V2ORLayoutElement* element)
    {
        m_host.reportElement(element->m_nID, element->m_nPosX, element->m_nPosY, element->m_nActualWidth,
                             element->m_nActualHeight);
    }

    UiDemoHost& m_host;
    EventPrinter m_printer;
    ComboWatcher m_comboWatcher;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the windows
    V2ORLayoutChildWindow* m_window;
    V2ORComboBox* m_combo;
    V2ORSlider* m_horizontal;
    V2ORSlider* m_vertical;
    DemoListBox* m_list;
};

}  // namespace

bool BuildListsScene(UiDemoHost& host)
{
    ListsScene* scene = host.keep(std::make_unique<ListsScene>(host));
    host.onReady([scene] { scene->show(); });
    return true;
}

}  // namespace uidemo
