// The sub-panel's life, title, background, entries and the delayed opening and closing of
// its nested panels.
#include "toolbar/v2or_sub_panel2.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <string>

#include "toolbar/gtk/v2or_sub_panel2_private.h"
#include "toolbar/toolbar_images.h"
#include "toolkit/messages/gui_call.h"
#include "widgets/png_image.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

// Side and bottom paddings; the top padding is the title band, passed in the constructor.
constexpr int kPaddingSide = 5, kPaddingBottom = 5;
constexpr int kEntrySize = 20;
constexpr int kEntryFontSize = 14;
constexpr int kEntryGap = 10;
constexpr int kIconColumn = 30;
constexpr unsigned kHoverImage = 10319;
constexpr unsigned kCheckImage = 10320, kCheckHotImage = 10321, kBoxImage = 10333;
constexpr unsigned kAdvancedArrow = 218, kAdvancedArrowPushed = 10331;
constexpr unsigned kSubMenuArrow = 234;
constexpr unsigned kQuickButtonFrame = 10330;
constexpr int kQuickButtonSize = 50;
constexpr int kQuickButtonsRoom = 230;  // four quick buttons and the icon column
constexpr V2ORColor kTitleColour = 0xFF000000;
constexpr V2ORColor kDisabledTextColour = 0xFF969696;
constexpr auto kEntryTextFlags = static_cast<V2OR::TextFlags>(161);  // left, centred, one line

}  // namespace

// The impl defaults to a new V2ORSubPanel2Private, which panelImpl relies on when it static_casts
// the window impl.
V2ORSubPanel2::V2ORSubPanel2(V2ORInstanceGlobalData* data, const wchar_t* title, int width, int height,
                             IG2UIControlCommandTarget* target, V2ORSubPanel2Private* impl)
    : V2ORLayoutPopupWindow(data, PlacementProperties({2, width, height, 0, 0, 0, 0, 0, 1}), TopToBottom,
                            kPaddingSide, kPaddingSide, kTitleBand, kPaddingBottom, 0, 0, target, true, false,
                            impl ? impl : new V2ORSubPanel2Private)
{
    // Without a title there is nothing to measure, so the panel keeps the width passed in.
    if (!title)
        return;
    const V2OR::Size size = V2ORTextImage::CalcRequiredSize(title, &gG2BoldFont16, V2OR::TextSingleLine);
    // The title image is as tall as the top padding, so it fills the title band.
    m_pTitle = new V2ORTextImage(&gG2BoldFont16, title, -1, size.width, m_nPaddingTop, kEntryTextFlags, kTitleColour);
    // Example: a title 120 wide needs 5 + 120 + 5 = 130; a panel narrower than that is widened to
    // 130.
    WidenTo(m_nPaddingLeft + size.width + m_nPaddingRight);
}

V2ORSubPanel2::~V2ORSubPanel2()
{
    // Nested panels stop pointing back here, and the parent's map entry for this panel becomes
    // null instead of being erased, so every loop over m_subMenus must skip null entries.
    for (auto& [id, nested] : m_subMenus)
        if (nested && nested->m_pParentPanel == this)
            nested->m_pParentPanel = nullptr;
    if (m_pParentPanel)
        for (auto& [id, nested] : m_pParentPanel->m_subMenus)
            if (nested == this)
                nested = nullptr;
    m_exclusiveList.clear();
    m_subMenus.clear();
    delete m_pTitle;
}

V2ORSubPanel2Private* V2ORSubPanel2::panelImpl() const
{
    // Valid only because the constructor always installs a V2ORSubPanel2Private.
    return static_cast<V2ORSubPanel2Private*>(getWindowImpl());
}

int V2ORSubPanel2::titleWidth() const
{
    return m_pTitle ? m_pTitle->ImgWidth() : 0;
}

void V2ORSubPanel2::WidenTo(int width)
{
    // Only grows: a smaller width is ignored, and the height stays as it is.
    if (width > m_nActualWidth)
        SetVirtualSize(width, m_nActualHeight);
}

