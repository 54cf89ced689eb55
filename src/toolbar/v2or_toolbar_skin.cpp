// Skins 0 and 2: the toolbar, one row laid out right to left over image 205, as a child
// window of the plug-in area or as a popup that slides in at the top of the screen.
// From the right: close, full screen, help and pin, a separator, Options, a separator,
// the quick links, a spacer and the computer name, which takes the width left.
#include <memory>

#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_images.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_skins.h"
#include "toolbar/v2or_toolbar_separator.h"
#include "widgets/gtk/v2or_layout_child_window_private.h"
#include "widgets/gtk/v2or_layout_popup_window_private.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

constexpr int kToolbarWidth = 200, kToolbarHeight = 30;
constexpr unsigned kToolbarBackground = 205;
constexpr unsigned kCloseImage = 264, kCloseHotImage = 281;
constexpr unsigned kFullScreenImage = 263, kFullScreenPushed = 10359, kFullScreenHot = 282,
                   kFullScreenPushedHot = 10360;
constexpr unsigned kHelpImage = 10358, kHelpHotImage = 10378;
constexpr unsigned kPinImage = 10335, kPinPushed = 10336, kPinHot = 10337;
constexpr int kSeparatorWidth = 2;
constexpr int kQuickLinksSize = 100;
constexpr int kNameSpacer = 5, kNamePaddingLeft = 5;
constexpr int kOptionsExtraWidth = 30;
constexpr V2ORColor kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
// Centred both ways on one line.
constexpr V2OR::TextFlags kOptionsTextFlags = static_cast<V2OR::TextFlags>(0xA4);
constexpr uint32_t kNameTextFlags = 0x1A0;

// Messages.
constexpr int kCloseTip = 368, kFullScreenTip = 378, kFullScreenOffTip = 381, kHelpTip = 36;
constexpr int kOptionsText = 279;
constexpr const wchar_t* kComputerNamePlaceholder = L"HOST";

// The context's style sheet changed for the computer name's construction only: white,
// bold 13 px, its flags or-ed with 0x1A0. The font ends as gG2Font, flags and colour as
// they were.
class NameStyle {
public:
    explicit NameStyle(V2ORStyleSheet* sheet)
        : m_sheet(sheet), m_flags(sheet->m_eTextFlags), m_colour(sheet->m_nTextColor)
    {
        sheet->m_eTextFlags = static_cast<V2OR::TextFlags>(m_flags | kNameTextFlags);
        sheet->m_nTextColor = kWhite;
        sheet->m_pFont = &gG2BoldFont13;
    }
    ~NameStyle()
    {
        m_sheet->m_pFont = &gG2Font;
        m_sheet->m_eTextFlags = m_flags;
        m_sheet->m_nTextColor = m_colour;
    }
    NameStyle(const NameStyle&) = delete;
    NameStyle& operator=(const NameStyle&) = delete;

private:
    V2ORStyleSheet* m_sheet;
    V2OR::TextFlags m_flags;
    V2ORColor m_colour;
};

// One image in each of the states.
void SetImage(V2ORButton::ButtonProperties& props, V2ORImage* image, std::initializer_list<int> states)
{
    for (int s : states)
        props.pImage[s] = image;
}

}  // namespace

V2ORLayoutWindow* V2ORSkins::buildToolbar(bool popup, CKMContext* context)
{
    const V2ORLayoutWindow::PlacementProperties placement({3, kToolbarWidth, kToolbarHeight});
    std::unique_ptr<V2ORLayoutWindow> window;
    if (popup) {
        auto* made = new V2ORLayoutPopupWindow(m_pGlobalData, placement, V2ORLayoutElement::RightToLeft, 0, 0, 0, 0,
                                               0, ToolbarElement::Toolbar, nullptr, true, false,
                                               new V2ORLayoutPopupWindowPrivate);
        made->m_eAnimation = V2ORLayoutPopupWindow::Slide;
        window.reset(made);
    } else {
        window.reset(new V2ORLayoutChildWindow(m_pGlobalData, placement, V2ORLayoutElement::RightToLeft, 0, 0, 0, 0,
                                               ToolbarElement::Toolbar, false, new V2ORLayoutChildWindowPrivate, 0));
    }
    window->SetBackgroundImage(NewToolbarImage(m_pGlobalData, kToolbarBackground));
    AddToolbarElements(window.get(), context);
    window->UpdateFlexibleElements();
    return window.release();
}

