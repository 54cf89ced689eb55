// The canvas window on the suite's X server: its layout (margins, bars, the stored
// remote centre across zoom changes), the window-to-screen mapping, what it forwards to
// the session (moves, the leaving point, the wheel, keys, buttons before and after the
// display was set up), dragging a bar with real pointer input, requests from a worker
// thread, which reach GTK only on the GUI thread, and the host frames its paints showed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/fake_controller.h"
#include "../support/fake_toolbar.h"
#include "../support/render_doubles.h"
#include "../support/screen_test_access.h"
#include "session/canvas/kmc_canvas_wnd.h"
#include "session/render/rc_image_renderer.h"
#include "toolkit/windows/main_window.h"
#include "window_test_support.h"

namespace {

using session_test::FakeController;
using session_test::FakeToolbar;
using toolkit_test::MainWindowHost;
using toolkit_test::Settle;
using toolkit_test::SettleUntilIdle;

// A session that records what the canvas forwards, one line each.
class RecordingTask : public CRCTask {
public:
    explicit RecordingTask(ISessionController* controller) : CRCTask(controller, CString()) {}

    void OnLButtonDown(unsigned flags, CPoint pt) override { Record("LDown", flags, pt); }
    void OnLButtonUp(unsigned flags, CPoint pt) override { Record("LUp", flags, pt); }
    void OnMButtonDown(unsigned flags, CPoint pt) override { Record("MDown", flags, pt); }
    void OnMButtonUp(unsigned flags, CPoint pt) override { Record("MUp", flags, pt); }
    void OnRButtonDown(unsigned flags, CPoint pt) override { Record("RDown", flags, pt); }
    void OnRButtonUp(unsigned flags, CPoint pt) override { Record("RUp", flags, pt); }
    void OnMouseMove(unsigned flags, CPoint pt) override { Record("Move", flags, pt); }
    void OnMouseWheel(unsigned flags, short delta, CPoint pt) override
    {
        Record("Wheel" + std::to_string(delta), flags, pt);
    }
    void SendMouseEvent(unsigned char code, int flags, int x, int y) override
    {
        Record("Send" + std::to_string(code), static_cast<unsigned>(flags), CPoint(x, y));
    }
    void ReleaseInput() override { calls.push_back("Release"); }
    void OnMouseLeave() override { calls.push_back("Leave"); }
    void FocusLost() override { calls.push_back("FocusLost"); }
    void FocusLeftWithThePointer() override { calls.push_back("FocusLeftWithThePointer"); }
    void KeyboardLost() override { calls.push_back("KeyboardLost"); }
    void OnKeyDown(unsigned vk, unsigned, unsigned) override { calls.push_back("KeyDown " + std::to_string(vk)); }
    void OnKeyUp(unsigned vk, unsigned, unsigned) override { calls.push_back("KeyUp " + std::to_string(vk)); }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }
    std::vector<std::string> calls;

private:
    void Record(const std::string& what, unsigned flags, CPoint pt)
    {
        calls.push_back(what + " " + std::to_string(flags) + " " + std::to_string(pt.x) + "," + std::to_string(pt.y));
    }
};

class CanvasController : public FakeController {
public:
    void OnClickCanvas() override { Record("OnClickCanvas"); }
};

// A main window of the canvas's size holding the canvas, a session on it whose display
// is set up (running, protocol 4) and a picture of the given size at 100 percent.
class CanvasFixture {
public:
    CanvasFixture(int width, int height) : host(width, height), canvas(&controller), task(&controller)
    {
        controller.canvas = &canvas;
        EXPECT_TRUE(canvas.CreateCanvas(&host.mainWindow, width, height));
        canvas.SetTask(&task);
    }
    ~CanvasFixture()
    {
        controller.toolbar = nullptr;
        canvas.DestroyCanvas();
    }
    // InitDisplay and a first picture.
    void Attach(int pictureWidth, int pictureHeight)
    {
        ScreenTestAccess::Prepare(task, 4, false, true);
        Picture(pictureWidth, pictureHeight);
        Zoom(100);
    }
    void Picture(int width, int height)
    {
        const std::vector<uint8_t> header = session_test::FormatHeader(width, height, 32);
        ASSERT_NE(Renderer()->CreateBitmap(header.data(), static_cast<DWORD>(header.size())), nullptr);
    }
    void Zoom(int percent)
    {
        Renderer()->SetAutoZoomMode(0, 0);
        Renderer()->SetZoom(percent, 1, 1);
    }
    CRCImageRenderer* Renderer() { return task.GetScreenRenderer(); }