void V2ORSubPanel2::ResizeToContent()
{
    // The base resize may make the panel narrower than the title, so the title width is applied
    // again afterwards.
    V2ORLayoutPopupWindow::ResizeToContent();
    if (m_pTitle)
        WidenTo(m_nPaddingLeft + titleWidth() + m_nPaddingRight);
}

void V2ORSubPanel2::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // Without a title the background is painted with a zero title band.
    const SubPanelLines lines{m_pTitle ? kTitleBand : 0, m_nVirtualWidth, m_nVirtualHeight, m_nLine1, m_nLine2,
                              m_nLine3};
    panelImpl()->PaintBackground(device, rect.left, rect.top, lines);
    if (m_pTitle)
        m_pTitle->Draw(device, rect.left + m_nPaddingLeft, rect.top);
}

// ---- Entries ----

V2ORButton::ButtonProperties* V2ORSubPanel2::EntryProperties(const wchar_t* text, bool bold)
{
    // Fresh record for each entry, 20 by 20; one hover image is shared by states 2 and 3.
    auto* props = new V2ORButton::ButtonProperties;
    props->pText[0] = new std::wstring(text ? text : L"");
    props->nWidth = kEntrySize;
    props->nHeight = kEntrySize;
    props->pTextFlags[0] = new V2OR::TextFlags(kEntryTextFlags);
    V2ORImage* hover = NewToolbarImage(m_pGlobalData, kHoverImage);
    props->pBackground[2] = hover;
    props->pBackground[3] = hover;
    props->pFont[0] = new V2ORFont(kEntryFontSize, bold ? 1 : 0);
    return props;
}

V2ORImage* V2ORSubPanel2::EmptyCheckImage()
{
    // A missing PNG gives a 0 by 0 placeholder.
    const CPngImage* check = m_pGlobalData->m_imageStore.GetPngFromRes(kCheckImage, false);
    const int width = check ? check->GetWidth() : 0, height = check ? check->GetHeight() : 0;
    // No parts: it takes the room of the check image and draws nothing.
    return new V2ORImage(m_pGlobalData, 0u, 0u, 0u, width, height, false);
}

V2ORButton* V2ORSubPanel2::AppendEntry(V2ORButton::ButtonProperties* props, bool widen)
{
    auto* button = new V2ORButton(m_pGlobalData, props);
    if (widen)
        WidenTo(button->m_nWidth + m_nPaddingLeft + m_nPaddingRight);
    AddElement(button);
    return button;
}

V2ORButton* V2ORSubPanel2::AddCheckButton(const wchar_t* text, int id, bool pushed, bool boxLook, bool canUnpush,
                                          const wchar_t* tipTitle, const wchar_t* tipText)
{
    V2ORButton::ButtonProperties* props = EntryProperties(text);
    props->nID = id;
    props->nLayout = V2ORButton::LayoutImageLeft;
    // Box look shows an empty box when unticked; otherwise the invisible placeholder takes the
    // tick's room.
    V2ORImage* unticked = boxLook ? NewToolbarImage(m_pGlobalData, kBoxImage) : EmptyCheckImage();
    props->pImage[0] = unticked;
    props->pImage[1] = NewToolbarImage(m_pGlobalData, kCheckImage);
    props->pImage[3] = NewToolbarImage(m_pGlobalData, kCheckHotImage);
    V2ORImage* greyUnticked = boxLook ? NewToolbarImage(m_pGlobalData, kBoxImage, true) : EmptyCheckImage();
    // States 4 and up take the greyed images (third argument true) and the single shared grey text
    // colour set below.
    props->pImage[4] = props->pImage[6] = greyUnticked;
    V2ORImage* greyTicked = NewToolbarImage(m_pGlobalData, kCheckImage, true);
    props->pImage[5] = props->pImage[7] = greyTicked;
    auto* grey = new V2ORColor(kDisabledTextColour);
    for (int s = 4; s < V2ORButton::kStates; ++s)
        props->pTextColor[s] = grey;
    props->bToggle = true;
    props->bPushed = pushed;
    props->nGap = kEntryGap;
    // The entry sends its events to this panel.
    props->pTarget = this;
    if (tipTitle || tipText) {
        // The tooltip uses the same right-anchored placement type 2 as the panel itself.
        const V2ORLayoutWindow::PlacementProperties rightAnchored({2, 0, 0, 0, 0, 0, 0, 0, 1});
        props->pTooltip = V2ORToolTipWindow::Create(m_pGlobalData, tipTitle, tipText, L"", rightAnchored, true, 0);
    }
    V2ORButton* button = AppendEntry(props, true);
    // Set on the button, not in the record, so it can only be done after the button exists.
    button->m_bCanUnpush = canUnpush;
    // Joins the exclusive list, but grouping takes effect only at the next
    // SetElementsExclusiveButtons.
    m_exclusiveList.push_back(button);
    return button;
}

