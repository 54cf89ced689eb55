// The connecting dialog's window, built in code: the size calculation and the element
// tree, from tables of ids, texts, sizes and styles. Every size below derives from the
// measured texts (CalculateSize) and the constants of the tables.
#include <algorithm>
#include <list>
#include <span>

#include "dialogs/v2or_connecting_flow.h"
#include "dialogs/connecting_flow_messages.h"
#include "dialogs/dialog_button_images.h"
#include "dialogs/v2or_connection_status_window.h"
#include "transport/kmc_context.h"
#include "widgets/text_fit.h"
#include "widgets/v2or_animation.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr V2ORColor kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;
constexpr int kLeastWidth = 394;
// The title block is this much wider than the machine name in it.
constexpr int kTitleNameAllowance = 30;
// The confirmation page's large machine name keeps this much of the dialog's width free.
constexpr int kConfirmNameMargins = 24;
// Text flags: 97 left, 98 right, 100 centred (each centred vertically and wrapping);
// 161 left on a single line.
constexpr uint32_t kLeft = 97, kRight = 98, kCentred = 100, kSingleLine = 161;

// One element of a column: a text, a machine name, a spacer, the busy animation or the
// status item, in the style given (a null font keeps the current one).
struct Item {
    enum Kind : uint8_t { Text, Name, Gap, Busy, Status };
    Kind kind;
    unsigned id;
    int message;
    V2ORFont* font;
    V2ORColor colour;
    uint32_t flags;
    int width, height;  // a gap's size; a text's width to wrap at (0: sized to the text)
    int paddingLeft;
};

Item Gap(int width, int height)
{
    return {Item::Gap, 0, 0, nullptr, 0, 0, width, height, 0};
}

// The title block and the question of the confirmation page.
const Item kConfirmColumn[] = {
    {Item::Text, 0, kConnectingText, &gG2Font13, kWhite, kRight, 0, 0, 0},
    {Item::Name, V2ORConnectingFlow::kConfirmTitleNameID, 0, &gG2BoldFont13, kWhite, kRight, 0, 0, 0},
    Gap(10, 20),
    {Item::Text, 0, kAboutToText, &gG2Font13, kBlack, kCentred, 0, 0, 0},
    Gap(10, 3),
    {Item::Name, V2ORConnectingFlow::kConfirmNameID, 0, &gG2BoldFont16, kBlack, kCentred, 0, 0, 0},
    Gap(10, 30),
    {Item::Text, 0, kProceedText, &gG2Font13, kBlack, kCentred, 0, 0, 0},
};
// The title block of the progress page.
const Item kProgressTitle[] = {
    {Item::Text, V2ORConnectingFlow::kProgressTitleID, kConnectingText, &gG2Font13, kWhite, kRight, 0, 0, 0},
    {Item::Name, V2ORConnectingFlow::kProgressNameID, 0, &gG2BoldFont13, kWhite, kRight, 0, 0, 0},
};
// The three panels over each other right of the stages.
const Item kConnectingPanel[] = {
    Gap(10, 40),
    {Item::Busy, 0, 0, nullptr, 0, 0, 72, 64, 0},
    Gap(5, 5),
    {Item::Text, 0, kConnectingText, &gG2BoldFont16, kBlack, kCentred, 0, 0, 0},
    {Item::Text, 0, kPleaseWaitText, &gG2Font13, kBlack, kCentred, 0, 0, 0},
};
const Item kReadyPanel[] = {
    Gap(10, 40),
    {Item::Text, 0, kReadyText, &gG2BoldFont16, kBlack, kLeft, 0, 0, 30},
    Gap(10, 10),
    {Item::Text, V2ORConnectingFlow::kReadyTextID, kReadyNoteText, &gG2Font13, kBlack, kLeft, 150, 0, 30},
};
const Item kDisconnectedPanel[] = {
    Gap(10, 40),
    {Item::Status, V2ORConnectingFlow::kStatusItemID, kDisconnectedText, &gG2BoldFont16, kBlack, kLeft, 0, 0, -25},
    Gap(10, 10),
    {Item::Text, 0, kLostText, &gG2Font13, kBlack, kLeft, 150, 0, 0},
};

