// The labels scene: two child windows in the host's container. The light one (id 1)
// holds a static text with a tooltip (11), the computer name with its tooltip over the
// drawn part only (12), a static text wrapped at 300 px (13), a level control (14), a
// read-only (15) and an editable (16) text view, and wrapping columns of six texts (17).
// The dark one (id 2) holds the progress items in their four states (21-24), a group
// (25) and the busy animation (26, images 248-254, 6 ticks a frame). Once both are on
// the screen it prints those elements as ELEMENT lines (11, 12, 15, 16, 26, in that
// order), then "TOOLTIP <element id> <xid>" for the two tooltips' X windows, and every
// event as EVENT lines.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <list>
#include <memory>
#include <vector>

#include "event_printer.h"
#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_animation.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_group.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_tooltip_window.h"
#include "widgets/v2or_volume.h"
#include "widgets/v2or_wrapping_vertical_container.h"

namespace uidemo {

namespace {

using Placement = V2ORLayoutWindow::PlacementProperties;

// Image ids handed to V2ORImage as the two windows' backgrounds and to V2ORVolume as its bar.
constexpr unsigned kLightBackground = 239, kDarkBackground = 10514;
constexpr unsigned kLevelBar = 262;
// The busy animation takes every id from the first frame to the last inclusive: 248 to 254 is
// seven frames, each shown for 6 ticks.
constexpr unsigned kBusyFirstFrame = 248, kBusyLastFrame = 254;
constexpr int kBusyTicksPerFrame = 6;

// The scene builds everything in its constructor, while open() draws and reports only once the
// host is ready, so positions are read from laid-out, mapped windows.
class LabelsScene {
public:
    explicit LabelsScene(UiDemoHost& host)
        : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        // Set before any window is made, so the child windows created below land in the host's
        // container.
        m_data->SetHwndParent(host.container());
        // Tooltips first: making one leaves the context's style changed (as builders
        // expect), so the controls' style is set afterwards.
        const Placement tip({2, 0, 0, 0, 0, 0, 0, 0, 1});
        V2ORToolTipWindow* textTip = V2ORToolTipWindow::Create(
            m_data.get(), L"A static text",
            L"Its tooltip has a bold title, and a text that wraps at the tooltip's width of 300 pixels.", nullptr,
            tip, true, 0);
        V2ORToolTipWindow* nameTip =
            V2ORToolTipWindow::Create(m_data.get(), L"WORKSTATION-42.example.org", nullptr, nullptr, tip, true, 0);
        // Pairs each tooltip with the element id printed on its TOOLTIP line; open() prints them
        // in this order, 11 then 12.
        m_tips = {{11, textTip}, {12, nameTip}};
        buildLightWindow(textTip, nameTip);
        buildDarkWindow();
    }

