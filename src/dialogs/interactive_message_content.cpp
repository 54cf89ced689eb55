/*
 * Builds the message window's elements: the title, the wrapped text, a centred row of buttons and
 * an optional check box, through the shared global style sheet, which is changed before each group
 * of elements. BuildContent records the window that the other methods use; FitHeight and
 * GetWindowForHistory dereference it. FitHeight shortens the text to bring the window under a
 * height and shrinks the window by what the text lost. GetWindowForHistory builds a separate
 * container with the same title, text and the check box's current tick for the history window.
 */
#include "dialogs/interactive_message_content.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/dialog_button_images.h"
#include "toolkit/log.h"
#include "widgets/placement_line.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_window.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr V2OR::TextFlags kTitleFlags = static_cast<V2OR::TextFlags>(0x21);  // left, centred vertically
constexpr V2OR::TextFlags kWrappedFlags = static_cast<V2OR::TextFlags>(0x61);
constexpr V2OR::TextFlags kCheckBoxCaptionFlags = static_cast<V2OR::TextFlags>(0xA1);
constexpr V2ORColor kTitleColour = 0xFF000000;
constexpr V2ORColor kCopyTitleColour = 0xFF505050;
constexpr V2ORColor kDisabledCaptionColour = 0xFF969696;

constexpr int kButtonHeight = 18;
constexpr int kButtonAreaHeight = 40;
constexpr unsigned kClearBoxImage = 220, kTickedBoxImage = 219;

// The three image ids are the left, middle and right parts, all at the fixed dialog button size.
V2ORImage* ButtonImage(V2ORInstanceGlobalData* context, const unsigned (&ids)[3], bool grey)
{
    return new V2ORImage(context, ids[0], ids[1], ids[2], kDialogButtonImageWidth, kDialogButtonImageHeight, grey);
}

// The bold title over a 100 x 9 spacer, and the wrapped text, into `parent` for `width`;
// `titleFont` and `titleColour` set the style first (the colour stays in it). The text's
// element, or null without a text.
V2ORStaticText* AddTitleAndText(V2ORInstanceGlobalData* context, V2ORLayoutElement& parent, const CString& title,
                                const CString& text, int width, V2ORFont* titleFont, bool setTitleFlags,
                                V2ORColor titleColour)
{
    // The style is changed before each element and restored only for the font, so the title colour
    // and text flags stay set for whatever is added next.
    V2ORStyleSheet* style = context->GetGlobalStyleSheet();
    if (!title.IsEmpty()) {
        if (setTitleFlags)
            style->m_eTextFlags = kTitleFlags;
        style->m_nTextColor = titleColour;
        style->m_pFont = titleFont;
        parent.AddElement(new V2ORStaticText(context, title, width - 20, 0, 5, 0, 3, 0, 0));
        // The font goes back to gG2Font after the title, so the text and later elements do not
        // take the bold title font.
        style->m_pFont = &gG2Font;
        parent.AddElement(new V2ORSpacer(context, 100, 9));
    }
    // An empty text returns null, which makes FitHeight do nothing later.
    if (text.IsEmpty())
        return nullptr;
    style->m_eTextFlags = kWrappedFlags;
    auto* element = new V2ORStaticText(context, text, width, 0, 3, 0, 0, 0, 0);
    parent.AddElement(element);
    return element;
}

// A 10 x 10 spacer and the check box.
void AddCheckBoxTo(V2ORInstanceGlobalData* context, V2ORLayoutElement& parent, int id, const CString& caption,
                   bool ticked, IG2UIControlCommandTarget* target)
{
    parent.AddElement(new V2ORSpacer(context, 10, 10));
    parent.AddElement(new V2ORButton(context, CreateMessageCheckBoxProperties(context, id, caption, ticked, target)));
}

}  // namespace

int MessageButtonWidth(V2ORInstanceGlobalData* context, const CString& label)
{
    // The caption is measured with the style's current font and flags; BuildContent sets the flags
    // to kTitleFlags before the buttons are measured.
    const V2ORStyleSheet* style = context->GetGlobalStyleSheet();
    return InteractiveMessageContent::kButtonWidth.ForCaption(
        V2ORTextImage::CalcRequiredSize(label, style->m_pFont, style->m_eTextFlags).width);
}