// The stages of the connection, top to bottom.
struct Stage {
    unsigned id;
    int message;
};
const Stage kStages[] = {
    {V2ORConnectingFlow::kNetworkStageID, 5},
    {V2ORConnectingFlow::kEncryptionStageID, 239},
    {V2ORConnectingFlow::kIdentityStageID, 397},
    {V2ORConnectingFlow::kPrinterStageID, 96},
};
constexpr int kStageItemHeight = 17;
constexpr int kStageColumnHeight = 85;  // five lines of 17

// The text buttons: id, caption, least width.
struct TextButton {
    unsigned id;
    int message;
    int width;
};
constexpr TextButton kOkButton = {V2ORConnectingFlow::kOkID, 109, 50};
constexpr TextButton kConfirmCancelButton = {V2ORConnectingFlow::kConfirmCancelID, 328, 50};
// Over each other on the progress page.
const TextButton kProgressButtons[] = {
    {V2ORConnectingFlow::kProgressCancelID, 328, 50},
    {V2ORConnectingFlow::kContinueID, 18, 70},
    {V2ORConnectingFlow::kCloseID, 374, 30},
};

// The busy animation: seven frames, a new one every 6 ticks of 25 ms.
constexpr unsigned kBusyFirstFrame = 248, kBusyLastFrame = 254;
constexpr int kBusyTicksPerFrame = 6;

// The window's nine-part background.
constexpr unsigned kBackground[9] = {10379, 10382, 10385, 10380, 10383, 10386, 10381, 10384, 10387};

// The log: read-only, Tahoma 12 px, 156 px high.
constexpr int kLogStyle = 0x200001, kLogFontSize = 12, kLogHeight = 156;

template <typename T>
T* Add(V2ORLayoutElement* parent, T* child)
{
    parent->AddElement(child);
    return child;
}

V2ORSimpleContainer* Box(V2ORInstanceGlobalData* data, V2ORLayoutElement::Types type, int width, int height, unsigned id = 0,
                         int left = 0, int right = 0, int top = 0, int bottom = 0)
{
    return new V2ORSimpleContainer(data, type, width, height, left, right, top, bottom, id);
}

V2ORSpacer* FlexibleGap(V2ORInstanceGlobalData* data, int width, int height)
{
    auto* gap = new V2ORSpacer(data, width, height);
    gap->m_bFlexible = true;
    return gap;
}

void SetStyle(V2ORInstanceGlobalData* data, V2ORFont* font, V2ORColor colour, uint32_t flags)
{
    V2ORStyleSheet* style = data->GetGlobalStyleSheet();
    if (font)
        style->m_pFont = font;
    style->m_nTextColor = colour;
    style->m_eTextFlags = static_cast<V2OR::TextFlags>(flags);
}

void SetFont(V2ORInstanceGlobalData* data, V2ORFont* font)
{
    data->GetGlobalStyleSheet()->m_pFont = font;
}

// What the item tables need besides themselves.
struct Builder {
    V2ORInstanceGlobalData* data;
    CKMContext* context;
    const CString& titleMachineName;    // in the title blocks
    const CString& confirmMachineName;  // large, on the confirmation page
    int readyTextWidth;

    CString Text(int message) const { return context ? context->GetMsg(message) : CString(); }

    void AddItems(V2ORLayoutElement* column, std::span<const Item> items) const
    {
        for (const Item& item : items) {
            switch (item.kind) {
            case Item::Gap:
                Add(column, new V2ORSpacer(data, item.width, item.height));
                continue;
            case Item::Busy: {
                std::list<unsigned> frames;
                for (unsigned frame = kBusyFirstFrame; frame <= kBusyLastFrame; ++frame)
                    frames.push_back(frame);
                Add(column, new V2ORAnimation(data, item.width, item.height, frames, kBusyTicksPerFrame,
                                              readyTextWidth / 2 - 10, 0, 5, 0, 0));
                continue;
            }
            default:
                break;
            }
            SetStyle(data, item.font, item.colour, item.flags);
            switch (item.kind) {
            case Item::Text:
                Add(column, new V2ORStaticText(data, Text(item.message), item.width, item.height, item.paddingLeft, 0,
                                               0, 0, static_cast<int>(item.id)));
                break;
            case Item::Name:
                Add(column, new V2ORStaticText(data,
                                               item.id == V2ORConnectingFlow::kConfirmNameID ? confirmMachineName
                                                                                             : titleMachineName,
                                               0, 0, 0, 0, 0, 0, static_cast<int>(item.id)));
                break;
            case Item::Status:
                Add(column, new V2ORProgressItem(data, Text(item.message), 0, 0, 0, item.id, item.paddingLeft, 0, 0,
                                                 0, nullptr));
                break;
            case Item::Gap:
            case Item::Busy:
                break;
            }
        }
    }

