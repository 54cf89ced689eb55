// The canvas's life, layout, coordinate mapping, picture switches and painting; its
// input forwarding is in kmc_canvas_input.cpp.
#include "session/canvas/kmc_canvas_wnd.h"

#include <algorithm>
#include <memory>

#include "platform/time/monotonic_time.h"
#include "session/canvas/canvas_half.h"
#include "session/canvas/gui_work_queue.h"
#include "session/render/image_renderer.h"
#include "session/task/rc_task.h"
#include "session/session_controller.h"
#include "session/session_toolbar.h"
#include "toolkit/cursor.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/windows/main_window.h"
#include "transport/kmc_context.h"

namespace {

constexpr DWORD kWhite = 0xFFFFFF;
constexpr DWORD kBlack = 0;
// Win32 scroll-bar numbers of ShowScrollBar.
constexpr int kHorizontalBar = 0;
constexpr int kVerticalBar = 1;

}  // namespace

// The scroll window base is built on the GTK half from NewCanvasHalf. The work queue exists from
// construction, so OnGuiThread can post from any thread even before CreateCanvas. A null
// controller is allowed: every use below checks m_pController first.
CKMCCanvasWnd::CKMCCanvasWnd(ISessionController* controller)
    : Toolkit::ScrollWindow(NewCanvasHalf()), m_pController(controller), m_pQueue(std::make_unique<GuiWorkQueue>())
{
}

// The frames are logged before anything is torn down. DestroyCanvas asserts the GUI thread, so the
// canvas must be destroyed there. It closes the queue, so posted lambdas that capture this never
// run after destruction.
CKMCCanvasWnd::~CKMCCanvasWnd()
{
    LogPaintedFrames();
    DestroyCanvas();
    SetRenderer(nullptr);
    m_bShowImage = 0;
}

// Any thread may call this. Only the call that finds the count at zero stamps the time, and it
// does so after the increment. A reader can therefore see a count above zero while the stamp is
// still 0, and LogPaintedFrames treats that as nothing to report. The release pairs with the
// acquire load in DisplayCanvas.
void CKMCCanvasWnd::NoteHostFrame()
{
    if (m_nHostFrames.fetch_add(1, std::memory_order_release) == 0)
        m_firstHostFrameMs.store(MonotonicMilliseconds(), std::memory_order_relaxed);
}

void CKMCCanvasWnd::LogPaintedFrames() const
{
    // What the user saw of the session's stream, once, when the canvas goes.
    const Toolkit::PictureCount count = GetPaintedFrames();
    const uint64_t first = m_firstHostFrameMs.load(std::memory_order_relaxed);
    if (count.frames == 0 || first == 0)
        return;
    // Unsigned subtraction would wrap if the last paint came before the first frame: framesMs 900
    // with first 1000 gives 0, not a huge span.
    const uint64_t spanMs = count.framesMs > first ? count.framesMs - first : 0;
    TK_LOG("canvas painted %llu host frames in %llu paints, %llu ms from the first frame to the last paint\n",
           static_cast<unsigned long long>(count.frames), static_cast<unsigned long long>(count.pictures),
           static_cast<unsigned long long>(spanMs));
}

// On the GUI thread the work runs at once, inside the caller. Elsewhere it is queued and runs
// later in posting order, or never once DestroyCanvas has closed the queue.
template <class F>
void CKMCCanvasWnd::OnGuiThread(F&& work)
{
    if (Toolkit::isGUIThread())
        work();
    else
        m_pQueue->Post(std::forward<F>(work));
}

// Adding the canvas to the same main window a second time is skipped. If create fails, false is
// returned but m_pMainWindow stays set.
bool CKMCCanvasWnd::CreateCanvas(Toolkit::MainWindow* mainWindow, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    if (!mainWindow)
        return false;
    if (m_pMainWindow != mainWindow) {
        mainWindow->addWindow(this);
        m_pMainWindow = mainWindow;
    }
    if (!create(0, 0, width, height))
        return false;
    // Only the damaged rectangles are painted, not the box around them, and at once
    // when the session asks (no round through the toolkit's expose).
    setPaintsRectangles(true);
    setPaintsOnRequest(true);
    m_nClientWidth = width;
    m_nClientHeight = height;
    m_bOpen = true;
    registerListener(this, false);
    mainWindow->registerListener(this, false);
    // Both bars start hidden, and ShowBar keeps m_bHBar and m_bVBar in step with them.
    ShowBar(kVerticalBar, false);
    ShowBar(kHorizontalBar, false);
    return true;
}

