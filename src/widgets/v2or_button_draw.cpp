// The button's look: sizing to its content, and drawing the state's background, image,
// caption and drop-down arrow by its layout. Every halving rounds towards zero.
#include <algorithm>

#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

int Width(const V2OR::Rect& rect)
{
    return rect.right - rect.left;
}

int Height(const V2OR::Rect& rect)
{
    return rect.bottom - rect.top;
}

int ImageWidth(const V2ORImage* image)
{
    return image ? image->GetWidth() : 0;
}

int ImageHeight(const V2ORImage* image)
{
    return image ? image->GetHeight() : 0;
}

// At its natural size, centred vertically in the rectangle.
void DrawCentredVertically(V2ORDevice* device, V2ORImage* image, int x, const V2OR::Rect& rect)
{
    // Halving rounds towards zero: a 10-high image in a 25-high rectangle sits 7 pixels down.
    image->AlphaBlend(device, x, rect.top + (Height(rect) - image->GetHeight()) / 2, 255);
}

}  // namespace

V2OR::Size V2ORButton::contentSize() const
{
    const ButtonProperties& props = *m_pProperties;
    if (!props.pText[0])
        return {};
    // Sizing measures only entry 0's caption, in the style's font and flags when the record has
    // none.
    V2ORFont* font = props.pFont[0] ? props.pFont[0] : m_pStyleSheet->m_pFont;
    const V2OR::TextFlags flags = props.pTextFlags[0] ? *props.pTextFlags[0] : m_pStyleSheet->m_eTextFlags;
    const V2OR::Size caption = V2ORTextImage::CalcRequiredSize(props.pText[0]->c_str(), font, flags);
    // nWidth and nHeight act as minimums: a 30-wide caption with nWidth 50 counts as 50.
    return {std::max(props.nWidth, caption.width), std::max(props.nHeight, caption.height)};
}

void V2ORButton::ResizeToContent()
{
    if (!m_pProperties)
        return;
    const ButtonProperties& props = *m_pProperties;
    const V2OR::Size content = contentSize();
    int width = m_nWidth;
    switch (props.nLayout) {
    case LayoutImageAboveText:
        // Never narrower than it is.
        width = std::max(m_nWidth, m_nPaddingLeft + m_nPaddingRight + content.width + 2);
        break;
    case LayoutImageLeft:
    case LayoutTextOnly:
    case LayoutTextCentred:
        // Paddings 5 and 5, a 16-wide image, gap 4 and a 60-wide caption give 90, or 109 with a
        // 9-wide arrow. Unlike layout 0, this can make the button narrower.
        width = m_nPaddingLeft + m_nPaddingRight + ImageWidth(props.pImage[0]) + props.nGap + content.width;
        if (props.bDropDown && props.pDropDownImage[0])
            width += props.pDropDownImage[0]->GetWidth() + 10;
        break;
    case LayoutTextOverImage:
        // Paddings are not part of this sum.
        width = props.nExtraWidth + props.nGap + content.width;
        break;
    default:  // 2-5 keep their width
        return;
    }
    // The height is never changed here.
    m_nWidth = m_nActualWidth = width;
}

V2OR::Rect V2ORButton::contentRect(const V2OR::Rect& rect) const
{
    // The far edges come from the actual size, not from the passed rectangle's right and bottom.
    return {rect.left + m_nPaddingLeft, rect.top + m_nPaddingTop, rect.left + m_nActualWidth - m_nPaddingRight,
            rect.top + m_nActualHeight - m_nPaddingBottom};
}

void V2ORButton::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (!m_pProperties)
        return;
    const ButtonProperties& props = *m_pProperties;
    // The state picks every entry used below, so each draw may use a different image, caption or
    // offset.
    const int s = State();
    V2OR::Rect content = contentRect(rect);
    drawBackground(device, rect, content, s);
    V2ORImage* image = entry(props.pImage, s);
    // The caption is rendered before the offset is applied, so a pressed offset moves it without
    // changing the size it was rendered to.
    updateTextImage(s);
    if (const V2OR::Point* offset = entry(props.pContentOffset, s)) {
        content.left += offset->x;
        content.right += offset->x;
        content.top += offset->y;
        content.bottom += offset->y;
    }
    drawLayout(device, content, image);
    // A disabled button shows no arrow.
    if (props.bDropDown && !m_bDisabled)
        drawDropDown(device, rect, content, image, s);
}

