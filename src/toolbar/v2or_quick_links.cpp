/*
 * Builds the quick-links control from a toggle menu button and a right-to-left icon row, both
 * added as the control's own children, and owns a separate background image drawn behind the row.
 * AddElement routes icons into the row, recomputes the widths of the row and the control, then has
 * the parent (or the control itself) lay out again. DeleteElements empties the row and gives it an
 * explanatory tooltip, which the next AddElement removes. ParentContainerChanged passes the
 * control's message target down to both children.
 */
#include "toolbar/v2or_quick_links.h"

#include <memory>

#include "toolbar/toolbar_images.h"
#include "toolbar/toolbar_texts.h"
#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

constexpr unsigned kMenuImage = 261, kMenuHotImage = 286;
constexpr unsigned kBackgroundLeft = 258, kBackgroundMiddle = 259, kBackgroundRight = 260;
constexpr int kMenuButtonSize = 20;
constexpr int kRowPadding = 7;
// A row whose content needs up to this much is widened to the minimum.
constexpr int kNarrowRowWidth = 77;
constexpr int kQuickLinksTitle = 290;  // "QuickLinks"
constexpr int kMenuButtonText = 322;   // how to add or remove quick links
constexpr int kEmptyRowText = 151;     // what the empty area is for

}  // namespace

V2ORQuickLinks::V2ORQuickLinks(V2ORInstanceGlobalData* data, CKMContext* context, int width, int height, unsigned id,
                               unsigned menuButtonId, int paddingLeft, int paddingRight, int paddingTop,
                               int paddingBottom)
    : V2ORControl(data, RightToLeft, width, height, paddingLeft, paddingRight, paddingTop, paddingBottom, id, nullptr,
                  nullptr, new V2ORLayoutElementPrivate()),
      m_pContext(context)
{
    // The unique_ptr guards the properties record until release hands it to the button below.
    auto props = std::make_unique<V2ORButton::ButtonProperties>();
    props->pImage[0] = new V2ORImage(data, kMenuImage, false, 0, 0);
    auto* hot = new V2ORImage(data, kMenuHotImage, false, 0, 0);
    auto* highlight = NewHoverFrameImage(data);
    // Button states 1 to 3 share the hot image and the hover frame; state 0 has only the plain
    // image and no background.
    for (int s : {1, 2, 3}) {
        props->pImage[s] = hot;
        props->pBackground[s] = highlight;
    }
    props->nID = static_cast<int>(menuButtonId);
    props->nWidth = props->nHeight = kMenuButtonSize;
    props->nLayout = V2ORButton::LayoutImageCentred;
    props->bToggle = true;
    props->bNoTooltipWhenPushed = true;
    props->pTooltip = CreateToolbarTooltip(data, ToolbarMessage(context, kQuickLinksTitle),
                                           ToolbarMessage(context, kMenuButtonText));
    m_pMenuButton = new V2ORButton(data, props.release());
    // The control's own AddElement fills the row: these two are the control's children.
    V2ORControl::AddElement(m_pMenuButton);
    // The row takes the width the button leaves: a control 106 wide with a 20-wide button gives a
    // row of 86.
    m_pIconRow = new V2ORSimpleContainer(data, RightToLeft, width - m_pMenuButton->m_nActualWidth, height,
                                         kRowPadding, kRowPadding, kRowPadding, kRowPadding, 0);
    V2ORControl::AddElement(m_pIconRow);
    m_pBackground = new V2ORImage(data, kBackgroundLeft, kBackgroundMiddle, kBackgroundRight, 15, 22, false);
}

V2ORQuickLinks::~V2ORQuickLinks()
{
    delete m_pBackground;
}

void V2ORQuickLinks::AddElement(V2ORLayoutElement* element)
{
    if (!element)
        return;
    m_pIconRow->AddElement(element);
    m_pIconRow->RemoveTooltip();
    // The row's needed width is its layout cursor plus its left padding: cursor 40 gives 47, which
    // is at most 77, so the row becomes 86; cursor 90 gives 97, which stays.
    int width = m_pIconRow->m_nCursorX + m_pIconRow->m_nPaddingLeft;
    if (width <= kNarrowRowWidth)
        width = kMinimumRowWidth;
    m_pIconRow->m_nWidth = width;
    // The control is the row plus the button: 86 + 20 = 106.
    m_nWidth = width + m_pMenuButton->m_nActualWidth;
    if (m_pParent) {
        m_pParent->UpdateElements();
        m_pParent->UpdateFlexibleElements();
    } else {
        // Nothing lays the control out: it follows its new width itself.
        m_nActualWidth = m_nWidth;
        UpdateElements();
    }
}

void V2ORQuickLinks::ParentContainerChanged()
{
    UpdateElements();
    m_pMenuButton->SetMessageTarget(m_pMessageTarget);
    m_pIconRow->SetMessageTarget(m_pMessageTarget);
}

void V2ORQuickLinks::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    // d centres the image vertically: a control 30 high and an image 22 high give d = 4, leaving 4
    // rows above and below the image.
    const int d = (m_nActualHeight - m_pBackground->GetHeight()) / 2;
    m_pBackground->AlphaBlend(device, {rect.left, rect.top + d, rect.right - m_pMenuButton->m_nActualWidth,
                                       rect.bottom - d},
                              255);
}

void V2ORQuickLinks::DeleteElements()
{
    m_pIconRow->DeleteElements();
    // The next icon is placed from the row's edge again.
    m_pIconRow->UpdateElements();
    m_pIconRow->AddTooltip(CreateToolbarTooltip(m_pGlobalData, ToolbarMessage(m_pContext, kQuickLinksTitle),
                                                ToolbarMessage(m_pContext, kEmptyRowText)));
}

void V2ORQuickLinks::Update()
{
    ResizeToContent();
}
