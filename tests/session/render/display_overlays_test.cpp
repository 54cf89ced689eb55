// The display's overlays on a task with a screen renderer: the thin magnifier's lens as
// it is painted (window pixels against screen pixels), its switches and its repaint
// requests, the progress bars' texts, and the toolbar's indices.
#include <gtest/gtest.h>

#include "../support/screen_fixture.h"
#include "session/render/rc_overlays.h"
#include "toolkit/bitmap.h"

namespace session_test {
namespace {

// At zoom 50 the screen is drawn 500 x 400, so outside the lens each window pixel stands for two
// screen pixels each way.
constexpr int kScreenWidth = 1000;
constexpr int kScreenHeight = 800;

// The screen pixel (x, y) as red, green, blue: unique for every pixel of the screen.
std::array<int, 3> ScreenColor(int x, int y)
{
    // x and y are below 1024, so x/256 and y/256 are 0 to 3 and blue stays under 64. For example,
    // (600, 400) gives 88, 144, 33.
    return {x % 256, y % 256, (x / 256) * 16 + y / 256};
}

// A 32-bit SCREENINIT whose pixels are ScreenColor (rows bottom first, B G R 0).
Bytes CoordinateScreen()
{
    Bytes pixels;
    pixels.reserve(static_cast<size_t>(kScreenWidth) * kScreenHeight * 4);
    for (int row = 0; row < kScreenHeight; ++row) {
        // Rows go bottom first, so row 0 holds y = 799.
        const int y = kScreenHeight - 1 - row;
        for (int x = 0; x < kScreenWidth; ++x) {
            const std::array<int, 3> c = ScreenColor(x, y);
            // Each pixel is written as blue, green, red and then a zero byte.
            pixels += static_cast<char>(c[2]);
            pixels += static_cast<char>(c[1]);
            pixels += static_cast<char>(c[0]);
            pixels += '\0';
        }
    }
    return ZlibInit(HeaderBytes(FormatHeader(kScreenWidth, kScreenHeight, 32)) + pixels);
}

const std::array<int, 3> kBlack = {0, 0, 0};

// Shows CoordinateScreen, so any window pixel can be traced back to the screen pixel it came from.
class DisplayOverlaysTest : public ScreenTaskTest {
protected:
    // 1000 x 800 at zoom 50 in a canvas of width x height with the given margins.
    void ShowScreen(int width, int height, int marginX, int marginY)
    {
        canvas.SetClient(width, height);
        canvas.marginX = marginX;
        canvas.marginY = marginY;
        MakeTask(3, false, true);
        // The canvas's request to disable magnifiers is passed to the task.
        canvas.onDisableMagnifiers = [this] { task->DisableMagnifiers(); };
        Feed(CoordinateScreen());
        Renderer().SetZoom(50, 1, 0);
        ASSERT_EQ(Renderer().GetWidth(), 500);
    }
    CRCImageRenderer& Renderer() { return *task->GetScreenRenderer(); }
    // Paints the whole window as the canvas does: the picture at its margins.
    void PaintWindow(int width, int height)
    {
        canvas.window.Paint(width, height);
        // The bitmap stays locked while GetBits copies the picture into the window, offset by the
        // margins.
        RendererBitmapLock lock(Renderer());
        const Toolkit::Rect all{0, 0, width, height};
        Renderer().GetBits(nullptr, &all, canvas.marginX, canvas.marginY);
    }
    std::array<int, 3> Window(int x, int y) { return canvas.window.PixelAt(x, y); }
};

TEST_F(DisplayOverlaysTest, TheLensShowsTheScreenAtFullSizeAroundThePointerInABlackFrame)
{
    // Window (300, 200) is screen (600, 400) at zoom 50. The lens is 200 x 200 window pixels
    // around it, spanning 200 to 400 by 100 to 300.
    ShowScreen(500, 400, 0, 0);
    CRCThinMagnifier* lens = task->GetThinMagnifier();
    ASSERT_NE(lens, nullptr);
    EXPECT_FALSE(lens->IsVisible());
    task->ToggleThinMagnifier();
    EXPECT_EQ(task->GetMagnifierMode(), 1);
    Renderer().OnMouseMove(0, Toolkit::Point{300, 200});
    Toolkit::Rect r;
    lens->GetRect(&r);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{200, 100, 400, 300}));