    // Draws both windows, waits until they are shown, and prints where things are.
    void open()
    {
        // The two text views get drawing enabled only here, just before both windows redraw.
        for (V2OREdit* edit : m_edits)
            edit->SetEnableDrawing(true);
        m_light->Redraw(true);
        m_dark->Redraw(true);
        // At most 400 rounds of one non-blocking main-loop iteration plus a 5 ms sleep, about 2
        // seconds. If the windows are still not viewable by then, the reporting below goes ahead
        // anyway.
        for (int round = 0; round < 400 && !shown(); ++round)
            gtk_main_iteration_do(FALSE), g_usleep(5000);
        // Lets pending layout and drawing finish before positions are read.
        m_host.settle();
        // m_reported holds the elements in the order add() was called with reported set: 11, 12,
        // 15, 16, 26.
        for (V2ORLayoutElement* element : m_reported)
            m_host.reportElement(element->m_nID, element->m_nPosX, element->m_nPosY, element->m_nActualWidth,
                                 element->m_nActualHeight);
        for (const auto& [id, window] : m_tips) {
            // The X id comes from the tooltip's top-level GTK window, reached through its private
            // GTK implementation.
            GtkWidget* top = static_cast<V2ORLayoutPopupWindowPrivate*>(window->getWindowImpl())->getTopWindow();
            m_host.say("TOOLTIP %u %lu", id, static_cast<unsigned long>(GDK_WINDOW_XID(top->window)));
        }
    }

private:
    // Makes a child window of the given element id, size and place. Its events go to m_printer,
    // which prints them as EVENT lines, and its background is the given image id.
    V2ORLayoutChildWindow* window(unsigned id, int x, int y, int width, int height, V2ORLayoutElement::Types type,
                                  unsigned background)
    {
        auto* made = new V2ORLayoutChildWindow(m_data.get(), Placement({0, width, height, 0, 0, 0, 0, x, y}), type,
                                               10, 10, 10, 10, static_cast<int>(id), false,
                                               new V2ORLayoutChildWindowPrivate, 0);
        made->SetExternalMessageTarget(&m_printer);
        made->SetBackgroundImage(new V2ORImage(m_data.get(), background, false, 0, 0));
        return made;
    }
    // A row spans the parent's width less its left and right padding. With 10 px on each side, the
    // 740 px light window gives rows 720 px wide.
    V2ORSimpleContainer* row(V2ORLayoutElement* parent, int height)
    {
        const int width = parent->m_nActualWidth - parent->m_nPaddingLeft - parent->m_nPaddingRight;
        auto* made =
            new V2ORSimpleContainer(m_data.get(), V2ORLayoutElement::LeftToRight, width, height, 0, 0, 0, 0, 0);
        parent->AddElement(made);
        return made;
    }
    // The parent takes the element. Reported elements are also remembered for open().
    template <typename Element>
    Element* add(V2ORLayoutElement* parent, Element* element, bool reported = false)
    {
        parent->AddElement(element);
        if (reported)
            m_reported.push_back(element);
        return element;
    }
    // Elements take their text style from the global style sheet when built, so the style is reset
    // before each window and after any temporary change.
    void resetStyle(V2ORColor colour)
    {
        V2ORStyleSheet* style = m_data->GetGlobalStyleSheet();
        style->m_pFont = &gG2Font;
        style->m_nTextColor = colour;
        style->m_eTextFlags = V2OR::TextFlags{};
    }

    void buildLightWindow(V2ORToolTipWindow* textTip, V2ORToolTipWindow* nameTip)
    {
        V2ORInstanceGlobalData* data = m_data.get();
        // Dark text for the light window's controls.
        resetStyle(0xFF303030);
        m_light = window(1, 10, 10, 740, 280, V2ORLayoutElement::TopToBottom, kLightBackground);

        V2ORSimpleContainer* first = row(m_light, 30);
        auto* hover = add(first, new V2ORStaticText(data, L"Rest the pointer here for a tooltip", 0, 0, 0, 0, 6, 0, 11),
                          true);
        hover->AddTooltip(textTip);
        add(first, new V2ORSpacer(data, 30, 20));
        m_data->GetGlobalStyleSheet()->m_nTextColor = 0xFFFFFFFF;  // on the dark frame
        add(first, new V2ORComputerName(data, L"WORKSTATION-42", 0, 0, 0, 0, 12, nullptr, nameTip, true), true);
        // Lays out the first row's flexible elements once all three of its elements are in.
        first->UpdateFlexibleElements();
        // Back to dark text, so the rows after the computer name don't inherit its white.
        resetStyle(0xFF303030);

        V2ORSimpleContainer* second = row(m_light, 60);
        add(second, new V2ORStaticText(data,
                                       L"A static text given a width of 300 pixels and no height takes the height "
                                       L"of its text wrapped at that width.",
                                       300, 0, 0, 0, 4, 0, 13));
        add(second, new V2ORSpacer(data, 40, 20));
        add(second, new V2ORVolume(data, kLevelBar, 0, 0, 200, 30, 0, 0, 10, 0, 14));

        V2ORSimpleContainer* third = row(m_light, 100);
        // Both text views take the host's container as their widget parent. They are 340×90 px
        // with ids 15 and 16 and differ only in their flags argument.
        auto* log = add(third, new V2OREdit(data, nullptr, m_host.container(), 340, 90, 0x200001, 12, 15, 0, 0, 0, 0,
                                            nullptr, false, new V2OREditPrivate),
                        true);
        log->SetText(L"A read-only text view: typing changes nothing.\r\nConnecting...\r\nConnected.");
        add(third, new V2ORSpacer(data, 20, 20));
        auto* chat = add(third, new V2OREdit(data, nullptr, m_host.container(), 340, 90, 0, 12, 16, 0, 0, 0, 0,
                                             nullptr, false, new V2OREditPrivate),
                         true);
        chat->SetText(L"An editable text view: ");
        // Kept so open() can enable their drawing.
        m_edits = {log, chat};

        auto* columns = add(m_light, new V2ORWrappingVerticalContainer(data, 140, 48, 0, 0, 4, 0, 17, nullptr));
        for (const wchar_t* text : {L"Option one", L"Option two", L"Option three", L"Option four", L"Option five",
                                    L"Option six"})
            columns->AddElement(new V2ORStaticText(data, text, 130, 0, 0, 0, 0, 0, 0));
        // Sized only after all six texts are in, so the container fits the columns they wrap into.
        columns->ResizeToContent();
    }

