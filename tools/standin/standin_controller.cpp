/*
 * Runs a remote session without a browser: it creates and owns the CRCTask, turns the toolbar
 * commands into calls on that task, and prints each session message it handles as one flushed
 * "STANDIN" line on standard output. The session starts when the main window is created; embedded,
 * the canvas window and the toolbar slot are set up first. StopSession and CloseDisplay swap the
 * atomic task pointer to null before Kill and delete, so every later method that loads the pointer
 * finds no task and does nothing. On the session thread OnPacketStep gathers the byte and frame
 * figures that WriteScreen prints at the end, and WriteScreen also turns the renderer's bitmap
 * into an RGB PNG.
 */
#include "standin_controller.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "page_options.h"
#include "platform/time/monotonic_time.h"
#include "png_file.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_packet.h"
#include "base/utf8_text.h"
#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"
#include "toolkit/gtk/cursor_private.h"
#include "toolkit/windows/main_window.h"
#include "toolkit/rect.h"

namespace {

// The connecting dialog: no window, only the auto-close tick of the page.
class StandinDialog : public CConnectDlg {
public:
    // The auto-close value is the session parameters' m_nConnDlgAutoClose, read when
    // onConnectingDialogCreate builds the dialog.
    explicit StandinDialog(int autoClose) : m_nAutoClose(autoClose) {}
    int GetAutoClose() override { return m_nAutoClose; }
    // Reports the dialog as shown although it has no window.
    int IsVisible() override { return 1; }

private:
    int m_nAutoClose;
};

// One step of the packet dispatcher (on the session thread; printf keeps lines whole).
void PrintPacketStep(const PacketTraceEvent& step)
{
    // The name is picked by the integer value of step.kind, so this order must follow that enum's
    // values.
    static const char* const kinds[] = {"packet", "partial", "progress"};
    // Five bytes, zeroed, so the four tag characters are followed by a terminator for %s.
    char channel[5] = {};
    // Most significant byte first: a tag of 0x41424344 gives "ABCD".
    for (int i = 0; i < 4; ++i)
        channel[i] = static_cast<char>(step.tag >> (24 - 8 * i));
    // For example "STANDIN partial ABCD 7 512/2048": kind, channel, type, bytes held so far out of
    // the length.
    std::printf("STANDIN %s %s %u %zu/%u\n", kinds[static_cast<int>(step.kind)], channel, step.type, step.held,
                step.length);
    // Flushed at once so a reader on a pipe sees each line as it happens.
    std::fflush(stdout);
}

}  // namespace

StandinController::StandinController(GMainLoop* loop, bool askForOptions, bool embedded, bool tracePackets)
    : m_pLoop(loop), m_bAskForOptions(askForOptions), m_bEmbedded(embedded), m_bTracePackets(tracePackets)
{
    // No window holds this listener; it takes the session thread's deliveries.
    m_activeCount = 1;
    // The headless canvas hands this controller out as its canvas listener.
    m_canvas.listener = this;
    // The clipboard is a display's: without one there is nothing to observe.
    if (gdk_display_get_default()) {
        // The flag records the registration so the destructor removes only an observer that was
        // added.
        CClipboard::AddClipboardObserver(this);
        m_bObservesClipboard = true;
    }
}

// The toolbar slot stops first, then the session is killed and deleted, and the clipboard observer
// goes last.
StandinController::~StandinController()
{
    m_toolbarSlot.Stop();
    StopSession();
    if (m_bObservesClipboard)
        CClipboard::RemoveClipboardObserver(this);
}

void StandinController::StartSession()
{
    LoadMsgs();
    CRCTask* task = new CRCTask(this, CString());
    // These are the cases in which OnPacketStep has work: the trace itself, or the figures that
    // WriteScreen prints with a screen file or when embedded.
    if (m_bTracePackets || !m_screenPath.empty() || m_bEmbedded)
        task->SetPacketTrace([this](const PacketTraceEvent& step) { OnPacketStep(step); });
    // Published in the atomic before Create; from here on the other methods find a task.
    m_pTask = task;
    if (m_bEmbedded)
        m_canvasWnd.SetTask(task);
    task->Create();
}

