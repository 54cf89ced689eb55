// V2ORStaticText, a text label: the workhorse caption of dialogs, notification windows,
// tooltips and the toolbar's panels. It sizes itself to its text (or to its text wrapped
// at a given width) and draws it in its copy of the style sheet, rendered once and again
// only after its size or text may have changed. GUI thread only.
#pragma once

#include <string>

#include "base/cstring.h"
#include "widgets/v2or_control.h"

class V2ORTextImage;

class V2ORStaticText : public V2ORControl {
public:
    // A leaf without target or tooltip. Width and height 0: the text's size plus the left
    // and top paddings; a width and height 0: the height of the text wrapped at that width
    // (style font and flags) plus the top padding; a height: the given size. Requested,
    // actual and virtual sizes all take the result.
    V2ORStaticText(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height, int paddingLeft,
                   int paddingRight, int paddingTop, int paddingBottom, int id);
    ~V2ORStaticText() override;

    // The size may have changed: the text is rendered anew at the next draw.
    void ParentContainerChanged() override;
    void ResizeToContent() override {}
    // The text in the style's font, flags and colour, in the actual size less the
    // paddings, at the rectangle's corner moved by the left and top paddings.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    // Stores the text and sizes the label again as its constructor did (a fixed size
    // stays).
    void UpdateText(const wchar_t* text);
    // The text's size in the context's current style font, without text flags.
    static V2OR::Size CalcRequiredSize(V2ORInstanceGlobalData* context, CString text);

    V2ORTextImage* m_pTextImage = nullptr;  // owned; null until drawn
    std::wstring m_text;

private:
    void dropRendering();
    // Sizes the label from its text when its width, or its height alone, is automatic.
    void sizeToText();
};