    void buildDarkWindow()
    {
        V2ORInstanceGlobalData* data = m_data.get();
        // White text for the dark window.
        resetStyle(0xFFFFFFFF);
        // Placed at y 300: the light window spans y 10 to 290, leaving a 10 px gap between the
        // two.
        m_dark = window(2, 10, 300, 740, 200, V2ORLayoutElement::LeftToRight, kDarkBackground);
        auto* stages = add(m_dark, new V2ORSimpleContainer(data, V2ORLayoutElement::TopToBottom, 260, 180, 0, 0, 0, 0,
                                                           0));
        const wchar_t* texts[] = {L"Waiting (state 0)", L"Connecting (state 1)", L"Connected (state 2)",
                                  L"Failed (state 3)"};
        // States 0 to 3 get element ids 21 to 24.
        for (int state = 0; state < 4; ++state)
            add(stages, new V2ORProgressItem(data, texts[state], 0, 0, state, static_cast<unsigned>(21 + state), 0, 0,
                                             4, 0, nullptr));
        add(m_dark, new V2ORSpacer(data, 20, 20));
        auto* group = add(m_dark, new V2ORGroup(data, V2ORLayoutElement::LeftToRight, L"A group's title", 0, 100, 10,
                                                10, 5, 0, 25));
        add(group, new V2ORStaticText(data, L"In the group", 0, 0, 0, 0, 10, 0, 0));
        // Resized after its text is added, so the group fits it.
        group->ResizeToContent();
        add(m_dark, new V2ORSpacer(data, 40, 20));
        std::list<unsigned> frames;
        for (unsigned id = kBusyFirstFrame; id <= kBusyLastFrame; ++id)
            frames.push_back(id);
        auto* busy = add(m_dark, new V2ORSimpleContainer(data, V2ORLayoutElement::TopToBottom, 72, 180, 0, 0, 0, 0, 0));
        // A 20 px spacer above the 72×64 animation moves it down within its 180 px column.
        add(busy, new V2ORSpacer(data, 72, 20));
        add(busy, new V2ORAnimation(data, 72, 64, frames, kBusyTicksPerFrame, 0, 0, 0, 0, 26), true);
    }

    // True only when both child windows have a GdkWindow and it is viewable.
    bool shown() const
    {
        for (V2ORLayoutChildWindow* window : {m_light, m_dark}) {
            GtkWidget* area = *window;
            if (!area->window || !gdk_window_is_viewable(area->window))
                return false;
        }
        return true;
    }

    UiDemoHost& m_host;
    EventPrinter m_printer;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the windows
    V2ORLayoutChildWindow* m_light = nullptr;
    V2ORLayoutChildWindow* m_dark = nullptr;
    std::vector<std::pair<unsigned, V2ORToolTipWindow*>> m_tips;
    std::vector<V2OREdit*> m_edits;
    std::vector<V2ORLayoutElement*> m_reported;
};

}  // namespace

// The host keeps the scene alive and runs open() once it is ready. Building cannot fail here, so
// this always returns true.
bool BuildLabelsScene(UiDemoHost& host)
{
    LabelsScene* scene = host.keep(std::make_unique<LabelsScene>(host));
    host.onReady([scene] { scene->open(); });
    return true;
}

}  // namespace uidemo