    // A text button in the current style, sized to its caption.
    V2ORButton* MakeTextButton(const TextButton& button) const
    {
        auto* props = new V2ORButton::ButtonProperties;
        props->pImage[0] = new V2ORImage(data, kDialogButtonImage[0], kDialogButtonImage[1], kDialogButtonImage[2],
                                           kDialogButtonImageWidth, kDialogButtonImageHeight, false);
        props->pImage[V2ORButton::StatePushed | V2ORButton::StateHighlighted] =
            new V2ORImage(data, kDialogButtonHotImage[0], kDialogButtonHotImage[1], kDialogButtonHotImage[2],
                          kDialogButtonImageWidth, kDialogButtonImageHeight, false);
        props->pText[0] = new std::wstring(Text(button.message));
        props->pContentOffset[V2ORButton::StatePushed] = new V2OR::Point{1, 1};
        props->pContentOffset[V2ORButton::StatePushed | V2ORButton::StateHighlighted] = new V2OR::Point{1, 1};
        props->nLayout = V2ORButton::LayoutTextOverImage;
        props->nID = static_cast<int32_t>(button.id);
        props->nWidth = button.width;
        props->nHeight = 22;
        props->bResizeToContent = true;
        props->nExtraWidth = 20;
        return new V2ORButton(data, props);
    }

    // A row of a flexible gap, the button and a flexible gap, the gaps shared out at once.
    void AddCentredButton(V2ORLayoutElement* row, const TextButton& button) const
    {
        Add(row, FlexibleGap(data, 10, 22));
        Add(row, MakeTextButton(button));
        Add(row, FlexibleGap(data, 10, 22));
        row->UpdateFlexibleElements();
    }
};

}  // namespace

void V2ORConnectingFlow::CalculateSize()
{
    const auto text = [this](int message) { return m_pContext ? m_pContext->GetMsg(message) : CString(); };
    const auto measure = [this](const CString& value) { return V2ORStaticText::CalcRequiredSize(m_pData, value); };
    V2ORStyleSheet* style = m_pData->GetGlobalStyleSheet();

    // 1. The stages, with the status item's text.
    m_nStageWidth = 0;
    for (int message : {5, 239, 397, 96, static_cast<int>(kDisconnectedText)})
        m_nStageWidth = std::max(m_nStageWidth,
                                 V2ORProgressItem::CalcRequiredSize(m_pData, std::wstring(text(message))).width);
    m_nStageHeight = kStageColumnHeight;

    // 2. The title block: the caption over the machine name.
    style->m_eTextFlags = static_cast<V2OR::TextFlags>(kRight);
    const V2OR::Size title = measure(text(kConnectingText));
    SetFont(m_pData, &gG2BoldFont13);
    const V2OR::Size name = measure(m_machineName);
    m_nTitleWidth = std::max(title.width, name.width + kTitleNameAllowance);
    m_nTitleHeight = title.height + name.height;

    // 3. The ready panel: its caption over the ready text wrapped at 300.
    style->m_eTextFlags = static_cast<V2OR::TextFlags>(kLeft);
    SetFont(m_pData, &gG2BoldFont16);
    const V2OR::Size ready = measure(text(kReadyText));
    SetFont(m_pData, &gG2Font13);
    const CString readyNote = text(kReadyNoteText);
    const int readyHeight =
        ready.height + 10 + V2ORTextImage::CalcRequiredHeight(readyNote, style->m_pFont, style->m_eTextFlags, 300);
    const V2OR::Size readyNoteSize = measure(readyNote);
    m_nReadyTextWidth = readyNoteSize.width;
    m_nReadyTextHeight = readyNoteSize.height;

    // 4. The disconnected panel: its status over the lost text wrapped at 260.
    SetFont(m_pData, &gG2BoldFont16);
    int disconnectedHeight = measure(text(kDisconnectedText)).height + 10;
    SetFont(m_pData, &gG2Font13);
    disconnectedHeight +=
        V2ORTextImage::CalcRequiredHeight(text(kLostText), style->m_pFont, style->m_eTextFlags, 260);

    // 5. The panels.
    m_nPanelWidth = ready.width < 261 ? 280 : ready.width + 20;
    m_nPanelHeight = std::max(disconnectedHeight, readyHeight);

    // 6. The bottom row: the auto-close box and the details button.
    const V2OR::Size showDetails = measure(text(kShowDetailsText)), hideDetails = measure(text(kHideDetailsText));
    const V2OR::Size autoClose = V2ORCheckBox::CalcRequiredSize(m_pData, std::wstring(text(kAutoCloseText)));
    m_nBottomHeight = std::max({showDetails.height, hideDetails.height, autoClose.height});
    m_nBottomWidth = autoClose.width + std::max(showDetails.width, hideDetails.width) + 40;

    // 7. The dialog.
    m_nCaptionTitleWidth = title.width;
    m_nNamedTitleWidth = m_nTitleWidth;
    m_nHeight = std::max(std::max(m_nStageHeight, m_nPanelHeight) + m_nTitleHeight + m_nBottomHeight + 65, 220);
    FitWidthToArea(AreaWidth());
    CutMachineName();
}

