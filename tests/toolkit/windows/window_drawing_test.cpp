// What a window draws, read back from the X server (import) and compared with pixels
// the test computes itself (compare -metric AE): fills, flipped and scaled blits, the
// highlight, the clip region, sources partly outside their bitmap and empty sizes. Only
// the bilinear areas get a colour tolerance.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/gtk/bitmap_private.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::CaptureWindow;
using toolkit_test::DifferingPixels;
using toolkit_test::MainWindowHost;
using toolkit_test::Settle;
using toolkit_test::TempFolder;
using Toolkit::Color;
using Toolkit::Rect;

constexpr int kWidth = 300;
constexpr int kHeight = 200;
constexpr int kBitmapWidth = 40;
constexpr int kBitmapHeight = 30;

struct Rgb {
    guchar red, green, blue;
};

// The test bitmap: every pixel different.
Rgb Pattern(int x, int y)
{
    return {static_cast<guchar>(x * 6), static_cast<guchar>(y * 8), static_cast<guchar>(255 - (x + y) * 3)};
}

GdkPixbuf* PixbufOf(const Toolkit::Bitmap& bitmap)
{
    return *bitmap.get();
}

// An RGB image of the window's size, white, with the drawing operations done in plain
// code on its pixels.
class ExpectedImage {
public:
    ExpectedImage() : m_pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight))
    {
        gdk_pixbuf_fill(m_pixbuf, 0xFFFFFFFF);
    }
    ~ExpectedImage() { g_object_unref(m_pixbuf); }

    Rgb get(int x, int y) const
    {
        const guchar* pixel = at(x, y);
        return {pixel[0], pixel[1], pixel[2]};
    }
    void set(int x, int y, Rgb colour)
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return;
        guchar* pixel = at(x, y);
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
    }
    void fill(int x, int y, int width, int height, Rgb colour,
              const std::function<bool(int, int)>& clipped = [](int, int) { return false; })
    {
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column)
                if (!clipped(column, row))
                    set(column, row, colour);
    }
    // Pixels of a source image: destination (dx + i, dy + j) takes source(i, j) where
    // the source function answers one.
    void copy(int dx, int dy, int width, int height, const std::function<bool(int, int, Rgb*)>& source)
    {
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                Rgb colour;
                if (source(i, j, &colour))
                    set(dx + i, dy + j, colour);
            }
    }
    // Blends the highlight (0, 170, 255 at alpha 128) over the area, as the X server's
    // RENDER "over" does.
    void highlight(int x, int y, int width, int height)
    {
        auto blend = [](guchar source, guchar destination) {
            const int premultiplied = (source * 128 + 127) / 255;
            return static_cast<guchar>(premultiplied + (destination * (255 - 128) + 127) / 255);
        };
        for (int row = y; row < y + height; ++row)
            for (int column = x; column < x + width; ++column) {
                const Rgb old = get(column, row);
                set(column, row, {blend(0, old.red), blend(170, old.green), blend(255, old.blue)});
            }
    }
    bool save(const std::string& path) const { return gdk_pixbuf_save(m_pixbuf, path.c_str(), "png", nullptr, nullptr); }
    GdkPixbuf* pixbuf() const { return m_pixbuf; }

private:
    guchar* at(int x, int y) const
    {
        return gdk_pixbuf_get_pixels(m_pixbuf) + y * gdk_pixbuf_get_rowstride(m_pixbuf) +
               x * gdk_pixbuf_get_n_channels(m_pixbuf);
    }

    GdkPixbuf* m_pixbuf;
};

Rgb PixelOf(GdkPixbuf* pixbuf, int x, int y)
{
    const guchar* pixel =
        gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * gdk_pixbuf_get_n_channels(pixbuf);
    return {pixel[0], pixel[1], pixel[2]};
}

// Paints the whole scene on every expose.
class ScenePainter : public Toolkit::MessageListener {
public:
    ScenePainter(Toolkit::Window& window, const Toolkit::Bitmap& bitmap) : m_window(window), m_bitmap(bitmap) {}