// Only whole packets count; partial and progress steps are traced and nothing more.
void StandinController::OnPacketStep(const PacketTraceEvent& step)
{
    if (m_bTracePackets)
        PrintPacketStep(step);
    if (step.kind != PacketTraceEvent::Kind::Packet)
        return;
    const uint64_t now = MonotonicMilliseconds();
    // m_firstMs is zero until the first screen-init packet, so this runs once; the canvas's paint
    // count is noted then, so later paints count from that point on.
    if (m_firstMs == 0 && (step.type == kPacketSCREENINIT || step.type == kPacketLZFSCREENINIT)) {
        m_paintedBefore = m_canvasWnd.GetPaintedFrames().pictures;
        m_firstMs = now;
    }
    // Bytes count every whole packet, including those before the first screen.
    m_bytes += step.length;
    // Frames count only after the first screen: screen init at 1000 ms, acks at 1200 and 1500 give
    // frames=2, seconds=0.500, fps=4.0.
    if (step.type == kPacketACK && m_firstMs != 0) {
        ++m_frames;
        m_lastMs = now;
    }
}

void StandinController::HeadlessCanvas::GetClientRect(Toolkit::Rect* rect)
{
    *rect = Toolkit::Rect{};
}

void StandinController::HeadlessCanvas::SetOutOfMemory()
{
    std::printf("STANDIN screen out of memory\n");
    std::fflush(stdout);
}

// Reported with the same line as a full-size out-of-memory.
void StandinController::HeadlessCanvas::SetZoomOutOfMemory()
{
    SetOutOfMemory();
}

void StandinController::WriteScreen()
{
    CRCTask* task = m_pTask.load();
    // Nothing to report without a screen file or the embedded canvas, or once the session has been
    // deleted.
    if ((m_screenPath.empty() && !m_bEmbedded) || !task)
        return;
    // Zero when no frame ended after the first screen, which keeps fps at 0.0 instead of dividing
    // by zero.
    const double seconds = m_lastMs > m_firstMs ? static_cast<double>(m_lastMs - m_firstMs) / 1000.0 : 0.0;
    std::printf("STANDIN screen frames=%llu seconds=%.3f fps=%.1f bytes=%llu",
                static_cast<unsigned long long>(m_frames.load()), seconds,
                seconds > 0 ? static_cast<double>(m_frames.load()) / seconds : 0.0,
                static_cast<unsigned long long>(m_bytes.load()));
    if (m_bEmbedded) {
        // What the user saw, drawn by the X server once this round trip returns: the
        // frames (counted from the first screen on) whose changes were in a picture the
        // canvas painted, until the last paint that showed a new one, and the paints.
        gdk_display_sync(gdk_display_get_default());
        const Toolkit::PictureCount painted = m_canvasWnd.GetPaintedFrames();
        const auto since = [this](uint64_t ms) {
            // Zero when no first screen came or the time is not later than it.
            return ms > m_firstMs && m_firstMs ? static_cast<double>(ms - m_firstMs) / 1000.0 : 0.0;
        };
        const auto rate = [](uint64_t count, double seconds) {
            return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
        };
        const double framesSeconds = since(painted.framesMs);
        // Paints since the first screen: 130 pictures at the end with 10 before it gives
        // paints=120.
        const uint64_t paints = painted.pictures - m_paintedBefore;
        const double paintSeconds = since(painted.lastMs);
        std::printf(" painted=%llu painted_seconds=%.3f painted_fps=%.1f paints=%llu paints_per_s=%.1f",
                    static_cast<unsigned long long>(painted.frames), framesSeconds, rate(painted.frames, framesSeconds),
                    static_cast<unsigned long long>(paints), rate(paints, paintSeconds));
    }
    std::printf("\n");
    std::fflush(stdout);
    // Embedded without a file, only the summary line is printed.
    if (m_screenPath.empty())
        return;
    CRCImageRenderer* renderer = task->GetScreenRenderer();
    bool written = false;
    if (renderer) {
        RendererBitmapLock lock(*renderer);
        Toolkit::Bitmap* display = renderer->GetDisplayBitmap();
        unsigned char* bits = display ? display->getPointer() : nullptr;
        // A renderer that is not ready or a bitmap without pixels leaves written false.
        if (renderer->IsReady() && bits) {
            // The display bitmap keeps its rows bottom row first, in Xrgb words.
            const int width = display->getWidth();
            const int height = display->getHeight();
            const size_t line = static_cast<size_t>(display->getBytesPerLine());
            const size_t rgbLine = 3 * static_cast<size_t>(width);
            std::vector<unsigned char> rows(rgbLine * static_cast<size_t>(height));
            for (int y = 0; y < height; ++y) {
                // Output row y reads source row height-1-y: with height 600, row 0 comes from row
                // 599.
                const unsigned char* from = bits + line * static_cast<size_t>(height - 1 - y);
                unsigned char* to = rows.data() + rgbLine * static_cast<size_t>(y);
                for (int x = 0; x < width; ++x, from += 4, to += 3) {
                    uint32_t word = 0;
                    // The word is read with memcpy, in host byte order; bits 16 to 23 give red, 8
                    // to 15 green, 0 to 7 blue, and the top byte is dropped, so 0x00FF8000 becomes
                    // 255,128,0.
                    std::memcpy(&word, from, sizeof word);
                    to[0] = static_cast<unsigned char>(word >> 16);
                    to[1] = static_cast<unsigned char>(word >> 8);
                    to[2] = static_cast<unsigned char>(word);
                }
            }
            // Three channels, and rows packed with no padding, so the stride equals rgbLine.
            written = WritePngFile(m_screenPath, rows.data(), width, height, 3, rgbLine);
        }
    }
    std::printf("STANDIN screen %s %s\n", written ? "written" : "NOT written", m_screenPath.c_str());
    std::fflush(stdout);
}