// This fails before CreateCanvas, after DestroyCanvas and for negative sizes. OnSize runs only
// when the size differs from what WindowWidth and WindowHeight report before the fields are
// updated, so a pure move causes no relayout.
bool CKMCCanvasWnd::move(int x, int y, int width, int height)
{
    KM_ASSERT_GUI_THREAD();
    if (!m_bOpen || width < 0 || height < 0 || !Toolkit::ScrollWindow::move(x, y, width, height))
        return false;
    const bool resized = width != WindowWidth() || height != WindowHeight();
    m_nClientWidth = width;
    m_nClientHeight = height;
    if (resized)
        OnSize();
    return true;
}

// The queue is closed first, so no queued layout or enable change reaches the destroyed window.
// Clearing m_bOpen turns InvalidateCanvas, UpdateBmp, LayOut and the queued enable calls into
// no-ops.
void CKMCCanvasWnd::DestroyCanvas()
{
    KM_ASSERT_GUI_THREAD();
    m_pQueue->Close();
    m_bOpen = false;
    removeListener(this);
    if (m_pMainWindow) {
        m_pMainWindow->removeListener(this);
        m_pMainWindow = nullptr;
    }
    KillTimer(13);
    destroy();
}

// This may run off the GUI thread, so the timer goes through OnGuiThread. The picture is shown
// unless PictureOff was called. The window ends disabled until EnableCanvasWnd.
void CKMCCanvasWnd::Init(std::shared_ptr<CImageRenderer> renderer, CRCTask* task, int autoPan)
{
    m_pTask = task;
    m_bAutoPan = autoPan;
    if (autoPan) {
        // A periodic message, which this toolkit never delivers (GUI thread only).
        OnGuiThread([this] { SetTimer(11, 20); });
    }
    if (!m_bPictureOff)
        m_bShowImage = 1;
    m_bAttached = 1;
    SetRenderer(std::move(renderer));
    DisableCanvasWnd();
}

void CKMCCanvasWnd::PictureOff()
{
    // The flag is never cleared in this file, so Init and EnableCanvas stop showing the picture
    // from now on.
    m_bPictureOff = true;
    m_bShowImage = 0;
    InvalidateCanvas();
}

void CKMCCanvasWnd::Detach(CRCTask* task)
{
    KM_ASSERT_GUI_THREAD();
    // A task detaching after another has attached is ignored, so it cannot blank the newer
    // session. Without a renderer, onPaint fills white.
    if (!task || m_pTask.load() != task)
        return;
    m_bAttached = 0;
    m_bShowImage = 0;
    m_pTask = nullptr;
    SetRenderer(nullptr);
    InvalidateCanvas();
}

void CKMCCanvasWnd::SetRenderer(std::shared_ptr<CImageRenderer> renderer)
{
    // The share given up is released outside the lock: it may be the last one.
    std::lock_guard<std::mutex> hold(m_rendererLock);
    m_pActiveRenderer.swap(renderer);
}

std::shared_ptr<CImageRenderer> CKMCCanvasWnd::GetRenderer() const
{
    // Callers get their own share, so the renderer outlives their use of it even if SetRenderer
    // swaps it meanwhile.
    std::lock_guard<std::mutex> hold(m_rendererLock);
    return m_pActiveRenderer;
}

void CKMCCanvasWnd::GetClientRect(Toolkit::Rect* rect)
{
    *rect = Toolkit::Rect{0, 0, WindowWidth(), WindowHeight()};
}

// ---- Picture switches (any thread) ----

void CKMCCanvasWnd::InvalidateCanvas()
{
    const Toolkit::Rect all{0, 0, WindowWidth(), WindowHeight()};
    // Nothing is requested while closed or while the window has zero width or height.
    if (m_bOpen && !all.isEmpty())
        update(&all);
}

