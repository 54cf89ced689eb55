// V2ORFontPrivate, the Pango half of V2ORFont: one owned PangoFontDescription. Pango
// descriptions need no display and no GUI thread.
#pragma once

#include <pango/pango.h>

class V2ORFontPrivate {
public:
    V2ORFontPrivate(int pixelSize, int bold);
    ~V2ORFontPrivate();
    V2ORFontPrivate(const V2ORFontPrivate&) = delete;
    V2ORFontPrivate& operator=(const V2ORFontPrivate&) = delete;

    operator PangoFontDescription*() const { return m_pDescription; }

private:
    PangoFontDescription* m_pDescription;
};