// exchange leaves null behind, so a second call, from the destructor after CloseDisplay, returns
// at once.
void StandinController::StopSession()
{
    // The session's Kill waits for its thread, whose last log lines may still come.
    CRCTask* task = m_pTask.exchange(nullptr);
    if (!task)
        return;
    const uint64_t start = MonotonicMilliseconds();
    // Only Kill is timed; the delete that follows is not.
    task->Kill();
    const uint64_t killed = MonotonicMilliseconds() - start;
    delete task;
    if (m_bEmbedded) {
        std::printf("STANDIN session stopped kill=%llums\n", static_cast<unsigned long long>(killed));
        std::fflush(stdout);
    }
}

// IsRunning turns false first; the session is deleted before the canvas window it draws on through
// GetRenderCanvas is destroyed.
void StandinController::CloseDisplay()
{
    m_bRunning = false;
    m_toolbarSlot.Stop();
    StopSession();
    m_canvasWnd.DestroyCanvas();
    m_pMainWindow = nullptr;
}

void StandinController::EnableCanvas()
{
    if (!m_bEmbedded || !m_canvasWnd.IsOpen())
        return;
    m_canvasWnd.EnableCanvasWnd();
    Print("canvas enabled");
}

void StandinController::PrintZoom()
{
    CRCTask* task = m_pTask.load();
    CRCImageRenderer* renderer = task ? task->GetScreenRenderer() : nullptr;
    if (!renderer)
        return;
    // For example "STANDIN zoom 150 auto 0".
    Print("zoom", std::to_string(renderer->GetZoom()) + " auto " + std::to_string(renderer->IsAutoZoomMode()));
}

void StandinController::ChangeZoom(int percent)
{
    CRCTask* task = m_pTask.load();
    if (CRCImageRenderer* renderer = task ? task->GetScreenRenderer() : nullptr) {
        // Auto zoom goes off before the percentage is set, as the zoom command requires.
        renderer->SetAutoZoomMode(0, 1);
        renderer->SetZoom(percent, 1, 1);
    }
    PrintZoom();
}

