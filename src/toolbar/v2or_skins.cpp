// The skin factory: the table of skins, the window replacement, the button skins, the
// nubbin and the quick-link icons. The toolbar's own tree is in v2or_toolbar_skin.cpp.
#include "toolbar/v2or_skins.h"

#include <memory>

#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_nubbin.h"
#include "toolkit/log.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

// The toolbar-button skin forces both width and height of the button to this, whatever size the
// image button's record gave it.
constexpr int kToolbarButtonSize = 20;
// Height of the nubbin window; its width comes from the skin's value, the toolbar's width.
constexpr int kNubbinHeight = 8;
// The underline is the one-pixel band from this row to the next, across the icon's full width.
constexpr int kUnderlineRow = 17;  // of a quick-link icon, drawn when hovered or pushed
// Width and height of the spacer added after each quick-link icon, the last icon included.
constexpr int kIconSpacing = 2;

// The quick-link icons in the order they are added (the first stands at the right).
struct QuickLinkIconRecipe {
    // The element id given to the button, which identifies it to the toolbar's handlers.
    unsigned id;
    // Built-in image number that skinImageButton receives; the icon takes this image's size.
    unsigned image;
    // Copied to bToggle; only CtrlAltDel and Monitors are plain push buttons.
    bool toggle;
    int tooltip;  // message
};
// Table order is the order of AddElement calls; reordering rows moves icons along the bar.
constexpr QuickLinkIconRecipe kQuickLinkIconRecipes[] = {
    {ToolbarElement::SyncClipboard, 10344, true, 58},  {ToolbarElement::BlankScreen, 10341, true, 228},
    {ToolbarElement::LockKeyboard, 10350, true, 81},   {ToolbarElement::Network, 227, true, 140},
    {ToolbarElement::Whiteboard, 10356, true, 7},      {ToolbarElement::LaserPointer, 10349, true, 251},
    {ToolbarElement::CtrlAltDel, 10342, false, 13},    {ToolbarElement::ColorQuality, 10345, true, 19},
    {ToolbarElement::Resolution, 10353, true, 87},     {ToolbarElement::FullScreen, 10348, true, 183},
    {ToolbarElement::View, 10357, true, 51},           {ToolbarElement::Magnify, 10351, true, 184},
    {ToolbarElement::Monitors, 10352, false, 393},     {ToolbarElement::TerminalServer, 10355, true, 15},
};

}  // namespace

// The context takes the new factory through SetV2ORSkins; the returned pointer is for the caller's
// use only, not ownership.
V2ORSkins* V2ORSkins::InstallIn(V2ORInstanceGlobalData* data)
{
    auto* skins = new V2ORSkins(data);
    data->SetV2ORSkins(skins);
    return skins;
}

// dynamic_cast yields null both when nothing is installed and when the installed factory is not a
// V2ORSkins.
V2ORSkins* V2ORSkins::Of(const V2ORInstanceGlobalData* data)
{
    return dynamic_cast<V2ORSkins*>(data->GetV2ORSkins());
}

V2ORLayoutElement* V2ORSkins::AddSkin(V2ORLayoutElement* element, unsigned skin, unsigned value,
                                      IG2UIControlCommandTarget*, CKMContext* context)
{
    switch (skin) {
    case ToolbarChild:
    case ToolbarPopup:
        // The lambda captures skin and context by reference; that is only sound because
        // replaceWindow calls it before AddSkin returns.
        return replaceWindow(element, skin, [&] { return buildToolbar(skin == ToolbarPopup, context); });
    case Nubbin:
        return replaceWindow(element, skin, [&] { return buildNubbin(value); });
    case ImageButton:
    case ToolbarButton:
    case QuickLinkIcon: {
        // Button skins write into V2ORButton fields, so any other element is refused and left
        // undeleted.
        auto* button = dynamic_cast<V2ORButton*>(element);
        if (!button) {
            TK_LOG("skin %u needs a button\n", skin);
            return nullptr;
        }
        if (skin == ImageButton)
            return skinImageButton(button, value);
        return skin == ToolbarButton ? skinToolbarButton(button, value) : skinQuickLinkIcon(button, value);
    }
    default:
        return nullptr;
    }
}

