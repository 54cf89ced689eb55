// The button's life, its record, its pushed state with the groups, and its events.
#include "widgets/v2or_button.h"

#include <set>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"
#include "widgets/v2or_text_image.h"

namespace {

// Deletes every distinct object the arrays hold, once.
template <typename T>
void DeleteDistinct(std::initializer_list<T* const*> arrays)
{
    // A set collapses duplicates, so an object that several entries share is deleted exactly once;
    // pImage[0] and pBackground[3] holding one image give a single delete.
    std::set<T*> distinct;
    for (T* const* array : arrays)
        for (int s = 0; s < V2ORButton::kStates; ++s)
            if (array[s])
                distinct.insert(array[s]);
    for (T* object : distinct)
        delete object;
}

}  // namespace

V2ORButton::ButtonProperties::~ButtonProperties()
{
    // An image may stand in more than one of the image arrays as well.
    DeleteDistinct<V2ORImage>({pImage, pBackground, pDropDownImage});
    DeleteDistinct<V2ORFont>({pFont});
    DeleteDistinct<V2ORColor>({pTextColor});
    DeleteDistinct<std::wstring>({pText});
    DeleteDistinct<V2OR::TextFlags>({pTextFlags});
    DeleteDistinct<V2OR::Point>({pContentOffset});
    DeleteDistinct<V2OR::Rect>({pBackgroundRect});
}

V2ORButton::V2ORButton(V2ORInstanceGlobalData* context)
    : V2ORControl(context, Leaf, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, new V2ORLayoutElementPrivate())
{
    m_bPassive = false;
}

V2ORButton::V2ORButton(V2ORInstanceGlobalData* context, ButtonProperties* props)
    : V2ORControl(context, Leaf, props->nWidth, props->nHeight, props->nPaddingLeft, props->nPaddingRight,
                  props->nPaddingTop, props->nPaddingBottom, static_cast<unsigned>(props->nID), props->pTarget,
                  props->pTooltip, new V2ORLayoutElementPrivate()),
      m_pProperties(props),
      m_bPushed(props->bPushed)
{
    m_bPassive = false;
    // The actual size starts equal to the requested one; ResizeToContent may then change the width
    // of both.
    m_nActualWidth = m_nWidth;
    m_nActualHeight = m_nHeight;
    if (props->bResizeToContent)
        ResizeToContent();
}

V2ORButton::~V2ORButton()
{
    delete m_pTextImage;
    delete m_pProperties;
}

void V2ORButton::applyProperties()
{
    const ButtonProperties& props = *m_pProperties;
    m_nWidth = m_nActualWidth = props.nWidth;
    m_nHeight = m_nActualHeight = props.nHeight;
    // A zero dimension in the record marks that dimension as automatic.
    m_bAutoWidth = props.nWidth == 0;
    m_bAutoHeight = props.nHeight == 0;
    m_nPaddingLeft = props.nPaddingLeft;
    m_nPaddingRight = props.nPaddingRight;
    m_nPaddingTop = props.nPaddingTop;
    m_nPaddingBottom = props.nPaddingBottom;
    m_nID = static_cast<unsigned>(props.nID);
    m_pMessageTarget = props.pTarget;
}

void V2ORButton::AddButtonProperties(ButtonProperties* props)
{
    // Passing the current record again keeps it and only reapplies its fields; a different record
    // deletes the old one, after dropping the caption rendered from it.
    if (props != m_pProperties) {
        dropTextImage();
        delete m_pProperties;
        m_pProperties = props;
    }
    // A null record leaves the button without one, the old record already deleted and the
    // control's fields as they were.
    if (!props)
        return;
    applyProperties();
    // The control owns its tooltip: one that the new record does not keep goes.
    AddTooltip(props->pTooltip);
    ResizeToContent();
}

int V2ORButton::State() const
{
    // Pushed and hovered while enabled gives 1 | 2 = 3; hovering and m_bHighlighted set the same
    // bit.
    return (m_bPushed ? StatePushed : 0) | (m_bMouseOver || m_bHighlighted ? StateHighlighted : 0) |
           (m_bDisabled ? StateDisabled : 0);
}

void V2ORButton::updateTooltipForPush()
{
    // Without a record the tooltip is always enabled.
    m_bToolTipEnabled = !(m_pProperties && (m_pProperties->bDropDown || m_pProperties->bNoTooltipWhenPushed));
}

void V2ORButton::pushGroups()
{
    // Members are changed with withGroups false, so they do not pass the change on to their own
    // groups and mutual links cannot recurse.
    for (V2ORButton* button : m_linkedButtons)
        if (button && button != this)
            button->Push(false);
    for (V2ORButton* button : m_exclusiveButtons)
        if (button && button != this)
            button->UnPush(false);
}

void V2ORButton::releaseLinked()
{
    for (V2ORButton* button : m_linkedButtons)
        if (button && button != this)
            button->UnPush(false);
}

void V2ORButton::Push(bool withGroups)
{
    if (withGroups)
        pushGroups();
    m_bPushed = true;
    updateTooltipForPush();
}

