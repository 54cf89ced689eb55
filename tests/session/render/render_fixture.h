// A screen renderer over a recording canvas, with helpers to make a format, write the
// screen image and read the display bitmap back.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "../support/render_doubles.h"
#include "session/render/rc_image_renderer.h"
#include "toolkit/bitmap.h"

namespace session_test {

using Rgb = std::array<int, 3>;

class ScreenRendererTest : public ::testing::Test {
protected:
    // The canvas maps its points through this renderer, as a canvas that shows it does.
    ScreenRendererTest() { canvas.renderer = &renderer; }
    // The screen image's memory, or null; with the bitmap lock held as the screen-image
    // handlers hold it.
    unsigned char* MakeFormat(const std::vector<uint8_t>& header)
    {
        RendererBitmapLock lock(renderer);
        return renderer.CreateBitmap(header.data(), static_cast<DWORD>(header.size()));
    }
    // The display pixel at column x, buffer row y (rows from the bottom).
    Rgb DisplayPixel(int x, int y)
    {
        RendererBitmapLock lock(renderer);
        const Toolkit::Color c = renderer.GetDisplayBitmap()->getPixel(x, y);
        return Rgb{c.red, c.green, c.blue};
    }
    // Fills the display bitmap with one byte, to see what a conversion wrote.
    void FillDisplay(unsigned char value)
    {
        RendererBitmapLock lock(renderer);
        Toolkit::Bitmap* display = renderer.GetDisplayBitmap();
        std::memset(
            display->getPointer(), value, static_cast<size_t>(display->getBytesPerLine()) * display->getHeight());
    }
    void RenderAll()
    {
        const Toolkit::Rect all{0, 0, renderer.GetBmpWidth(), renderer.GetBmpHeight()};
        renderer.RenderScreen(&all);
    }

    RecordingCanvas canvas;
    CRCImageRenderer renderer{&canvas};
};

}  // namespace session_test
