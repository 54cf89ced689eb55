// The preset records of check-box, ribbon and quick-link buttons. Objects that several
// states show alike are shared between their entries (the record frees them once).
#include "widgets/v2or_button.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

// Builds heap-allocated ButtonProperties records for three presets: a check box, a ribbon button
// (with or without a tooltip) and a quick link that starts from the ribbon record with its tooltip
// and then reshapes it. Each record is filled state index by state index through Share, so one
// object may sit in several slots. SetCaption, Highlight and PresetTooltip supply the parts the
// presets have in common. The caller gets the record and every object hung on it; nothing is kept
// here.
constexpr unsigned kClearBoxImage = 220;
constexpr unsigned kTickedBoxImage = 219;
constexpr unsigned kHighlightLeft = 270, kHighlightMiddle = 271, kHighlightRight = 272;
constexpr unsigned kDropDownArrowImage = 218;
constexpr V2ORColor kDisabledTextColor = 0xFF969696;
constexpr V2OR::TextFlags kCheckboxTextFlags = static_cast<V2OR::TextFlags>(161);  // left, centred, one line
const V2OR::TextFlags kRibbonTextFlags = V2OR::TextHCenter | V2OR::TextTop;

using ButtonProperties = V2ORButton::ButtonProperties;

// One object in each of the entries.
template <typename T>
void Share(T* (&array)[V2ORButton::kStates], T* object, std::initializer_list<int> states)
{
    // Every listed index gets the same pointer, so a change made through one slot shows in all of
    // them; slots not listed keep whatever the record held before.
    for (int s : states)
        array[s] = object;
}

// The three-part highlight that hovered (and pushed) buttons show behind their content.
V2ORImage* Highlight(V2ORInstanceGlobalData* context)
{
    // A new image on each call, so each record frees its own highlight.
    return new V2ORImage(context, kHighlightLeft, kHighlightMiddle, kHighlightRight, 50, 50, false);
}

// A tooltip as the presets make them: right-anchored on the screen (placement type 2),
// opened below the pointer.
V2ORToolTipWindow* PresetTooltip(V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text,
                                 const wchar_t* helpText)
{
    const V2ORLayoutWindow::PlacementProperties rightAnchored({2, 0, 0, 0, 0, 0, 0, 0, 1});
    return V2ORToolTipWindow::Create(context, title, text, helpText, rightAnchored, true, 0);
}

void SetCaption(ButtonProperties* props, const wchar_t* text, V2OR::TextFlags flags)
{
    // A null text leaves pText[0] as the record has it, but the flags and the one colour object
    // for states 4 to 7 are set in any case.
    if (text)
        props->pText[0] = new std::wstring(text);
    props->pTextFlags[0] = new V2OR::TextFlags(flags);
    Share(props->pTextColor, new V2ORColor(kDisabledTextColor), {4, 5, 6, 7});
}

}  // namespace

V2ORButton::ButtonProperties* V2ORButton::CreateCheckboxButtonProperties(const wchar_t* text, int id, bool ticked,
                                                                       const wchar_t* tipTitle,
                                                                       const wchar_t* tipText)
{
    auto* props = new ButtonProperties;
    // The clear box fills state 0 and the ticked box states 1 and 3; the same pair, built with the
    // third argument true, fills 4 and 5 and 7. Slots 2 and 6 of pImage are not set here.
    props->pImage[0] = new V2ORImage(m_pGlobalData, kClearBoxImage, false, 0, 0);
    Share(props->pImage, new V2ORImage(m_pGlobalData, kTickedBoxImage, false, 0, 0), {1, 3});
    props->pImage[4] = new V2ORImage(m_pGlobalData, kClearBoxImage, true, 0, 0);
    Share(props->pImage, new V2ORImage(m_pGlobalData, kTickedBoxImage, true, 0, 0), {5, 7});
    Share(props->pBackground, Highlight(m_pGlobalData), {2, 3});
    SetCaption(props, text, kCheckboxTextFlags);
    props->nLayout = LayoutImageLeft;
    props->nWidth = 10;
    props->nHeight = 20;
    props->nPaddingLeft = 5;
    props->nPaddingRight = 2;
    props->nGap = 2;
    props->bToggle = true;
    // A ticked preset starts pushed.
    props->bPushed = ticked;
    props->nID = id;
    // The tooltip is made only when a title or a text is given; either of them may be null.
    if (tipTitle || tipText)
        props->pTooltip = PresetTooltip(m_pGlobalData, tipTitle, tipText, nullptr);
    return props;
}

V2ORButton::ButtonProperties* V2ORButton::CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id,
                                                                     bool toggle)
{
    auto* props = new ButtonProperties;
    props->pImage[0] = new V2ORImage(m_pGlobalData, imageId, false, 0, 0);
    // The image built with the flag true is shared by states 4 to 7; the plain one is in state 0
    // only.
    Share(props->pImage, new V2ORImage(m_pGlobalData, imageId, true, 0, 0), {4, 5, 6, 7});
    Share(props->pBackground, Highlight(m_pGlobalData), {1, 2, 3});
    // The arrow is there for a builder that turns bDropDown on.
    props->pDropDownImage[0] = new V2ORImage(m_pGlobalData, kDropDownArrowImage, false, 0, 0);
    SetCaption(props, text, kRibbonTextFlags);
    // States 1 and 3 share one offset point, which shifts the content one pixel right and down
    // there; CreateQuickLinksButtonProperties relies on this sharing.
    Share(props->pContentOffset, new V2OR::Point{1, 1}, {1, 3});
    props->nLayout = LayoutImageAboveText;
    props->nWidth = 50;
    props->nHeight = 50;
    props->nPaddingLeft = 2;
    props->nPaddingRight = 2;
    props->nTextTop = 32;
    props->bToggle = toggle;
    props->nID = id;
    return props;
}

V2ORButton::ButtonProperties* V2ORButton::CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id,
                                                                     bool toggle, const wchar_t* tipTitle,
                                                                     const wchar_t* tipText)
{
    ButtonProperties* props = CreateRibbonButtonProperties(imageId, text, id, toggle);
    // Unlike the check-box preset, this always creates a tooltip, even when title and text are
    // both null.
    props->pTooltip = PresetTooltip(m_pGlobalData, tipTitle, tipText, L"");
    return props;
}

V2ORButton::ButtonProperties* V2ORButton::CreateQuickLinksButtonProperties(unsigned imageId, const wchar_t* text,
                                                                         int id, bool toggle,
                                                                         const wchar_t* tipTitle,
                                                                         const wchar_t* tipText)
{
    // The record starts as the ribbon preset with its tooltip; its state-0 image is already
    // loaded, so its size can size the link.
    ButtonProperties* props = CreateRibbonButtonProperties(imageId, text, id, toggle, tipTitle, tipText);
    const int width = props->pImage[0]->GetWidth(), height = props->pImage[0]->GetHeight();
    props->nLayout = LayoutImageStretched;
    props->nWidth = width;
    props->nHeight = height;
    // The highlight becomes a one-pixel line under the link.
    props->pBackgroundRect[0] = new V2OR::Rect{0, 17, width, 18};
    *props->pContentOffset[1] = V2OR::Point{0, 0};
    props->bNoTooltipWhenPushed = true;
    return props;
}