// Only a thrown const wchar_t* is caught; any other exception propagates with the old window still
// alive and undeleted.
template <typename Build>
V2ORLayoutElement* V2ORSkins::replaceWindow(V2ORLayoutElement* old, unsigned skin, Build build)
{
    V2ORLayoutElement* made = nullptr;
    try {
        made = build();
    } catch (const wchar_t* error) {
        // A null error pointer is logged as an empty string.
        TK_LOG(L"skin %u not built, the window given stays: %ls\n", skin, error ? error : L"");
        return old;
    }
    // Deleting only after build() returned means a failed build never leaves the caller without a
    // window.
    delete old;
    return made;
}

V2ORLayoutWindow* V2ORSkins::buildNubbin(unsigned toolbarWidth)
{
    // Placement type 3 with the toolbar's width (unsigned cast to int32_t) and the fixed nubbin
    // height.
    const V2ORLayoutWindow::PlacementProperties placement({3, static_cast<int32_t>(toolbarWidth), kNubbinHeight});
    return new V2ORNubbin(m_pGlobalData, placement, ToolbarElement::Nubbin, nullptr);
}

V2ORButton* V2ORSkins::skinImageButton(V2ORButton* button, unsigned image)
{
    // The image button is the ribbon button's record without caption or id: the image at
    // the top of 50 x 50, greyed when disabled, the 270-272 highlight when hovered or
    // pushed, moved by (1, 1) while pushed, a grey caption when disabled.
    button->AddButtonProperties(button->CreateRibbonButtonProperties(image, nullptr, 0, false));
    return button;
}

V2ORButton* V2ORSkins::skinToolbarButton(V2ORButton* button, unsigned image)
{
    // Runs first so the record exists; the size and layout set next override what it chose.
    skinImageButton(button, image);
    button->m_nWidth = button->m_nActualWidth = kToolbarButtonSize;
    button->m_nHeight = button->m_nActualHeight = kToolbarButtonSize;
    button->m_pProperties->nLayout = V2ORButton::LayoutImageCentred;
    return button;
}

V2ORButton* V2ORSkins::skinQuickLinkIcon(V2ORButton* button, unsigned image)
{
    skinImageButton(button, image);
    V2ORButton::ButtonProperties& props = *button->m_pProperties;
    // pImage[0] is the image skinImageButton just loaded; the icon is sized exactly to it.
    const int width = props.pImage[0]->GetWidth(), height = props.pImage[0]->GetHeight();
    props.nLayout = V2ORButton::LayoutImageStretched;
    button->m_nWidth = button->m_nActualWidth = props.nWidth = width;
    button->m_nHeight = button->m_nActualHeight = height;
    // Every state falls back to this rectangle: the highlight becomes an underline.
    props.pBackgroundRect[0] = new V2OR::Rect{0, kUnderlineRow, width, kUnderlineRow + 1};
    props.bNoTooltipWhenPushed = true;
    *props.pContentOffset[1] = V2OR::Point{0, 0};  // shared with state 3
    return button;
}

V2ORButton* V2ORSkins::toolbarButton(unsigned image, unsigned id)
{
    // The new button goes straight to the caller, which must add it to a window or delete it.
    auto* button = skinToolbarButton(new V2ORButton(m_pGlobalData), image);
    button->m_nID = id;
    return button;
}

void V2ORSkins::AddQuickLinksIcons(V2ORControl* quickLinks, CKMContext* context)
{
    V2ORInstanceGlobalData* data = quickLinks->m_pGlobalData;
    for (const QuickLinkIconRecipe& icon : kQuickLinkIconRecipes) {
        // Held in a unique_ptr so the button is freed if skinning or tooltip creation throws
        // before the control takes it.
        auto button = std::make_unique<V2ORButton>(data);
        skinQuickLinkIcon(button.get(), icon.image);
        button->m_nID = icon.id;
        button->m_pProperties->bToggle = icon.toggle;
        button->AddTooltip(CreateToolbarTooltip(data, ToolbarMessage(context, icon.tooltip)));
        // release() only after AddElement, which takes the button over.
        quickLinks->AddElement(button.release());
        quickLinks->AddElement(new V2ORSpacer(data, kIconSpacing, kIconSpacing));
    }
}