void V2ORButton::UnPush(bool withGroups)
{
    if (withGroups)
        releaseLinked();
    m_bPushed = false;
    m_bToolTipEnabled = true;
}

void V2ORButton::Pushed()
{
    // Groups change before the event, so the target already sees the linked and exclusive buttons
    // in their new states when it handles it.
    pushGroups();
    CloseTooltip();
    updateTooltipForPush();
    // A button at (40, 10) that is 24 high sends (40, 34), the point just under its bottom-left
    // corner.
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, ControlEventPushed, static_cast<unsigned long>(m_nPosX),
                                              static_cast<unsigned long>(m_nPosY + m_nActualHeight));
}

void V2ORButton::Released()
{
    releaseLinked();
    m_bToolTipEnabled = true;
    // The target may delete the button, its window or the window's widget in answer.
    const auto button = aliveToken();
    // The window pointer and the tokens are taken before the call, because afterwards the button's
    // members may no longer exist; the tokens tell whether the handler destroyed the button or the
    // window.
    V2ORLayoutWindow* window = m_pLayoutWindow;
    const auto windowAlive = window ? window->aliveToken() : std::weak_ptr<const void>();
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, ControlEventReleased, 0, 0);
    if (button.expired() || !window || windowAlive.expired())
        return;
    // Only a momentary button clicks, and only while its window still has a GDK window.
    if (!IsToggle() && window->getWindowImpl()->hasGdkWindow())
        Clicked();
}

void V2ORButton::Clicked()
{
    if (m_pMessageTarget)
        m_pMessageTarget->ControlEventHandler(m_nID, ControlEventClicked, 0, 0);
}

bool V2ORButton::OnLButtonDown(unsigned long flags, int x, int y)
{
    const auto alive = aliveToken();
    // The base handler runs first and can lead to the button's deletion, hence the token check
    // before any member is read.
    V2ORControl::OnLButtonDown(flags, x, y);
    if (alive.expired() || m_bDisabled || !m_pProperties)
        return false;
    if (IsToggle()) {
        // With m_bCanUnpush false, a press on a pushed toggle reports pushed again instead of
        // releasing it.
        if (m_bPushed && m_bCanUnpush) {
            m_bPushed = false;
            Released();
        } else {
            m_bPushed = true;
            Pushed();
        }
        return true;
    }
    // A momentary button that is already pushed ignores a second press.
    if (m_bPushed)
        return false;
    m_bPushed = true;
    Pushed();
    return true;
}

bool V2ORButton::OnLButtonUp(unsigned long flags, int x, int y)
{
    const auto alive = aliveToken();
    V2ORControl::OnLButtonUp(flags, x, y);
    // Toggles change only on press; the up event matters only to a pushed momentary button.
    if (alive.expired() || m_bDisabled || !m_pProperties || IsToggle() || !m_bPushed)
        return false;
    m_bPushed = false;
    Released();
    return true;
}

bool V2ORButton::OnMouseLeave()
{
    // Returning before the base handler runs is what keeps a disabled button from reporting the
    // leave.
    if (m_bDisabled)
        return false;
    const auto alive = aliveToken();
    V2ORControl::OnMouseLeave();
    if (alive.expired() || !m_pProperties || IsToggle() || !m_bPushed)
        return false;
    // Released outside: no release and no click.
    m_bPushed = false;
    return true;
}

bool V2ORButton::OnMouseHover(unsigned long flags, int x, int y)
{
    if (m_bDisabled)
        return false;
    return V2ORControl::OnMouseHover(flags, x, y);
}

void V2ORButton::SetDefaultImage(int imageId)
{
    if (!m_pProperties)
        return;
    // The old image is cleared from all three arrays before it is deleted, so no entry is left
    // pointing at freed memory, and the entries that shared it fall back to entry 0.
    V2ORImage* old = m_pProperties->pImage[0];
    if (old)
        for (V2ORImage** array : {m_pProperties->pImage, m_pProperties->pBackground, m_pProperties->pDropDownImage})
            for (int s = 0; s < kStates; ++s)
                if (array[s] == old)
                    array[s] = nullptr;
    delete old;
    m_pProperties->pImage[0] = new V2ORImage(m_pGlobalData, static_cast<unsigned>(imageId), false, 0, 0);
}

void V2ORButton::UpdateDefaultText(const wchar_t* text)
{
    if (!m_pProperties)
        return;
    // Dropping the rendered caption makes the next draw render the new text; the string is
    // overwritten in place, so every entry sharing that pointer shows it too.
    dropTextImage();
    std::wstring*& caption = m_pProperties->pText[0];
    if (caption)
        *caption = text ? text : L"";
    else
        caption = new std::wstring(text ? text : L"");
}

std::wstring V2ORButton::GetText() const
{
    if (!m_pProperties || !m_pProperties->pText[0])
        return std::wstring();
    return *m_pProperties->pText[0];
}

void V2ORButton::ParentContainerChanged()
{
    // The caption is rendered to the button's inner size, which a new parent may change.
    dropTextImage();
}

void V2ORButton::dropTextImage()
{
    delete m_pTextImage;
    m_pTextImage = nullptr;
}