void CKMCCanvasWnd::EnableCanvas()
{
    // This clears both out-of-memory states set below, which hide the picture until then.
    if (!m_bPictureOff)
        m_bShowImage = 1;
    m_bOutOfMemory = 0;
    m_bZoomOutOfMemory = 0;
    InvalidateCanvas();
}

void CKMCCanvasWnd::SetOutOfMemory()
{
    m_bShowImage = 0;
    m_bOutOfMemory = 1;
    InvalidateCanvas();
}

void CKMCCanvasWnd::SetZoomOutOfMemory()
{
    m_bShowImage = 0;
    m_bZoomOutOfMemory = 1;
    InvalidateCanvas();
}

void CKMCCanvasWnd::DisableCanvasWnd()
{
    // m_bOpen is tested when the work runs, not when it is asked for, so a queued call after
    // DestroyCanvas does nothing.
    OnGuiThread([this] {
        if (m_bOpen)
            EnableWindow(false);
    });
}

void CKMCCanvasWnd::EnableCanvasWnd()
{
    OnGuiThread([this] {
        if (m_bOpen)
            EnableWindow(true);
    });
}

void CKMCCanvasWnd::SetNubby(int nubby)
{
    KM_ASSERT_GUI_THREAD();
    // With no change nothing repaints. When set, DisplayCanvas draws the shape before the picture.
    if (nubby == m_bNubby)
        return;
    Invalidate(false);
    m_bNubby = nubby;
}

bool CKMCCanvasWnd::IsSessionRunning()
{
    return SessionRunning();
}

bool CKMCCanvasWnd::SessionRunning() const
{
    CRCTask* task = m_pTask.load();
    // This is false with no task, and while the task is in any state but kStateRunning.
    return task && task->GetState() == CRCTask::kStateRunning;
}

bool CKMCCanvasWnd::IsToolbarInFullscreen()
{
    ISessionToolbar* toolbar = m_pController ? m_pController->GetToolbar() : nullptr;
    return toolbar && toolbar->IsInFullscreenMode();
}

void CKMCCanvasWnd::DisableMagnifiers()
{
    // The magnifiers are the session's overlays.
    if (CRCTask* task = m_pTask.load())
        task->DisableMagnifiers();
}

void CKMCCanvasWnd::SetUnfocusedState(int state)
{
    KM_ASSERT_GUI_THREAD();
    // This only works when the session parameters enable m_bInactiveGrey. A change re-renders the
    // whole bitmap through UpdateClientScreen.
    if (!m_pController || !m_pController->GetSessionParameters().m_bInactiveGrey)
        return;
    if (state == m_bUnfocused)
        return;
    m_bUnfocused = state;
    UpdateClientScreen();
}

// ---- Coordinates ----

int CKMCCanvasWnd::XToScreen(CImageRenderer* renderer, int wx) const
{
    // The margin is removed and the scroll added to get the displayed picture's coordinate. NZPos
    // then takes it to the bitmap, the direction opposite to ZPos. For example, margin 40, scroll
    // 0 and wx 100 give 60 before NZPos. Without a renderer the displayed coordinate is returned.
    const int display = wx - m_nMarginX + m_nScrollX;
    return renderer ? renderer->NZPos(display) : display;
}

int CKMCCanvasWnd::YToScreen(CImageRenderer* renderer, int wy) const
{
    const int display = wy - m_nMarginY + m_nScrollY;
    return renderer ? renderer->NZPos(display) : display;
}

int CKMCCanvasWnd::XScr2Bmp(int wx)
{
    return XToScreen(GetRenderer().get(), wx);
}

int CKMCCanvasWnd::YScr2Bmp(int wy)
{
    return YToScreen(GetRenderer().get(), wy);
}

// The point must fall in the picture's inside area and in the window. Only then is *pt rewritten
// to bitmap coordinates; on false it is left as passed. With margin 40 and scroll 0, x 39 gives dx
// -1 and fails, while x 40 gives dx 0 and passes.
bool CKMCCanvasWnd::IsCursorInsideCanvas(CPoint* pt)
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer || !pt)
        return false;
    const int dx = pt->x - m_nMarginX + m_nScrollX;
    const int dy = pt->y - m_nMarginY + m_nScrollY;
    if (dx < 0 || dx >= renderer->GetInsideWidth() || dy < 0 || dy >= renderer->GetInsideHeight())
        return false;
    if (pt->x < 0 || pt->x >= WindowWidth() || pt->y < 0 || pt->y >= WindowHeight())
        return false;
    *pt = CPoint(XToScreen(renderer.get(), pt->x), YToScreen(renderer.get(), pt->y));
    return true;
}

