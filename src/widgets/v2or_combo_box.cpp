/*
 * Implements the combo box. The entries live in m_entries, with their item ids and values in two
 * maps keyed by position, and each entry reports its position + 1 as its id, which leaves 0 for
 * the drop-down button. ParentContainerChanged rebuilds frame, button and display, and every
 * change of the shown entry goes through showEntry followed by ParentContainerChanged.
 * ControlEventHandler receives both the button's toggles and the entries' presses, opening or
 * closing the popup and applying a choice through selectPosition. openDropDown rebuilds the popup
 * at each opening and empties it before deletion so the entries outlive it.
 */
#include "widgets/v2or_combo_box.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "toolkit/log.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_combo_box_elements.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_rectangle.h"

namespace {

constexpr V2ORColor kFrameBorder = 0xFF000000;
constexpr V2ORColor kFrameFill = 0x96FFFFFF;  // white at alpha 150
constexpr unsigned kDropDownBackground = 101;
constexpr int kDropDownPadding = 5;

}  // namespace

V2ORComboBox::V2ORComboBox(V2ORInstanceGlobalData* data, int width, int height, unsigned dropDownImageId, int, int,
                           int, int, int id, IG2UIControlCommandTarget* target, V2ORToolTipWindow* toolTip)
    : V2ORControl(data, RightToLeft, width, height, 4, 1, 1, 1, static_cast<unsigned>(id), target, toolTip,
                  new V2ORLayoutElementPrivate()),
      m_nDropDownImageId(dropDownImageId),
      m_pEmptyEntry(new V2ORComboBoxListElement(data, L"", kEmptyItem, this))
{
    m_bPassive = false;
}

V2ORComboBox::~V2ORComboBox()
{
    delete m_pFrame;
    // The popup goes before the entries: deleteDropDown detaches them from it, so they are deleted
    // once, below.
    deleteDropDown();
    for (V2ORComboBoxListElement* entry : m_entries)
        delete entry;
    delete m_pEmptyEntry;
    delete m_pTextEntry;
    // A display that never became a child (the field is no wider than the button).
    if (std::find(m_children.begin(), m_children.end(), m_pDisplay) == m_children.end())
        delete m_pDisplay;
}

V2ORLayoutPopupWindowPrivate* V2ORComboBox::CreateDropDownImpl()
{
    return new V2ORLayoutPopupWindowPrivate();
}

void V2ORComboBox::ParentContainerChanged()
{
    delete m_pFrame;
    m_pFrame = new V2ORRectangle(m_nActualWidth, m_nActualHeight, 1, kFrameBorder, kFrameFill);
    // Two children are the button and a display; when showEntry has replaced the display, only the
    // display is swapped and the button object is kept. Any other count rebuilds both.
    if (m_children.size() == 2) {
        V2ORLayoutElement* shown = *std::next(m_children.begin());
        if (shown != m_pDisplay) {
            m_children.remove(shown);
            delete shown;
            if (displayFits() && m_pDisplay)
                AddElement(m_pDisplay);
        }
    } else {
        DeleteElements();
        // The layout runs right to left, so the cursor starts at the right padding and the button,
        // added first, is placed at the right.
        m_nCursorX = m_nPaddingRight;
        auto* properties = new V2ORButton::ButtonProperties();
        properties->pImage[0] = new V2ORImage(m_pGlobalData, m_nDropDownImageId, false, 0, 0);
        properties->nLayout = V2ORButton::LayoutImageCentred;
        properties->bToggle = true;
        properties->nWidth = m_nButtonWidth;
        // Not yet placed: no height rather than a negative one.
        properties->nHeight = std::max(0, m_nActualHeight - m_nPaddingTop - m_nPaddingBottom);
        properties->nID = 0;
        // Id 0 with the combo as target routes the button's toggles to ControlEventHandler.
        properties->pTarget = this;
        m_pDropDownButton = new V2ORButton(m_pGlobalData, properties);
        AddElement(m_pDropDownButton);
        if (displayFits() && m_pDisplay)
            AddElement(m_pDisplay);
    }
    UpdateFlexibleElements();
    // The children's positions follow the new widths (a display added later was placed by
    // the cursor of the previous layout).
    UpdateElements();
    if (m_pDisplay)
        m_pDisplay->Resize();
}