    MainWindowHost host;
    CanvasController controller;
    CKMCCanvasWnd canvas;
    RecordingTask task;
};

TEST(CanvasWnd, MarginsAndScrollBarsFollowThePictureAndTheWindow)
{
    struct Case {
        int canvasWidth, canvasHeight, pictureWidth, pictureHeight;
        int marginX, marginY;
        bool hBar, vBar;
    };
    const Case cases[] = {
        // An odd difference of 5 puts 3 on the left and 2 on the right.
        {1005, 700, 1000, 700, 3, 0, false, false},
        {500, 401, 300, 200, 100, 101, false, false},
        {800, 600, 1920, 1080, 0, 0, true, true},
        // Wider but shorter: the vertical bar only when the horizontal bar's height
        // makes the picture too tall (H - hh < ih).
        {800, 600, 1000, 500, 0, 50, true, false},
        {800, 600, 1000, 595, 0, 3, true, true},
        // Taller but narrower.
        {800, 600, 700, 900, 50, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + " in " +
                     std::to_string(c.canvasWidth) + "x" + std::to_string(c.canvasHeight));
        CanvasFixture fixture(c.canvasWidth, c.canvasHeight);
        fixture.Attach(c.pictureWidth, c.pictureHeight);
        EXPECT_EQ(fixture.canvas.GetMarginX(), c.marginX);
        EXPECT_EQ(fixture.canvas.GetMarginY(), c.marginY);
        EXPECT_EQ(fixture.canvas.IsHScrollbarShown(), c.hBar);
        EXPECT_EQ(fixture.canvas.IsVScrollbarShown(), c.vBar);
        EXPECT_TRUE(fixture.canvas.IsShowingImage());
        EXPECT_TRUE(fixture.canvas.IsAttached());
    }
}

TEST(CanvasWnd, ZoomKeepsTheRemoteCentreInTheMiddleClampedAtTheEdges)
{
    CanvasFixture fixture(400, 300);
    fixture.Attach(1600, 1200);
    CKMCCanvasWnd& canvas = fixture.canvas;
    const int pageX = canvas.getHScrollbarPageSize();
    const int pageY = canvas.getVScrollbarPageSize();
    ASSERT_GT(pageX, 0);
    ASSERT_GT(pageY, 0);
    // At 100 percent the centre starts at the picture's middle.
    EXPECT_EQ(canvas.GetCenterX(), 800);
    EXPECT_EQ(canvas.GetCenterY(), 600);
    EXPECT_EQ(canvas.GetScrollX(), 800 - pageX / 2);

    fixture.Zoom(50);
    EXPECT_EQ(canvas.GetScrollX(), 400 - pageX / 2);
    EXPECT_NEAR(canvas.GetCenterX(), 800, 2);
    // Scrolled (as by the bar) to display column 100: the centre follows.
    canvas.setHScrollbarPosition(100);
    EXPECT_EQ(canvas.GetScrollX(), 100);
    EXPECT_EQ(canvas.GetCenterX(), 2 * (100 + pageX / 2));
    const int centreX = canvas.GetCenterX();
    fixture.Zoom(100);
    EXPECT_EQ(canvas.GetCenterX(), centreX);
    EXPECT_EQ(canvas.GetScrollX(), centreX - pageX / 2);

    // At the bottom-right edge at 100 percent, 50 percent keeps the view inside the
    // picture: the centre moves as little as it must.
    canvas.setHScrollbarPosition(100000);
    canvas.setVScrollbarPosition(100000);
    EXPECT_EQ(canvas.GetScrollX(), 1600 - pageX);
    EXPECT_EQ(canvas.GetScrollY(), 1200 - pageY);
    // The window's last column shows the picture's last column.
    EXPECT_EQ(canvas.XScr2Bmp(pageX - 1), 1599);
    EXPECT_EQ(canvas.YScr2Bmp(pageY - 1), 1199);
    fixture.Zoom(50);
    EXPECT_EQ(canvas.GetScrollX(), 800 - pageX);
    EXPECT_EQ(canvas.GetScrollY(), 600 - pageY);
    EXPECT_EQ(canvas.XScr2Bmp(pageX - 1), 1598);
    // Back at 100 percent the clamped centre is in the middle.
    const int clampedX = canvas.GetCenterX();
    fixture.Zoom(100);
    EXPECT_EQ(canvas.GetScrollX(), clampedX - pageX / 2);
}

