// V2ORToolTipWindow, the small popup that explains a control while the pointer rests on
// it: a background image (101) with an optional title and an optional text below it,
// laid out top to bottom and sized to its content, framed by a black line while shown.
// Builders make it with Create and hand it to the control, which owns it from then on,
// opens it 20 px below the pointer on hover and closes it when the pointer leaves
// (V2ORControl). Its window is right-anchored on the screen (placement type 2), so
// Open(x, y) puts its left edge at x unless that would pass the screen's right edge.
// GUI thread only.
#pragma once

#include <string>

#include "widgets/v2or_layout_popup_window.h"

class V2ORImage;
class V2ORRectangle;

class V2ORToolTipWindow : public V2ORLayoutPopupWindow {
public:
    // A new tooltip (the caller owns it); see the constructor.
    static V2ORToolTipWindow* Create(V2ORInstanceGlobalData* data, const wchar_t* title, const wchar_t* text,
                                     const wchar_t* helpText, PlacementProperties placement, bool shown,
                                     int closeImage);
    // A popup (no id, no target) of a column with paddings 5 (2 around a title alone)
    // over image 101. With a title and a text it is 300 wide, its title bold and wrapped
    // at 280; a text comes below a 15 px spacer, wrapped at the window's width (less its
    // paddings when that width was set) with text flags 97, which the context's style
    // keeps; the style's font ends as gG2Font. Empty texts count as none; the help text
    // is not used. `impl` (tests) stands in for the GTK half.
    V2ORToolTipWindow(V2ORInstanceGlobalData* data, const wchar_t* title, const wchar_t* text,
                      const wchar_t* helpText, PlacementProperties placement, bool shown, int closeImage,
                      V2ORLayoutPopupWindowPrivate* impl = nullptr);
    ~V2ORToolTipWindow() override;

    using V2ORLayoutPopupWindow::Open;
    // At a point of the parent widget (see the popup's Open(x, y)); sets shown.
    void Open(int x, int y) override;
    // Where its placement puts it; sets shown.
    void Open();
    // Closes the popup and clears shown.
    void Close() override;
    // Replaces the stored title; the title already shown keeps its text.
    void SetTitleText(const wchar_t* title);
    // The background image over the rectangle, then the frame while shown.
    void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) override;
    void DrawSelfForeground(V2ORDevice*, V2OR::Rect) override {}

    std::wstring m_title;
    std::wstring m_text;
    V2ORRectangle* m_pFrame = nullptr;  // owned; made at the first draw while shown
    bool m_bShown;

private:
    // Loaded and kept with the tooltip, not drawn.
    V2ORImage* m_pShadowImage;  // 238
    V2ORImage* m_pInfoImage;    // 237
};