    bool onPaint(Rect*) override
    {
        Toolkit::Window& w = m_window;
        const Toolkit::Bitmap* b = &m_bitmap;
        w.initClipRegion();
        w.setClipRegion();
        // A paint may come more than once: the highlight must blend over the same pixels.
        w.fillRectangle(0, 0, kWidth, kHeight, Color{0, 255, 255, 255});
        w.fillRectangle(10, 10, 50, 40, Color{0, 200, 30, 40});
        w.FillSolidRect(nullptr, 170, 70, 40, 40, 0xFF3311);  // blue 0xFF, green 0x33, red 0x11
        // Flipped: the whole bitmap, then a part of it.
        w.mirrorBlit(70, 10, kBitmapWidth, kBitmapHeight, 0, 0, b);
        w.mirrorBlit(120, 10, 20, 10, 5, 3, b);
        // Same size, then scaled (bilinear).
        w.stretchBlit(10, 60, kBitmapWidth, kBitmapHeight, 0, 0, kBitmapWidth, kBitmapHeight, b);
        w.stretchBlit(60, 60, 80, 60, 0, 0, kBitmapWidth, kBitmapHeight, b);
        w.highlightArea(150, 60, 40, 30);
        // An excluded rect keeps what was there; an intersection keeps only its inside.
        w.initClipRegion();
        w.excludeClipRect(Rect{230, 10, 250, 30});
        w.setClipRegion();
        w.fillRectangle(220, 0, 40, 40, Color{0, 255, 0, 0});
        w.initClipRegion();
        w.intersectClipRect(Rect{265, 0, 280, 20});
        w.setClipRegion();
        w.fillRectangle(260, 0, 40, 40, Color{0, 0, 160, 0});
        w.ExcludeClipRect(nullptr, 0, 0, kWidth, kHeight);  // the Win32 alias changes nothing
        w.initClipRegion();
        w.setClipRegion();
        // Sources partly outside the bitmap, and a destination partly outside the window.
        w.mirrorBlit(10, 110, 60, 50, -10, -5, b);
        w.stretchBlit(100, 110, 50, 40, 20, 10, 50, 40, b);
        w.stretchBlit(160, 110, 100, 80, 20, 15, 50, 40, b);
        w.mirrorBlit(-10, 165, kBitmapWidth, kBitmapHeight, 0, 0, b);
        // Empty and negative sizes draw nothing.
        w.fillRectangle(40, 170, 0, 20, Color{0, 0, 0, 0});
        w.fillRectangle(40, 170, -5, 20, Color{0, 0, 0, 0});
        w.highlightArea(40, 170, 10, 0);
        w.mirrorBlit(40, 170, -1, 10, 0, 0, b);
        w.stretchBlit(40, 170, 0, 10, 0, 0, 10, 10, b);
        w.stretchBlit(40, 170, 10, 10, 0, 0, 0, 10, b);
        w.mirrorBlit(40, 170, 10, 10, 0, 0, nullptr);
        w.stretchBlit(40, 170, 10, 10, 0, 0, 10, 10, nullptr);
        w.mirrorBlit(40, 170, 10, 10, kBitmapWidth, 0, b);  // entirely outside
        ++paints;
        return true;
    }

    int paints = 0;

private:
    Toolkit::Window& m_window;
    const Toolkit::Bitmap& m_bitmap;
};

// The bilinear areas: the whole scaled blit and the inside part of the clipped one.
const Rect kScaledArea = {60, 60, 140, 120};
const Rect kClippedScaledArea = {160, 110, 200, 140};