    PaintWindow(500, 400);
    // Inside the lens one window pixel is one screen pixel, so (201, 101), one step from the
    // corner, is screen (501, 301).
    EXPECT_EQ(Window(300, 200), ScreenColor(600, 400));
    EXPECT_EQ(Window(201, 101), ScreenColor(501, 301));
    EXPECT_EQ(Window(398, 298), ScreenColor(698, 498));
    // The frame is the lens rectangle's outermost columns and rows: 200 and 399, 100 and 299.
    for (const auto& [x, y] : {std::pair{200, 100}, {399, 100}, {200, 299}, {399, 299}, {300, 100}, {200, 250}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(Window(x, y), kBlack);
    }
    // Outside the lens the picture is drawn at 50 percent.
    EXPECT_NEAR(Window(199, 100)[1], 200, 1) << "the picture is drawn around the lens";

    // A screen change repaints the window area where the lens shows it.
    canvas.window.record.Clear();
    // Screen 590 to 610 by 390 to 410 lies inside the lens. With screen (600, 400) at window (300,
    // 200), it maps to window 290 to 310 by 190 to 210.
    const Toolkit::Rect changed{590, 390, 610, 410};
    Renderer().RenderScreen(&changed);
    EXPECT_EQ(canvas.window.record.Count("update(290,190,310,210)"), 1u);
}

TEST_F(DisplayOverlaysTest, APointerLeftOfThePictureCutsLensAndFrameAtItsEdge)
{
    // The 500 x 400 picture centred in 700 x 500: margins 100 and 50.
    ShowScreen(700, 500, 100, 50);
    task->ToggleThinMagnifier();
    // Window x = 10 lies in the left margin. The lens centre is held at 100, the picture's left
    // edge, while y = 250 stays.
    Renderer().OnMouseMove(0, Toolkit::Point{10, 250});
    CRCThinMagnifier* lens = task->GetThinMagnifier();
    EXPECT_EQ(lens->GetCenterX(), 100);
    EXPECT_EQ(lens->GetCenterY(), 250);
    PaintWindow(700, 500);
    const std::array<int, 3> untouched = canvas.window.PixelAt(0, 0);
    // (100, 250) is picture (0, 200), which is screen (0, 400).
    EXPECT_EQ(Window(100, 250), ScreenColor(0, 400)) << "the picture's first column";
    // The lens's top line is at y = 150, 100 above the centre, and it is drawn only where it falls
    // inside the picture.
    EXPECT_EQ(Window(150, 150), kBlack) << "the top line inside the picture";
    EXPECT_EQ(Window(50, 150), untouched) << "the top line left of the picture";
    EXPECT_EQ(Window(0, 250), untouched) << "the left line";
    EXPECT_EQ(Window(99, 250), untouched);
    // Painting clips once to the picture, 100 to 600 by 50 to 450.
    EXPECT_EQ(canvas.window.record.Count("intersect(100,50,600,450)"), 1u);
}

TEST_F(DisplayOverlaysTest, SwitchesShowAndHideTheLensUntilTheDisplayGoes)
{
    ShowScreen(500, 400, 0, 0);
    CRCThinMagnifier* lens = task->GetThinMagnifier();
    canvas.window.record.Clear();
    task->ToggleThinMagnifier();
    task->ToggleThinMagnifier();
    EXPECT_EQ(task->GetMagnifierMode(), 0);
    EXPECT_FALSE(lens->IsVisible());
    EXPECT_EQ(canvas.window.record.Count("update("), 2u) << "each switch repaints the lens";

    // A zoom of 100 percent or more switches the magnifiers off.
    task->ToggleThinMagnifier();
    Renderer().SetZoom(100, 1, 0);
    EXPECT_EQ(task->GetMagnifierMode(), 0);
    EXPECT_FALSE(lens->IsVisible());

    task->ToggleThinMagnifier();
    EXPECT_EQ(task->GetMagnifierMode(), 1);
    // DestroyDisplay removes the lens and the remote cursor. After that the switch leaves the mode
    // as it was, and only DisableMagnifiers resets it.
    task->DestroyDisplay();
    EXPECT_EQ(task->GetThinMagnifier(), nullptr);
    EXPECT_EQ(task->GetRemoteCursor(), nullptr);
    task->ToggleThinMagnifier();
    EXPECT_EQ(task->GetMagnifierMode(), 1) << "the mode keeps its value; the switch changes nothing";
    task->DisableMagnifiers();
    EXPECT_EQ(task->GetMagnifierMode(), 0);
}

TEST_F(DisplayOverlaysTest, TheHiddenRemoteCursorTakesShapesWithoutRepaints)
{
    MakeTask(3, false, true);
    CRCRemoteCursor* overlay = task->GetRemoteCursor();
    ASSERT_NE(overlay, nullptr);
    canvas.window.record.Clear();
    auto shape = std::make_shared<Toolkit::Bitmap>(4, 3, 32);
    // A 4 x 3 shape with offset 1, 2. The hidden overlay ignores SetPos and stays at 0, 0, so its
    // rect is (-1, -2) to (3, 1), and no repaint is asked for.
    overlay->SetCursor(shape, nullptr, 4, 3, 1, 2);
    overlay->SetPos(50, 60);
    EXPECT_EQ(overlay->GetShape(), shape);
    Toolkit::Rect r;
    overlay->GetRect(&r);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{-1, -2, 3, 1}));
    EXPECT_EQ(overlay->GetPosX(), 0) << "a hidden overlay takes no position";
    EXPECT_EQ(canvas.window.record.Count("update("), 0u);
}