void V2ORComboBox::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (m_pFrame)
        m_pFrame->Draw(device, rect.left, rect.top, 255, false);
}

bool V2ORComboBox::OnLButtonDown(unsigned long flags, int x, int y)
{
    // Presses in the strip as wide as the button at the right edge return false here; those
    // further left are handed to the button, so the rest of the field toggles it.
    if (!m_pDropDownButton || x >= m_nActualWidth - m_nButtonWidth)
        return false;
    return m_pDropDownButton->OnLButtonDown(flags, x, y);
}

bool V2ORComboBox::OnLButtonUp(unsigned long flags, int x, int y)
{
    if (!m_pDropDownButton || x >= m_nActualWidth - m_nButtonWidth)
        return false;
    return m_pDropDownButton->OnLButtonUp(flags, x, y);
}

void V2ORComboBox::OnParentWindowClosing()
{
    CloseDropDown();
    V2ORControl::OnParentWindowClosing();
}

int32_t V2ORComboBox::ControlEventHandler(unsigned id, unsigned event, unsigned long, unsigned long)
{
    if (id == 0 && event == ControlEventPushed) {
        openDropDown();
    } else if (id == 0 && event == ControlEventReleased) {
        if (m_pDropDown)
            m_pDropDown->Close();
    } else if (id != 0 && event == ControlEventPushed) {
        // Entries report position + 1: the third entry (position 2) reports id 3.
        const int position = static_cast<int>(id) - 1;
        // A position the combo does not hold sends no choice event.
        if (!selectPosition(position))
            return 0;
        // The choice is handled in the list's window: the field's own window must show it.
        if (m_pLayoutWindow)
            m_pLayoutWindow->Redraw(true);
        if (m_pMessageTarget)
            m_pMessageTarget->ControlEventHandler(m_nID, ControlEventComboChoice,
                                                  static_cast<unsigned long>(m_itemIds[position]),
                                                  static_cast<unsigned long>(m_itemValues[position]));
    }
    return 0;
}

void V2ORComboBox::openDropDown()
{
    // The previous popup is deleted first, with its entries detached, so at most one exists.
    deleteDropDown();
    if (m_pMessageTarget) {
        // The owner may delete the combo in answer.
        const std::weak_ptr<const void> alive = aliveToken();
        m_pMessageTarget->ControlEventHandler(m_nID, ControlEventComboOpened, 0, 0);
        if (alive.expired())
            return;
    }
    // Example: a 120-wide field with entries of 90 x 16 and 140 x 16 gives a popup 140 wide and 10
    // + 32 = 42 high.
    int width = m_nActualWidth, height = 2 * kDropDownPadding;
    for (const V2ORComboBoxListElement* entry : m_entries) {
        width = std::max(width, entry->m_nWidth);
        height += entry->m_nHeight;
    }
    // Type 2 on the screen, anchored right (word 8), opened at the field's lower left.
    m_pDropDown = new V2ORLayoutPopupWindow(m_pGlobalData, {2, width, height, 0, 0, 0, 0, 0, 1, 0, 0}, TopToBottom,
                                            kDropDownPadding, kDropDownPadding, kDropDownPadding, kDropDownPadding, 0,
                                            0, nullptr, true, false, CreateDropDownImpl());
    m_pDropDown->UpdateElements();
    m_pDropDown->SetBackgroundImage(new V2ORImage(m_pGlobalData, kDropDownBackground, false, 0, 0));
    m_pDropDown->Open(m_nPosX, m_nPosY + m_nActualHeight);
    for (V2ORComboBoxListElement* entry : m_entries)
        m_pDropDown->AddElement(entry);
    m_pDropDown->Open(false);
}

void V2ORComboBox::deleteDropDown()
{
    if (!m_pDropDown)
        return;
    m_pDropDown->RemoveElements();
    delete m_pDropDown;
    m_pDropDown = nullptr;
}

void V2ORComboBox::CloseDropDown()
{
    if (m_pDropDownButton)
        m_pDropDownButton->UnPush(true);
    if (m_pDropDown)
        m_pDropDown->Close();
}

void V2ORComboBox::showEntry(V2ORComboBoxListElement* entry)
{
    // A display that is a child stays; ParentContainerChanged removes and deletes it on its next
    // call, which is why each caller of showEntry then calls it.
    if (std::find(m_children.begin(), m_children.end(), m_pDisplay) == m_children.end())
        delete m_pDisplay;
    m_pDisplay = new V2ORComboBoxStatic(m_pGlobalData, entry);
}

