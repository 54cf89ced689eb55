// Xrgb pictures on a window: blitted as their RGB twins are (read back from the X
// server), drawn only once the paint's listeners have returned and counted once per
// paint, through an expose or painted at once on a repaint request; damage painted
// rectangle by rectangle where the window asks for it; repaint requests made while one
// is queued joined to it, and painted at once (without an expose) where the window asks
// for it and can be seen; the content frames a paint noted, published with its picture.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/gtk/pixel_transfer.h"
#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/window.h"
#include "../window_test_support.h"

namespace {

using toolkit_test::CaptureWindow;
using toolkit_test::DifferingPixels;
using toolkit_test::MainWindowHost;
using toolkit_test::RecordingWindowListener;
using toolkit_test::RunLoopUntil;
using toolkit_test::SettleUntilIdle;
using toolkit_test::TempFolder;
using Toolkit::Rect;
using Toolkit::WindowPrivate;

constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 200;
// Large enough that the whole of it goes through shared memory, parts of it not.
constexpr int kLargeBitmapWidth = 200;
constexpr int kLargeBitmapHeight = 180;
static_assert(kLargeBitmapWidth * kLargeBitmapHeight >= Toolkit::PixelTransfer::kSharedFrom);

// Red, green, blue of (x, y).
uint32_t PatternRgb(int x, int y)
{
    return static_cast<uint32_t>(x * 6 & 0xFF) << 16 | static_cast<uint32_t>(y * 8 & 0xFF) << 8 |
           static_cast<uint32_t>((255 - (x + y) * 3) & 0xFF);
}

void FillPattern(Toolkit::Bitmap& bitmap)
{
    for (int y = 0; y < kLargeBitmapHeight; ++y)
        for (int x = 0; x < kLargeBitmapWidth; ++x) {
            unsigned char* at = bitmap.getPointer() + y * bitmap.getBytesPerLine() + x * bitmap.getBytesPerPixel();
            const uint32_t rgb = PatternRgb(x, y);
            if (bitmap.getFormat() == Toolkit::PixelFormat::Xrgb) {
                std::memcpy(at, &rgb, sizeof rgb);
            } else {
                at[0] = static_cast<unsigned char>(rgb >> 16);
                at[1] = static_cast<unsigned char>(rgb >> 8);
                at[2] = static_cast<unsigned char>(rgb);
            }
        }
}

// Blits of every kind an Xrgb bitmap takes, with a clip; `drawnInside` notes whether the
// first blit's pixels were on the server while the listener still ran.
class BlitPainter : public Toolkit::MessageListener {
public:
    BlitPainter(Toolkit::Window& window, const Toolkit::Bitmap& bitmap) : m_window(window), m_bitmap(bitmap) {}

    bool onPaint(Rect*) override
    {
        Toolkit::Window& w = m_window;
        const Toolkit::Bitmap* b = &m_bitmap;
        w.initClipRegion();
        w.setClipRegion();
        w.fillRectangle(0, 0, kWindowWidth, kWindowHeight, Toolkit::Color{0, 255, 255, 255});
        w.mirrorBlit(70, 10, kLargeBitmapWidth, kLargeBitmapHeight, 0, 0, b);
        drawnInside = ServerPixel(70, 10) != 0xFFFFFF;
        // Small areas, some over the first one (it is drawn first), one clipped.
        w.mirrorBlit(5, 5, 20, 10, 5, 3, b);
        w.stretchBlit(10, 60, 40, 30, 0, 0, 40, 30, b);
        w.initClipRegion();
        w.excludeClipRect(Rect{170, 70, 190, 80});
        w.setClipRegion();
        w.mirrorBlit(160, 60, 40, 30, 0, 0, b);
        w.initClipRegion();
        w.setClipRegion();
        // Partly outside the bitmap and the window, and an overlapping second blit.
        w.mirrorBlit(10, 110, 60, 50, -10, -5, b);
        w.mirrorBlit(-10, 165, 40, 30, 0, 0, b);
        w.mirrorBlit(20, 120, 10, 10, 0, 0, b);
        ++paints;
        return true;
    }

    // The pixel at (x, y) of the window as the server has it now (0xRRGGBB).
    uint32_t ServerPixel(int x, int y)
    {
        GdkWindow* drawing = gtk_layout_get_bin_window(GTK_LAYOUT(m_window.get()));
        gdk_display_sync(gdk_drawable_get_display(GDK_DRAWABLE(drawing)));
        GdkPixbuf* pixel = gdk_pixbuf_get_from_drawable(nullptr, GDK_DRAWABLE(drawing), nullptr, x, y, 0, 0, 1, 1);
        const guchar* p = gdk_pixbuf_get_pixels(pixel);
        const uint32_t rgb = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
        g_object_unref(pixel);
        return rgb;
    }