void V2ORButton::drawBackground(V2ORDevice* device, const V2OR::Rect& rect, const V2OR::Rect& content, int s)
{
    V2ORImage* background = m_pProperties->pBackground[s];  // no fall-back to entry 0
    // Nothing is drawn when the style turns backgrounds off, even if an image is set.
    if (!background || !m_pStyleSheet->m_bDrawBackground)
        return;
    // The area is measured from the button's origin rather than the content rectangle, so it can
    // cover the paddings.
    if (const V2OR::Rect* area = entry(m_pProperties->pBackgroundRect, s))
        background->AlphaBlend(device, {rect.left + area->left, rect.top + area->top, rect.left + area->right,
                                        rect.top + area->bottom},
                               255);
    else
        background->AlphaBlend(device, content, 255);
}

void V2ORButton::updateTextImage(int s)
{
    const ButtonProperties& props = *m_pProperties;
    // A change of entry renders again; a change of colour or font alone does not.
    if (props.pText[m_nTextImageState] != props.pText[s])
        dropTextImage();
    // Remembering the state lets the next call compare the caption entry it last rendered against
    // the new one.
    m_nTextImageState = s;
    if (m_pTextImage)
        return;
    const std::wstring* caption = entry(props.pText, s);
    const V2ORColor* colour = entry(props.pTextColor, s);
    V2ORFont* font = entry(props.pFont, s);
    const V2OR::TextFlags* flags = entry(props.pTextFlags, s);
    if (!font)
        font = m_pStyleSheet->m_pFont;
    if (!caption || !font)
        return;
    // The room for the caption is the inner size less the image beside it (layouts 1 and 4) or
    // above it (layout 0). An inner width of 80 with a 16-wide image and gap 4 leaves 60.
    int width = m_nActualWidth - m_nPaddingLeft - m_nPaddingRight;
    int height = m_nActualHeight - m_nPaddingTop - m_nPaddingBottom;
    V2ORImage* image = entry(props.pImage, s);
    if (props.nLayout == LayoutImageLeft || props.nLayout == LayoutImageRight)
        width -= ImageWidth(image) + props.nGap;
    else if (props.nLayout == LayoutImageAboveText)
        height -= ImageHeight(image);
    // The rendered caption is kept until the entry changes, the record or parent changes, or the
    // text is updated; ResizeToContent does not drop it.
    m_pTextImage = new V2ORTextImage(font, caption->c_str(), static_cast<int>(caption->size()), width, height,
                                     flags ? *flags : m_pStyleSheet->m_eTextFlags,
                                     colour ? *colour : m_pStyleSheet->m_nTextColor);
}

