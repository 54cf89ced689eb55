// The "draw" scene: the drawing primitives on one back buffer. A grid of single-line
// text flags and three wrapped texts, framed rectangles (borders 0, 1, 3, all border and
// a transparent fill over stripes), and one image of every kind in colour and grey at
// alpha 255 and 128 over a checker board.
//
// Elements: text cells 1-9 (rows top, bottom, centre; columns left, right, centre),
// wrapped texts 10-12, rectangles 20-24, image cells 100 + 4 x kind + variant (variant 0
// colour at 255, 1 colour at 128, 2 grey at 255, 3 grey at 128).
#include <algorithm>
#include <functional>
#include <memory>

#include "back_buffer_area.h"
#include "scenes.h"
#include "uidemo_host.h"
#include "widgets/v2or_font.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_rectangle.h"
#include "widgets/v2or_text_image.h"

namespace uidemo {

namespace {

// Default ink for text(); kFrame colours the one-pixel outline that frame() draws with fill 0, the
// same fill as the clear-fill rectangle, so a frame keeps the cell's background.
constexpr V2ORColor kInk = 0xFF303030;
constexpr V2ORColor kFrame = 0xFF8090A0;

// Draws straight into the area's device; the three public calls fill separate regions of the
// buffer, and images advances m_imageTop, so each image row lands below the last.
class DrawScene {
public:
    DrawScene(UiDemoHost& host, BackBufferArea& area) : m_host(host), m_area(area) {}

    void textFlags();
    void rectangles();
    void images();

private:
    // A V2ORTextImage is built for each call and dropped once drawn.
    void text(const wchar_t* text, V2ORFont& font, int x, int y, int width, int height, unsigned flags,
              V2ORColor colour = kInk)
    {
        V2ORTextImage(&font, text, -1, width, height, static_cast<V2OR::TextFlags>(flags), colour)
            .Draw(m_area.device(), x, y);
    }
    void frame(int x, int y, int width, int height)
    {
        V2ORRectangle(width, height, 1, kFrame, 0).Draw(m_area.device(), x, y, 255, false);
    }
    void element(unsigned id, int x, int y, int width, int height)
    {
        m_host.reportElement(id, x, y, width, height);
    }
    void checker(int x, int y, int width, int height);
    void imageRow(int row, const wchar_t* label, int height,
                  const std::function<std::unique_ptr<V2ORImage>(bool grey)>& make, int width);