void StandinController::SetAutoZoom(bool on)
{
    CRCTask* task = m_pTask.load();
    if (CRCImageRenderer* renderer = task ? task->GetScreenRenderer() : nullptr)
        renderer->SetAutoZoomMode(on ? 1 : 0, 1);
    PrintZoom();
}

void StandinController::PrintLayout()
{
    if (!m_bEmbedded)
        return;
    CRCTask* task = m_pTask.load();
    CRCImageRenderer* renderer = task ? task->GetScreenRenderer() : nullptr;
    char text[200];
    // A bar's page size is printed only while that bar shows, 0 otherwise.
    const bool hBar = m_canvasWnd.IsHScrollbarShown();
    const bool vBar = m_canvasWnd.IsVScrollbarShown();
    std::snprintf(text, sizeof text, "margins=%d,%d scroll=%d,%d page=%d,%d bars=%d,%d zoom=%d shown=%d",
                  m_canvasWnd.GetMarginX(), m_canvasWnd.GetMarginY(), m_canvasWnd.GetScrollX(),
                  m_canvasWnd.GetScrollY(), hBar ? m_canvasWnd.getHScrollbarPageSize() : 0,
                  vBar ? m_canvasWnd.getVScrollbarPageSize() : 0, hBar ? 1 : 0, vBar ? 1 : 0,
                  renderer ? renderer->GetZoom() : 0, m_canvasWnd.IsShowingImage() ? 1 : 0);
    Print("layout", text);
}

void StandinController::SetFullscreen(bool on)
{
    m_toolbar.SetFullscreen(on);
    // The controller captures input as it enters full screen.
    if (CRCTask* task = m_pTask.load(); task && on)
        task->LockInput();
    if (m_pMainWindow)
        m_pMainWindow->setFullscreen(on);
    // The background of the margins follows the full-screen state.
    if (m_canvasWnd.IsOpen())
        m_canvasWnd.Invalidate(false);
}

void StandinController::SyncClipboard(bool ticked)
{
    CRCTask* task = m_pTask.load();
    if (!task)
        return;
    // On-the-fly item 1: clipboard synchronisation.
    task->OnTheFlyEvent(1, ticked ? 1 : 0);
    if (ticked)
        task->SendWantAutoClipboard();
    else
        task->ClearHostWantsClipboard();
}

void StandinController::LinkSpeed(int mode)
{
    CRCTask* task = m_pTask.load();
    if (!task)
        return;
    task->SetLinkMode(mode);
    // Mode 0 (automatic) is only stored; 1 asks the host for fast, 2 for slow.
    if (mode != 0)
        task->SendConnSpeedReq(mode == 1);
}

void StandinController::Quality(int mode)
{
    if (CRCTask* task = m_pTask.load()) {
        // The mode is stored on the task before the request that carries it is sent.
        task->SetQualityMode(mode);
        task->SendQualityReq();
    }
}

void StandinController::Resolution(DWORD width, DWORD height, DWORD bits, int mode)
{
    if (CRCTask* task = m_pTask.load())
        task->SetResolution(width, height, bits, mode);
}

void StandinController::WhiteBoard()
{
    if (CRCTask* task = m_pTask.load())
        task->ToggleWhiteBoard();
}

void StandinController::LaserPointer()
{
    if (CRCTask* task = m_pTask.load())
        task->ToggleLaserPointer();
}

void StandinController::CtrlAltDel()
{
    if (CRCTask* task = m_pTask.load())
        task->SendSpecialEvent(kSpecialEventCtrlAltDel);
}

void StandinController::Chat(const std::string& text)
{
    if (CRCTask* task = m_pTask.load())
        task->SendChatMsg(CString(km::DecodeUtf8(text).c_str()));
}

void StandinController::OnTheFly(DWORD id, DWORD value)
{
    CRCTask* task = m_pTask.load();
    if (!task)
        return;
    task->OnTheFlyEvent(id, value);
    // Ticking clipboard synchronisation also renews the client's clipboard wish.
    if (id == 1 && value)
        task->SendWantAutoClipboard();
}