TEST_F(DisplayOverlaysTest, ClipboardProgressGoesToTheBarsOfTheDisplay)
{
    MakeTask(3, false, true);
    struct Case {
        DWORD tag;
        int incoming;
        DWORD done;
        DWORD total;
        int result;
        const wchar_t* download;
        const wchar_t* upload;
    };
    // incoming 1 feeds the download bar and 0 the upload bar. A total of 0 shows 0%, 30000000 of
    // 60000000 shows 50%, and 4000000000 of 4294967295 shows 93 without overflow. The RCTL tag
    // returns 0 and leaves both texts as they were.
    const Case cases[] = {
        {kVChannelTagCLIP, 1, 0, 0, 1, L"Downloading clipboard 0%", L""},
        {kVChannelTagCLIP, 0, 30000000, 60000000, 1, L"Downloading clipboard 0%", L"Uploading clipboard 50%"},
        {kVChannelTagCLIP, 1, 4000000000u, 4294967295u, 1, L"Downloading clipboard 93%", L"Uploading clipboard 50%"},
        {kVChannelTagRCTL, 1, 5, 10, 0, L"Downloading clipboard 93%", L"Uploading clipboard 50%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(task->HandleProgress(c.tag, c.incoming, c.done, c.total, 0), c.result);
        EXPECT_STREQ(ScreenTestAccess::ProgressText(*task, true).GetString(), c.download);
        EXPECT_STREQ(ScreenTestAccess::ProgressText(*task, false).GetString(), c.upload);
    }
    task->DestroyDisplay();
    EXPECT_EQ(task->HandleProgress(kVChannelTagCLIP, 1, 1, 2, 0), 0) << "no bar after the display went";
}

TEST_F(DisplayOverlaysTest, TheToolbarHearsOfTheDepthAndSizeOnlyWhileTheSessionRuns)
{
    // Before the running state, UpdateToolBar reports nothing.
    MakeTask(3, false, false);
    task->UpdateToolBar();
    EXPECT_TRUE(controller.Lines({"UpdateToolbar"}).empty());

    ScreenTestAccess::SetState(*task, CRCTask::kStateRunning);
    // Depths 32 and 16 (current 16); modes 800x600, 1024x768, 4x2.
    const Bytes body = U32(0) + U32(0) + U32(16) + U32(0) + U32(2) + U32(3) + U32(32) +
                       Bytes("\x10\x01\x00\x00", 4) + U32(800) + U32(600) + U32(1024) + U32(768) + U32(4) + U32(2);
    // The screen info announces the depths and modes, and the init after it makes 1024 x 768 the
    // current size.
    Feed(PacketOf(kPacketSCREENINFO, body));
    Feed(ZlibInit(HeaderBytes(FormatHeader(1024, 768, 32)) + Bytes(1024 * 768 * 4, '\0')));
    task->UpdateToolBar();
    // The second number is the depth's place in the list: 1 for 16, which comes after 32. The
    // first number is 1, which matches 1024 x 768 as the second mode.
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).back(), "UpdateToolbar 1 1");
    Feed(PacketOf(kPacketDEPTHAUTO_ON, ""));
    task->UpdateToolBar();
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).back(), "UpdateToolbar 1 2") << "automatic depth: past the list";
    Feed(PacketOf(kPacketDEPTHAUTO_OFF, ""));
    task->UpdateToolBar();
    // Turning automatic depth off brings back the index of 16.
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).back(), "UpdateToolbar 1 1");
}

}  // namespace
}  // namespace session_test