bool CKMCCanvasWnd::HoldToPicture(CPoint* pt)
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer || !pt)
        return false;
    // One axis: the nearest window coordinate of the shown picture, -1 when none shows.
    const auto axis = [](int w, int first, int shown, int windowSize) {
        const int low = std::max(0, first);
        const int high = std::min(windowSize, first + shown) - 1;
        return high < low ? -1 : std::clamp(w, low, high);
    };
    const int wx = axis(pt->x, m_nMarginX - m_nScrollX, renderer->GetInsideWidth(), WindowWidth());
    const int wy = axis(pt->y, m_nMarginY - m_nScrollY, renderer->GetInsideHeight(), WindowHeight());
    if (wx < 0 || wy < 0)
        return false;
    *pt = CPoint(std::clamp(XToScreen(renderer.get(), wx), 0, std::max(0, renderer->GetBmpWidth() - 1)),
                 std::clamp(YToScreen(renderer.get(), wy), 0, std::max(0, renderer->GetBmpHeight() - 1)));
    return true;
}

bool CKMCCanvasWnd::IsCursorInsideFullCanvas(CPoint* pt)
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer || !pt)
        return false;
    const int mx = m_nMarginX;
    const int my = m_nMarginY;
    // Unlike IsCursorInsideCanvas, this tests against the whole displayed size, GetWidth and
    // GetHeight, less the scroll.
    if (pt->x < mx || pt->x >= mx + renderer->GetWidth() - m_nScrollX || pt->y < my ||
        pt->y >= my + renderer->GetHeight() - m_nScrollY)
        return false;
    if (pt->x < 0 || pt->x >= WindowWidth() || pt->y < 0 || pt->y >= WindowHeight())
        return false;
    *pt = CPoint(XToScreen(renderer.get(), pt->x), YToScreen(renderer.get(), pt->y));
    return true;
}

// ---- Layout ----

void CKMCCanvasWnd::UpdateSize()
{
    // Layout always runs on the GUI thread, because ResizeScrollBars asserts it and touches the
    // bars.
    OnGuiThread([this] { LayOut(); });
}

void CKMCCanvasWnd::LayOut()
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer || !m_bOpen)
        return;
    // The renderer sizes itself first. The bars then fix the scroll, the margins follow the new
    // picture size, and the whole window repaints last.
    renderer->OnResize();
    ResizeScrollBars();
    ResizeMargins();
    if (ISessionToolbar* toolbar = m_pController ? m_pController->GetToolbar() : nullptr)
        toolbar->UpdateSize();
    Invalidate(false);
}

void CKMCCanvasWnd::ShowBar(int bar, bool show)
{
    ShowScrollBar(bar, show);
    (bar == kHorizontalBar ? m_bHBar : m_bVBar) = show;
}

void CKMCCanvasWnd::ResizeMargins()
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer)
        return;
    const int w = WindowWidth();
    const int h = WindowHeight();
    const int iw = renderer->GetWidth();
    const int ih = renderer->GetHeight();
    // An odd difference puts the extra pixel on the left (top).
    m_nMarginX = w >= iw ? (w - iw + 1) / 2 : 0;
    m_nMarginY = h >= ih ? (h - ih + 1) / 2 : 0;
}

