// The background of the notification windows (the message windows, the inactivity window
// and the history window): a one-pixel frame, a header band over a frame-coloured line
// at row 29, and the light body colour below, in an RGBA image that is painted once per
// size and drawn whole onto the window's back buffer. GUI thread only.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

class V2ORLayoutWindowPrivate;

namespace notification_background {

inline constexpr uint32_t kFrame = 0x797778;  // 121, 119, 120
inline constexpr uint32_t kBand = 0xD2D0D1;   // 210, 208, 209
inline constexpr uint32_t kBody = 0xEBEBEB;   // 235, 235, 235
inline constexpr int kBandLine = 29;

// The colour (0xRRGGBB) of pixel (x, y) of a width x height background with the three
// extra rows: the frame on the border, on row 29 and on the rows; the band above row 29
// and strictly between row2 and row3; the body elsewhere.
uint32_t ColourAt(int x, int y, int width, int height, int row1, int row2, int row3);

// Writes the background into the image (8 bits a channel, 3 or 4 channels, alpha 255).
void Paint(GdkPixbuf* image, int row1, int row2, int row3);

}  // namespace notification_background

// The painted image of one window, kept until its size or rows change.
class NotificationBackground {
public:
    NotificationBackground() = default;
    ~NotificationBackground();
    NotificationBackground(const NotificationBackground&) = delete;
    NotificationBackground& operator=(const NotificationBackground&) = delete;

    // Draws the background onto the half's back buffer at its origin and invalidates the
    // window; nothing while the half has no widget or no back buffer. The image is no
    // larger than the back buffer: what lies beyond it is never shown.
    void DrawOnto(V2ORLayoutWindowPrivate& half, int width, int height, int row1, int row2, int row3);
    // The image as last painted (null before the first draw).
    GdkPixbuf* Image() const { return m_pImage; }

private:
    GdkPixbuf* m_pImage = nullptr;  // one reference
    int m_rows[3] = {};
};
