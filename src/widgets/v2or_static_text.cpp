/*
 * Shows one text as a leaf control. The constructor and UpdateText size it from its text through
 * sizeToText. DrawSelfBackground renders the text once into a V2ORTextImage, keeps it and draws it
 * at each paint. ParentContainerChanged and UpdateText drop that image, so the next draw lays the
 * text out again at the current actual size.
 */
#include "widgets/v2or_static_text.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

V2ORStaticText::V2ORStaticText(V2ORInstanceGlobalData* context, const wchar_t* text, int width, int height,
                               int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, int id)
    : V2ORControl(context, Leaf, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom,
                  static_cast<unsigned>(id), nullptr, nullptr, new V2ORLayoutElementPrivate()),
      m_text(text ? text : L"")
{
    // Only an automatic height measures the text; otherwise the requested size becomes the actual
    // and virtual size unchanged.
    if (m_bAutoHeight)
        sizeToText();
    else {
        m_nActualWidth = m_nWidth;
        m_nActualHeight = m_nHeight;
        SetVirtualSize(m_nWidth, m_nHeight);
    }
}

V2ORStaticText::~V2ORStaticText()
{
    delete m_pTextImage;
}

void V2ORStaticText::dropRendering()
{
    delete m_pTextImage;
    m_pTextImage = nullptr;
}

void V2ORStaticText::sizeToText()
{
    if (!m_bAutoHeight)
        return;
    if (m_bAutoWidth) {
        // An automatic width measures the text unwrapped and without flags. For example, a 120x16
        // text with left padding 4 and top padding 2 gives 124x18, since the right and bottom
        // paddings are not added.
        const V2OR::Size size = V2ORTextImage::CalcRequiredSize(m_text.c_str(), m_pStyleSheet->m_pFont, V2OR::TextFlags{});
        m_nWidth = m_nPaddingLeft + size.width;
        m_nHeight = m_nPaddingTop + size.height;
    } else {
        // A fixed width wraps the text at the whole width, paddings included, with the style's
        // flags.
        m_nHeight = m_nPaddingTop + V2ORTextImage::CalcRequiredHeight(m_text.c_str(), m_pStyleSheet->m_pFont,
                                                                      m_pStyleSheet->m_eTextFlags, m_nWidth);
    }
    m_nActualWidth = m_nWidth;
    m_nActualHeight = m_nHeight;
    SetVirtualSize(m_nWidth, m_nHeight);
}

void V2ORStaticText::ParentContainerChanged()
{
    dropRendering();
}

void V2ORStaticText::UpdateText(const wchar_t* text)
{
    dropRendering();
    m_text = text ? text : L"";
    sizeToText();
}

void V2ORStaticText::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (!m_pTextImage)
        m_pTextImage = new V2ORTextImage(device, m_pStyleSheet->m_pFont, m_text.c_str(), -1,
                                         m_nActualWidth - m_nPaddingLeft - m_nPaddingRight,
                                         m_nActualHeight - m_nPaddingTop - m_nPaddingBottom,
                                         m_pStyleSheet->m_eTextFlags, m_pStyleSheet->m_nTextColor);
    m_pTextImage->Draw(device, rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop);
}

V2OR::Size V2ORStaticText::CalcRequiredSize(V2ORInstanceGlobalData* context, CString text)
{
    return V2ORTextImage::CalcRequiredSize(text, context->GetGlobalStyleSheet()->m_pFont, V2OR::TextFlags{});
}