void StandinController::Magnifier(bool on)
{
    CRCTask* task = m_pTask.load();
    if (!task)
        return;
    // A magnifier already in mode 1 is not toggled, so "magnifier 1" twice leaves it on.
    if (!on)
        task->DisableMagnifiers();
    else if (task->GetMagnifierMode() != 1)
        task->ToggleThinMagnifier();
    // The toolbar is refreshed, then the mode that results is printed.
    task->UpdateToolBar();
    Print("magnifier", std::to_string(task->GetMagnifierMode()));
}

bool StandinController::onSetCursor()
{
    CRCTask* task = m_pTask.load();
    const std::shared_ptr<Toolkit::Cursor> cursor = task ? task->GetCurrentCursor() : nullptr;
    GdkPixbuf* pixbuf = cursor ? cursor->get()->getBitmap() : nullptr;
    // Answers true in both cases; the line "none" covers a missing task, cursor or bitmap.
    if (!pixbuf) {
        Print("SetCursor", "none");
        return true;
    }
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    // FNV-1a over the rows' pixels (without the row padding).
    uint32_t sum = 2166136261u;
    // Each row hashes width*channels bytes from its stride offset: a 32-pixel row of 4 channels
    // hashes 128 bytes even when the stride is larger.
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width * channels; ++i)
            sum = (sum ^ pixels[static_cast<size_t>(y) * stride + i]) * 16777619u;
    char text[96];
    std::snprintf(text, sizeof text, "%dx%d hot %d,%d sum %08x", width, height, cursor->get()->getXHot(),
                  cursor->get()->getYHot(), sum);
    Print("SetCursor", text);
    return true;
}

void StandinController::Blur()
{
    if (CRCTask* task = m_pTask.load())
        task->FocusLost();
}

void StandinController::ClipboardChanged()
{
    Print("ClipboardChanged");
    // The change is printed even without a session; only a live task sends the clipboard.
    if (CRCTask* task = m_pTask.load())
        task->AutoSendClipboard();
}

void StandinController::ConnLog(const wchar_t* text)
{
    if (CRCTask* task = m_pTask.load())
        task->ConnLog(text);
}

void StandinController::ConnErrorLog(const wchar_t* text)
{
    // Error lines go to the same session log as ordinary ones.
    ConnLog(text);
}

void StandinController::Print(const char* handler, const std::string& text)
{
    // Without text the line is only "STANDIN <handler>".
    if (text.empty())
        std::printf("STANDIN %s\n", handler);
    else
        std::printf("STANDIN %s %s\n", handler, text.c_str());
    std::fflush(stdout);
}

bool StandinController::onCreateMainWindow(Toolkit::MainWindow* mainWindow, int width, int height)
{
    Print("onCreateMainWindow", std::to_string(width) + " " + std::to_string(height));
    // Without the embedded flag no window is kept, but the session still starts below.
    if (m_bEmbedded && mainWindow) {
        // As the plug-in: the canvas over the whole main window, the toolbar, the session.
        m_pMainWindow = mainWindow;
        // A failed canvas is only reported; the session starts anyway.
        if (!m_canvasWnd.CreateCanvas(mainWindow, width, height))
            Print("canvas NOT created");
        m_toolbarSlot.Set(&m_toolbar);
    }
    StartSession();
    return true;
}

bool StandinController::onCreateToolbar()
{
    Print("onCreateToolbar");
    return true;
}

bool StandinController::onUpdateToolbar(int resolutionIndex, int depthIndex)
{
    Print("onUpdateToolbar", std::to_string(resolutionIndex) + " " + std::to_string(depthIndex));
    return true;
}

bool StandinController::onSwitchFullscreen(bool fullscreen)
{
    Print("onSwitchFullscreen", fullscreen ? "1" : "0");
    // Only leaving full screen is applied; a request to enter it is just printed.
    if (!fullscreen)
        SetFullscreen(false);
    return true;
}