void ExpectScene(ExpectedImage& expected, const Toolkit::Bitmap& bitmap)
{
    GdkPixbuf* source = PixbufOf(bitmap);
    auto flipped = [&](int x, int y, Rgb* colour) {
        if (x < 0 || y < 0 || x >= kBitmapWidth || y >= kBitmapHeight)
            return false;
        *colour = Pattern(x, kBitmapHeight - 1 - y);
        return true;
    };
    auto straight = [&](int x, int y, Rgb* colour) {
        if (x < 0 || y < 0 || x >= kBitmapWidth || y >= kBitmapHeight)
            return false;
        *colour = Pattern(x, y);
        return true;
    };
    expected.fill(10, 10, 50, 40, {200, 30, 40});
    expected.fill(170, 70, 40, 40, {0x11, 0x33, 0xFF});
    expected.copy(70, 10, kBitmapWidth, kBitmapHeight, flipped);
    expected.copy(120, 10, 20, 10, [&](int i, int j, Rgb* c) { return flipped(5 + i, 3 + j, c); });
    expected.copy(10, 60, kBitmapWidth, kBitmapHeight, straight);
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, 80, 60, GDK_INTERP_BILINEAR);
    expected.copy(60, 60, 80, 60, [&](int i, int j, Rgb* c) { return *c = PixelOf(scaled, i, j), true; });
    g_object_unref(scaled);
    expected.highlight(150, 60, 40, 30);
    expected.fill(220, 0, 40, 40, {255, 0, 0}, [](int x, int y) { return x >= 230 && x < 250 && y >= 10 && y < 30; });
    expected.fill(265, 0, 15, 20, {0, 160, 0});
    expected.copy(10, 110, 60, 50, [&](int i, int j, Rgb* c) { return flipped(i - 10, j - 5, c); });
    expected.copy(100, 110, 50, 40, [&](int i, int j, Rgb* c) { return straight(20 + i, 10 + j, c); });
    GdkPixbuf* inside = gdk_pixbuf_new_subpixbuf(source, 20, 15, 20, 15);
    GdkPixbuf* insideScaled = gdk_pixbuf_scale_simple(inside, 40, 30, GDK_INTERP_BILINEAR);
    expected.copy(160, 110, 40, 30, [&](int i, int j, Rgb* c) { return *c = PixelOf(insideScaled, i, j), true; });
    g_object_unref(insideScaled);
    g_object_unref(inside);
    expected.copy(-10, 165, kBitmapWidth, kBitmapHeight, flipped);
}

// Paints both bilinear areas black in an image file, so the rest compares exactly.
bool MaskScaledAreas(const std::string& path)
{
    GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!image)
        return false;
    for (const Rect& area : {kScaledArea, kClippedScaledArea}) {
        GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(image, area.left, area.top, area.width(), area.height());
        gdk_pixbuf_fill(part, 0x000000FF);
        g_object_unref(part);
    }
    const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(image);
    return saved;
}

TEST(WindowDrawing, SceneMatchesThePixelsComputedByTheTest)
{
    MainWindowHost host(kWidth + 20, kHeight + 20);
    Toolkit::Bitmap bitmap(kBitmapWidth, kBitmapHeight, 24);
    for (int y = 0; y < kBitmapHeight; ++y)
        for (int x = 0; x < kBitmapWidth; ++x) {
            const Rgb colour = Pattern(x, y);
            unsigned char* pixel = bitmap.getPointer() + y * bitmap.getBytesPerLine() + x * 3;
            pixel[0] = colour.red;
            pixel[1] = colour.green;
            pixel[2] = colour.blue;
        }
    Toolkit::Window window(new Toolkit::WindowPrivate(nullptr));
    host.mainWindow.addWindow(&window);
    ScenePainter painter(window, bitmap);
    window.registerListener(&painter, false);
    ASSERT_TRUE(window.create(0, 0, kWidth, kHeight));
    ASSERT_TRUE(toolkit_test::RunLoopUntil([&] { return painter.paints > 0; }));
    Settle(200);

    TempFolder folder;
    const std::string actual = folder.file("actual.png");
    const std::string expectedPath = folder.file("expected.png");
    ASSERT_TRUE(CaptureWindow(GDK_WINDOW_XID(gtk_widget_get_window(window.get())), actual));
    ExpectedImage expected;
    ExpectScene(expected, bitmap);
    ASSERT_TRUE(expected.save(expectedPath));

    // The bilinear areas within a small colour distance, all of them.
    EXPECT_EQ(DifferingPixels(actual, expectedPath, kScaledArea, 1.0), 0);
    EXPECT_EQ(DifferingPixels(actual, expectedPath, kClippedScaledArea, 3.0), 0);
    // Everything else exactly.
    ASSERT_TRUE(MaskScaledAreas(actual));
    ASSERT_TRUE(MaskScaledAreas(expectedPath));
    EXPECT_EQ(DifferingPixels(actual, expectedPath, Rect{0, 0, kWidth, kHeight}), 0);
    window.destroy();
}

}  // namespace