TEST(CanvasWnd, MapsWindowPointsToScreenPoints)
{
    CanvasFixture fixture(420, 320);
    fixture.Attach(400, 300);
    CKMCCanvasWnd& canvas = fixture.canvas;
    ASSERT_EQ(canvas.GetMarginX(), 10);
    ASSERT_EQ(canvas.GetMarginY(), 10);
    struct Case {
        int x, y;
        bool inside;
        int sx, sy;
    };
    const Case cases[] = {
        {10, 10, true, 0, 0},    {409, 309, true, 399, 299}, {9, 50, false, 9, 50},   {410, 50, false, 410, 50},
        {50, 9, false, 50, 9},   {50, 310, false, 50, 310},  {-5, -5, false, -5, -5}, {200, 160, true, 190, 150},
    };
    for (const Case& c : cases) {
        CPoint pt(c.x, c.y);
        EXPECT_EQ(canvas.IsCursorInsideCanvas(&pt), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(pt, CPoint(c.sx, c.sy)) << c.x << "," << c.y;
    }
    EXPECT_EQ(canvas.XScr2Bmp(10), 0);
    EXPECT_EQ(canvas.YScr2Bmp(309), 299);

    // At 50 percent and scrolled, a window point maps through the zoom and the offset.
    CanvasFixture zoomed(400, 300);
    zoomed.Attach(1600, 1200);
    zoomed.Zoom(50);
    zoomed.canvas.setHScrollbarPosition(100);
    zoomed.canvas.setVScrollbarPosition(40);
    EXPECT_EQ(zoomed.canvas.XScr2Bmp(10), 220);
    EXPECT_EQ(zoomed.canvas.YScr2Bmp(0), 80);
    CPoint pt(10, 0);
    EXPECT_TRUE(zoomed.canvas.IsCursorInsideCanvas(&pt));
    EXPECT_EQ(pt, CPoint(220, 80));
}

TEST(CanvasWnd, ForwardsMovesAndSendsTheLeavingPoint)
{
    FakeToolbar toolbar;
    CanvasFixture fixture(420, 320);
    fixture.controller.toolbar = &toolbar;
    fixture.Attach(400, 300);
    CKMCCanvasWnd& canvas = fixture.canvas;
    RecordingTask& task = fixture.task;

    canvas.onMouseMove(50, 60, 0);
    canvas.onMouseMove(50, 60, 0);  // the same position again: one move
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Move 0 40,50"}));
    EXPECT_TRUE(canvas.IsPointerInside());

    // Into the left margin: one move at x = 0, and the session hears the pointer leave;
    // further on in the margin only that.
    canvas.onMouseMove(5, 60, 0);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Send48 0 0,50", "Leave"}));
    canvas.onMouseMove(4, 61, 0);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Leave"}));
    // Out through the right and the bottom margins: the last column and row.
    canvas.onMouseMove(100, 100, 0);
    canvas.onMouseMove(415, 315, 0);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Move 0 90,90", "Send48 0 399,299", "Leave"}));
    // In full screen the input stays captured.
    toolbar.fullscreen = true;
    canvas.onMouseMove(100, 100, 0);
    canvas.onMouseMove(2, 100, 0);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Move 0 90,90", "Send48 0 0,90"}));
    toolbar.fullscreen = false;

    // A wheel over a margin is dropped, over the picture it goes with the screen point.
    canvas.onMouseScroll(5, 100, 120);
    canvas.onMouseScroll(30, 100, -120);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"Wheel-120 0 20,90"}));

    // Buttons: inside to the session with Win32 flags; every press closes the popups.
    fixture.controller.ClearLines();
    canvas.onMouseButtonDown(30, 40, 1);
    canvas.onMouseButtonUp(30, 40, 1);
    canvas.onMouseButtonDown(30, 40, 4);
    canvas.onMouseButtonDown(30, 40, 2);
    canvas.onMouseButtonDown(2, 2, 1);
    EXPECT_EQ(task.Take(), (std::vector<std::string>{"LDown 1 20,30", "LUp 1 20,30", "MDown 16 20,30",
                                                     "RDown 2 20,30"}));
    EXPECT_EQ(fixture.controller.Lines({"OnClickCanvas"}).size(), 2u);
}

