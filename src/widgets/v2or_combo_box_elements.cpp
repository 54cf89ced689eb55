/*
 * Implements the two element kinds of the combo box. A list entry is sized from its text, renders
 * that text once at construction, and reports its item number to its owner when pressed. A display
 * copies an entry's text and size, takes the free width as a flexible element and renders only in
 * Resize. Both draw a prerendered text image in DrawSelfBackground.
 */
#include "widgets/v2or_combo_box_elements.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

constexpr unsigned kHoverImage = 271;
// Left, single line: how an entry is measured.
constexpr auto kMeasureFlags = static_cast<V2OR::TextFlags>(129);
// Left, vertically centred, single line: how it is drawn.
constexpr auto kEntryFlags = static_cast<V2OR::TextFlags>(161);
// The entry's flags and bit 0x100, which the text layout does not use.
constexpr auto kDisplayFlags = static_cast<V2OR::TextFlags>(417);

V2OR::Size MeasureEntry(const wchar_t* text)
{
    return V2ORTextImage::CalcRequiredSize(text, &gG2Font, kMeasureFlags);
}

}  // namespace

// The text is measured twice, once for the width and once for the height; the text image is
// rendered here at that measured size and never rebuilt.
V2ORComboBoxListElement::V2ORComboBoxListElement(V2ORInstanceGlobalData* data, const wchar_t* text, int item,
                                                 IG2UIControlCommandTarget* owner)
    : V2ORControl(data, Leaf, MeasureEntry(text).width, MeasureEntry(text).height, 0, 0, 0, 0, 0, nullptr, nullptr,
                  new V2ORLayoutElementPrivate()),
      m_text(text ? text : L""),
      m_pTextImage(new V2ORTextImage(&gG2Font, m_text.c_str(), -1, m_nWidth, m_nHeight, kEntryFlags,
                                     m_pStyleSheet->m_nTextColor)),
      m_pHoverImage(new V2ORImage(data, kHoverImage, false, 0, 0)),
      m_nItem(item),
      m_pOwner(owner)
{
    m_bPassive = false;
}

V2ORComboBoxListElement::~V2ORComboBoxListElement()
{
    delete m_pTextImage;
    delete m_pHoverImage;
}

void V2ORComboBoxListElement::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (m_bMouseOver)
        m_pHoverImage->AlphaBlend(device, rect.left, rect.top, m_nActualWidth, m_nActualHeight, 255);
    m_pTextImage->Draw(device, rect.left, rect.top);
}

bool V2ORComboBoxListElement::OnLButtonDown(unsigned long, int, int)
{
    if (m_pOwner)
        m_pOwner->ControlEventHandler(static_cast<unsigned>(m_nItem), ControlEventPushed, 0, 0);
    return false;
}

V2ORComboBoxStatic::V2ORComboBoxStatic(V2ORInstanceGlobalData* data, const wchar_t* text, int width, int height)
    : V2ORControl(data, Leaf, width, height, 0, 0, 0, 0, 0, nullptr, nullptr, new V2ORLayoutElementPrivate()),
      m_text(text ? text : L"")
{
    // Flexible, so the combo's layout can give it a width other than the entry's.
    m_bFlexible = true;
}

// Copies text and measured size only; the entry pointer is not kept, so the entry may be deleted
// afterwards.
V2ORComboBoxStatic::V2ORComboBoxStatic(V2ORInstanceGlobalData* data, V2ORComboBoxListElement* entry)
    : V2ORComboBoxStatic(data, entry->m_text.c_str(), entry->m_nWidth, entry->m_nHeight)
{
}

V2ORComboBoxStatic::~V2ORComboBoxStatic()
{
    delete m_pTextImage;
}

void V2ORComboBoxStatic::DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect)
{
    if (m_pTextImage)
        m_pTextImage->Draw(device, rect.left, rect.top);
}

void V2ORComboBoxStatic::Resize()
{
    // Each Resize renders anew at the current actual size; at zero width or height nothing is
    // drawn until the next one.
    Clear();
    if (m_nActualWidth > 0 && m_nActualHeight > 0)
        m_pTextImage = new V2ORTextImage(&gG2Font, m_text.c_str(), -1, m_nActualWidth, m_nActualHeight,
                                         kDisplayFlags, m_pStyleSheet->m_nTextColor);
}

void V2ORComboBoxStatic::Clear()
{
    // Nulled so that the destructor and a later Resize do not delete it twice.
    delete m_pTextImage;
    m_pTextImage = nullptr;
}