void CKMCCanvasWnd::ResizeScrollBars()
{
    KM_ASSERT_GUI_THREAD();
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer)
        return;
    // The set* calls below can call back into Scrolled, and this flag makes it ignore them. Both
    // return paths clear it.
    m_bLayingOut = true;
    Toolkit::Rect frame;
    getFrameRect(&frame);
    const int W = frame.right - frame.left;
    const int H = frame.bottom - frame.top;
    const int vw = getVScrollbarWidth();
    const int hh = getHScrollbarHeight();
    const int iw = renderer->GetWidth();
    const int ih = renderer->GetHeight();
    // The frame includes the bars' room. When the picture fits it whole, the view is unscrolled
    // and the centre goes back to the bitmap's middle.
    if (H >= ih && W >= iw) {
        ShowBar(kVerticalBar, false);
        ShowBar(kHorizontalBar, false);
        m_nScrollX = 0;
        m_nScrollY = 0;
        m_nCenterX = renderer->GetBmpWidth() / 2;
        m_nCenterY = renderer->GetBmpHeight() / 2;
        m_bLayingOut = false;
        return;
    }
    // One bar can force the other. With W 800, H 600, bars 16 thick, iw 820 and ih 590: needV
    // starts false, needH is true (800 < 820), and 600 - 16 = 584 < 590 then sets needV.
    bool needV = H < ih;
    const int narrowed = needV ? W - vw : W;
    const bool needH = narrowed < iw;
    if (needH && H - hh < ih)
        needV = true;

    m_nScrollX = 0;
    m_nScrollY = 0;
    // The centre kept from the last layout or scroll is in bitmap units. It is converted to
    // displayed units so the same spot stays centred across zoom and resize.
    const int zx = renderer->ZPos(m_nCenterX);
    const int zy = renderer->ZPos(m_nCenterY);
    // The scroll position that puts the centre in the middle of a view of `visible`
    // pixels, kept inside the picture.
    const auto scrollFor = [](int centre, int visible, int extent) {
        int scroll = std::max(0, centre - visible / 2);
        if (scroll + visible > extent)
            scroll = std::max(0, extent - visible);
        return scroll;
    };
    const int v = W - (needV ? vw : 0);
    const int u = H - (needH ? hh : 0);
    if (needH) {
        m_nScrollX = scrollFor(zx, v, iw);
        // The centre is recomputed from the clamped scroll, so it names the view's true middle.
        m_nCenterX = renderer->NZPos(m_nScrollX + v / 2);
    } else {
        m_nCenterX = renderer->GetBmpWidth() / 2;
    }
    // The bars' extent is the whole picture, so their last position shows its last
    // column (row).
    if (needV) {
        m_nScrollY = scrollFor(zy, u, ih);
        m_nCenterY = renderer->NZPos(m_nScrollY + u / 2);
        setVScrollbarSize(static_cast<unsigned>(ih));
        // A bar thicker than the frame would make u negative, so the page size is floored at 0.
        setVScrollbarPageSize(static_cast<unsigned>(std::max(u, 0)));
        setVScrollbarPosition(static_cast<unsigned>(m_nScrollY.load()));
        ShowBar(kVerticalBar, true);
    } else {
        m_nCenterY = renderer->GetBmpHeight() / 2;
        ShowBar(kVerticalBar, false);
    }
    if (needH) {
        setHScrollbarSize(static_cast<unsigned>(iw));
        setHScrollbarPageSize(static_cast<unsigned>(std::max(v, 0)));
        setHScrollbarPosition(static_cast<unsigned>(m_nScrollX.load()));
        ShowBar(kHorizontalBar, true);
    } else {
        ShowBar(kHorizontalBar, false);
    }
    m_bLayingOut = false;
}

void CKMCCanvasWnd::UpdateBmp(int left, int top, int right, int bottom)
{
    const int dx = m_nMarginX - m_nScrollX;
    const int dy = m_nMarginY - m_nScrollY;
    // A rectangle of the picture is shifted into window coordinates. With margin 40 and scroll 10,
    // left 10 becomes 40. Only left and top are clipped at 0.
    Toolkit::Rect area{std::max(0, left + dx), std::max(0, top + dy), right + dx, bottom + dy};
    if (m_bOpen && !area.isEmpty())
        update(&area);
}

void CKMCCanvasWnd::UpdateBmp(const Toolkit::Rect* rect)
{
    if (rect)
        UpdateBmp(rect->left, rect->top, rect->right, rect->bottom);
}

void CKMCCanvasWnd::UpdateClientScreen()
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    // The renderer re-renders only while the picture is shown, but the window is invalidated
    // either way.
    if (m_bShowImage && renderer) {
        const Toolkit::Rect all{0, 0, renderer->GetBmpWidth(), renderer->GetBmpHeight()};
        renderer->RenderScreen(&all);
    }
    InvalidateCanvas();
}

