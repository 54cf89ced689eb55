// The buttons scene: one child window (id 1) filling the host, with rows of buttons.
//   layouts 0-8           ids 100-108, momentary, image and caption as each layout puts them
//   ribbon presets        201 plain, 202 highlighted, 203 pushed (the same icon as 201), 204 disabled
//   quick-link presets    221 plain, 222 highlighted, 223 pushed
//   check-box presets     211 clear, 212 ticked, 213 disabled clear, 214 disabled ticked
//   a radio pair          301 (pushed), 302: toggles that release each other
//   a drop-down button    310 (a toggle with the arrow after its caption)
//   a disabled row        401 caption only, 402 image and caption, 403 a drop-down
//   a check box           500
// The presets carry their tooltips. Every element is printed as an ELEMENT line once the
// window is on the screen, and every event the window hears as an EVENT line.
#include <gtk/gtk.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "event_printer.h"
#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"

namespace uidemo {

namespace {

using Placement = V2ORLayoutWindow::PlacementProperties;
using ButtonProperties = V2ORButton::ButtonProperties;

// Each row spans kWidth - 2 * kGap = 804 pixels, the window's width less its padding on the left
// and right.
constexpr int kWidth = 820, kHeight = 330;
// kGap is the window's padding on all four sides, the spacing between rows and the spacing after
// every element in a row.
constexpr int kGap = 8;
constexpr unsigned kBackgroundImage = 239;  // a light vertical gradient
constexpr unsigned kMagnifyIcon = 228, kFullScreenIcon = 230, kPrinterIcon = 224, kColourIcon = 202;
constexpr unsigned kWhiteboardIcon = 223, kNetworkIcon = 227, kArrowRightImage = 234;
constexpr unsigned kButtonFrame = 208, kWideButtonFrame = 279;
constexpr unsigned kRadioClear = 10502, kRadioPushed = 10503, kDropDownArrow = 218;
constexpr V2ORColor kDisabledText = 0xFF969696;
constexpr V2OR::TextFlags kLeftSingleLine = static_cast<V2OR::TextFlags>(161);
constexpr V2OR::TextFlags kCentredSingleLine = static_cast<V2OR::TextFlags>(0xA4);

class ButtonsScene {
public:
    // Order matters: the parent is set on the shared data before the window is built from it, and
    // every row method adds to m_window, so all of them run after it is made.
    explicit ButtonsScene(UiDemoHost& host)
        : m_host(host), m_printer(host), m_data(std::make_unique<V2ORInstanceGlobalData>())
    {
        m_data->SetHwndParent(host.container());
        // A top-to-bottom window of 820 by 330 with 8 pixels of padding on each side; its rows
        // stack downwards in the order the row methods are called below.
        m_window = new V2ORLayoutChildWindow(m_data.get(), Placement({0, kWidth, kHeight}),
                                             V2ORLayoutElement::TopToBottom, kGap, kGap, kGap, kGap, 1, false,
                                             new V2ORLayoutChildWindowPrivate, 0);
        m_window->SetExternalMessageTarget(&m_printer);
        m_window->SetBackgroundImage(new V2ORImage(m_data.get(), kBackgroundImage, false, 0, 0));
        // Made after the window and before presetRows, the only caller of its
        // Create...ButtonProperties methods.
        m_maker = std::make_unique<V2ORButton>(m_data.get());
        layoutRow();
        presetRows();
        groupRow();
        disabledRow();
        checkBoxRow();
    }
    // Shows the window, waits until it is on the screen and prints where each element is.
    void open()
    {
        m_window->Redraw(true);
        GtkWidget* area = *m_window;
        // Polls for at most 400 rounds of 5 ms, about two seconds, running one non-blocking GTK
        // iteration per round; if the window never becomes viewable, the elements are still
        // reported after the last round.
        for (int round = 0; round < 400 && !(area->window && gdk_window_is_viewable(area->window)); ++round)
            gtk_main_iteration_do(FALSE), g_usleep(5000);
        m_host.settle();
        report(m_window);
    }

private:
    // A new row of the window, its children left to right.
    V2ORSimpleContainer* row(int height)
    {
        // Rows are as wide as the window's inner width and as tall as asked (60, 50, 31 or 20
        // here); the spacer added after each row keeps kGap between it and the next.
        auto* made = new V2ORSimpleContainer(m_data.get(), V2ORLayoutElement::LeftToRight, kWidth - 2 * kGap, height,
                                             0, 0, 0, 0, 0);
        m_window->AddElement(made);
        m_window->AddElement(new V2ORSpacer(m_data.get(), kGap, kGap));
        return made;
    }
    template <typename Element>
    Element* add(V2ORSimpleContainer* into, Element* element)
    {
        // Every element is followed by a kGap spacer, the last one in a row included, and is
        // returned with its own type so callers can set state on it at once.
        into->AddElement(element);
        into->AddElement(new V2ORSpacer(m_data.get(), kGap, kGap));
        return element;
    }
    V2ORImage* image(unsigned id, bool grey = false) { return new V2ORImage(m_data.get(), id, grey, 0, 0); }
    // The highlight of hovered and pushed buttons, pressed content moved by (1, 1).
    void pressedLook(ButtonProperties* props)
    {
        // One highlight image goes into background slots 1, 2 and 3, and one offset point into
        // content-offset slots 1 and 3, so those slots share the same objects.
        auto* highlight = new V2ORImage(m_data.get(), 270, 271, 272, 50, 50, false);
        for (int s : {1, 2, 3})
            props->pBackground[s] = highlight;
        auto* offset = new V2OR::Point{1, 1};
        props->pContentOffset[1] = props->pContentOffset[3] = offset;
    }
    // Builds a plain button record: imageId 0 leaves every image slot empty and a null text leaves
    // the caption empty, while slot 0 always gets the text flags and slots 4 to 7 always get
    // kDisabledText, plus the grey copy of the image when there is one.
    ButtonProperties* record(unsigned id, int layout, unsigned imageId, const wchar_t* text, V2OR::TextFlags flags,
                             int width, int height)
    {
        auto* props = new ButtonProperties;
        if (imageId) {
            props->pImage[0] = image(imageId);
            auto* grey = image(imageId, true);
            for (int s : {4, 5, 6, 7})
                props->pImage[s] = grey;
        }
        if (text)
            props->pText[0] = new std::wstring(text);
        props->pTextFlags[0] = new V2OR::TextFlags(flags);
        auto* greyText = new V2ORColor(kDisabledText);
        for (int s : {4, 5, 6, 7})
            props->pTextColor[s] = greyText;
        pressedLook(props);
        props->nID = static_cast<int32_t>(id);
        props->nLayout = layout;
        props->nWidth = width;
        props->nHeight = height;
        props->nPaddingLeft = props->nPaddingRight = props->nPaddingTop = props->nPaddingBottom = 3;
        props->nGap = 4;
        return props;
    }