void V2ORSkins::AddToolbarElements(V2ORLayoutWindow* window, CKMContext* context)
{
    V2ORInstanceGlobalData* data = m_pGlobalData;
    const auto tooltip = [&](int message) { return CreateToolbarTooltip(data, ToolbarMessage(context, message)); };

    V2ORButton* close = toolbarButton(kCloseImage, ToolbarElement::Close);
    SetImage(*close->m_pProperties, NewToolbarImage(data, kCloseHotImage), {1, 2, 3});
    window->AddElement(close);
    close->AddTooltip(tooltip(kCloseTip));

    V2ORButton* fullScreen = toolbarButton(kFullScreenImage, ToolbarElement::FullScreen);
    V2ORButton::ButtonProperties& fullScreenLook = *fullScreen->m_pProperties;
    fullScreenLook.pImage[1] = NewToolbarImage(data, kFullScreenPushed);
    fullScreenLook.pImage[2] = NewToolbarImage(data, kFullScreenHot);
    fullScreenLook.pImage[3] = NewToolbarImage(data, kFullScreenPushedHot);
    fullScreenLook.bToggle = true;
    fullScreenLook.pBackground[1] = nullptr;  // no frame while pushed; states 2 and 3 keep it
    window->AddElement(fullScreen);
    fullScreen->AddTooltip(tooltip(fullScreenLook.bPushed ? kFullScreenOffTip : kFullScreenTip));

    auto help = std::make_unique<V2ORButton::ButtonProperties>();
    help->pImage[0] = NewToolbarImage(data, kHelpImage);
    SetImage(*help, NewToolbarImage(data, kHelpHotImage), {1, 2, 3});
    auto* highlight = NewHoverFrameImage(data);
    for (int s : {1, 2, 3})
        help->pBackground[s] = highlight;
    help->nID = ToolbarElement::Help;
    help->nWidth = help->nHeight = 20;
    help->nLayout = V2ORButton::LayoutImageCentred;
    help->pTooltip = tooltip(kHelpTip);
    auto* helpButton = new V2ORButton(data, help.get());
    help.release();  // the button's now
    window->AddElement(helpButton);

    V2ORButton* pin = toolbarButton(kPinImage, ToolbarElement::Pin);
    SetImage(*pin->m_pProperties, NewToolbarImage(data, kPinPushed), {1, 3});
    pin->m_pProperties->pImage[2] = NewToolbarImage(data, kPinHot);
    pin->m_pProperties->bToggle = true;
    window->AddElement(pin);
    pin->AddTooltip(tooltip(kMsgPin));

    window->AddElement(new V2ORToolbarSeparator(data, kSeparatorWidth, kToolbarHeight, 0, 0, 0, 0, 0));

    // Options: its caption alone, centred, white (black while pushed or hovered), as wide
    // as the translated text and 30 more.
    V2ORButton* options = toolbarButton(kPinImage, ToolbarElement::Options);
    V2ORButton::ButtonProperties& optionsLook = *options->m_pProperties;
    optionsLook.nLayout = V2ORButton::LayoutTextCentred;
    *optionsLook.pTextFlags[0] = kOptionsTextFlags;
    optionsLook.pTextColor[0] = new V2ORColor(kWhite);
    auto* black = new V2ORColor(kBlack);
    for (int s : {1, 2, 3})
        optionsLook.pTextColor[s] = black;
    const std::wstring optionsText = ToolbarMessage(context, kOptionsText);
    options->UpdateDefaultText(optionsText.c_str());
    options->m_nWidth = options->m_nActualWidth =
        V2ORTextImage::CalcRequiredSize(optionsText.c_str(), data->GetGlobalStyleSheet()->m_pFont, kOptionsTextFlags)
            .width +
        kOptionsExtraWidth;
    optionsLook.bToggle = true;
    window->AddElement(options);
    options->AddTooltip(tooltip(kMsgMoreOptions));

    window->AddElement(new V2ORToolbarSeparator(data, kSeparatorWidth, kToolbarHeight, 0, 0, 0, 0, 0));

    // The icons join once the control is in the window, so they report to it.
    auto* quickLinks = new V2ORQuickLinks(data, context, kQuickLinksSize, kQuickLinksSize, ToolbarElement::QuickLinks,
                                          ToolbarElement::QuickLinksMenu, 0, 0, 0, 0);
    window->AddElement(quickLinks);
    AddQuickLinksIcons(quickLinks, context);

    window->AddElement(new V2ORSpacer(data, kNameSpacer, kNameSpacer));

    V2ORToolTipWindow* nameTip =
        CreateToolbarTooltip(data, ToolbarMessage(context, kMsgComputer, kComputerNamePlaceholder));
    V2ORComputerName* name;
    {
        const NameStyle style(data->GetGlobalStyleSheet());
        name = new V2ORComputerName(data, kComputerNamePlaceholder, kNamePaddingLeft, 0, 0, 0,
                                    ToolbarElement::ComputerName, nullptr, nameTip, true);
    }
    window->AddElement(name);
}