// A release goes to the session wherever it lands (the canvas that took the press keeps
// the pointer's grab): on the picture at its point, off it at the nearest point of the
// picture as shown, in the margins, beyond the window and while zoomed and scrolled.
TEST(CanvasWnd, ReleasesGoToTheSessionWhereverTheyLandHeldToThePicture)
{
    // The 400 x 300 picture has margins of 10 all round.
    CanvasFixture fixture(420, 320);
    fixture.Attach(400, 300);
    const struct {
        int x, y;
        DWORD button;
        const char* call;
    } cases[] = {
        {30, 40, 1, "LUp 1 20,30"},      {2, 40, 1, "LUp 1 0,30"},        {415, 315, 4, "MUp 16 399,299"},
        {-50, -80, 2, "RUp 2 0,0"},      {200, 900, 1, "LUp 1 190,299"},  {5000, 150, 2, "RUp 2 399,140"},
    };
    for (const auto& c : cases) {
        fixture.canvas.onMouseButtonUp(c.x, c.y, c.button);
        EXPECT_EQ(fixture.task.Take(), std::vector<std::string>{c.call}) << c.x << "," << c.y;
    }

    // At 50 percent, scrolled: the shown part's edges.
    CanvasFixture zoomed(400, 300);
    zoomed.Attach(1600, 1200);
    zoomed.Zoom(50);
    zoomed.canvas.setHScrollbarPosition(100);
    zoomed.canvas.setVScrollbarPosition(40);
    zoomed.task.Take();
    zoomed.canvas.onMouseButtonUp(-10, -10, 1);
    zoomed.canvas.onMouseButtonUp(10, 0, 1);
    EXPECT_EQ(zoomed.task.Take(), (std::vector<std::string>{"LUp 1 200,80", "LUp 1 220,80"}));
}

TEST(CanvasWnd, LeavingThroughTheWindowEdgeWhileScrolledSendsNoMove)
{
    CanvasFixture fixture(400, 300);
    fixture.Attach(800, 200);
    CKMCCanvasWnd& canvas = fixture.canvas;
    ASSERT_TRUE(canvas.IsHScrollbarShown());
    canvas.setHScrollbarPosition(100);
    ASSERT_EQ(canvas.GetScrollX(), 100);
    const int my = canvas.GetMarginY();
    canvas.onMouseMove(10, my + 20, 0);
    canvas.onMouseMove(-1, my + 20, 0);
    EXPECT_EQ(fixture.task.Take(), (std::vector<std::string>{"Move 0 110,20", "Leave"}));
}

TEST(CanvasWnd, DropsKeysAndInputBeforeTheDisplayIsSetUp)
{
    CanvasFixture fixture(420, 320);
    CKMCCanvasWnd& canvas = fixture.canvas;
    canvas.onKeyDown(0x41, 38);
    canvas.onMouseMove(50, 50, 0);
    canvas.onMouseButtonDown(50, 50, 1);
    EXPECT_TRUE(fixture.task.Take().empty());
    EXPECT_FALSE(canvas.IsPointerInside());
    // The press still closed the toolbar's popups.
    EXPECT_TRUE(fixture.controller.Has("OnClickCanvas"));

    fixture.Attach(400, 300);
    canvas.onKeyDown(0x41, 38);
    canvas.onKeyUp(0x41, 38);
    EXPECT_EQ(fixture.task.Take(), (std::vector<std::string>{"KeyDown 65", "KeyUp 65"}));
}