int V2ORConnectingFlow::AreaWidth() const
{
    V2OR::Rect area{};
    return V2ORLayoutWindow::getWindowRect(m_pParent, &area) ? area.right - area.left : 0;
}

void V2ORConnectingFlow::FitWidthToArea(int areaWidth)
{
    const auto widthWithTitle = [this](int titleWidth) {
        return std::max({std::max(titleWidth, m_nPanelWidth) + m_nStageWidth + 40, m_nBottomWidth, kLeastWidth});
    };
    // The machine name is the page's: it widens the dialog as far as the area the dialog
    // sits in at the most (or as the dialog is without it, when that is wider), and is
    // drawn cut beyond.
    m_nTitleWidth = m_nNamedTitleWidth;
    m_nWidth = widthWithTitle(m_nTitleWidth);
    const int widest = std::max(widthWithTitle(m_nCaptionTitleWidth), areaWidth);
    if (m_nWidth > widest) {
        m_nTitleWidth = widest - m_nStageWidth - 40;
        m_nWidth = widthWithTitle(m_nTitleWidth);
    }
}

void V2ORConnectingFlow::CutMachineName()
{
    const std::wstring name(m_machineName.GetString());
    m_titleMachineName = CutToWidth(name, &gG2BoldFont13, m_nTitleWidth - kTitleNameAllowance).c_str();
    m_confirmMachineName = CutToWidth(name, &gG2BoldFont16, m_nWidth - kConfirmNameMargins).c_str();
}

void V2ORConnectingFlow::ApplyWidth()
{
    const int W = m_nWidth;
    for (const WidthFollower& follower : m_widthFollowers)
        follower.element->m_nWidth = W + follower.more;
    // The rows of the progress page's buttons share their gaps out again, from their new
    // width as when they were built.
    for (V2ORLayoutElement* row : m_sharingRows) {
        row->m_nActualWidth = row->m_nWidth;
        row->UpdateFlexibleElements();
    }
    if (m_pBottomSpacer)
        m_pBottomSpacer->m_nWidth = std::max(0, W - m_nBottomWidth);
    if (auto* spacer = Find<V2ORLayoutElement>(kPanelSpacerID))
        spacer->m_nWidth = spacer->m_nActualWidth = PanelSpacerWidth(m_eState);
    m_nWindowWidth = W;
    m_pWindow->SetBackgroundImage(NewBackground());
    m_pWindow->m_nWidth = W;
    m_pWindow->SetVirtualSize(W, m_nWindowHeight + (m_bDetailsShown ? kDetailsHeight : 0));
}

int V2ORConnectingFlow::PanelSpacerWidth(State state) const
{
    if (state == STATE_DISCONNECTED)
        return m_nWidth / 2 - m_nPanelWidth / 2;
    return std::max(0, m_nWidth - m_nPanelWidth - m_nStageWidth - m_nTitleWidth);
}

V2ORImage* V2ORConnectingFlow::NewBackground()
{
    return new V2ORImage(m_pData, kBackground[0], kBackground[1], kBackground[2], kBackground[3], kBackground[4],
                         kBackground[5], kBackground[6], kBackground[7], kBackground[8], m_nWidth, m_nHeight, false);
}