V2ORButton* V2ORSubPanel2::AddImageButton(unsigned image, const wchar_t* text, int id, unsigned pushedImage,
                                          bool toggle)
{
    V2ORButton::ButtonProperties* props = EntryProperties(text);
    props->nID = id;
    props->nLayout = V2ORButton::LayoutImageLeft;
    props->pImage[0] = NewToolbarImage(m_pGlobalData, image);
    // 0 means no pushed image: states 1 and 3 get no image of their own.
    if (pushedImage != 0) {
        V2ORImage* pushed = NewToolbarImage(m_pGlobalData, pushedImage);
        props->pImage[1] = pushed;
        props->pImage[3] = pushed;
    }
    props->bToggle = toggle;
    props->nGap = kEntryGap;
    return AppendEntry(props, true);
}

V2ORButton* V2ORSubPanel2::AddAdvancedButton(const wchar_t* text, int id)
{
    V2ORButton::ButtonProperties* props = EntryProperties(text, true);
    props->nID = id;
    props->nLayout = V2ORButton::LayoutImageAfterText;
    V2ORImage* arrow = NewToolbarImage(m_pGlobalData, kAdvancedArrow);
    props->pImage[0] = arrow;
    V2ORImage* pushedArrow = NewToolbarImage(m_pGlobalData, kAdvancedArrowPushed);
    props->pImage[1] = pushedArrow;
    props->pImage[3] = pushedArrow;
    // One point object is shared by states 1 and 3.
    auto* pressed = new V2OR::Point{1, 1};
    props->pContentOffset[1] = pressed;
    props->pContentOffset[3] = pressed;
    props->bToggle = true;
    props->nGap = kEntryGap;
    // The highlight covers the text and the arrow only.
    const int textWidth = V2ORTextImage::CalcRequiredSize(props->pText[0]->c_str(), props->pFont[0], kEntryTextFlags).width;
    // Example: text 80 wide, arrow 10 wide, gap 10: the highlight is 100 by 20. The panel is not
    // widened for this entry.
    props->pBackgroundRect[0] = new V2OR::Rect{0, 0, textWidth + arrow->GetWidth() + kEntryGap, kEntrySize};
    return AppendEntry(props, false);
}