    UiDemoHost& m_host;
    BackBufferArea& m_area;
    // The first image row starts at y 390, below the images title drawn at y 360 with height 22.
    int m_imageTop = 390;
    V2ORFont m_font{12, 0};
    V2ORFont m_bold{12, 1};
    V2ORFont m_title{16, 1};
    V2ORInstanceGlobalData m_data;
};

void DrawScene::textFlags()
{
    text(L"Text flags (single line)", m_title, 10, 8, 400, 22, 0x88);
    const struct {
        unsigned bits;
        const wchar_t* name;
    } columns[] = {{0x01, L"left 0x01"}, {0x02, L"right 0x02"}, {0x04, L"centre 0x04"}},
      rows[] = {{0x08, L"top 0x08"}, {0x10, L"bottom 0x10"}, {0x20, L"centre 0x20"}};
    // Cell x is 90 + 146 * column and y is 56 + 50 * row, so the bottom-row, right-hand cell sits
    // at (236, 156).
    const int left = 90, top = 56, width = 140, height = 44;
    for (int column = 0; column < 3; ++column)
        text(columns[column].name, m_bold, left + column * (width + 6), top - 18, width, 16, 0x84);
    for (int row = 0; row < 3; ++row) {
        text(rows[row].name, m_bold, 10, top + row * (height + 6), left - 14, height, 0xA0);
        for (int column = 0; column < 3; ++column) {
            const int x = left + column * (width + 6), y = top + row * (height + 6);
            m_area.fill(x, y, width, height, 0xF2F5F8);
            frame(x, y, width, height);
            // 0x80 goes into every single-line cell; for the bottom-row, right-hand cell the flags
            // are 0x80 | 0x02 | 0x10 = 0x92.
            text(L"Tahoma 12", m_font, x, y, width, height, 0x80 | columns[column].bits | rows[row].bits);
            // Ids run row by row, so row 2 (centre) and column 1 (right) give element 8.
            element(1 + row * 3 + column, x, y, width, height);
        }
    }
    // 56 + 3 * 50 + 10 = 216: each wrapped label sits there above a 64-pixel frame at 234, with
    // the text inset 4 pixels left and right and 2 from the top.
    const int wrapTop = top + 3 * (height + 6) + 10;
    const struct {
        unsigned flags;
        const wchar_t* name;
    } wrapped[] = {{97, L"wrap, left 97"}, {98, L"wrap, right 98"}, {100, L"wrap, centre 100"}};
    for (int i = 0; i < 3; ++i) {
        const int x = left + i * (width + 6);
        text(wrapped[i].name, m_bold, x, wrapTop, width, 16, 0x84);
        frame(x, wrapTop + 18, width, 64);
        text(L"A longer text wraps at the box width, word by word.", m_font, x + 4, wrapTop + 20, width - 8, 60,
             wrapped[i].flags, 0xFF1F4E8C);
        element(10 + i, x, wrapTop + 18, width, 64);
    }
}

void DrawScene::rectangles()
{
    // Rectangle i sits at x 560 + 84 * i, so the clear-fill one (i = 4) is at 896; the stripes run
    // from x 888 to 973 and from 8 pixels above its top to 8 below its bottom.
    const int left = 560, top = 56, step = 84;
    text(L"Rectangles", m_title, left, 8, 300, 22, 0x88);
    // Stripes under the transparent fill show that it keeps what lies beneath.
    for (int stripe = 0; stripe < 9; ++stripe)
        m_area.fill(left + 4 * step - 8 + stripe * 10, top - 8, 5, 66, 0xE0A030);
    const struct {
        int border;
        V2ORColor fill;
        const wchar_t* name;
    } cases[] = {{0, 0xFFCC3333, L"border 0"},
                 {1, 0xFF66AA66, L"border 1"},
                 {3, 0xFF6688CC, L"border 3"},
                 {25, 0xFF6688CC, L"border 25"},
                 {2, 0x00000000, L"clear fill"}};
    for (int i = 0; i < 5; ++i) {
        const int x = left + i * step;
        // Every case is 70 by 50 with the same dark border colour; only the border width and the
        // fill change.
        V2ORRectangle(70, 50, cases[i].border, 0xFF202830, cases[i].fill).Draw(m_area.device(), x, top, 255, false);
        text(cases[i].name, m_font, x, top + 60, 70, 16, 0x84);
        element(20 + i, x, top, 70, 50);
    }
}

void DrawScene::checker(int x, int y, int width, int height)
{
    // Tiles of 8 alternate by the parity of (row + column) / 8, and those at the right and bottom
    // edges are cut to what is left; a width of 80 ends in a full tile at column 72.
    for (int row = 0; row < height; row += 8)
        for (int column = 0; column < width; column += 8)
            m_area.fill(x + column, y + row, std::min(8, width - column), std::min(8, height - row),
                        ((row + column) / 8) % 2 ? 0xC8C8C8 : 0xFFFFFF);
}

void DrawScene::imageRow(int row, const wchar_t* label, int height,
                         const std::function<std::unique_ptr<V2ORImage>(bool grey)>& make, int width)
{
    const int top = m_imageTop;
    text(label, m_bold, 10, top, 150, height, 0xA0);
    for (int variant = 0; variant < 4; ++variant) {
        const bool grey = variant >= 2;
        // Variants 0 and 2 blend at 255 and 1 and 3 at 128; variants 2 and 3 use the grey image.
        const unsigned char alpha = variant % 2 ? 128 : 255;
        // Columns start 205 pixels apart, so variant 3 is at x 785; the checker reaches 4 pixels
        // past the image on each side.
        const int x = 170 + variant * 205;
        checker(x - 4, top - 4, width + 8, height + 8);
        // make builds a new image for each variant, which is destroyed after blending.
        make(grey)->AlphaBlend(m_area.device(), x, top, width, height, alpha);
        // In the nine-part row (row 4), variant 3 is element 100 + 16 + 3 = 119.
        element(100 + 4 * row + variant, x, top, width, height);
    }
    // Rows stack with 16 pixels between them, starting at y 390, 470, 505, 543 and 640.
    m_imageTop += height + 16;
}

void DrawScene::images()
{
    text(L"Images: colour 255, colour 128, grey 255, grey 128", m_title, 10, 360, 700, 22, 0x88);
    V2ORInstanceGlobalData* data = &m_data;
    imageRow(0, L"single 248", 64, [&](bool grey) { return std::make_unique<V2ORImage>(data, 248, grey, 0, 0); }, 72);
    imageRow(1, L"three-part", 19,
             [&](bool grey) { return std::make_unique<V2ORImage>(data, 10302, 10304, 10303, 160, 19, grey); }, 160);
    imageRow(2, L"edge-stretched", 22,
             [&](bool grey) {
                 return std::unique_ptr<V2ORImage>(V2ORImage::CreateEdgeStreched(data, 258, 259, 260, 161, 22, grey));
             },
             161);
    imageRow(3, L"five-part", 81,
             [&](bool grey) {
                 return std::make_unique<V2ORImage>(data, 10300, 298, 299, 298, 10301, 17, 81, grey);
             },
             17);
    imageRow(4, L"nine-part", 100,
             [&](bool grey) {
                 return std::make_unique<V2ORImage>(data, 10515, 10516, 10517, 10518, 10519, 10520, 10521, 10522,
                                                    10523, 190, 100, grey);
             },
             190);
}

}  // namespace

bool BuildDrawScene(UiDemoHost& host)
{
    // Drawing happens here at once, not through onReady; the host keeps the area, so its pixmap
    // still holds the picture after the local scene and its fonts are gone.
    auto* area = host.keep(std::make_unique<BackBufferArea>(host.container(), 0, 0, 1000, 740));
    gtk_widget_show(area->widget());
    DrawScene scene(host, *area);
    scene.textFlags();
    scene.rectangles();
    scene.images();
    return true;
}

}  // namespace uidemo
