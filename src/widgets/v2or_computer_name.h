// V2ORComputerName, the toolbar's label of the remote computer's name: it takes the width
// its row leaves it (flexible), draws the name inside an optional three-part frame
// (images 258, 259, 260) 12 px in from the frame's left edge, and cuts a name that does
// not fit, ending it with "...". Its tooltip opens only while the pointer is over the
// part drawn. GUI thread only.
#pragma once

#include <string>

#include "widgets/v2or_control.h"

class V2ORImage;
class V2ORTextImage;

class V2ORComputerName : public V2ORControl {
public:
    // A flexible leaf of requested size 10 x 10; measures the name.
    V2ORComputerName(V2ORInstanceGlobalData* context, const wchar_t* text, int paddingLeft, int paddingRight,
                     int paddingTop, int paddingBottom, int id, IG2UIControlCommandTarget* target,
                     V2ORToolTipWindow* tooltip, bool drawFrame);
    ~V2ORComputerName() override;

    void ResizeToContent() override {}
    // The frame is as wide as the name and the 24 px of its insets, at most the space the
    // paddings leave; a name wider than the frame's inside is cut to fit before a "...".
    // When not even "..." fits nothing is drawn, frame included.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}
    // A move past the drawn part closes an open tooltip, then reports 16.
    bool OnMouseMove(unsigned long flags, int x, int y) override;
    // Over the drawn part the tooltip opens; 14 is reported either way.
    bool OnMouseHover(unsigned long flags, int x, int y) override;

    // Measures the name and "..." in the style's font (again after a change of font).
    void Resize();
    void UpdateText(const wchar_t* text);

    V2ORTextImage* m_pTextImage = nullptr;  // owned: the name as last drawn
    std::wstring m_text;
    int m_nTextWidth = 0, m_nTextHeight = 0;
    int m_nEllipsisWidth = 0;
    V2ORImage* m_pFrameLeft;    // owned
    V2ORImage* m_pFrameMiddle;  // owned
    V2ORImage* m_pFrameRight;   // owned
    int m_nVisibleWidth = 0;    // of the framed area at the last drawing, from the left padding
    bool m_bHidden = false;     // draws nothing (the toolbar sets it)
    bool m_bDrawFrame;

private:
    // Whether x lies left of the end of the part drawn last.
    bool overDrawnPart(int x) const { return x < m_nVisibleWidth + m_nPaddingLeft; }
    // The longest beginning of the name that is at most `width` wide (measured once per
    // width).
    const std::wstring& fittingPart(int width);

    V2ORTextImage* m_pEllipsisImage = nullptr;  // owned: "..." after a cut name
    std::wstring m_fittingPart;                 // of the name, for m_nFittingWidth
    int m_nFittingWidth = -1;                   // -1: none measured
};
