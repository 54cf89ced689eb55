/*
 * Builds a tooltip popup as a top-to-bottom column of static texts over a background image, and
 * draws a one-pixel frame while it counts as shown. The constructor changes the context's global
 * style sheet before each text is made, because each text copies the sheet when it is built. Open
 * and Close keep m_bShown in step with the popup, and DrawSelfBackground reads it to decide
 * whether to draw the frame.
 */
#include "widgets/v2or_tooltip_window.h"

#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_rectangle.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"

namespace {

constexpr unsigned kTooltipBackgroundImage = 101;
constexpr unsigned kShadowImage = 238;
constexpr unsigned kInfoImage = 237;
constexpr int kTitleAndTextWidth = 300;
constexpr int kTitleInset = 20;  // the title wraps this much narrower than the window
constexpr V2OR::TextFlags kBodyTextFlags = static_cast<V2OR::TextFlags>(97);  // wrap, centred vertically

}  // namespace

V2ORToolTipWindow* V2ORToolTipWindow::Create(V2ORInstanceGlobalData* data, const wchar_t* title, const wchar_t* text,
                                             const wchar_t* helpText, PlacementProperties placement, bool shown,
                                             int closeImage)
{
    return new V2ORToolTipWindow(data, title, text, helpText, placement, shown, closeImage);
}

V2ORToolTipWindow::V2ORToolTipWindow(V2ORInstanceGlobalData* data, const wchar_t* title, const wchar_t* text,
                                     const wchar_t*, PlacementProperties placement, bool shown, int closeImage,
                                     V2ORLayoutPopupWindowPrivate* impl)
    : V2ORLayoutPopupWindow(data, placement, TopToBottom, 5, 5, 5, 5, closeImage, 0, nullptr, true, false,
                            impl ? impl : new V2ORLayoutPopupWindowPrivate),
      m_title(title ? title : L""),
      m_text(text ? text : L""),
      m_bShown(shown),
      m_pShadowImage(new V2ORImage(data, kShadowImage, false, 0, 0)),
      m_pInfoImage(new V2ORImage(data, kInfoImage, false, 0, 0))
{
    const bool hasTitle = !m_title.empty(), hasText = !m_text.empty();
    if (hasTitle && !hasText)
        m_nPaddingLeft = m_nPaddingRight = m_nPaddingTop = m_nPaddingBottom = 2;
    SetBackgroundImage(new V2ORImage(data, kTooltipBackgroundImage, false, 0, 0));
    m_bAutoWidth = m_bAutoHeight = true;
    // A title together with a text fixes the width at 300 so both wrap; otherwise the window sizes
    // to its content.
    if (hasTitle && hasText) {
        m_bAutoWidth = false;
        m_nWidth = m_nActualWidth = kTitleAndTextWidth;
    }

    // This is the shared sheet that later controls copy, so changes made here outlast the tooltip:
    // the bold font is reset to gG2Font after the title, but the body flags stay set.
    V2ORStyleSheet* style = data->GetGlobalStyleSheet();
    if (hasTitle) {
        if (hasText)
            style->m_pFont = &gG2BoldFont;
        else
            m_nCursorY = 0;  // the title starts at the top padding, not below it
        // With a width of 300 the title wraps at 280; with m_nWidth 0 the title is given width 0
        // and sizes to its own text.
        AddElement(new V2ORStaticText(data, m_title.c_str(), m_nWidth ? m_nWidth - kTitleInset : 0, 0, 0, 0, 0, 0, 0));
        style->m_pFont = &gG2Font;
    }
    if (hasText) {
        AddElement(new V2ORSpacer(data, 100, 15));
        style->m_eTextFlags = kBodyTextFlags;
        // A set width is the window's: the text wraps where it is drawn, inside the
        // paddings, so that no line is measured shorter than it shows.
        const int wrap = m_bAutoWidth ? m_nWidth : m_nWidth - m_nPaddingLeft - m_nPaddingRight;
        AddElement(new V2ORStaticText(data, m_text.c_str(), wrap, 0, 0, 0, 0, 0, 0));
    }
    // The close button sits 17 px left of the window's right edge, computed from the width at
    // construction.
    if (closeImage != 0)
        if (OverlayedElement* close = GetOverlayedElementControlByID(static_cast<int>(kCloseButtonID)))
            close->x = m_nWidth - 17;
}

V2ORToolTipWindow::~V2ORToolTipWindow()
{
    delete m_pFrame;
    delete m_pShadowImage;
    delete m_pInfoImage;
}

void V2ORToolTipWindow::Open(int x, int y)
{
    V2ORLayoutPopupWindow::Open(x, y);
    m_bShown = true;
}

void V2ORToolTipWindow::Open()
{
    V2ORLayoutPopupWindow::Open(false);
    m_bShown = true;
}

void V2ORToolTipWindow::Close()
{
    V2ORLayoutPopupWindow::Close();
    m_bShown = false;
}

void V2ORToolTipWindow::SetTitleText(const wchar_t* title)
{
    m_title = title ? title : L"";
}

// The frame is made once, sized from the rectangle of the first draw while shown, and kept for
// later draws.
void V2ORToolTipWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (V2ORImage* background = GetBackgroundImage())
        background->AlphaBlend(device, rect, 255);
    if (!m_bShown)
        return;
    if (!m_pFrame)
        m_pFrame = new V2ORRectangle(rect.right - rect.left, rect.bottom - rect.top, 1, 0xFF000000, 0x00000000);
    m_pFrame->Draw(device, rect.left, rect.top, 255, false);
}