// How the canvas lost the keyboard decides what the session hears, once for each time the
// canvas had it: the focus going is the focus lost, in a window and in full screen; the
// pointer leaving is too in a window, while in full screen (where leaving the picture
// keeps the input captured) and within the plug-in only the keys go up; a switch of
// window is the focus lost either way.
TEST(CanvasWnd, TheSessionHearsTheFocusGoOnlyWhenThePlugInLosesIt)
{
    using Toolkit::KeyboardLoss;
    FakeToolbar toolbar;
    CanvasFixture fixture(420, 320);
    fixture.controller.toolbar = &toolbar;
    fixture.Attach(400, 300);
    CKMCCanvasWnd& canvas = fixture.canvas;
    const auto loss = [&](KeyboardLoss how) { return [&canvas, how] { canvas.onKillFocus(how); }; };
    const struct {
        const char* name;
        bool fullScreen;
        std::function<void()> lose;
        const char* heard;
    } cases[] = {
        {"the pointer leaves", false, loss(KeyboardLoss::Pointer), "FocusLeftWithThePointer"},
        {"the top-level loses the focus", false, loss(KeyboardLoss::Focus), "FocusLost"},
        {"another widget takes the keyboard", false, loss(KeyboardLoss::Inside), "KeyboardLost"},
        {"the pointer leaves in full screen", true, loss(KeyboardLoss::Pointer), "KeyboardLost"},
        {"the focus goes in full screen", true, loss(KeyboardLoss::Focus), "FocusLost"},
        {"into full screen", false, [&] { canvas.OnSwitchWindow(); }, "FocusLost"},
        {"back from full screen", true, [&] { canvas.OnSwitchWindow(); }, "FocusLost"},
    };
    for (const auto& c : cases) {
        toolbar.fullscreen = c.fullScreen;
        canvas.onSetFocus();
        fixture.task.Take();
        c.lose();
        // Its echoes: the canvas no longer has the keyboard.
        canvas.onKillFocus(KeyboardLoss::Pointer);
        canvas.onKillFocus(KeyboardLoss::Focus);
        EXPECT_EQ(fixture.task.Take(), std::vector<std::string>{c.heard}) << c.name;
    }
}

TEST(CanvasWnd, PictureSwitchesFromAWorkerThreadReachGtkOnlyOnTheGuiThread)
{
    CanvasFixture fixture(420, 320);
    fixture.Attach(400, 300);
    CKMCCanvasWnd& canvas = fixture.canvas;
    // The toolkit's GUI-thread check aborts on a slip: these run on another thread.
    std::thread worker([&] {
        canvas.SetOutOfMemory();
        canvas.UpdateSize();
        canvas.DisableCanvasWnd();
        canvas.EnableCanvasWnd();
        canvas.UpdateBmp(0, 0, 10, 10);
    });
    worker.join();
    EXPECT_FALSE(canvas.IsShowingImage());
    EXPECT_TRUE(canvas.IsOutOfMemory());
    Settle(50);
    std::thread enable([&] { canvas.EnableCanvas(); });
    enable.join();
    EXPECT_TRUE(canvas.IsShowingImage());
    EXPECT_FALSE(canvas.IsOutOfMemory());
    // A picture turned off stays off.
    canvas.PictureOff();
    canvas.EnableCanvas();
    EXPECT_FALSE(canvas.IsShowingImage());
    Settle(50);
}

