// The renderer base: component list, component rectangles, and the composition of one
// window rectangle against a window that records blits and clip calls.
#include <gtest/gtest.h>

#include "../support/render_doubles.h"
#include "session/render/image_renderer.h"
#include "toolkit/bitmap.h"

namespace session_test {
namespace {

// A base renderer whose picture is `width` x `height`, with a display bitmap of that size.
class SizedRenderer : public CImageRenderer {
public:
    // Sets the picture size straight into the base renderer's fields. A display bitmap of that
    // size is made only when both sides are positive, so the 0 x 0 renderer below has none. The
    // canvas may be null, as the component-list test passes.
    SizedRenderer(IRenderCanvas* canvas, int width, int height) : CImageRenderer(canvas)
    {
        m_nWidth = width;
        m_nHeight = height;
        if (width > 0 && height > 0)
            m_pDisplay = new Toolkit::Bitmap(width, height, 24);
    }
};

// At zoom 100, ZPos and NZPos return their argument unchanged, negatives included. A fresh
// renderer reports not ready until ReleaseBitmap, and LockBitmap makes it not ready again.
TEST(ImageRenderer, StartsAtZoom100NotReady)
{
    RecordingCanvas canvas;
    SizedRenderer renderer(&canvas, 0, 0);
    EXPECT_FALSE(renderer.IsReady());
    EXPECT_EQ(renderer.GetZoom(), 100);
    EXPECT_EQ(renderer.ZPos(37), 37);
    EXPECT_EQ(renderer.NZPos(-5), -5);
    renderer.ReleaseBitmap();
    EXPECT_TRUE(renderer.IsReady());
    renderer.LockBitmap();
    EXPECT_FALSE(renderer.IsReady());
}

// AddComponent returns the index the new entry takes, and the same component may be listed more
// than once.
TEST(ImageRenderer, ComponentListKeepsOrderAndRemovesTheFirstEntryOnly)
{
    // Components outlive the renderer that lists them.
    RecordingComponent a(0, 0, 1, 1, true), b(0, 0, 1, 1, true);
    SizedRenderer renderer(nullptr, 10, 10);
    EXPECT_EQ(renderer.AddComponent(&a), 0);
    EXPECT_EQ(renderer.AddComponent(&b), 1);
    EXPECT_EQ(renderer.AddComponent(&a), 2);
    // Trace: the list is a, b, a; the first removal leaves b, a; the second leaves b; the third
    // finds no a. So the next add returns index 1, after b.
    renderer.RemoveComponent(&a);
    renderer.RemoveComponent(&a);
    renderer.RemoveComponent(&a);  // absent now: nothing
    EXPECT_EQ(renderer.AddComponent(&a), 1);

    Toolkit::Rect rect;
    // The arguments are left, top, width and height, and GetRect gives right and bottom as 10 + 30
    // = 40 and 20 + 40 = 60.
    RecordingComponent placed(10, 20, 30, 40, false);
    placed.GetRect(&rect);
    EXPECT_EQ(rect, (Toolkit::Rect{10, 20, 40, 60}));
}

struct GetBitsCase {
    const char* name;
    Toolkit::Rect rect;
    int dx;
    int dy;
    std::vector<std::string> expected;
};

// By the traces, a blit lists the clipped rectangle's left, top, width and height, then its corner
// moved by -dx, -dy. Case one: the left rises from 0 to 5 so that corner is not below 0, giving
// width 15 at 0,0. Empty or inverted rectangles record no call at all, not even initClip.
TEST(ImageRenderer, GetBitsClipsToThePictureAndDrawsComponentsFirst)
{
    const GetBitsCase cases[] = {
        {"left of the picture by 5", {0, 0, 20, 10}, 5, 0,
         {"initClip", "setClip", "mirrorBlit(5,0,15,10,0,0)", "initClip"}},
        {"inside, scrolled", {10, 10, 30, 20}, -4, 2,
         {"initClip", "setClip", "mirrorBlit(10,10,20,10,14,8)", "initClip"}},
        {"beyond the right and bottom edges", {90, 40, 120, 70}, 0, 0,
         {"initClip", "setClip", "mirrorBlit(90,40,10,10,90,40)", "initClip"}},
        {"empty", {10, 10, 10, 20}, 0, 0, {}},
        {"inverted", {30, 10, 20, 20}, 0, 0, {}},
        {"wholly left of the picture (inverted after clipping)", {0, 0, 4, 10}, 5, 0, {}},
        {"wholly below the picture", {0, 60, 10, 70}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        RecordingCanvas canvas;
        SizedRenderer renderer(&canvas, 100, 50);
        renderer.GetBits(nullptr, &c.rect, c.dx, c.dy);
        EXPECT_EQ(canvas.window.record.Lines(), c.expected) << c.name;
    }
}

TEST(ImageRenderer, GetBitsDrawsAndExcludesOnlyVisibleComponents)
{
    RecordingCanvas canvas;
    RecordingComponent shown(10, 5, 20, 8, true), hidden(40, 5, 20, 8, false);
    SizedRenderer renderer(&canvas, 100, 50);
    renderer.AddComponent(&shown);
    renderer.AddComponent(&hidden);
    const Toolkit::Rect rect{0, 0, 100, 50};
    renderer.GetBits(nullptr, &rect, 0, 0);
    // Only the visible component is cut from the clip before setClip: its rectangle 10, 5, 20 x 8
    // becomes exclude(10,5,30,13).
    EXPECT_EQ(canvas.window.record.Lines(),
              (std::vector<std::string>{"initClip", "exclude(10,5,30,13)", "setClip", "mirrorBlit(0,0,100,50,0,0)",
                                        "initClip"}));
    EXPECT_EQ(shown.record.Lines(), std::vector<std::string>{"draw"});
    EXPECT_TRUE(hidden.record.Lines().empty());

    // An empty rectangle draws no component either.
    const Toolkit::Rect empty{20, 20, 20, 30};
    // After the empty rectangle, the draw count stays at the one from the full paint.
    renderer.GetBits(nullptr, &empty, 0, 0);
    EXPECT_EQ(shown.record.Count("draw"), 1u);
}

}  // namespace
}  // namespace session_test
