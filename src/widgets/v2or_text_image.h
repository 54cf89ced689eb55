// V2ORTextImage, a text laid out once in a font, colour and box, then measured and drawn
// (as often as wanted) on a device. Text is plain, never markup. Its half
// V2ORTextImagePrivate holds the Pango layout. GUI thread only.
#pragma once

#include "widgets/v2or_types.h"

class V2ORDevice;
class V2ORFont;
class V2ORTextImagePrivate;

class V2ORTextImage {
public:
    // Lays the text out wrapped at boxWidth (see V2OR::TextFlags) in the colour's red,
    // green and blue (its alpha byte is ignored: text is opaque). The device and the
    // length are not used: the text runs to its terminator.
    V2ORTextImage(V2ORDevice* device, V2ORFont* font, const wchar_t* text, int length, int boxWidth, int boxHeight,
                  V2OR::TextFlags flags, unsigned long colour);
    V2ORTextImage(V2ORFont* font, const wchar_t* text, int length, int boxWidth, int boxHeight, V2OR::TextFlags flags,
                  unsigned long colour);
    virtual ~V2ORTextImage();
    V2ORTextImage(const V2ORTextImage&) = delete;
    V2ORTextImage& operator=(const V2ORTextImage&) = delete;

    // Draws with the box's top-left corner at (x, y) and asks for the box's repaint.
    void Draw(V2ORDevice* device, int x, int y);
    // The laid-out text's pixel size.
    int Width() const;
    int Height() const;
    // The box given at construction.
    int ImgWidth() const;
    int ImgHeight() const;
    void SetAlpha(unsigned char) {}
    V2ORTextImagePrivate* getImpl() const { return m_pImpl; }

    // The size of the text laid out without a width limit (an empty text is 0 wide).
    static V2OR::Size CalcRequiredSize(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags);
    // The height of the text wrapped at `width`, at least 1.
    static int CalcRequiredHeight(const wchar_t* text, V2ORFont* font, V2OR::TextFlags flags, int width);

private:
    V2ORTextImagePrivate* m_pImpl;
};