V2ORButton::ButtonProperties* CreateMessageCheckBoxProperties(V2ORInstanceGlobalData* context, int id,
                                                             const CString& caption, bool pushed,
                                                             IG2UIControlCommandTarget* target)
{
    auto* props = new V2ORButton::ButtonProperties;
    props->nLayout = V2ORButton::LayoutImageLeft;
    props->nID = id;
    props->nWidth = 20;
    props->nHeight = 12;
    props->pText[0] = new std::wstring(caption.GetString());
    props->pTextFlags[0] = new V2OR::TextFlags(kCheckBoxCaptionFlags);
    props->pImage[0] = new V2ORImage(context, kClearBoxImage, false, 0, 0);
    // Slot 0 holds the clear box image; slots 1 and 3 share one ticked box image.
    props->pImage[1] = props->pImage[3] = new V2ORImage(context, kTickedBoxImage, false, 0, 0);
    auto* grey = new V2ORColor(kDisabledCaptionColour);
    // One grey colour object is shared by every state from 4 up to kStates.
    for (int state = 4; state < V2ORButton::kStates; ++state)
        props->pTextColor[state] = grey;
    props->bToggle = true;
    props->bPushed = pushed;
    props->pFont[0] = new V2ORFont(12, 0);
    props->bResizeToContent = true;
    props->nPaddingLeft = 3;
    props->nExtraWidth = 20;
    props->nGap = 5;
    props->pTarget = target;
    return props;
}

V2ORControl* BuildHistoryCopy(V2ORInstanceGlobalData* context, const CString& title, const CString& text, int width,
                              int checkBoxId, const CString& caption, bool ticked, IG2UIControlCommandTarget* target)
{
    auto* copy = new V2ORSimpleContainer(context, V2ORLayoutElement::TopToBottom, 0, 0, 5, 5, 5, 5, 0);
    AddTitleAndText(context, *copy, title, text, width, &gG2BoldFont13, false, kCopyTitleColour);
    // Set here too because AddTitleAndText leaves the flags as they were when the text is empty,
    // so the check box is built with the wrapped flags either way.
    context->GetGlobalStyleSheet()->m_eTextFlags = kWrappedFlags;
    // A zero id means no check box in the copy; GetWindowForHistory passes 0 when the window has
    // none.
    if (checkBoxId != 0)
        AddCheckBoxTo(context, *copy, checkBoxId, caption, ticked, target);
    return copy;
}

InteractiveMessageContent::InteractiveMessageContent(const wchar_t* title, const wchar_t* text, int buttonCount,
                                                     CString label1, CString label2, CString label3, CString label4,
                                                     bool hasCheckBox, int checkBoxId, CString checkBoxCaption)
    : m_strTitle(title ? title : L""),
      m_strText(text ? text : L""),
      m_nButtonCount(buttonCount),
      m_strLabel{label1, label2, label3, label4},
      m_bHasCheckBox(hasCheckBox),
      m_nCheckBoxID(checkBoxId),
      m_strCheckBoxCaption(checkBoxCaption)
{
}

InteractiveMessageContent::~InteractiveMessageContent() = default;

void InteractiveMessageContent::BuildContent(V2ORLayoutWindow& window)
{
    // Kept for FitHeight, LogPlacement, CheckBox, GetWindowForHistory and SetDisable.
    m_pWindow = &window;
    V2ORInstanceGlobalData* context = window.m_pGlobalData;
    const int width = window.m_nWidth;
    m_pText = AddTitleAndText(context, window, m_strTitle, m_strText, width, &gG2BoldFont16, true, kTitleColour);
    // The title flags are set before the button row, whose label widths are measured with the
    // style's flags.
    context->GetGlobalStyleSheet()->m_eTextFlags = kTitleFlags;
    if (m_nButtonCount > 0)
        AddButtonRow(width);
    if (m_bHasCheckBox)
        AddCheckBox();
}

void InteractiveMessageContent::FitHeight(int most)
{
    V2ORLayoutWindow::PlacementProperties& placement = m_pWindow->m_placement;
    // How far the placed height exceeds `most`: height 260 and most 200 give 60. Nothing is done
    // without text, with most at or below 0, or when the window already fits.
    const int excess = placement[V2ORLayoutWindow::PlacementHeight] - most;
    if (!m_pText || most <= 0 || excess <= 0)
        return;
    // Cut where it is drawn: inside its paddings.
    const V2ORStyleSheet* style = m_pText->m_pStyleSheet;
    const int drawnWidth = m_pText->m_nWidth - m_pText->m_nPaddingLeft - m_pText->m_nPaddingRight;
    // The room left for the text's lines: a text 150 high with paddings of 3 and an excess of 60
    // gets a budget of 87.
    const int budget = m_pText->m_nHeight - m_pText->m_nPaddingTop - m_pText->m_nPaddingBottom - excess;
    const std::wstring cut =
        CutToHeight(m_strText.GetString(), style->m_pFont, style->m_eTextFlags, drawnWidth, budget);
    const int before = m_pText->m_nHeight;
    m_pText->UpdateText(cut.c_str());
    // The window was sized to its content as it was added: it loses what the text lost.
    const int lost = before - m_pText->m_nHeight;
    // The cursor, both heights and the virtual height all shrink by the same amount, so the window
    // stays sized to its content.
    m_pWindow->m_nCursorY -= lost;
    m_pWindow->m_nHeight -= lost;
    m_pWindow->m_nActualHeight -= lost;
    m_pWindow->SetVirtualSize(m_pWindow->m_nVirtualWidth, m_pWindow->m_nVirtualHeight - lost);
}

