// V2ORCheckBox, a labelled tick box: a 13 x 13 box (image 219 ticked, 220 clear), a
// one-line label after it, and a three-part highlight (270-272) while the pointer is over
// it. A press first asks the command target: 0 before ticking, 1 before clearing; a
// non-zero answer keeps the state. Without a target every press flips it. The owner may
// read and write m_bTicked directly (no event, no repaint). GUI thread only.
#pragma once

#include <string>

#include "base/cstring.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_types.h"

class V2ORImage;
class V2ORTextImage;

class V2ORCheckBox : public V2ORControl {
public:
    // A leaf of the given size, paddings, id and tooltip, without a target (the builder
    // gives it one); a null text is an empty label. With width and height both 0 it takes
    // the size of its label: left padding + label + box image + 5 wide, top padding + the
    // taller of label and box high (right and bottom paddings are left out: dialog
    // layouts rely on that).
    V2ORCheckBox(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height, bool ticked, int id,
                 int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, V2ORToolTipWindow* tooltip);
    ~V2ORCheckBox() override;

    // The highlight while hovered, the box stretched to 13 x 13, the label rendered once
    // at its first draw (later changes of size or style leave it as it is).
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // Reports 18, then asks the target (the veto), then flips.
    bool OnLButtonDown(unsigned long flags, int x, int y) override;

    // The size a check box needs for the label in the context's current style, paddings
    // left out: label + width of image 219 + 5 by the label's height.
    static V2OR::Size CalcRequiredSize(V2ORInstanceGlobalData* context, std::wstring text);

    V2ORImage* m_pClearImage;   // owned
    V2ORImage* m_pTickedImage;  // owned
    V2ORImage* m_pHoverLeft;    // owned
    V2ORImage* m_pHoverMiddle;  // owned
    V2ORImage* m_pHoverRight;   // owned
    unsigned m_nClearImageId = 220;
    unsigned m_nTickedImageId = 219;
    CString m_label;
    bool m_bTicked;
    V2ORTextImage* m_pTextImage = nullptr;  // owned, made at the first draw

private:
    void drawHighlight(V2ORDevice* device, const V2OR::Rect& rect);
};
