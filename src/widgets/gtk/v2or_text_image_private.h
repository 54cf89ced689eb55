// V2ORTextImagePrivate, the Pango half of V2ORTextImage: the laid-out text, its pixel
// size, its box and flags. GUI thread only.
#pragma once

#include <pango/pango.h>

#include "widgets/v2or_types.h"

class V2ORDevice;
class V2ORFont;

class V2ORTextImagePrivate {
public:
    V2ORTextImagePrivate(V2ORFont* font, const wchar_t* text, int boxWidth, int boxHeight, V2OR::TextFlags flags,
                         V2ORColor colour);
    ~V2ORTextImagePrivate();
    V2ORTextImagePrivate(const V2ORTextImagePrivate&) = delete;
    V2ORTextImagePrivate& operator=(const V2ORTextImagePrivate&) = delete;

    // Only single-line text is placed in its box by these flags (top over bottom over
    // vertical centre; horizontal centre): other text starts at the box's top-left
    // corner and Pango aligns its lines within the wrap width. A device without a
    // drawable, or a box of no area, draws nothing.
    void Draw(V2ORDevice* device, int x, int y);
    int Width() const { return m_nTextWidth; }
    int Height() const { return m_nTextHeight; }
    int ImgWidth() const { return m_nBoxWidth; }
    int ImgHeight() const { return m_nBoxHeight; }
    PangoLayout* layout() const { return m_pLayout; }

    static V2OR::Size CalcRequiredSize(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags);
    static int CalcRequiredHeight(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags, int width);

private:
    int m_nTextWidth = 0;
    int m_nTextHeight = 0;
    int m_nBoxWidth;
    int m_nBoxHeight;
    PangoLayout* m_pLayout;
    V2OR::TextFlags m_eFlags;
};
