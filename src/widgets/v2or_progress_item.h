// V2ORProgressItem, one line of the connecting dialog's list of stages: a state icon
// (none, 246 pending, 247 done, 10315 failed) and a text 25 px right of it. Its text is
// rendered once and kept: texts and sizes are fixed by then. GUI thread only.
#pragma once

#include <string>

#include "widgets/v2or_control.h"

class V2ORImage;
class V2ORTextImage;

class V2ORProgressItem : public V2ORControl {
public:
    // A leaf without target. Width 0: the left padding, the text, image 246 and 5; width
    // and height 0: also the top padding and the taller of the text and image 246.
    V2ORProgressItem(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height, int state,
                     unsigned id, int paddingLeft, int paddingRight, int paddingTop, int paddingBottom,
                     V2ORToolTipWindow* tooltip);
    ~V2ORProgressItem() override;

    // The icon of the state at its own size inside the paddings (states outside 1-3
    // have none), then the text with flags 33 from 25 px further right.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    // Asks for no repaint.
    void SetState(int state) { m_nState = state; }
    int GetState() const { return m_nState; }
    // (text width + width of image 246 + 5, text height) in the context's style font.
    static V2OR::Size CalcRequiredSize(V2ORInstanceGlobalData* context, std::wstring text);

    V2ORImage* m_pIcon1;  // owned: 246
    V2ORImage* m_pIcon2;  // owned: 247
    V2ORImage* m_pIcon3;  // owned: 10315
    unsigned m_nIcon1Id = 246;
    unsigned m_nIcon2Id = 247;
    std::wstring m_text;
    int m_nState;
    V2ORTextImage* m_pTextImage = nullptr;  // owned; made at the first drawing

private:
    V2ORImage* iconOfState() const;
};
