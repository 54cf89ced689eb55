/*
 * Owns one heap style sheet, made with the defaults and deleted with the style.
 */
#include "widgets/v2or_style.h"

#include "widgets/v2or_global_fonts.h"

V2ORStyle::V2ORStyle()
    : m_pStyleSheet(new V2ORStyleSheet{&gG2Font, 0xFF505050, true, static_cast<V2OR::TextFlags>(0)})
{
}

V2ORStyle::~V2ORStyle()
{
    delete m_pStyleSheet;
}