    int paints = 0;
    bool drawnInside = false;

private:
    Toolkit::Window& m_window;
    const Toolkit::Bitmap& m_bitmap;
};

// Paints the scene with the bitmap (again after the first expose: through an expose, or
// painted at once on a worker's repaint request) and captures the window; the picture
// count's rise.
uint64_t PaintScene(const Toolkit::Bitmap& bitmap, const std::string& path, bool* drawnInside, bool onRequest = false)
{
    MainWindowHost host(kWindowWidth + 20, kWindowHeight + 20);
    Toolkit::Window window(new WindowPrivate(nullptr));
    host.mainWindow.addWindow(&window);
    BlitPainter painter(window, bitmap);
    window.registerListener(&painter, false);
    window.setPaintsOnRequest(onRequest);
    EXPECT_TRUE(window.create(0, 0, kWindowWidth, kWindowHeight));
    EXPECT_TRUE(RunLoopUntil([&] { return painter.paints > 0; }));
    EXPECT_TRUE(SettleUntilIdle());
    const Toolkit::PictureCount before = window.getPictureCount();
    const uint64_t atOnce = WindowPrivate::repaintCounts().atOnce;
    const int paints = painter.paints;
    if (onRequest) {
        std::thread([&] {
            const Rect whole{0, 0, kWindowWidth, kWindowHeight};
            window.update(&whole);
        }).join();
    } else {
        window.redraw();
    }
    EXPECT_TRUE(RunLoopUntil([&] { return painter.paints > paints; }));
    EXPECT_EQ(WindowPrivate::repaintCounts().atOnce, atOnce + (onRequest ? 1u : 0u));
    EXPECT_TRUE(SettleUntilIdle());
    const uint64_t pictures = window.getPictureCount().pictures - before.pictures;
    EXPECT_TRUE(CaptureWindow(GDK_WINDOW_XID(gtk_widget_get_window(window.get())), path));
    *drawnInside = painter.drawnInside;
    window.destroy();
    return pictures;
}

TEST(WindowPixels, XrgbBlitsDrawWhatTheirRgbTwinsDrawOnceTheExposeIsOver)
{
    Toolkit::Bitmap rgb(kLargeBitmapWidth, kLargeBitmapHeight, 24);
    Toolkit::Bitmap xrgb(kLargeBitmapWidth, kLargeBitmapHeight, Toolkit::PixelFormat::Xrgb);
    FillPattern(rgb);
    FillPattern(xrgb);
    TempFolder folder;
    bool drawnInside = false;
    const uint64_t rgbPictures = PaintScene(rgb, folder.file("rgb.png"), &drawnInside);
    EXPECT_EQ(rgbPictures, 0u);  // pixbufs are no pictures
    EXPECT_TRUE(drawnInside);
    const uint64_t pictures = PaintScene(xrgb, folder.file("xrgb.png"), &drawnInside);
    // Every blit of the expose waited for its end, and they count as one picture.
    EXPECT_FALSE(drawnInside);
    EXPECT_EQ(pictures, 1u);
    EXPECT_EQ(DifferingPixels(folder.file("xrgb.png"), folder.file("rgb.png"), Rect{0, 0, kWindowWidth, kWindowHeight}), 0);
    // The same painted at once on a repaint request, without an expose.
    EXPECT_EQ(PaintScene(xrgb, folder.file("request.png"), &drawnInside, true), 1u);
    EXPECT_FALSE(drawnInside);
    EXPECT_EQ(DifferingPixels(folder.file("request.png"), folder.file("rgb.png"), Rect{0, 0, kWindowWidth, kWindowHeight}), 0);
}

// Notes content frames while it paints an Xrgb square over the area (or, when told to,
// draws no picture).
class FramePainter : public Toolkit::MessageListener {
public:
    FramePainter(Toolkit::Window& window, const Toolkit::Bitmap& bitmap) : m_window(window), m_bitmap(bitmap) {}
    bool onPaint(Rect* area) override
    {
        m_window.notePictureFrames(frames);
        areas.push_back(std::to_string(area->left) + "," + std::to_string(area->top) + "," +
                        std::to_string(area->right) + "," + std::to_string(area->bottom));
        if (drawPicture)
            m_window.stretchBlit(area->left, area->top, 10, 10, 0, 0, 10, 10, &m_bitmap);
        ++paints;
        return true;
    }
    uint64_t frames = 0;
    bool drawPicture = true;
    int paints = 0;
    std::vector<std::string> areas;

private:
    Toolkit::Window& m_window;
    const Toolkit::Bitmap& m_bitmap;
};

TEST(WindowPixels, RequestsPaintAtOnceWhileTheWindowIsSeenAndPicturesPublishTheirFrames)
{
    MainWindowHost host(kWindowWidth + 20, kWindowHeight + 20);
    Toolkit::Bitmap bitmap(kLargeBitmapWidth, kLargeBitmapHeight, Toolkit::PixelFormat::Xrgb);
    FillPattern(bitmap);
    Toolkit::Window window(new WindowPrivate(nullptr));
    host.mainWindow.addWindow(&window);
    FramePainter painter(window, bitmap);
    window.registerListener(&painter, false);
    window.setPaintsRectangles(true);
    window.setPaintsOnRequest(true);
    ASSERT_TRUE(window.create(0, 0, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(RunLoopUntil([&] { return painter.paints > 0; }));
    EXPECT_TRUE(SettleUntilIdle());
    const auto request = [&](std::vector<Rect> areas) {
        std::thread([&] {
            for (const Rect& area : areas)
                window.update(&area);
        }).join();
    };
    const auto paintsAfter = [&](int paints) { return RunLoopUntil([&] { return painter.paints >= paints; }); };

    // Requests made before the loop turns: one call, the areas painted at once, each
    // its own paint; an area outside the window is dropped; areas that overlap come as
    // their region's pieces.
    uint64_t atOnce = WindowPrivate::repaintCounts().atOnce;
    int paints = painter.paints;
    painter.frames = 3;
    painter.areas.clear();
    request({{10, 10, 20, 20}, {100, 50, 120, 60}, {500, 500, 520, 520}});
    ASSERT_TRUE(paintsAfter(paints + 2));
    EXPECT_EQ(WindowPrivate::repaintCounts().atOnce, atOnce + 1);
    EXPECT_EQ(painter.areas, (std::vector<std::string>{"10,10,20,20", "100,50,120,60"}));
    painter.areas.clear();
    request({{10, 10, 20, 20}, {15, 15, 30, 25}});
    ASSERT_TRUE(paintsAfter(paints + 5));
    EXPECT_EQ(painter.areas, (std::vector<std::string>{"10,10,20,15", "10,15,30,20", "15,20,30,25"}));
    EXPECT_EQ(WindowPrivate::repaintCounts().atOnce, atOnce + 2);
    Toolkit::PictureCount count = window.getPictureCount();
    EXPECT_EQ(count.frames, 3u);
    EXPECT_GT(count.framesMs, 0u);
    EXPECT_LE(count.framesMs, count.lastMs);

    // Frames noted by a paint that draws no picture wait for one that does.
    painter.frames = 5;
    painter.drawPicture = false;
    paints = painter.paints;
    request({{10, 10, 20, 20}});
    ASSERT_TRUE(paintsAfter(paints + 1));
    EXPECT_EQ(window.getPictureCount().frames, 3u);
    painter.drawPicture = true;
    painter.frames = 4;  // a lower note takes nothing back
    paints = painter.paints;
    request({{10, 10, 20, 20}});
    ASSERT_TRUE(paintsAfter(paints + 1));
    EXPECT_EQ(window.getPictureCount().frames, 5u);

    // Hidden: the request waits for the expose that showing the window brings.
    atOnce = WindowPrivate::repaintCounts().atOnce;
    ASSERT_TRUE(window.hide());
    EXPECT_TRUE(SettleUntilIdle());
    paints = painter.paints;
    request({{30, 30, 40, 40}});
    EXPECT_TRUE(SettleUntilIdle());
    EXPECT_EQ(WindowPrivate::repaintCounts().atOnce, atOnce);
    ASSERT_TRUE(window.show());
    ASSERT_TRUE(paintsAfter(paints + 1));
    EXPECT_EQ(WindowPrivate::repaintCounts().atOnce, atOnce);
    window.destroy();
}

TEST(WindowPixels, DamageComesRectangleByRectangleAndRepaintsAreJoined)
{
    MainWindowHost host(kWindowWidth + 20, kWindowHeight + 20);
    for (bool rectangles : {false, true}) {
        SCOPED_TRACE(rectangles ? "rectangles" : "box");
        Toolkit::Window window(new WindowPrivate(nullptr));
        host.mainWindow.addWindow(&window);
        RecordingWindowListener listener;
        window.registerListener(&listener, false);
        window.setPaintsRectangles(rectangles);
        ASSERT_TRUE(window.create(0, 0, kWindowWidth, kWindowHeight));
        ASSERT_TRUE(RunLoopUntil([&] { return listener.count("paint") > 0; }));
        EXPECT_TRUE(SettleUntilIdle());
        listener.events.clear();
        // Two requests from a worker before the GUI loop runs: one idle call.
        const uint64_t queued = WindowPrivate::repaintCounts().queued;
        std::thread([&] {
            const Rect first{10, 10, 20, 30}, second{200, 150, 240, 160};
            window.update(&first);
            window.update(&second);
        }).join();
        EXPECT_EQ(WindowPrivate::repaintCounts().queued, queued + 1);
        ASSERT_TRUE(RunLoopUntil([&] { return listener.count("paint") >= (rectangles ? 2u : 1u); }));
        EXPECT_TRUE(SettleUntilIdle());
        if (rectangles)
            EXPECT_EQ(listener.events, (std::vector<std::string>{"paint(10,10,20,30)", "paint(200,150,240,160)"}));
        else
            EXPECT_EQ(listener.events, std::vector<std::string>{"paint(10,10,240,160)"});
        window.destroy();
    }
}

}  // namespace