V2ORButton* V2ORSubPanel2::AddColorQualityQuickButton(unsigned image, unsigned pushedImage, unsigned hoverImage, int id,
                                                      V2ORLayoutElement* container)
{
    auto* props = new V2ORButton::ButtonProperties;
    props->nID = id;
    props->nLayout = V2ORButton::LayoutImageCentred;
    props->pImage[0] = NewToolbarImage(m_pGlobalData, image);
    V2ORImage* pushed = NewToolbarImage(m_pGlobalData, pushedImage);
    props->pImage[1] = pushed;
    props->pImage[3] = pushed;
    props->pImage[2] = NewToolbarImage(m_pGlobalData, hoverImage);
    V2ORImage* frame = NewToolbarImage(m_pGlobalData, kQuickButtonFrame);
    props->pBackground[1] = frame;
    props->pBackground[3] = frame;
    props->nWidth = kQuickButtonSize;
    props->nHeight = kQuickButtonSize;
    props->bToggle = true;
    // The four buttons share the room a panel has beyond 230 pixels: each takes a quarter,
    // half of it as its own width and a quarter on either side.
    const double extra = (m_nActualWidth - m_nPaddingLeft - m_nPaddingRight - kQuickButtonsRoom) * 0.125;
    if (extra > 0) {
        props->nWidth = static_cast<int>(std::trunc(2 * extra)) + kQuickButtonSize;
        props->nPaddingLeft = props->nPaddingRight = static_cast<int>(std::trunc(extra));
    }
    auto* button = new V2ORButton(m_pGlobalData, props);
    // Exclusive like a radio button: pushing it again does not release it.
    button->m_bCanUnpush = false;
    // Whether it goes into the container or the panel, it joins this panel's exclusive list.
    if (container)
        container->AddElement(button);
    else
        AddElement(button);
    m_exclusiveList.push_back(button);
    return button;
}

V2ORStaticText* V2ORSubPanel2::AddStaticText(const wchar_t* text, int width, int height)
{
    V2ORStyleSheet* sheet = m_pGlobalData->GetGlobalStyleSheet();
    V2ORFont* const font = sheet->m_pFont;
    // The global style sheet's font is swapped to gG2Font14 for measuring and building the label,
    // and put back on every path, including a throw.
    sheet->m_pFont = &gG2Font14;
    const int textWidth = V2ORTextImage::CalcRequiredSize(text ? text : L"", sheet->m_pFont, sheet->m_eTextFlags).width;
    // The width includes the 30-pixel icon column, which the label also takes as its first offset.
    WidenTo(m_nPaddingLeft + textWidth + m_nPaddingRight + kIconColumn);
    V2ORStaticText* label = nullptr;
    try {
        label = new V2ORStaticText(m_pGlobalData, text, width, height, kIconColumn, 0, 0, 0, 0);
    } catch (...) {
        sheet->m_pFont = font;
        throw;
    }
    sheet->m_pFont = font;
    AddElement(label);
    return label;
}

V2ORButton* V2ORSubPanel2::AddSubMenu(const wchar_t* text, V2ORSubPanel2* subPanel)
{
    // An entry without a panel would open nothing, and a pointer passing it would close
    // the panels of the others.
    if (!subPanel)
        return nullptr;
    V2ORButton::ButtonProperties* props = EntryProperties(text);
    // Ids run on from kFirstSubMenuId in order of addition; ControlEventHandler recognises
    // sub-menu entries by this range.
    const unsigned id = kFirstSubMenuId + static_cast<unsigned>(m_nSubMenuCount++);
    props->nID = static_cast<int32_t>(id);
    props->nLayout = V2ORButton::LayoutTextOnly;
    props->pDropDownImage[0] = NewToolbarImage(m_pGlobalData, kSubMenuArrow);
    props->bDropDown = true;
    props->nPaddingLeft = kIconColumn;
    props->pTarget = this;
    // Entry id maps to its panel, and the nested panel points back here; both links are undone in
    // DeleteElements and in the destructor.
    m_subMenus[id] = subPanel;
    subPanel->m_pParentPanel = this;
    return AppendEntry(props, false);
}

void V2ORSubPanel2::SetElementsExclusiveButtons()
{
    // The group as it stands now: buttons added to the list later are not in it.
    const SharedButtonList group(m_exclusiveList);
    for (V2ORButton* button : m_exclusiveList)
        button->m_exclusiveButtons = group;
}

void V2ORSubPanel2::DeleteElements()
{
    m_exclusiveList.clear();
    // Nested panels are only unlinked, not deleted or closed; the counter reset makes new sub-menu
    // ids start again from kFirstSubMenuId.
    for (auto& [id, nested] : m_subMenus)
        if (nested && nested->m_pParentPanel == this)
            nested->m_pParentPanel = nullptr;
    m_subMenus.clear();
    m_nSubMenuCount = 0;
    V2ORLayoutPopupWindow::DeleteElements();
}