    // Nine buttons, one per layout value, each 80 by 60 to fill the 60-pixel row: the entry at
    // index n becomes button 100 + n with nLayout n, so index 5 gives button 105 showing
    // kArrowRightImage and Layout 5.
    void layoutRow()
    {
        const struct {
            unsigned image;
            const wchar_t* text;
            V2OR::TextFlags flags;
        } layouts[] = {
            {kMagnifyIcon, L"Layout 0", V2OR::TextHCenter | V2OR::TextTop},
            {kNetworkIcon, L"Layout 1", kLeftSingleLine},
            {kWideButtonFrame, nullptr, kLeftSingleLine},
            {kMagnifyIcon, nullptr, kLeftSingleLine},
            {kNetworkIcon, L"Layout 4", kLeftSingleLine},
            {kArrowRightImage, L"Layout 5", kLeftSingleLine},
            {kButtonFrame, L"Layout 6", V2OR::TextLeft},
            {0, L"Layout 7", kLeftSingleLine},
            {0, L"Layout 8", kCentredSingleLine},
        };
        V2ORSimpleContainer* into = row(60);
        for (int layout = 0; layout < 9; ++layout) {
            const auto& look = layouts[layout];
            add(into, new V2ORButton(m_data.get(), record(100 + static_cast<unsigned>(layout), layout, look.image,
                                                          look.text, look.flags, 80, 60)));
        }
    }

    void presetRows()
    {
        V2ORSimpleContainer* ribbon = row(50);
        const struct {
            unsigned id, icon;
            const wchar_t* text;
        } ribbons[] = {{201, kMagnifyIcon, L"Zoom"},
                       {202, kFullScreenIcon, L"Screen"},
                       {203, kMagnifyIcon, L"Zoom"},
                       {204, kColourIcon, L"Colour"}};
        for (const auto& look : ribbons)
            m_ribbons.push_back(add(ribbon, new V2ORButton(m_data.get(), m_maker->CreateRibbonButtonProperties(
                                                                             look.icon, look.text,
                                                                             static_cast<int>(look.id), true,
                                                                             look.text, L"A ribbon button"))));
        // States are set on the built buttons by index: index 1 is button 202, index 2 is 203 and
        // index 3 is 204.
        m_ribbons[1]->m_bHighlighted = true;
        m_ribbons[2]->Push(false);
        m_ribbons[3]->m_bDisabled = true;

        V2ORSimpleContainer* links = row(31);
        const unsigned linkIcons[] = {kFullScreenIcon, kPrinterIcon, kWhiteboardIcon};
        for (unsigned i = 0; i < 3; ++i)
            m_links.push_back(add(links, new V2ORButton(m_data.get(), m_maker->CreateQuickLinksButtonProperties(
                                                                           linkIcons[i], L"Link",
                                                                           static_cast<int>(221 + i), true,
                                                                           L"Quick link", L"Opens a page"))));
        m_links[1]->m_bHighlighted = true;
        m_links[2]->Push(false);

        V2ORSimpleContainer* boxes = row(20);
        const struct {
            unsigned id;
            const wchar_t* text;
            bool ticked, disabled;
        } checks[] = {{211, L"Clipboard", false, false},
                      {212, L"Printer", true, false},
                      {213, L"Blank screen", false, true},
                      {214, L"Lock keyboard", true, true}};
        for (const auto& look : checks) {
            // The ticked state goes into the record, but the disabled state is set on the button
            // that add returns.
            ButtonProperties* props = m_maker->CreateCheckboxButtonProperties(
                look.text, static_cast<int>(look.id), look.ticked, look.text, nullptr);
            props->bResizeToContent = true;
            add(boxes, new V2ORButton(m_data.get(), props))->m_bDisabled = look.disabled;
        }
    }