// ---- Painting ----

DWORD CKMCCanvasWnd::BackgroundColor()
{
    if (m_pController) {
        CKMContext* context = m_pController->GetContext();
        // Black for the ZVR brand's sub-types 1 and 2 and in full-screen toolbar mode; white
        // otherwise.
        if (context && context->m_bBrandZVR && (context->m_nBrandSubType == 1 || context->m_nBrandSubType == 2))
            return kBlack;
    }
    return IsToolbarInFullscreen() ? kBlack : kWhite;
}

bool CKMCCanvasWnd::onPaint(Toolkit::Rect* area)
{
    if (!area)
        return true;
    // A hidden picture or a missing renderer gives plain white, not BackgroundColor.
    if (m_bShowImage && GetRenderer())
        DisplayCanvas(nullptr, area);
    else
        fillRectangle(area->left, area->top, area->width(), area->height(), Toolkit::Color::fromColorref(kWhite));
    return true;
}

void CKMCCanvasWnd::DisplayCanvas(void* dc, Toolkit::Rect* rect)
{
    const std::shared_ptr<CImageRenderer> renderer = GetRenderer();
    if (!renderer || !rect)
        return;
    // The session thread waits for the bitmap lock to change the picture: what needs no
    // picture is done before it is taken.
    const DWORD bg = BackgroundColor();
    // The lock is held to the end of the function, so the margins, nubby and GetBits all paint one
    // consistent picture.
    RendererBitmapLock lock(*renderer);
    if (!renderer->IsReady()) {
        FillSolidRect(dc, rect->left, rect->top, rect->width(), rect->height(), bg);
        return;
    }
    setBackgroundColor(bg);
    if (m_pMainWindow)
        m_pMainWindow->setBackgroundColor(static_cast<uint32_t>(bg));
    int L = rect->left, T = rect->top, R = rect->right, B = rect->bottom;
    const int iw = renderer->GetWidth();
    const int ih = renderer->GetHeight();
    const int mx = m_nMarginX;
    const int my = m_nMarginY;
    // The nubby is drawn first and its pixels are cut from the clip.
    if (m_bNubby)
        DrawNubby(dc);
    // Margins exist on an axis only while it is unscrolled, since a scrolled picture reaches the
    // window's edge. With mx 100, iw 600 and an area 0..900: 0..100 is filled, L becomes 100, e is
    // 700, 700..900 is filled and R becomes 700.
    if (m_nScrollX == 0) {
        if (mx > L) {
            FillSolidRect(dc, L, T, mx - L, B - T, bg);
            ExcludeClipRect(dc, L, T, mx, B);
            L = mx;
        }
        const int e = mx + iw;
        if (e <= L || e < R) {
            FillSolidRect(dc, e, T, R - e, B - T, bg);
            ExcludeClipRect(dc, e, T, R, B);
            // When the whole area lies beyond the picture, R is kept, because shrinking it to e
            // would make the rectangle inverted.
            if (e > L)
                R = e;
        }
    }
    if (m_nScrollY == 0) {
        if (my > T) {
            FillSolidRect(dc, L, T, R - L, my - T, bg);
            ExcludeClipRect(dc, L, T, R, my);
            T = my;
        }
        const int e = my + ih;
        if (e <= T || e < B) {
            FillSolidRect(dc, L, e, R - L, B - e, bg);
            ExcludeClipRect(dc, L, e, R, B);
            if (e > T)
                B = e;
        }
    }
    // A detached canvas shows only the background fills.
    if (m_bAttached) {
        // Under the bitmap lock: every frame noted by now is in the pixels copied below.
        notePictureFrames(m_nHostFrames.load(std::memory_order_acquire));
        const Toolkit::Rect picture{L, T, R, B};
        // The last two arguments are where the picture's origin sits in the window.
        renderer->GetBits(dc, &picture, mx - m_nScrollX, my - m_nScrollY);
    }
}