// ---- Opening, closing and the delay of nested panels ----

void V2ORSubPanel2::Open(int x, int y)
{
    V2ORLayoutPopupWindow::Open(x, y);
}

void V2ORSubPanel2::Close()
{
    // Nested panels close first. A nested Close may destroy this panel, so the token is checked
    // after each one, and the method returns without touching members if the panel is gone.
    if (!IsOpen())
        return;
    const auto token = aliveToken();
    for (auto& [id, nested] : m_subMenus) {
        if (nested)
            nested->Close();
        if (!alive(token))
            return;
    }
    V2ORLayoutPopupWindow::Close();
}

void V2ORSubPanel2::DelayedOpen(int x, int y)
{
    // Only one action is pending at a time: a later DelayedOpen or DelayedClose replaces an
    // earlier one and restarts the step count.
    m_nOpenX = x;
    m_nOpenY = y;
    m_ePendingAction = OpenAction;
    m_nDelaySteps = m_pGlobalData->GetWidgetTimeouts().subPanelDelaySteps;
    // Starts the timer as reported by NeedsConstantTimer.
    UpdateConstantTimer();
}

void V2ORSubPanel2::DelayedClose()
{
    m_ePendingAction = CloseAction;
    m_nDelaySteps = m_pGlobalData->GetWidgetTimeouts().subPanelDelaySteps;
    UpdateConstantTimer();
}

bool V2ORSubPanel2::NeedsConstantTimer()
{
    // With a tick divisor of 0 a pending action never runs from the timer.
    return (m_ePendingAction != NoAction && m_nTickDivisor != 0) || V2ORLayoutPopupWindow::NeedsConstantTimer();
}

void V2ORSubPanel2::CancelDelayedEvents(V2ORSubPanel2* keepOpen)
{
    // keepOpen null cancels the pending actions of this panel and its nested panels and closes
    // nothing; otherwise every other nested panel is also closed at once.
    m_ePendingAction = NoAction;
    m_nDelaySteps = -1;
    for (auto& [id, nested] : m_subMenus) {
        if (!nested)
            continue;
        nested->m_ePendingAction = NoAction;
        nested->m_nDelaySteps = -1;
        nested->UpdateConstantTimer();
        if (keepOpen && nested != keepOpen)
            nested->Close();
    }
}

bool V2ORSubPanel2::OnConstantTimer()
{
    const auto token = aliveToken();
    // The base tick runs first and may destroy this panel, hence the token check.
    const bool redraw = V2ORLayoutPopupWindow::OnConstantTimer();
    if (!alive(token))
        return false;
    if (m_nTickDivisor == 0)
        return redraw;
    const int tick = m_nTick++;
    // Only every m_nTickDivisor-th tick counts. Example: divisor 3, steps 2: tick 0 lowers the
    // steps to 1, tick 3 to 0, tick 6 runs the action. m_nTick is never reset, so the first
    // counted tick may come sooner.
    if (tick % m_nTickDivisor != 0)
        return redraw;
    if (m_nDelaySteps >= 1) {
        --m_nDelaySteps;
        return redraw;
    }
    // Cleared before acting, because Open or Close can re-enter and schedule again.
    m_nDelaySteps = -1;
    const int action = m_ePendingAction;
    m_ePendingAction = NoAction;
    // Acts only when the pending action would change the open state.
    if (action == CloseAction && IsOpen())
        Close();
    else if (action == OpenAction && !IsOpen())
        Open(m_nOpenX, m_nOpenY);
    // Open or Close may destroy the panel, so the token is checked again.
    return alive(token) && redraw;
}

