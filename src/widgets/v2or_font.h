// V2ORFont, a font of the widget library: the family "Tahoma" at an absolute pixel size,
// regular (400) or bold (700). Its half V2ORFontPrivate owns the Pango description. A
// font touches neither GTK nor the display, so the global fonts are built at load time.
#pragma once

class V2ORFontPrivate;

class V2ORFont {
public:
    // Bold (700) only when `bold` is exactly 1; any other value is regular (400).
    V2ORFont(int pixelSize, int bold);
    virtual ~V2ORFont();
    V2ORFont(const V2ORFont&) = delete;
    V2ORFont& operator=(const V2ORFont&) = delete;

    V2ORFontPrivate* get() const;

private:
    V2ORFontPrivate* m_pImpl;
};