// Host frames count as painted once a paint's copy of the picture came after them (and
// drew it); paints of the margins alone show none.
TEST(CanvasWnd, CountsTheHostFramesEachPaintCopied)
{
    CanvasFixture fixture(420, 320);
    fixture.Attach(400, 300);
    CKMCCanvasWnd& canvas = fixture.canvas;
    // The set-up's paints have all been made (a count read before the last of them could
    // take the frames noted below).
    ASSERT_TRUE(SettleUntilIdle());
    const Toolkit::PictureCount start = canvas.GetPaintedFrames();
    EXPECT_EQ(start.frames, 0u);
    const auto onWorker = [](const std::function<void()>& work) { std::thread(work).join(); };
    const auto paintedAfter = [&](uint64_t pictures) {
        return toolkit_test::RunLoopUntil([&] { return canvas.GetPaintedFrames().pictures > pictures; });
    };

    onWorker([&] {
        for (int i = 0; i < 3; ++i)
            canvas.NoteHostFrame();
    });
    ASSERT_TRUE(SettleUntilIdle());
    EXPECT_EQ(canvas.GetPaintedFrames().frames, 0u) << "no paint copied them yet";
    onWorker([&] { canvas.UpdateBmp(10, 10, 50, 50); });
    ASSERT_TRUE(paintedAfter(start.pictures));
    Toolkit::PictureCount painted = canvas.GetPaintedFrames();
    EXPECT_EQ(painted.frames, 3u);
    EXPECT_GT(painted.framesMs, 0u);

    // The margins (10 pixels each side) hold no picture.
    onWorker([&] {
        canvas.NoteHostFrame();
        const Toolkit::Rect margin{0, 0, 420, 5};
        canvas.update(&margin);
    });
    ASSERT_TRUE(SettleUntilIdle());
    EXPECT_EQ(canvas.GetPaintedFrames().frames, 3u);
    onWorker([&] { canvas.UpdateBmp(0, 0, 400, 300); });
    ASSERT_TRUE(paintedAfter(painted.pictures));
    EXPECT_EQ(canvas.GetPaintedFrames().frames, 4u);
}

// A controller that deletes a live session without clearing anything on the canvas:
// the session's own teardown detaches it and its renderer, so the paints that a worker
// keeps asking for, and the pointer and keys that follow, reach neither.
TEST(CanvasWnd, ASessionDeletedWhileTheCanvasPaintsDetachesItselfAndItsRenderer)
{
    MainWindowHost host(420, 320);
    CanvasController controller;
    CKMCCanvasWnd canvas(&controller);
    controller.canvas = &canvas;
    ASSERT_TRUE(canvas.CreateCanvas(&host.mainWindow, 420, 320));
    auto task = std::make_unique<CRCTask>(&controller, CString());
    canvas.SetTask(task.get());
    ScreenTestAccess::Prepare(*task, 4, false, true);
    const std::vector<uint8_t> header = session_test::FormatHeader(400, 300, 32);
    ASSERT_NE(task->GetScreenRenderer()->CreateBitmap(header.data(), static_cast<DWORD>(header.size())), nullptr);
    Settle(50);
    const std::weak_ptr<CImageRenderer> renderer = canvas.GetRenderer();
    ASSERT_FALSE(renderer.expired());

    std::atomic<bool> painting{true};
    std::thread worker([&] {
        while (painting)
            canvas.UpdateBmp(0, 0, 400, 300);
    });
    Settle(50);
    task.reset();
    EXPECT_EQ(canvas.GetTask(), nullptr);
    EXPECT_EQ(canvas.GetRenderer(), nullptr);
    EXPECT_TRUE(renderer.expired());
    EXPECT_FALSE(canvas.IsAttached());
    canvas.onMouseMove(100, 100, 0);
    canvas.onMouseButtonDown(100, 100, 1);
    canvas.onKeyDown(0x41, 38);
    canvas.onSetCursor();
    Settle(50);
    painting = false;
    worker.join();
    canvas.DestroyCanvas();
}

TEST(CanvasWnd, DraggingTheBarWithThePointerMovesThePicture)
{
    CanvasFixture fixture(400, 300);
    fixture.Attach(1920, 1080);
    CKMCCanvasWnd& canvas = fixture.canvas;
    Settle(200);
    const int before = canvas.GetScrollX();
    // The horizontal bar runs along the bottom of the canvas; its slider starts in the
    // middle (the centre). Drag it to the right.
    const int barY = 300 - canvas.getHScrollbarHeight() / 2;
    GtkWidget* widget = canvas.get();
    ASSERT_NE(widget, nullptr);
    gint originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_toplevel(widget)->window, &originX, &originY);
    const int rootX = originX + 200;
    const int rootY = originY + barY;
    ASSERT_EQ(toolkit_test::Xdotool({"mousemove", std::to_string(rootX), std::to_string(rootY), "mousedown", "1",
                                     "mousemove", std::to_string(rootX + 60), std::to_string(rootY), "mouseup", "1"}),
              0);
    Settle(300);
    EXPECT_GT(canvas.GetScrollX(), before);
    EXPECT_EQ(canvas.GetCenterX(), canvas.GetScrollX() + canvas.getHScrollbarPageSize() / 2);
}

}  // namespace