void V2ORSubPanel2::openNestedLater(unsigned id, V2ORSubPanel2* nested)
{
    V2ORLayoutElement* entry = GetElementControlByID(static_cast<int>(id));
    if (!entry)
        return;
    int x = m_nActualWidth + m_nPosX;
    // Example: panel at x 100, 200 wide: the nested panel goes at x 300 at the entry's y. If
    // PointOnMonitor reports a room (monitorWidth - monitorX) of 150 and the nested panel is 180
    // wide, it goes to the left instead, at 100 - 180 = -80.
    int monitorX = x, monitorY = entry->m_nPosY, monitorWidth = 0;
    if (panelImpl()->PointOnMonitor(monitorX, monitorY, monitorWidth) &&
        monitorWidth - monitorX < nested->m_nActualWidth)
        x = m_nPosX - nested->m_nActualWidth;
    nested->DelayedOpen(x, entry->m_nPosY);
}

int32_t V2ORSubPanel2::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    // Sub-menu entries are recognised by the id range handed out in AddSubMenu.
    const bool subMenuEntry = id >= kFirstSubMenuId && id < kFirstSubMenuId + static_cast<unsigned>(m_nSubMenuCount);
    const auto nested = m_subMenus.find(id);
    // An entry id whose panel or entry went is passed on as it came.
    const bool lostEntry = subMenuEntry && (nested == m_subMenus.end() || !nested->second ||
                                            !GetElementControlByID(static_cast<int>(id)));
    // The panel's own enter comes after the enter of the entry under the pointer when the
    // pointer arrives from outside: it is no entry's, and leaves the delays alone.
    const bool ownEnter = event == ControlEventMouseEnter && id == static_cast<unsigned>(m_nID);
    if (event == ControlEventMouseLeave) {
        // Leaving cancels every pending delay here and in nested panels but closes nothing
        // directly.
        CancelDelayedEvents(nullptr);
    } else if ((event == ControlEventPushed || event == ControlEventMouseEnter) && !lostEntry && !ownEnter) {
        // The parent's delays are cancelled too, so a pending close of this panel is dropped while
        // the pointer is inside it.
        CancelDelayedEvents(nullptr);
        if (m_pParentPanel)
            m_pParentPanel->CancelDelayedEvents(nullptr);
        for (auto& [entryId, other] : m_subMenus)
            if (entryId != id && other)
                other->DelayedClose();
        if (subMenuEntry)
            openNestedLater(id, nested->second);
    }
    return V2ORLayoutPopupWindow::ControlEventHandler(id, event, a, b);
}

// ---- The popup menu ----

V2ORPopupMenu::V2ORPopupMenu(V2ORInstanceGlobalData* data, IG2UIControlCommandTarget* target,
                             V2ORSubPanel2Private* impl)
    : V2ORSubPanel2(data, nullptr, 10, 10, target, impl)
{
    constexpr int kPadding = 5;
    // The popup menu uses a uniform padding of 5, with no title band, and starts laying out at
    // that corner.
    m_nPaddingLeft = m_nPaddingRight = m_nPaddingTop = m_nPaddingBottom = kPadding;
    m_nCursorX = m_nCursorY = kPadding;
}

V2ORPopupMenu::~V2ORPopupMenu() = default;

V2ORButton* V2ORPopupMenu::AddItem(unsigned id, const wchar_t* text)
{
    V2ORButton::ButtonProperties* props = EntryProperties(text);
    props->nID = static_cast<int32_t>(id);
    props->nLayout = V2ORButton::LayoutImageLeft;
    props->pImage[0] = EmptyCheckImage();
    props->pImage[1] = new V2ORImage(m_pGlobalData, kCheckImage, false, 0, 0);
    props->pImage[3] = new V2ORImage(m_pGlobalData, kCheckHotImage, false, 0, 0);
    props->bToggle = true;
    props->nGap = kEntryGap;
    const int textWidth = V2ORTextImage::CalcRequiredSize(props->pText[0]->c_str(), props->pFont[0], kEntryTextFlags).width;
    // Example: text 100 wide, paddings 5 and 5, tick width w, gap 10: the item needs 120 + w.
    const int needed = textWidth + m_nPaddingLeft + m_nPaddingRight + props->pImage[1]->GetWidth() + kEntryGap;
    // The menu grows at its next layout, for all the items added by then at once.
    if (!m_pending)
        m_pending = PendingGrowth{0, m_nActualWidth, m_nActualWidth, m_nActualHeight, 0};
    m_pending->widthBeforeLast = m_pending->width;
    m_pending->lastNeeds = needed;
    // Growth only accumulates here and is applied by LayOutItems; the width only grows and each
    // item adds 20 to the height.
    m_pending->width = std::max(needed, m_pending->width);
    m_pending->height += kEntrySize;
    ++m_pending->items;
    V2ORButton* item = AppendEntry(props, false);
    item->m_bCanUnpush = false;
    // The items of a menu form one radio group, which they share: the new item joins every
    // item's group at once. Should the menu hold other children, or have lost some, the
    // group is made anew from every button among its children.
    if (m_items.size() + 1 == m_children.size()) {
        m_items.Append(item);
        item->m_exclusiveButtons = m_items;
    } else {
        regroupItems();
    }
    redrawSoon();
    return item;
}

