// The two elements a combo box is made of besides its button: V2ORComboBoxListElement,
// one line of the drop-down list (its text and a hover band), owned by the combo box,
// and V2ORComboBoxStatic, the text shown in the field, a copy of the chosen entry's.
// GUI thread only.
#pragma once

#include <string>

#include "widgets/v2or_control.h"

class IG2UIControlCommandTarget;
class V2ORImage;
class V2ORTextImage;

class V2ORComboBoxListElement : public V2ORControl {
public:
    // A leaf of the text's size in gG2Font (single line), rendered at once in the style's
    // colour; `item` is what a press reports to the owner as the id.
    V2ORComboBoxListElement(V2ORInstanceGlobalData* data, const wchar_t* text, int item,
                            IG2UIControlCommandTarget* owner);
    ~V2ORComboBoxListElement() override;

    // The hover band (image 271) over the entry while the pointer is on it, then the text.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // The owner hears (item, 0, 0, 0); no redraw asked, no event 18.
    bool OnLButtonDown(unsigned long flags, int x, int y) override;

    std::wstring m_text;
    V2ORTextImage* m_pTextImage;  // owned
    V2ORImage* m_pHoverImage;     // owned
    int m_nItem;                  // position + 1; 1000 the free text; -1 the empty entry
    IG2UIControlCommandTarget* m_pOwner;
};

class V2ORComboBoxStatic : public V2ORControl {
public:
    // A flexible leaf: it takes the width the drop-down button leaves.
    V2ORComboBoxStatic(V2ORInstanceGlobalData* data, const wchar_t* text, int width, int height);
    // The entry's text at the entry's requested size.
    V2ORComboBoxStatic(V2ORInstanceGlobalData* data, V2ORComboBoxListElement* entry);
    ~V2ORComboBoxStatic() override;

    // The rendered text at the element's origin.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // Renders the text at the actual size (nothing to render in no area).
    void Resize();
    // Drops the rendered text.
    void Clear();

    std::wstring m_text;
    V2ORTextImage* m_pTextImage = nullptr;  // owned
};