    void groupRow()
    {
        V2ORSimpleContainer* into = row(20);
        V2ORButton* radios[2];
        for (unsigned i = 0; i < 2; ++i) {
            // Each radio starts from a plain record with the clear image, then gets the pushed
            // image in slots 1 and 3, no vertical padding and toggle behaviour; only button 301 (i
            // = 0) starts pushed.
            ButtonProperties* props = record(301 + i, V2ORButton::LayoutImageLeft, kRadioClear,
                                             i == 0 ? L"Fast" : L"Slow", kLeftSingleLine, 10, 20);
            auto* pushed = image(kRadioPushed);
            props->pImage[1] = props->pImage[3] = pushed;
            props->nPaddingTop = props->nPaddingBottom = 0;
            props->bToggle = true;
            props->bPushed = i == 0;
            props->bResizeToContent = true;
            radios[i] = add(into, new V2ORButton(m_data.get(), props));
            radios[i]->m_bCanUnpush = false;
        }
        // Both buttons get the same two-entry list, each including itself, once both exist,
        // because the second pointer is not known while the first is being built.
        for (V2ORButton* radio : radios)
            radio->m_exclusiveButtons = {radios[0], radios[1]};
        add(into, dropDown(310, L"More options"));
    }

    // A text-only toggle record with the arrow image in drop-down slot 0, used for 310 here and
    // for 403, which disabledRow then disables.
    V2ORButton* dropDown(unsigned id, const wchar_t* text)
    {
        ButtonProperties* props = record(id, V2ORButton::LayoutTextOnly, 0, text, kLeftSingleLine, 10, 20);
        props->pDropDownImage[0] = image(kDropDownArrow);
        props->bDropDown = true;
        props->bToggle = true;
        props->nPaddingTop = props->nPaddingBottom = 0;
        props->bResizeToContent = true;
        return new V2ORButton(m_data.get(), props);
    }

    void disabledRow()
    {
        V2ORSimpleContainer* into = row(20);
        // disable works on the button add returns; sized makes the same vertical-padding and
        // resize changes as the radio and drop-down records and hands the record back, so it can
        // wrap record().
        auto disable = [](V2ORButton* button) { button->m_bDisabled = true; };
        auto sized = [](ButtonProperties* props) {
            props->nPaddingTop = props->nPaddingBottom = 0;
            props->bResizeToContent = true;
            return props;
        };
        disable(add(into, new V2ORButton(m_data.get(), sized(record(401, V2ORButton::LayoutTextOnly, 0,
                                                                    L"Disabled caption", kLeftSingleLine, 10, 20)))));
        disable(add(into, new V2ORButton(m_data.get(), sized(record(402, V2ORButton::LayoutImageLeft, kNetworkIcon,
                                                                    L"Disabled image", kLeftSingleLine, 10, 20)))));
        disable(add(into, dropDown(403, L"Disabled drop-down")));
    }

    void checkBoxRow()
    {
        V2ORSimpleContainer* into = row(20);
        // It reports to the window, like the buttons, through its row.
        add(into, new V2ORCheckBox(m_data.get(), L"Remember this choice", 0, 0, false, 500, 4, 0, 3, 0, nullptr));
    }

    // Every button and check box of the tree.
    void report(V2ORLayoutElement* element)
    {
        // Walks every descendant, recursing into each child whatever its id, and prints only those
        // with an id of 100 or more; the window itself is never printed, since only children are
        // checked.
        for (V2ORLayoutElement* child : element->m_children) {
            if (child->m_nID >= 100)
                m_host.reportElement(child->m_nID, child->m_nPosX, child->m_nPosY, child->m_nActualWidth,
                                     child->m_nActualHeight);
            report(child);
        }
    }

    UiDemoHost& m_host;
    EventPrinter m_printer;
    std::unique_ptr<V2ORInstanceGlobalData> m_data;  // owns the window
    // Not deleted here; m_data, declared before it, is destroyed after m_maker because members go
    // in reverse order of declaration.
    V2ORLayoutChildWindow* m_window;
    std::unique_ptr<V2ORButton> m_maker;  // only builds preset records
    // Pointers into the tree, kept so states can be set by index after building; they are not
    // deleted here.
    std::vector<V2ORButton*> m_ribbons, m_links;
};

}  // namespace

// The host keeps the scene alive; open runs only when the host calls back through onReady, and
// building never fails.
bool BuildButtonsScene(UiDemoHost& host)
{
    ButtonsScene* scene = host.keep(std::make_unique<ButtonsScene>(host));
    host.onReady([scene] { scene->open(); });
    return true;
}

}  // namespace uidemo