void V2ORConnectingFlow::BuildElements()
{
    m_widthFollowers.clear();
    m_sharingRows.clear();
    m_pWindow->SetBackgroundImage(NewBackground());
    SetStyle(m_pData, &gG2Font13, kBlack, kLeft);
    m_pData->GetGlobalStyleSheet()->m_bDrawBackground = false;
    V2ORLayoutElement* root = Add(m_pWindow, Box(m_pData, V2ORLayoutElement::Overlay, m_nWidth + 9, m_nHeight + 210));
    m_widthFollowers.push_back({root, 9});
    BuildConfirmationPage(root);
    BuildProgressPage(root);
}

void V2ORConnectingFlow::BuildConfirmationPage(V2ORLayoutElement* root)
{
    const int W = m_nWidth, H = m_nHeight, Bh = m_nBottomHeight, Th = m_nTitleHeight;
    const Builder builder{m_pData, m_pContext, m_titleMachineName, m_confirmMachineName, m_nReadyTextWidth};
    V2ORLayoutElement* page = Add(root, Box(m_pData, V2ORLayoutElement::TopToBottom, W + 9, H + 80, kConfirmPageID));
    V2ORLayoutElement* row = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 9, std::max(0, H - Bh - 37)));
    V2ORLayoutElement* column =
        Add(row, Box(m_pData, V2ORLayoutElement::TopToBottom, W + 1, std::max(0, H - Bh - Th - 37), 0, 0, 5, 12, 1));
    m_widthFollowers.push_back({column, 1});
    builder.AddItems(column, kConfirmColumn);

    // As tall as the dialog is high, not as wide as it is: its place is given by the page.
    V2ORLayoutElement* buttons = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, H, 22));
    Add(buttons, FlexibleGap(m_pData, 10, 22));
    SetStyle(m_pData, &gG2BoldFont13, kBlack, kLeft);
    Add(buttons, builder.MakeTextButton(kOkButton));
    Add(buttons, new V2ORSpacer(m_pData, 30, 22));
    Add(buttons, builder.MakeTextButton(kConfirmCancelButton));
    Add(buttons, FlexibleGap(m_pData, 10, 22));
    buttons->UpdateFlexibleElements();

    // 200 wide and 15 high: taller, the label (centred in the box's height) would fall
    // below the window.
    SetStyle(m_pData, &gG2Font13, kWhite, kLeft);
    Add(page, new V2ORCheckBox(m_pData, builder.Text(kRememberText), 200, 15, false, kRememberID, 8, 0, 9, 4,
                               nullptr));
}

void V2ORConnectingFlow::BuildProgressPage(V2ORLayoutElement* root)
{
    const int W = m_nWidth, H = m_nHeight, Bh = m_nBottomHeight, Th = m_nTitleHeight;
    const Builder builder{m_pData, m_pContext, m_titleMachineName, m_confirmMachineName, m_nReadyTextWidth};
    V2ORLayoutElement* page = Add(root, Box(m_pData, V2ORLayoutElement::TopToBottom, W + 6, H + 280, kProgressPageID));
    V2ORLayoutElement* titleRow = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 6, 30));
    V2ORLayoutElement* title =
        Add(titleRow, Box(m_pData, V2ORLayoutElement::TopToBottom, W + 1, std::max(0, H - Bh - Th - 37), 0, 0, 5, 12, 1));
    m_widthFollowers.push_back({title, 1});
    builder.AddItems(title, kProgressTitle);

    BuildStageRow(page);

    V2ORLayoutElement* buttons = Add(page, Box(m_pData, V2ORLayoutElement::Overlay, W + 6, 22));
    SetStyle(m_pData, &gG2BoldFont13, kBlack, kLeft);
    for (const TextButton& button : kProgressButtons) {
        V2ORLayoutElement* row = Add(buttons, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 6, 22));
        builder.AddCentredButton(row, button);
        m_widthFollowers.push_back({row, 6});
        m_sharingRows.push_back(row);
    }

    BuildLowerRows(page);
}