void InteractiveMessageContent::LogPlacement()
{
    if (!m_pWindow || !m_pWindow->IsOpen())
        return;
    std::vector<unsigned> buttons;
    // The ids of the buttons AddButtonRow makes, counted up from kFirstButtonID and capped at
    // kMaxButtons.
    for (int i = 0; i < m_nButtonCount && i < kMaxButtons; ++i)
        buttons.push_back(kFirstButtonID + static_cast<unsigned>(i));
    const std::string line = PlacementLine(*m_pWindow, buttons);
    // A line equal to the last one logged is skipped, so repeated calls with an unchanged layout
    // log once.
    if (line == m_lastPlacement)
        return;
    m_lastPlacement = line;
    TK_LOG("the message window: %s\n", line.c_str());
}

void InteractiveMessageContent::AddButtonRow(int width)
{
    V2ORInstanceGlobalData* context = m_pWindow->m_pGlobalData;
    // The area, of fixed height kButtonAreaHeight, holds a gap spacer above the row of buttons.
    m_pButtonArea = new V2ORSimpleContainer(context, V2ORLayoutElement::TopToBottom, width, kButtonAreaHeight, 0, 0,
                                            0, 0, 0);
    m_pWindow->AddElement(m_pButtonArea);
    m_pButtonArea->AddElement(new V2ORSpacer(context, width, kButtonGap));
    m_pButtonRow = new V2ORSimpleContainer(context, V2ORLayoutElement::LeftToRight, width, kButtonGap, 0, 0, 0, 0, 0);
    m_pButtonArea->AddElement(m_pButtonRow);
    // The widths array holds kMaxButtons entries, so a larger count leaves the row without
    // buttons.
    if (m_nButtonCount > kMaxButtons)
        return;

    int widths[kMaxButtons] = {};
    // The row is the gaps between buttons plus their widths; side is half the window less half the
    // row. E.g. width 400 and a row of 190 give side 200 - 95 = 105.
    int row = kButtonGap * (m_nButtonCount - 1);
    for (int i = 0; i < m_nButtonCount; ++i)
        row += widths[i] = MessageButtonWidth(context, m_strLabel[i]);
    // Labels wider than the window leave the row to overflow on the right; a spacer is
    // never of negative width.
    const int side = std::max(width / 2 - row / 2, 0);
    m_pButtonRow->AddElement(new V2ORSpacer(context, side, kButtonGap));
    for (int i = 0; i < m_nButtonCount; ++i) {
        if (i > 0)
            m_pButtonRow->AddElement(new V2ORSpacer(context, kButtonGap, kButtonGap));
        auto* props = new V2ORButton::ButtonProperties;
        props->nLayout = V2ORButton::LayoutTextOverImage;
        props->nID = static_cast<int>(kFirstButtonID) + i;
        props->nWidth = widths[i];
        props->nHeight = kButtonHeight;
        props->pText[0] = new std::wstring(m_strLabel[i].GetString());
        props->pTarget = m_pWindow;
        props->pImage[0] = ButtonImage(context, kDialogButtonImage, false);
        props->pImage[3] = ButtonImage(context, kDialogButtonHotImage, false);
        // Slot 4 gets a grey hot image on the first button, and on the second as well when there
        // are exactly two.
        if (i == 0 || (i == 1 && m_nButtonCount == 2))
            props->pImage[4] = ButtonImage(context, kDialogButtonHotImage, true);
        m_pButtonRow->AddElement(new V2ORButton(context, props));
    }
    // The trailing spacer matches the leading one, so the buttons sit in the middle.
    m_pButtonRow->AddElement(new V2ORSpacer(context, side, kButtonGap));
}

void InteractiveMessageContent::AddCheckBox()
{
    AddCheckBoxTo(m_pWindow->m_pGlobalData, *m_pWindow, m_nCheckBoxID, m_strCheckBoxCaption, false, nullptr);
}

V2ORButton* InteractiveMessageContent::CheckBox() const
{
    if (!m_bHasCheckBox || !m_pWindow)
        return nullptr;
    // The qualified call uses the base element's lookup, not any override in the window class.
    return dynamic_cast<V2ORButton*>(m_pWindow->V2ORLayoutElement::GetElementControlByID(m_nCheckBoxID));
}

V2ORControl* InteractiveMessageContent::GetWindowForHistory(int width)
{
    // Null when the window has no check box; the copy then gets none and the tick is false.
    const V2ORButton* box = CheckBox();
    // The copy's check box reports to the window's external target.
    return BuildHistoryCopy(m_pWindow->m_pGlobalData, m_strTitle, m_strText, width, box ? m_nCheckBoxID : 0,
                            m_strCheckBoxCaption, box && box->m_bPushed, m_pWindow->m_pExternalTarget);
}

void InteractiveMessageContent::SetDisable()
{
    // Only the button area is ghosted; the check box is added to the window directly and stays as
    // it is.
    if (m_pButtonArea)
        m_pButtonArea->SetGhostElement(true);
}