void CKMCCanvasWnd::DrawNubby(void* dc)
{
    constexpr DWORD kBlue = 0x8E2501, kGrey = 0xC7CACB, kDark = 0x3E494B;
    // The shape is 200 pixels wide and 8 rows high, centred at the top; a window 1000 wide gives
    // x0 400. Its clip cut-outs narrow by one pixel a row over its last two rows, as the drawing
    // does.
    const int x0 = (WindowWidth() - 200) / 2;
    for (int row = 0; row <= 4; ++row) {
        FillSolidRect(dc, x0, row, 1, 1, kBlue);
        FillSolidRect(dc, x0 + 199, row, 1, 1, kBlue);
        FillSolidRect(dc, x0 + 1, row, 198, 1, kGrey);
    }
    FillSolidRect(dc, x0, 5, 2, 1, kBlue);
    FillSolidRect(dc, x0 + 198, 5, 2, 1, kBlue);
    FillSolidRect(dc, x0 + 2, 5, 196, 1, kGrey);
    FillSolidRect(dc, x0 + 1, 6, 2, 1, kBlue);
    FillSolidRect(dc, x0 + 197, 6, 2, 1, kBlue);
    FillSolidRect(dc, x0 + 3, 6, 194, 1, kGrey);
    FillSolidRect(dc, x0 + 2, 7, 196, 1, kBlue);
    // This draws 45 marks, 4 pixels apart, from x0 + 10.
    for (int i = 0; i < 45; ++i) {
        FillSolidRect(dc, x0 + 10 + 4 * i, 2, 2, 2, kDark);
        FillSolidRect(dc, x0 + 11 + 4 * i, 1, 2, 1, kWhite);
        FillSolidRect(dc, x0 + 12 + 4 * i, 2, 1, 1, kWhite);
    }
    ExcludeClipRect(dc, x0, 0, x0 + 200, 6);
    ExcludeClipRect(dc, x0 + 1, 6, x0 + 199, 7);
    ExcludeClipRect(dc, x0 + 2, 7, x0 + 198, 8);
}

// ---- Scroll, zoom and size events ----

void CKMCCanvasWnd::Scrolled(bool vertical, int position)
{
    // The layout's own moves of the bars are already in the fields.
    if (m_bLayingOut)
        return;
    (vertical ? m_nScrollY : m_nScrollX) = position;
    // The centre is kept as the view's middle, so the next layout restores this view.
    if (const std::shared_ptr<CImageRenderer> renderer = GetRenderer()) {
        const int page = vertical ? getVScrollbarPageSize() : getHScrollbarPageSize();
        (vertical ? m_nCenterY : m_nCenterX) = renderer->NZPos(position + page / 2);
    }
    redraw();
}

bool CKMCCanvasWnd::onVScroll(int position)
{
    Scrolled(true, position);
    return true;
}

bool CKMCCanvasWnd::onHScroll(int position)
{
    Scrolled(false, position);
    return true;
}

bool CKMCCanvasWnd::onZoomIn()
{
    if (const std::shared_ptr<CImageRenderer> renderer = GetRenderer()) {
        // Auto zoom is switched off first so the manual step of 10 sticks.
        renderer->SetAutoZoomMode(0, 1);
        renderer->SetZoom(renderer->GetZoom() + 10, 1, 1);
    }
    return true;
}

bool CKMCCanvasWnd::onZoomOut()
{
    if (const std::shared_ptr<CImageRenderer> renderer = GetRenderer()) {
        renderer->SetAutoZoomMode(0, 1);
        renderer->SetZoom(renderer->GetZoom() - 10, 1, 1);
    }
    return true;
}

bool CKMCCanvasWnd::onResizeMainWindow(int, int, int, int, bool)
{
    // The controller, an earlier listener of the main window, has placed the canvas.
    OnSize();
    return true;
}

bool CKMCCanvasWnd::onSetCursor()
{
    CRCTask* task = m_pTask.load();
    if (!task)
        return true;
    // A share of the cursor: the session may replace it meanwhile. The session keeps no
    // pen or default cursor, so in the whiteboard and laser-pointer modes, off the
    // picture and without a remote cursor the window keeps the cursor it shows.
    const std::shared_ptr<Toolkit::Cursor> cursor = task->GetCurrentCursor();
    // m_bInside is kept by the input handlers and means the pointer was last on the picture.
    if (cursor && m_bInside && !task->IsWhiteBoard() && !task->IsLaserPointer())
        setCursor(cursor.get());
    return true;
}