void V2ORConnectingFlow::BuildStageRow(V2ORLayoutElement* page)
{
    const int W = m_nWidth, H = m_nHeight, Bh = m_nBottomHeight;
    V2ORLayoutElement* row = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 6, std::max(0, H - Bh - 67)));
    V2ORLayoutElement* stages = Add(row, Box(m_pData, V2ORLayoutElement::TopToBottom, 0, 0, kStageColumnID, 30, 1, 43, 1));
    SetStyle(m_pData, &gG2Font13, kBlack, kLeft);
    for (const Stage& stage : kStages) {
        auto* item = Add(stages, new V2ORProgressItem(m_pData, m_pContext ? m_pContext->GetMsg(stage.message) : CString(),
                                                      0, kStageItemHeight, 0, stage.id, 0, 0, 0, 0, nullptr));
        item->SetGhostElement(stage.id == kPrinterStageID);
    }
    auto* spacer = Add(row, new V2ORSpacer(m_pData, PanelSpacerWidth(STATE_CONNECTING), 10));
    spacer->m_nID = kPanelSpacerID;

    V2ORLayoutElement* flexible = Add(row, Box(m_pData, V2ORLayoutElement::LeftToRight, 0, 90));
    flexible->m_bFlexible = true;
    Add(flexible, FlexibleGap(m_pData, 10, 90));
    V2ORLayoutElement* panels = Add(flexible, Box(m_pData, V2ORLayoutElement::Overlay, m_nReadyTextWidth + 60, 90));
    Add(flexible, new V2ORSpacer(m_pData, 10, 10));
    BuildPanels(panels);
}

void V2ORConnectingFlow::BuildPanels(V2ORLayoutElement* panels)
{
    const Builder builder{m_pData, m_pContext, m_titleMachineName, m_confirmMachineName, m_nReadyTextWidth};
    const struct {
        unsigned id;
        std::span<const Item> items;
        bool sizedToContent;
    } kPanels[] = {
        {kConnectingPanelID, kConnectingPanel, false},
        {kReadyPanelID, kReadyPanel, true},
        {kDisconnectedPanelID, kDisconnectedPanel, true},
    };
    for (const auto& panel : kPanels) {
        const int width = panel.sizedToContent ? 0 : m_nReadyTextWidth + 60;
        const int height = panel.sizedToContent ? 0 : 90;
        builder.AddItems(Add(panels, Box(m_pData, V2ORLayoutElement::TopToBottom, width, height, panel.id)), panel.items);
    }
}

void V2ORConnectingFlow::BuildLowerRows(V2ORLayoutElement* page)
{
    const int W = m_nWidth;
    const Builder builder{m_pData, m_pContext, m_titleMachineName, m_confirmMachineName, m_nReadyTextWidth};
    SetStyle(m_pData, &gG2Font13, kWhite, kLeft);
    V2ORLayoutElement* row = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 6, 30));
    Add(row, new V2ORCheckBox(m_pData, builder.Text(kAutoCloseText), 0, 0, false, kAutoCloseID, 8, 0, 9, 4, nullptr));
    m_pBottomSpacer = Add(row, new V2ORSpacer(m_pData, std::max(0, W - m_nBottomWidth), 1));

    auto* props = new V2ORButton::ButtonProperties;
    props->pImage[0] = new V2ORImage(m_pData, kShowDetailsArrow, false, 0, 0);
    props->pText[0] = new std::wstring(builder.Text(kShowDetailsText));
    props->pTextFlags[0] = new V2OR::TextFlags(static_cast<V2OR::TextFlags>(kSingleLine));
    props->nLayout = V2ORButton::LayoutImageAfterText;
    props->nID = kDetailsID;
    props->nWidth = 200;
    props->nHeight = 14;
    props->nPaddingLeft = 14;
    props->nPaddingTop = 2;
    props->nGap = 6;
    Add(row, new V2ORButton(m_pData, props));

    // In the window's own widget; shown only while the details pane is open. It lies in a
    // row of its own, which keeps its width (a column's children take the column's, which
    // reaches past the window).
    V2ORLayoutElement* logRow = Add(page, Box(m_pData, V2ORLayoutElement::LeftToRight, W + 6, kLogHeight));
    auto* log = Add(logRow, new V2OREdit(m_pData, m_hModule, *m_pWindow, std::max(0, W - 2), kLogHeight, kLogStyle,
                                         kLogFontSize, kLogID, 2, 2, 1, 2, nullptr, false, nullptr));
    m_widthFollowers.push_back({log, -2});
    log->SetEnableDrawing(false);
}
