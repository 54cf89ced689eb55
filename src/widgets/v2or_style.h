// The style that newly built controls copy: V2ORStyleSheet is the record (font, text
// colour, whether buttons and check boxes draw their backgrounds, text flags) and
// V2ORStyle holds a UI context's current one. Builders change the current sheet before
// they create each control; a control copies it at construction, so a change affects
// only controls made later.
#pragma once

#include <cstdint>

#include "widgets/v2or_types.h"

class V2ORFont;

struct V2ORStyleSheet {
    V2ORFont* m_pFont;  // not owned
    V2ORColor m_nTextColor;
    bool m_bDrawBackground;
    V2OR::TextFlags m_eTextFlags;
};

class V2ORStyle {
public:
    // A sheet of gG2Font, colour 0xFF505050, backgrounds drawn, no text flags.
    V2ORStyle();
    ~V2ORStyle();
    V2ORStyle(const V2ORStyle&) = delete;
    V2ORStyle& operator=(const V2ORStyle&) = delete;

    V2ORStyleSheet* GetStyleSheet() const { return m_pStyleSheet; }

private:
    V2ORStyleSheet* m_pStyleSheet;
};