void V2ORPopupMenu::redrawSoon()
{
    // Coalesces redraws: at most one queued call at a time, and none while hidden.
    if (m_bRedrawQueued || !IsVisible())
        return;
    m_bRedrawQueued = true;
    Toolkit::queueGUICall([this, token = aliveToken()] {
        // The queued call may run after the menu is destroyed; the token makes it do nothing then.
        if (!alive(token))
            return;
        m_bRedrawQueued = false;
        if (IsVisible())
            Redraw(true);
    });
}

void V2ORPopupMenu::regroupItems()
{
    std::list<V2ORButton*> buttons;
    // Children whose GetClassType() is 1 are taken as buttons and regrouped, in child order.
    for (V2ORLayoutElement* child : m_children)
        if (child->GetClassType() == 1)
            buttons.push_back(static_cast<V2ORButton*>(child));
    m_items = SharedButtonList(buttons);
    for (V2ORButton* button : buttons)
        button->m_exclusiveButtons = m_items;
}

void V2ORPopupMenu::LayOutItems()
{
    if (!m_pending)
        return;
    // Copied and reset first, so the SetVirtualSize calls below apply the growth only once.
    const PendingGrowth pending = *m_pending;
    m_pending.reset();
    V2ORSubPanel2::SetVirtualSize(pending.width, pending.height);
    // A single item keeps the full accumulated size.
    if (pending.items < 2)
        return;
    // Grown item by item, a menu that the screen cuts (or that cannot be placed) grows no
    // further than 20 pixels past the height it is shown at, nor wider than the width it
    // is shown at unless its last item needs more: it stays so, and a long list is drawn
    // no further than the screen shows.
    const int width = std::max(pending.lastNeeds, std::min(pending.widthBeforeLast, m_nActualWidth));
    const int height = std::min(pending.height, m_nActualHeight + kEntrySize);
    if (width != pending.width || height != pending.height)
        V2ORSubPanel2::SetVirtualSize(width, height);
}

void V2ORPopupMenu::SetVirtualSize(int width, int height)
{
    // A size set now stands in place of the items' pending growth, as it would have after it.
    m_pending.reset();
    V2ORSubPanel2::SetVirtualSize(width, height);
}

void V2ORPopupMenu::Open(bool flag)
{
    // The pending growth is applied before the base opens and uses the size.
    LayOutItems();
    V2ORSubPanel2::Open(flag);
}

void V2ORPopupMenu::Open(int x, int y)
{
    // Placed by its width: laid out first.
    LayOutItems();
    V2ORSubPanel2::Open(x, y);
}

void V2ORPopupMenu::Redraw(bool full)
{
    LayOutItems();
    V2ORSubPanel2::Redraw(full);
}

void V2ORPopupMenu::DeleteElements()
{
    // The group and the pending growth go with the children, and a redraw is queued for the
    // emptied menu.
    m_items.clear();
    m_pending.reset();
    V2ORSubPanel2::DeleteElements();
    redrawSoon();
}