void V2ORButton::drawLayout(V2ORDevice* device, const V2OR::Rect& content, V2ORImage* image)
{
    const ButtonProperties& props = *m_pProperties;
    V2ORTextImage* caption = m_pTextImage;
    const int left = content.left, top = content.top;
    switch (props.nLayout) {
    case LayoutImageAboveText: {
        if (image)
            image->AlphaBlend(device, left + (Width(content) - image->GetWidth()) / 2, top, 255);
        // A non-zero nTextTop puts the caption that far down; otherwise it goes just under the
        // image, or at the top when there is no image.
        const int captionTop = props.nTextTop ? top + props.nTextTop : top + ImageHeight(image);
        if (caption)
            caption->Draw(device, left, captionTop);
        break;
    }
    case LayoutImageLeft:
        if (image)
            DrawCentredVertically(device, image, left, content);
        if (caption)
            caption->Draw(device, image ? left + image->GetWidth() + props.nGap : left, top);
        break;
    case LayoutImageStretched:
        if (image)
            image->AlphaBlend(device, content, 255);
        break;
    case LayoutImageCentred:
        if (image) {
            // The same inset is taken on both sides, so an odd difference stretches the image: a
            // 10-wide image in 25 gets dx 7 and is drawn 11 wide. A larger image gets a negative
            // inset and is drawn at the content's size.
            const int dx = (Width(content) - image->GetWidth()) / 2, dy = (Height(content) - image->GetHeight()) / 2;
            image->AlphaBlend(device, {left + dx, top + dy, content.right - dx, content.bottom - dy}, 255);
        }
        break;
    case LayoutImageRight:
        if (image)
            DrawCentredVertically(device, image, content.right - image->GetWidth(), content);
        if (caption)
            caption->Draw(device, left, top);
        break;
    case LayoutImageAfterText:
        if (image)
            DrawCentredVertically(device, image, left + props.nGap + (caption ? caption->Width() : 0), content);
        if (caption)
            caption->Draw(device, left, top);
        break;
    case LayoutTextOverImage:
        if (image)
            image->AlphaBlend(device, content, 255);
        if (caption)
            caption->Draw(device, left + (Width(content) - caption->Width()) / 2,
                          top + (Height(content) - caption->Height()) / 2);
        break;
    case LayoutTextOnly:
        if (caption)
            caption->Draw(device, left, top);
        break;
    case LayoutTextCentred:
        if (caption) {
            const int innerWidth = m_nActualWidth - m_nPaddingLeft - m_nPaddingRight;
            const int innerHeight = m_nActualHeight - m_nPaddingTop - m_nPaddingBottom;
            // Centred on the padded inner size using ImgWidth and ImgHeight, where layout 6 uses
            // Width and Height.
            caption->Draw(device, left + (innerWidth - caption->ImgWidth()) / 2,
                          top + (innerHeight - caption->ImgHeight()) / 2);
        }
        break;
    default:  // an unknown layout draws neither
        break;
    }
}

void V2ORButton::drawDropDown(V2ORDevice* device, const V2OR::Rect& rect, const V2OR::Rect& content,
                              V2ORImage* image, int s)
{
    const ButtonProperties& props = *m_pProperties;
    V2ORImage* arrow = entry(props.pDropDownImage, s);
    if (!arrow)
        return;
    // An explicit position from the origin wins; the layout places the arrow only when both are 0.
    if (props.nDropDownX || props.nDropDownY) {
        arrow->AlphaBlend(device, rect.left + props.nDropDownX, rect.top + props.nDropDownY, 255);
        return;
    }
    const int captionWidth = m_pTextImage ? m_pTextImage->Width() : 0;
    const int captionHeight = m_pTextImage ? m_pTextImage->Height() : 0;
    switch (props.nLayout) {
    case LayoutImageLeft:
    case LayoutImageRight:
        // The arrow goes after the image, gap and caption plus 2: 16 + 4 + 60 + 2 puts it 82
        // pixels in.
        DrawCentredVertically(device, arrow, content.left + ImageWidth(image) + props.nGap + captionWidth + 2,
                              content);
        break;
    case LayoutImageAboveText: {
        // The arrow sits below the caption: its top is nTextTop or the image height, plus the gap
        // and the caption height.
        const int above = props.nTextTop ? props.nTextTop + props.nGap
                          : image        ? image->GetHeight() + props.nGap
                                         : props.nGap;
        arrow->AlphaBlend(device, content.left + (Width(content) - arrow->GetWidth()) / 2,
                          content.top + above + captionHeight, 255);
        break;
    }
    case LayoutTextOnly:
        // Two pixels in from the content's right edge.
        DrawCentredVertically(device, arrow, content.right - arrow->GetWidth() - 2, content);
        break;
    default:
        // Any other layout puts the arrow at the content's top-left corner.
        arrow->AlphaBlend(device, content.left, content.top, 255);
        break;
    }
}