bool StandinController::onResizeMainWindow(int x, int y, int width, int height, bool)
{
    Print("onResizeMainWindow",
          std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " + std::to_string(height));
    // The stand-in has no toolbar band: the canvas fills the main window.
    if (m_bEmbedded && m_canvasWnd.IsOpen())
        m_canvasWnd.move(0, 0, width, height);
    return true;
}

bool StandinController::onDestroyMainWindow()
{
    Print("onDestroyMainWindow");
    return true;
}

bool StandinController::onConnectingDialogCreate(CConnectDlg** dialog)
{
    Print("onConnectingDialogCreate");
    // The controller owns the dialog; any earlier one is deleted when a new one is made.
    delete m_pConnectDlg;
    m_pConnectDlg = new StandinDialog(m_parameters.m_nConnDlgAutoClose);
    *dialog = m_pConnectDlg;
    // The connect options stored for this host; the dialog asks for them (when it is to
    // ask at all) unless they were all found and the printer choice still holds.
    CRCTask* task = m_pTask.load();
    // Stored means the task found client options for the host and, if printing is requested, the
    // printer is still enabled.
    const bool stored = task && task->GetClientOptions() && (!m_parameters.m_nPrinting || task->GetPrinterEnabled());
    const bool ask = m_bAskForOptions && !stored;
    // Deferred to the GLib loop, so the confirmation runs after this handler has returned.
    if (ask)
        g_idle_add(ConfirmOptions, this);
    return ask;
}

gboolean StandinController::ConfirmOptions(gpointer controller)
{
    auto* self = static_cast<StandinController*>(controller);
    // A session stopped before the idle call runs leaves nothing to confirm.
    if (CRCTask* task = self->m_pTask.load()) {
        // The user confirms the ticks of the command line.
        task->ProcessSelectedOptions();
        task->StartUp();
    }
    // FALSE removes the idle source, so the options are confirmed once.
    return FALSE;
}

void StandinController::On_WM_CONNECTINGDLG_GETSETTINGS(UINT, int* settings, long, int* result)
{
    // The default of 7 ticks all three settings.
    Print("On_WM_CONNECTINGDLG_GETSETTINGS", std::to_string(m_nConnectSettings));
    *settings = m_nConnectSettings;
    *result = 1;
}

bool StandinController::onConnectingDialogStartup()
{
    Print("onConnectingDialogStartup");
    return true;
}

bool StandinController::onConnectingDialogWriteLog(const wchar_t* text)
{
    Print("onConnectingDialogWriteLog", tool::Utf8(text));
    return true;
}

bool StandinController::onConnectingDialogSetTitle(const wchar_t* title)
{
    Print("onConnectingDialogSetTitle", tool::Utf8(title));
    return true;
}

bool StandinController::onConnectingDialogSetCaption(const wchar_t* caption)
{
    Print("onConnectingDialogSetCaption", tool::Utf8(caption));
    return true;
}

bool StandinController::onConnectingDialogSetButtonText(const wchar_t* text)
{
    Print("onConnectingDialogSetButtonText", tool::Utf8(text));
    return true;
}

bool StandinController::onConnectingDialogSetState(CConnectDlg::State state)
{
    Print("onConnectingDialogSetState", std::to_string(static_cast<int>(state)));
    // Only the ready state enables the canvas; hiding the dialog enables it as well.
    if (state == CConnectDlg::STATE_READY)
        EnableCanvas();
    return true;
}

bool StandinController::onConnectingDialogHide()
{
    Print("onConnectingDialogHide");
    EnableCanvas();
    return true;
}

bool StandinController::onConnectingDialogDisconnected()
{
    Print("onConnectingDialogDisconnected");
    return true;
}

bool StandinController::onWarnParent()
{
    Print("onWarnParent");
    // The session has ended: the stand-in's page goes away, unless it shows the main window.
    if (!m_bEmbedded)
        g_main_loop_quit(m_pLoop);
    return true;
}

bool StandinController::onConnectingDialogDestroyWindows()
{
    Print("onConnectingDialogDestroyWindows");
    return true;
}
