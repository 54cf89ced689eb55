// V2ORComboBox, a drop-down list of text entries: a framed field that shows the chosen
// entry (or a free text) with a toggle drop-down button at its right edge. Pressing the
// field or the button opens the entries in a popup window below the field; choosing one
// reports 8 (its item id, its value) to the combo's target, closes the list and releases
// the button without events. The combo reports 9 before the list opens and the control's
// other mouse events, but no 18 and 19 of its own. GUI thread only.
//
// The entries belong to the combo box; the popup is built anew at every opening (the
// previous one is deleted then, or with the combo) and holds the entries only while it
// lives. A position or item id the combo does not hold is logged and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control.h"

class V2ORButton;
class V2ORComboBoxListElement;
class V2ORComboBoxStatic;
class V2ORLayoutPopupWindow;
class V2ORLayoutPopupWindowPrivate;
class V2ORRectangle;

class V2ORComboBox : public V2ORControl, public IG2UIControlCommandTarget {
public:
    static constexpr int kFreeTextItem = 1000;
    static constexpr int kEmptyItem = -1;

    // A right-to-left control of the given size with paddings 4, 1, 1, 1 (the padding
    // arguments are not used). Button and display come with ParentContainerChanged.
    V2ORComboBox(V2ORInstanceGlobalData* data, int width, int height, unsigned dropDownImageId, int, int, int, int,
                 int id, IG2UIControlCommandTarget* target, V2ORToolTipWindow* toolTip);
    ~V2ORComboBox() override;

    // Builds the field: frame, button, display (when the field is wider than the button).
    void ParentContainerChanged() override;
    // The frame.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // A press or release on the field left of the button is the button's.
    bool OnLButtonDown(unsigned long flags, int x, int y) override;
    bool OnLButtonUp(unsigned long flags, int x, int y) override;
    // The list closes and the button is released.
    void OnParentWindowClosing() override;
    // The button opens (0) and closes (1) the list; an entry (its item as id, 0) is chosen.
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;

    // Appends an entry reporting (itemId, value) when chosen.
    void AddTextElement(const wchar_t* text, int itemId, int value);
    // Shows the entry at the position and closes an existing list.
    void SetSelectedNr(int position);
    // Shows the first entry of that item id like SetSelectedNr; -1 empties the field (an
    // open list stays open).
    void SetSelectedID(int itemId);
    // Shows a free text (item 1000) in the field.
    void SetText(const wchar_t* text);
    // The item id and value of the position; false (both 0) when it does not exist. The
    // text is not read.
    bool GetTextElement(unsigned position, const wchar_t* text, int* itemId, int* value);
    // Delete the entry; the ones after it move up a position (their item numbers and map
    // keys too). False when there is none.
    bool RemoveElementAtPos(unsigned position);
    bool RemoveElementByID(int itemId);
    // Deletes the popup and every entry and clears the field's rendered text.
    void RemoveAllElements();
    // Releases the button (no events) and closes the list.
    void CloseDropDown();

    unsigned m_nDropDownImageId;
    int32_t m_nButtonWidth = 10;
    V2ORRectangle* m_pFrame = nullptr;             // owned
    V2ORComboBoxStatic* m_pDisplay = nullptr;      // a child while shown
    V2ORButton* m_pDropDownButton = nullptr;       // a child, id 0
    std::vector<V2ORComboBoxListElement*> m_entries;  // owned, in display order
    std::map<int, int> m_itemIds;                  // position -> item id
    std::map<int, int> m_itemValues;               // position -> value
    V2ORLayoutPopupWindow* m_pDropDown = nullptr;  // owned, kept after closing
    V2ORComboBoxListElement* m_pEmptyEntry;        // owned
    V2ORComboBoxListElement* m_pTextEntry = nullptr;  // owned

protected:
    // The GTK half of a new drop-down window (tests give a recording one).
    virtual V2ORLayoutPopupWindowPrivate* CreateDropDownImpl();

private:
    // A new display of the entry's text; the previous one goes now unless it is a child
    // (then ParentContainerChanged deletes it).
    void showEntry(V2ORComboBoxListElement* entry);
    // SetSelectedNr's work: false (logged) for a position the combo does not hold.
    bool selectPosition(int position);
    // The popup built anew below the field with every entry.
    void openDropDown();
    // The popup's children detached (the entries survive) and the popup deleted.
    void deleteDropDown();
    bool displayFits() const { return m_nActualWidth - m_nButtonWidth > 0; }
};