void V2ORComboBox::AddTextElement(const wchar_t* text, int itemId, int value)
{
    const int position = static_cast<int>(m_entries.size());
    // Keys equal the entry's index in m_entries before the push; the entry's own item is position
    // + 1.
    m_itemIds[position] = itemId;
    m_itemValues[position] = value;
    m_entries.push_back(new V2ORComboBoxListElement(m_pGlobalData, text, position + 1, this));
}

bool V2ORComboBox::selectPosition(int position)
{
    if (position < 0 || position >= static_cast<int>(m_entries.size())) {
        TK_LOG("no entry at position %d of %d\n", position, static_cast<int>(m_entries.size()));
        return false;
    }
    showEntry(m_entries[static_cast<size_t>(position)]);
    if (m_pDropDown) {
        if (m_pLayoutWindow)
            m_pLayoutWindow->SetFocus();
        CloseDropDown();
    }
    // Rebuilds the field so that the new display replaces the old one.
    ParentContainerChanged();
    return true;
}

void V2ORComboBox::SetSelectedNr(int position)
{
    selectPosition(position);
}

void V2ORComboBox::SetSelectedID(int itemId)
{
    if (itemId == kEmptyItem) {
        showEntry(m_pEmptyEntry);
        ParentContainerChanged();
        return;
    }
    // The map is ordered by position, so the lowest position holding that id wins; the size check
    // skips keys beyond m_entries.
    for (const auto& [position, id] : m_itemIds)
        if (id == itemId && position < static_cast<int>(m_entries.size())) {
            selectPosition(position);
            return;
        }
    TK_LOG("no entry has the item id %d\n", itemId);
}

void V2ORComboBox::SetText(const wchar_t* text)
{
    delete m_pTextEntry;
    // The previous free-text entry can be deleted here because a display copies an entry's text
    // and size rather than keeping the entry.
    m_pTextEntry = new V2ORComboBoxListElement(m_pGlobalData, text, kFreeTextItem, this);
    showEntry(m_pTextEntry);
    ParentContainerChanged();
}

bool V2ORComboBox::GetTextElement(unsigned position, const wchar_t*, int* itemId, int* value)
{
    const bool exists = position < m_entries.size();
    const int key = static_cast<int>(position);
    // The maps are read only for an existing position, so operator[] adds no key for a missing
    // one.
    if (itemId)
        *itemId = exists ? m_itemIds[key] : 0;
    if (value)
        *value = exists ? m_itemValues[key] : 0;
    return exists;
}

bool V2ORComboBox::RemoveElementAtPos(unsigned position)
{
    if (position >= m_entries.size())
        return false;
    V2ORComboBoxListElement* entry = m_entries[position];
    // An entry in the popup is detached first so that the popup holds no freed pointer.
    if (entry->m_pParent)
        entry->m_pParent->m_children.remove(entry);
    delete entry;
    m_entries.erase(m_entries.begin() + position);
    // The entries after it move up: their positions, item numbers and map keys.
    const int last = static_cast<int>(m_entries.size());
    // Example: with entries at 0, 1 and 2 and 1 removed, the former entry 2 gets item 2 and map
    // key 1, and key 2 is erased.
    for (int at = static_cast<int>(position); at < last; ++at) {
        m_entries[static_cast<size_t>(at)]->m_nItem = at + 1;
        m_itemIds[at] = m_itemIds[at + 1];
        m_itemValues[at] = m_itemValues[at + 1];
    }
    m_itemIds.erase(last);
    m_itemValues.erase(last);
    return true;
}

bool V2ORComboBox::RemoveElementByID(int itemId)
{
    // Only the lowest position with that id is removed.
    for (const auto& [position, id] : m_itemIds)
        if (id == itemId)
            return RemoveElementAtPos(static_cast<unsigned>(position));
    return false;
}

void V2ORComboBox::RemoveAllElements()
{
    // The popup goes before the entries it may hold.
    deleteDropDown();
    for (V2ORComboBoxListElement* entry : m_entries)
        delete entry;
    m_entries.clear();
    m_itemIds.clear();
    m_itemValues.clear();
    if (m_pDisplay)
        m_pDisplay->Clear();
}
