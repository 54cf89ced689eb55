// CRCTask: one remote-control session. Its controller creates it on the GUI thread,
// calls Create once, and deletes it when the plug-in instance goes away. The task owns
// the connection stream, the channel multiplexer and the session thread (CRCInputThread),
// which connects, runs the handshake, builds the channels and then sits in the receive
// loop for the whole session; every packet handler runs on that thread.
//
// Work for the GUI reaches it only as toolkit messages to the controller's listener,
// sent with sendTo (synchronous) except the closing MessageWarnParent (postTo).
//
// Threads: the GUI thread constructs, calls Create, StartUp, Kill and the destructor;
// the session thread runs the session and EndRun; ConnLog comes from any thread.
// Locks, in order: m_csConnect (the whole handshake and Disconnect), then m_csSocket
// (leaf: the stream pointer and the kill mark). m_channelLock guards the multiplexer's
// pointer for senders on other threads; nothing else is taken while it is held
// exclusively.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "base/cpoint.h"
#include "base/cstring.h"
#include "platform/system/win_types.h"
#include "session/channels/chan_recv_buffer.h"
#include "session/screen/progressive_channel.h"
#include "session/notices/host_lists_handover.h"
#include "session/notices/rc_onthefly.h"
#include "session/input/host_input_record.h"
#include "session/input/mouse_packet_sender.h"
#include "session/handshake/rc_options.h"
#include "session/handshake/session_handshake.h"
#include "session/screen/screen_state.h"
#include "transport/connect_dlg.h"
#include "transport/crit_sec_lock.h"

class CClipboard;
class CKMCSocket;
struct ClipboardData;
class CKMContext;
class CRCImageRenderer;
class CRCConsoleOutputStream;
class CTCImageRenderer;
class CTCInput;
class CTCOutput;
class CRCInputThread;
class CRCProgressBar;
class CRCRemoteCursor;
class CRCThinMagnifier;
class CImageComponent;
struct BitmapInfoHeader;
class CVChannel;
struct VChannelEndReason;
class ISessionController;
struct SessionParameters;
namespace Toolkit {
class Bitmap;
class Cursor;
class Message;
}

// One slot of the session's cursor cache. The cursor and its bitmap are shared with the
// current cursor and the remote-cursor overlay: a replaced shape goes when its last
// holder lets go of it. The mask is always null.
struct RCCursor {
    std::shared_ptr<Toolkit::Cursor> cursor;
    std::shared_ptr<Toolkit::Bitmap> bitmap;
    void* mask = nullptr;
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
};

// One step of the packet dispatcher, reported to a diagnostic observer (tests, the
// stand-in controller) on the thread that dispatches.
struct PacketTraceEvent {
    enum class Kind {
        Packet,    // a whole packet went to its handler (or was consumed, for types
                   // without one); held = length
        Partial,   // a delta packet still arriving went to its handler
        Progress,  // receive progress of a clipboard packet: held of length bytes
    };
    Kind kind;
    DWORD tag;
    DWORD type;
    size_t held;
    DWORD length;
};
using PacketTrace = std::function<void(const PacketTraceEvent&)>;

class CRCTask : private IMousePacketTarget {
public:
    // Session states.
    static constexpr int kStateConnecting = 0;
    static constexpr int kStateRunning = 1;
    static constexpr int kStateEnded = 3;

    // The receive buffers, in this order: CRSR, RCTL, PRNT, CLIP, and the packets that
    // the progressive channel carries.
    static constexpr int kRecvBuffers = 5;
    // Each session channel's send ring.
    static constexpr DWORD kChannelRingSize = 65536;

    // Builds the task over its controller (not null, not owned; it outlives the task) and lays
    // the user's stored choices over the controller's parameters. The text is unused.
    CRCTask(ISessionController* controller, CString unused);
    // Kill, then frees what the task owns.
    virtual ~CRCTask();
    CRCTask(const CRCTask&) = delete;
    CRCTask& operator=(const CRCTask&) = delete;

    // Protocol versions 1 and 2, 3 and 4.
    virtual int IsV4();
    int IsV5() override;

    // GUI thread: opens the connecting dialog and, unless it first asks for the connect
    // options, starts the session. Returns 1.
    int Create();
    // GUI thread: the dialog's banner lines, then starts the session thread. Called by
    // Create, or by the controller once the user has confirmed the connect options.
    void StartUp();
    // Resets the run state before a session.
    void Run();
    // Session thread, at the end of the session: closing messages, Disconnect, state 3,
    // the multiplexer deleted.
    void EndRun();
    // GUI thread: ends the session from outside and waits for the session thread, at
    // most CKMCRunnable::kStopTimeoutMs. Marks the task killed, closes the controller's
    // listener to worker threads (the session thread's deliveries would wait for this
    // very thread), ends the connection (never waiting on the host) or the attempt, and
    // joins. The listener stays closed to worker threads afterwards. Returns the thread's
    // Stop result.
    int Kill();

    // Session thread: connects (versions 3 and 4). 1 when the session may start (also
    // for versions 1 and 2, which connect nothing), 0 on failure or after a Kill.
    int Connect();
    // Any thread: ends the connection once; a text other than "" and "\n" also goes to
    // the dialog log. The closing event goes first, with a short grace for it on the
    // calling thread. waitForHost false (the GUI thread): the connection goes to a
    // closing thread of its own (no grace here), or, where there is nothing to hand on,
    // closes without waiting on the host; a Disconnect already under way on the session
    // thread is not waited for but has its close ended the same way.
    void Disconnect(CString text, bool waitForHost = true);

    // Any thread: one connection log line: standard output, the debug log, the dialog log.
    void ConnLog(const wchar_t* text);
    // One line in the connecting dialog's log.
    void WriteConsoleText(CString text);
    // Sets the cancel mark that the handshake polls and closes the stream.
    void OnCancel();
    int GetState() const { return m_nState.load(); }
    const _tagRCDORAVIVOPTIONS& GetOptions() const { return m_Options; }

    // Sends data on a channel of the multiplexer from any thread: 0 when the session
    // has no multiplexer (before the channels stand, after the session) or the send
    // failed. The multiplexer cannot go away during the call. The GUI thread's data goes
    // through SendInOrder, so it never waits for the host.
    int ChannelSend(DWORD tag, const void* data, DWORD length);
    // Any thread: the data joins the mouse sender's queue, in order with the keys and
    // pointer events, and its thread sends it. The GUI thread never waits (0 when the
    // session has no running multiplexer or the queue's bound for such data is reached:
    // dropped, logged); another thread waits until the data is on the channel, so that it
    // also keeps its place among that thread's own sends (it sends it itself when the
    // sender's thread does not run).
    int SendInOrder(DWORD tag, const void* data, DWORD length);

    // The receive callback of the five session channels (session thread).
    static void cbCallBack(DWORD tag, void* data, DWORD length, void* task);
    // The progress callback of CLIP (the queueing thread).
    static void cbProgressCallback(void* task, DWORD tag, int direction, DWORD done, DWORD total, DWORD reserved);

    // ---- Received packets (session thread) ----

    // One frame of a session channel: CRSR, RCTL, PRNT and CLIP go to their receive
    // buffers and the dispatcher, PROG to the progressive decoder; then the link-speed
    // adaptation runs.
    void ReceivedData(DWORD tag, void* data, DWORD length);
    // Appends the bytes to the channel's buffer and dispatches every complete packet
    // (a screen delta also while it arrives). A handler's failure, a packet length
    // below 8 or above kMaxPacketBytes end the session with "Protocol error"; a buffer
    // that cannot grow ends it too. Once the session is not ok, does nothing.
    void HandleChannels(CChanRecvBuffer* buffer, void* data, DWORD length, DWORD tag);
    // Observes the dispatcher: set before Create (the session thread reads it without
    // a lock); an empty trace observes nothing.
    void SetPacketTrace(PacketTrace trace) { m_packetTrace = std::move(trace); }
    // The handshake's bounds and the session's receive and send time-outs (tests shorten
    // them); set before Create.
    void SetHandshakeLimits(const HandshakeLimits& limits) { m_handshakeLimits = limits; }
    bool IsSessionOk() const { return m_bSessionOk.load() != 0; }
    // The session is ending (the controller's Stop begins, or Kill): from now on nothing
    // more that the host sent is decoded, so the end never waits for work whose amount the
    // host chose. Any thread.
    void StopDecoding() { m_bStopDecoding = 1; }
    bool IsDecodingStopped() const { return m_bStopDecoding.load() != 0; }

    // Packet handlers: the complete packet (a delta also in part) starts at the
    // buffer's data; non-zero goes on, 0 ends the session with a protocol error. The
    // dispatcher removes the packet afterwards.
    int PacketHandlerSCREENINFO(CChanRecvBuffer* buffer);
    int PacketHandlerSCREENINIT(CChanRecvBuffer* buffer);
    int PacketHandlerLZFSCREENINIT(CChanRecvBuffer* buffer);
    int PacketHandlerCURSORSHAPE(CChanRecvBuffer* buffer);
    int PacketHandlerCURSORSHAPE_USE_CACHE(CChanRecvBuffer* buffer);
    int PacketHandlerSCREENDELTA(CChanRecvBuffer* buffer);
    int PacketHandlerIDLETIMEOUT(CChanRecvBuffer* buffer);
    int PacketHandlerWTSINFO(CChanRecvBuffer* buffer);
    int PacketHandlerMOUSEMOVE(CChanRecvBuffer* buffer);
    int PacketHandlerMOVES(CChanRecvBuffer* buffer);
    int PacketHandlerMONITORS(CChanRecvBuffer* buffer);
    int PacketHandlerMONITORS_EX(CChanRecvBuffer* buffer);
    int PacketHandlerRedirect(CChanRecvBuffer* buffer);
    int PacketHandlerRCMSGBOX(CChanRecvBuffer* buffer);
    int PackethandlerONTHEFLYITEM(CChanRecvBuffer* buffer);
    int PacketHandlerIDDLEIMMINENT(CChanRecvBuffer* buffer);
    int PacketHandlerACK(CChanRecvBuffer* buffer);
    int PacketHandlerAUTOCLIPBOARD(CChanRecvBuffer* buffer);
    int PacketHandlerCONSOLEDATA(CChanRecvBuffer* buffer);
    int PacketHandlerWANTAUTOCLIPBOARD(CChanRecvBuffer* buffer);
    // Packets 601 to 607: permission 0 to 6.
    int PacketHandlerPERMISSION(int permission);
    // One frame of the progressive channel; ends the session itself on a bad packet.
    void ChannelHandlerPROGRESSIVE(unsigned char* data, int offset, int length);
    // Text-console mode on (packet 107; nothing while it is on) and off (106): the
    // console's decoder and, for versions 3 and 4, its output and renderer, which takes
    // the canvas over until the screen renderer gets it back. 204 while the console is
    // off is ignored.
    void ConsoleInit();
    void ConsoleExit();
    // 0: acknowledges a console update (versions 3 and 4) and returns 0; else returns
    // the argument and does nothing.
    int ConsoleUpdating(int updating);
    // Whether console mode is on (any thread): pointer moves and buttons are not sent.
    bool IsConsoleOn() const { return m_bConsoleOn.load(); }
    // The console's renderer and encoder while the console is on (versions 3 and 4),
    // else null. Session thread.
    CTCImageRenderer* GetConsoleRenderer() const { return m_pConsoleRenderer.get(); }
    CTCOutput* GetConsoleOutput() const { return m_pConsoleOutput; }
    // The host blocked (packet 123, with the text) and released (124) the local input.
    void LockRemoteStatusMessage(CString text);
    void ReleaseRemoteStatusMessage();

    // ---- Screen images and deltas (session thread) ----

    // A new screen format with its pixels (zlib, versions 1 to 3).
    int GetScreenUpdate(unsigned char* data, int csize, int usize);
    // A new screen format without pixels (LZF); clear asks for a zero-filled image.
    int LZFGetScreenUpdate(unsigned char* data, int csize, int usize, int clear);
    // The part of a delta's payload that has arrived, decoded and checked, or applied
    // once the whole packet is there. 0 on a malformed delta.
    int GetDeltaChunk(int csize, int usize, int available, kmrect* rect, int compression, int slowLink,
                      unsigned char* payload);
    // Runs an operation stream over the rectangle of the screen image (delta_ops.h, the
    // target that ScreenDeltaTarget builds): the whole rows done, or -1 for a malformed
    // stream or a rectangle outside the image; writes only with `write`, under the bitmap
    // lock. start is added to the position; the image's own geometry stands for xBytes,
    // stride, height and rowBytes.
    int NewPartialDeltaUncompress(unsigned char* ops, int length, int start, int xBytes, int stride, int height,
                                  int rowBytes, kmrect rect, int write, int unused);
    // zlib: as much as the input inflates to (also a cut stream); the bytes produced.
    static int Unzip(unsigned char* in, unsigned char* out, int inLength, int outLength);
    // liblzf: the bytes produced, 0 on damaged data or when the output would not fit.
    static int LZFUnzip(unsigned char* in, unsigned char* out, int inLength, int outLength);
    // Tells the toolbar which resolution and depth are current (running sessions only).
    // Never called with the renderer's bitmap lock held.
    void UpdateToolBar();
    // Any thread: a copy of the host's mode and depth lists and the current depth, taken
    // under their lock (which is never held across a delivery).
    HostScreenLists GetHostScreenLists();
    // The screen renderer (made by InitDisplay when the controller has a canvas), or null.
    CRCImageRenderer* GetScreenRenderer() const { return m_pRenderer.get(); }

    // ---- Requests to the host (any thread) ----
    // Without a multiplexer (before the channels stand, after the session) nothing is
    // sent and the result is 0.

    // Packet 305 with the code on RCTL, in order with the keys and pointer events
    // (SendInOrder's result).
    int SendSpecialEvent(int code);
    // Stores the link mode (0 automatic, 1 fast, 2 slow) and its cookie; sends nothing.
    void SetLinkMode(int mode);
    // The fast (non-zero) or the slow link.
    int SendConnSpeedReq(int fast);
    // Stores the quality mode (0 automatic, 1 low, 2 high, 3 medium, 4 dial-up) and its
    // cookie; sends nothing.
    void SetQualityMode(int mode);
    // The special event of the quality mode; nothing for a mode outside 0..4.
    int SendQualityReq();
    // Packet 306 {bits, width, height} on RCTL; mode 0 stores the size as this host's
    // cookie, mode 1 the depth, any other mode nothing.
    void SetResolution(DWORD width, DWORD height, DWORD bits, int mode);
    // After the channels stand: the requested screen unless it went with the options,
    // and a fixed link mode.
    int SendInitialSetting();
    // Packet 304 on CLIP: the client takes host clipboards of up to 65536 bytes. Only
    // when the clipboard is to be sent (SendClipboard option); else 0.
    int SendWantAutoClipboard();
    // Mode switches (GUI thread). The whiteboard and the laser pointer are never on
    // together; both toggles ask the canvas to show the matching cursor.
    int ToggleClipBoard();
    void ToggleWhiteBoard();
    void ToggleLaserPointer();
    int ClearWhiteBoard();
    int IsWhiteBoard() const { return m_bWhiteBoard.load(); }
    int IsLaserPointer() const { return m_bLaserPointer.load(); }
    int IsPenDown() const { return m_bPenDown.load(); }
    // Packet 315 on RCTL: the user ticked (1) or cleared (0) the host's on-the-fly item.
    int OnTheFlyEvent(DWORD id, DWORD value);
    // Packet 309 on CLIP: the line in UTF-8 and a zero byte.
    int SendChatMsg(const CString& text);
    // Progress of a clipboard transfer (CLIP only): the download (direction non-zero)
    // or upload bar shows "Downloading clipboard N%" or "Uploading clipboard N%". 0 when
    // the display has no such bar. Any thread.
    int HandleProgress(DWORD tag, int direction, DWORD done, DWORD total, DWORD reserved);

    // ---- Cursor shapes (session thread; rc_task_cursor.cpp) ----

    static constexpr int kCursorSlots = 32;
    // The largest cursor side taken; a larger or empty shape is skipped.
    static constexpr int kMaxCursorSide = 256;
    // Builds the shape from the zlib image, makes it current and stores it in the slot
    // (0..31). 0 when the image does not inflate to at least w x h x 3 bytes; 1 also
    // when a shape of an unusable size was skipped.
    int ProcessCursorPacket(int w, int h, int hotX, int hotY, int csize, int usize, unsigned char* data, int slot);
    // The cursor the canvas shows over the picture (null: its own). Any thread; the
    // caller shares its ownership.
    std::shared_ptr<Toolkit::Cursor> GetCurrentCursor();
    // A copy of a cache slot (tests and diagnostics).
    RCCursor GetCursorSlot(int slot);

    // ---- Display overlays (rc_task_display.cpp) ----

    // Thin magnifier on (mode 1) or off (mode 0); nothing without a display. GUI thread.
    void ToggleThinMagnifier();
    // The second magnifier does not exist in this client: only the mode changes.
    void ToggleDistMagnifier();
    int GetMagnifierMode() const { return m_nMagnifierMode.load(); }
    CRCThinMagnifier* GetThinMagnifier() const { return m_pThinMagnifier.load(); }
    CRCRemoteCursor* GetRemoteCursor() const { return m_pRemoteCursor.load(); }

    // ---- Parts of the session that later work fills in (empty here) ----


    // ---- The display (session thread; rc_task_display.cpp) ----

    // Sets up the display once the session runs: the screen renderer on the
    // controller's canvas, the canvas attached, then the toolbar (waited for at most
    // kToolbarWaitMs; without one the toolbar steps are skipped). Returns 1.
    int InitDisplay();
    // Takes the display down after the receive loop: the toolbar leaves full screen
    // and is disabled, the canvas's picture goes off (it turns white) and, unless the
    // controller is stopping, the canvas window is destroyed, which the toolkit does
    // only on the GUI thread (from here it is refused; the controller destroys the
    // canvas with its instance). The renderer stays until the task goes.
    void DestroyDisplay();
    // Hides the magnifiers and sets mode 0 (zoom at or above 100 percent, the
    // magnifier-off command); any thread.
    void DisableMagnifiers();
    static constexpr DWORD kToolbarWaitMs = 10000;

    // ---- Keyboard input (GUI thread; rc_task_keyboard.cpp) ----

    // Virtual-key codes from the key table; repeat and flags are not used. Only while
    // the session runs. A held modifier's auto-repeat is dropped; ordinary keys repeat.
    // A key that the session released on the host while the user held it (the focus
    // went) sends nothing until it has gone up: its presses are the auto-repeat of a
    // hold that began before the hand-over.
    // Keys from the canvas: flags carry the key's X key code in bits 16 to 23 (where a
    // Win32 key message carries the scan code), 0 when the key has none.
    virtual void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    virtual void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags);
    virtual void OnSysKeyDown(unsigned vk, unsigned repeat, unsigned flags);
    virtual void OnSysKeyUp(unsigned vk, unsigned repeat, unsigned flags);
    void OnKeyDownOrUp(unsigned vk, unsigned repeat, unsigned flags, int down);
    // Packet 301 {down, vk, extra, modifiers} for the key of that X key code (0: none),
    // a press with the modifiers the host holds as it is queued; when the key is the
    // Ctrl-Alt release, then in a window input is released, in full screen full screen is
    // left. Nothing while the session does not run, nor for a press held back.
    void SendKeyEvent(unsigned char down, unsigned vk, unsigned extra, unsigned keyCode = 0);
    // 0x20 Shift, 0x40 Ctrl, 0x80 Alt, from the modifiers the host holds.
    int GetModifiers();
    // The Ctrl-Alt release (asks the controller); clears m_bClickedInside when true.
    int IsCtrlAlt(unsigned char down, unsigned vk);
    // An Insert press while Ctrl and Alt are held (the controller's flags say nothing
    // of that once the Insert press went through them: always 0 here).
    int IsCtrlAltIns(unsigned char down, unsigned vk);
    // Captures input (resumes the mouse sender); a view-only session only resumes the
    // sender for the whiteboard or laser pointer. Any thread.
    void LockInput();
    // Input handed back (the Ctrl-Alt release, the session's end): pauses the mouse
    // sender (after writing what it holds); when input was captured, FocusLost, else
    // every key and button the host holds is released there. Any thread.
    virtual void ReleaseInput();
    // The pointer left the picture: as ReleaseInput, but a button the host holds stays
    // down until the user lets it go (the canvas keeps the pointer's grab and passes
    // the release on).
    virtual void OnMouseLeave();
    // The plug-in lost the focus (or the canvas moved to another window): every key and
    // button the host holds is released there, then special event 19 when the input was
    // captured since the host last heard it, so the host hears it once for each capture,
    // however many ways the keyboard leaves. Any thread.
    virtual void FocusLost();
    // The keyboard left with the pointer: as FocusLost, but buttons stay down until the
    // user lets them go (see OnMouseLeave). GUI thread.
    virtual void FocusLeftWithThePointer();
    // The keyboard went elsewhere: every key still held on the host is released there,
    // and the controller forgets held Ctrl and Alt. Any thread.
    virtual void KeyboardLost();
    // The keyboard came (back); `keyCodesDown` holds the X key codes of the keys already
    // down on it. Such a key whose press the host did not see was pressed elsewhere: it
    // sends nothing, auto-repeat included, until it is seen going up. A key released on
    // the host by a loss that is no longer down went up elsewhere: its next press is a
    // new one. GUI thread.
    void KeyboardBack(const std::bitset<256>& keyCodesDown);
    void LockKeyboardInput();
    void SetSendKBDMode(int mode);
    int GetSendKBDMode() const { return m_nSendKbdMode.load(); }
    int IsInputLocked() const { return m_bInputLocked.load(); }
    // The status text (shown nowhere in this system; kept as state). Any thread.
    void WriteStatus(CString text, int unused = 0);
    void SetStatusMessage(CString text);
    CString GetStatus();
    // Form encoding: letters kept, a space as "+", every other low byte as "%XX".
    static CString URLEncode(CString text);
    void OnChar(unsigned character);

    // ---- Pointer input (GUI thread; rc_task_mouse.cpp) ----

    // The canvas forwards what falls on the picture. Points are remote-screen pixels;
    // flags are the Win32 button bits (1 left, 2 right, 0x10 middle), for moves the
    // toolkit's held buttons (1, 2, 4). The handlers are virtual so that tests can
    // observe what the canvas forwards.
    static constexpr unsigned kButtonFlagLeft = 0x01;
    static constexpr unsigned kButtonFlagRight = 0x02;
    static constexpr unsigned kButtonFlagMiddle = 0x10;
    virtual void OnLButtonDown(unsigned flags, CPoint pt);
    virtual void OnRButtonDown(unsigned flags, CPoint pt);
    virtual void OnMButtonDown(unsigned flags, CPoint pt);
    virtual void OnLButtonUp(unsigned flags, CPoint pt);
    virtual void OnRButtonUp(unsigned flags, CPoint pt);
    virtual void OnMButtonUp(unsigned flags, CPoint pt);
    virtual void OnLButtonDblclk(unsigned flags, CPoint pt);
    virtual void OnRButtonDblclk(unsigned flags, CPoint pt);
    virtual void OnMButtonDblclk(unsigned flags, CPoint pt);
    virtual void OnMouseMove(unsigned flags, CPoint pt);
    // A wheel turn of delta (120 a notch); the point is not sent.
    virtual void OnMouseWheel(unsigned flags, short delta, CPoint pt);
    // code: high nibble the kind (0 press, 1 release, 3 move), low nibble the count.
    // Builds packet 302 with the whiteboard's pen logic and hands it to the sender.
    virtual void SendMouseEvent(unsigned char code, int flags, int x, int y);
    int IsSlowLink() override { return m_bSlowLink.load(); }
    void OnMouseHover() {}
    void Writebps() {}
    // The canvas's timers (none fires in this toolkit).
    virtual void OnTimer(unsigned id);

    // ---- Client options and cookies (GUI thread; rc_task_options.cpp) ----

    // Reads the three connect options of this host: 1 only when all three were found;
    // those found set their flags, the others stay 1.
    int GetClientOptions();
    // Takes the connecting dialog's ticks from the controller and saves them.
    int ProcessSelectedOptions();
    // Stores the connect options of this host when the choice is to be remembered; 1
    // when they were stored.
    int SaveClientOptions();
    // Reads the machine's advanced-toolbar setting: 1 when it was found.
    int GetClientOptionAdvancedToolbar();
    void SaveClientOptionAdvancedToolbar();
    // A cookie of this host: 1 and the text when it is stored (an empty text too),
    // else 0 and the text as it was.
    int GetCookie(CString name, CString& value);
    void SetCookie(CString name, CString value);
    // A global cookie, or else this host's cookie of the same name.
    int GetGlobalCookie(CString name, CString& value);
    void SetGlobalCookie(CString name, CString value);

    int GetSendPrinter() const { return m_bSendPrinter; }
    int GetSendClipboard() const { return m_bSendClipboard; }
    int GetRemember() const { return m_bRemember; }
    int GetPrinterEnabled() const { return m_bPrinterEnabled; }
    int GetAdvancedToolbar() const { return m_bAdvancedToolbar; }
    // The screen the page asks for (from SCREENRES and SCREENBITS): 0 when not given.
    int GetRequestedWidth() const { return m_nReqWidth; }
    int GetRequestedHeight() const { return m_nReqHeight; }
    int GetRequestedBits() const { return m_nReqBits; }
    int GetLinkMode() const { return m_nLinkMode.load(); }
    int GetQualityMode() const { return m_nQualityMode.load(); }

    // ---- Host notices (rc_task_notices.cpp) ----

    // count UTF-16LE units at buffer + offset into out, one character each, ending
    // early at a zero unit; returns the text's length. The caller keeps the units
    // inside its buffer.
    static int BufferToCString(char* buffer, int offset, CString& out, int count);
    // GUI thread: the user pressed a button of the host's message box `id`: packet 314
    // with the button's value, nothing for a value of 0. The channel's result (0 when
    // nothing was sent).
    int RcMsgBoxDismissed(int id, int result);
    // GUI thread: the user keeps the idle session: packet 316.
    int SendPOSTPONEPacket();
    // Stores the low `count` bytes of value at buffer + index, least significant first.
    static void SetInt(unsigned char* buffer, int count, int index, int value);
    // GUI thread, when the connecting dialog closes: the toolbar's full-screen tip.
    bool OnConnDlgClosing();
    // GUI thread, after every switch into or out of full screen: the whole picture is
    // drawn again. The argument is not used.
    void FullScreenModeChanged(int unused);
    // The host's on-the-fly items (lives as long as the task). The controller calls its
    // UpdateAll on the GUI thread when the toolbar was rebuilt.
    CRCOnTheFlyHandler* GetOnTheFlyHandler() { return m_pOnTheFly.get(); }

    // ---- Clipboard sync (rc_task_clipboard.cpp) ----

    // GUI thread, on every change of the local clipboard (the controller observes it):
    // sends the clipboard to the host once the host has asked for it, unless it is what
    // was sent last.
    void AutoSendClipboard();
    // GUI thread: the local clipboard as it goes to the host (UTF-8 for a Windows 9x
    // host, compressed above 1024 bytes when that is smaller); false when there is
    // nothing to send (no text, larger than the host takes, clipboard toggled off). The
    // read runs the GUI loop while the clipboard's owner answers, and the browser may end
    // the session meanwhile: then false, and nothing of the deleted session is touched.
    bool GetClipboard(ClipboardData& data);
    // Session thread: the host's data onto the local clipboard (format 13 only; more
    // than the client offered is not applied). 0 only when compressed data does not
    // inflate to exactly the uncompressed size.
    int SetClipboard(DWORD format, int compressed, DWORD size, DWORD uncompressedSize, const unsigned char* data);
    // The user unticked clipboard sync: local changes are not sent until the host asks
    // again.
    void ClearHostWantsClipboard();

private:
    friend class CRCInputThread;
    // One saved monitor: its id and its name as the host sent it (128 UTF-16LE units).
    struct MonitorRecord {
        LONGLONG id;
        unsigned char name[256];
    };
    friend struct ScreenTestAccess;
    friend struct InputTestAccess;
    class HandshakeActions;

    // The link-speed requests: one goes out when the wanted link differs from the last
    // one asked for, then again at most this often while the host has not switched.
    static constexpr ULONGLONG kLinkRequestRepeatMs = 5000;
    // Below this the slow link is wanted, above the next one the fast link.
    static constexpr DWORD kSlowLinkBps = 0x400000;
    static constexpr DWORD kFastLinkBps = 0x500000;

    CKMContext* Context() const;
    SessionParameters& Parameters() const;
    // sendTo the controller's listener; false when there is none or it was refused.
    bool SendToController(Toolkit::Message& message);
    // Catalogue text id as the title, the caption or the button text of the dialog.
    void SetDialogTitle(int id);
    void SetDialogCaption(int id);
    void ApplyStoredChoices();
    // Registry paths of the options (rc_task_options.cpp): the global key, the
    // machine's key, and this host's key (machine and certificate digest).
    CString OptionsKeyPath() const;
    CString MachineKeyPath() const;
    CString HostKeyPath() const;
    void ParseRequestedScreen();
    // Session thread: the multiplexer over the stream and the five session channels;
    // false (logged) when there is no memory for them.
    bool MakeChannels();
    // Stops and deletes the multiplexer (it closes the stream).
    void DeleteChannel();
    // sendTo the canvas's listener when the canvas is open; false otherwise.
    bool SendToCanvas(Toolkit::Message& message);
    // The overlays registered with the screen renderer, and their removal.
    void AddOverlays();
    void RemoveOverlays();
    // Makes the cursor (and its slot's shape) current: the overlay and the canvas follow.
    void ApplyCursor(const RCCursor& shape, bool notifyCanvas);
    // The monitor lists (type 113 or the 64-bit 125); false refuses the packet.
    bool HandleMonitorList(CChanRecvBuffer* buffer, bool extended);
    // The terminal sessions of a 110 packet into `sessions`, up to a refused record; 0
    // refuses the packet.
    int ReadSessionList(CChanRecvBuffer* buffer, std::vector<HostListsHandover::Session>& sessions);
    // Any thread: a host text that waits for the GUI thread is given up (Kill).
    void CancelHostClipboard();
    // The handshake over the connected stream (session thread, m_csConnect held).
    int RunHandshake();
    // GUI thread: the stream's close that never waits on the host (none: nothing).
    void CloseSocketWithoutWaiting();
    // GUI thread, Kill of a running session (m_csConnect held): the session thread is
    // asked to leave its receive loop, without a trace on the connection, which is to go
    // to a SessionCloser once that thread has ended (FinishHandOver). false when there is
    // nothing to hand over (no stream or no running multiplexer).
    bool BeginHandOver();
    // GUI thread, after the session thread has ended: the input's sender, the multiplexer
    // and the stream go to a SessionCloser, whose thread lets what was queued go out and
    // closes the connection in order; nothing of them reaches this task afterwards.
    void FinishHandOver();
    // One complete packet (or the part of a delta) to its handler.
    void DispatchPacket(CChanRecvBuffer* buffer, DWORD tag, DWORD type, DWORD length);
    // Session thread, after the receive loop: why the connection ended the session, in
    // the connection log, unless this side ended it.
    void LogConnectionEnd(const VChannelEndReason& end);
    // Marks the session not ok and disconnects with the text.
    void EndSession(const wchar_t* text);
    void AdaptLinkSpeed();
    // The mouse sender's writes (its thread): one send on the channel, whatever the thread.
    int SendPackets(DWORD tag, const unsigned char* data, DWORD length) override;
    // ChannelSend's send on the multiplexer, on the calling thread.
    int SendOnChannel(DWORD tag, const void* data, DWORD length);
    // Packet 301 through the mouse sender's queue, for versions 3 and 4 and unless the
    // session is view-only; a release only of a key the host holds. False when the event
    // is none of the session's: the session does not run, or a press is held back (or is
    // a held modifier's repeat).
    bool SendKeyPacket(unsigned char down, unsigned vk, unsigned extra, unsigned keyCode);
    // Takes m_csInput, after running the step a test set there (to place another
    // thread's step between two of this thread's).
    std::unique_lock<std::mutex> LockInputRecord();
    // A key packet into the mouse sender's queue; true when queued. m_csInput held.
    bool QueueKeyPacketLocked(unsigned char down, unsigned vk, unsigned extra, int modifiers);
    // Releases on the host every key it still holds; each is held back while the user
    // still holds it.
    void ReleaseHeldKeys();
    // Releases on the host every button it still holds, where the pointer was last.
    void ReleaseHeldButtons();
    // ReleaseInput, with or without the buttons the host holds.
    void ReleaseInput(bool buttonsToo);
    // FocusLost, with or without the buttons the host holds.
    void LoseFocus(bool buttonsToo);
    void Trace(PacketTraceEvent::Kind kind, DWORD tag, DWORD type, size_t held, DWORD length);
    // Screen images: the decode buffer of at least `bytes` (false: no memory); the
    // canvas's out-of-memory state; the new image's memory and format once the renderer
    // has built it (null: none); a zero back buffer of at least the image's size when the
    // setting is on, else none (false: no memory); everything dropped.
    bool EnsureScreenBuffer(uint64_t bytes);
    void SetScreenOutOfMemory();
    void NoteScreenImage(unsigned char* bits, const BitmapInfoHeader& header);
    bool ResetBackBuffer(uint64_t bytes);
    void ForgetScreen();
    // Where a delta's rectangle {x, y, width, height} lies in the screen image (and its
    // back buffer); false (logged) when it does not lie inside it.
    bool ScreenDeltaTarget(int64_t x, int64_t y, int64_t width, int64_t height, DeltaTarget* target);
    // The progressive channel: after a packet's first 8 bytes, a delta goes on to its
    // header, any other packet to the dispatcher (false: the session ended); after a
    // delta's 40 header bytes, the decompressor and decoder start (false: a malformed
    // header).
    bool progParseType();
    bool progParseRawHeader();
    // The payload bytes of the frame for the current delta; false on a malformed or
    // undecodable payload.
    bool progPushPayload(const unsigned char* data, size_t length);
    // Deltas: the decoded stream of the packet so far (*decoded bytes of it), or null
    // when nothing decodes yet. The packet's progress is kept between calls.
    unsigned char* DecodeDeltaPayload(const DeltaPacketKey& key, unsigned char* payload, size_t available,
                                      size_t* decoded);

    ISessionController* m_pCtrl;
    CRCInputThread* m_pInputThread = nullptr;  // owned

    // The multiplexer exists between the channels' set-up and EndRun. Written only under
    // m_channelLock held exclusively; the session thread, which alone writes it, reads it
    // without the lock.
    std::atomic<CVChannel*> m_pChannel{nullptr};
    std::shared_mutex m_channelLock;
    // The owner of m_pChannel (the same lock); shared with the mouse sender's batches.
    std::shared_ptr<CVChannel> m_pChannelOwner;
    // Set by BeginHandOver: the session thread leaves the sender, the multiplexer and the
    // stream as they stand.
    std::atomic<int> m_bHandingOver{0};
    CChanRecvBuffer m_aRecvBuf[kRecvBuffers];

    CComAutoCriticalSection m_csSocket;
    CKMCSocket* m_pSocket = nullptr;  // owned; m_csSocket
    std::atomic<int> m_bKilled{0};    // set by Kill; m_csSocket for the stream's hand-over
    std::atomic<int> m_bStopDecoding{0};  // set by StopDecoding and Kill

    std::atomic<int> m_nVersion{0};
    CComAutoCriticalSection m_csConnect;
    CString m_strMsgVersion;  // m_csConnect
    std::atomic<int> m_nState{kStateConnecting};
    std::atomic<int> m_bCancel{0};
    CConnectDlg* m_pConnDlg = nullptr;  // the controller's dialog, set during Create

    int m_nReqBits = 0;
    int m_nReqWidth = 0;
    int m_nReqHeight = 0;
    std::atomic<int> m_nLinkMode{0};
    std::atomic<int> m_nQualityMode{0};
    _tagRCDORAVIVOPTIONS m_Options;
    std::atomic<int> m_bSessionOk{1};
    // The host's slow-link flag from the last delta header (written by the session
    // thread, read by the mouse sender).
    std::atomic<int> m_bSlowLink{0};
    // Set by packet 116, cleared by 117: the colour depth shows as automatic.
    std::atomic<int> m_bDepthAuto{0};
    // The last link asked for (-1 none, 0 slow, 1 fast) and when (session thread).
    int m_nLinkRequested = -1;
    ULONGLONG m_ullLinkRequestedAt = 0;
    PacketTrace m_packetTrace;
    HandshakeLimits m_handshakeLimits;

    // The screen renderer: made on the session thread by InitDisplay, given up with the
    // task. Its screen image is written only on the session thread. The canvas shares
    // the renderer it shows (render_canvas.h).
    std::shared_ptr<CRCImageRenderer> m_pRenderer;
    // The text console, while it is on (session thread; deleted with the task).
    CTCInput* m_pConsoleInput = nullptr;
    CRCConsoleOutputStream* m_pConsoleStream = nullptr;
    CTCOutput* m_pConsoleOutput = nullptr;
    std::shared_ptr<CTCImageRenderer> m_pConsoleRenderer;
    std::atomic<bool> m_bConsoleOn{false};
    // Deletes the console's objects.
    void FreeConsole();
    ScreenImageState m_screen;   // session thread; its depth and mode lists also
                                 // under m_screenListsLock (a leaf)
    std::mutex m_screenListsLock;
    DeltaProgress m_delta;       // session thread: the delta packet being received
    ProgressiveChannelState m_prog;  // session thread: the progressive channel

    // The session's mode flags: written on the GUI thread (the pen also by the mouse
    // input), read by the canvas and the input.
    std::atomic<int> m_bWhiteBoard{0};
    std::atomic<int> m_bPenDown{0};
    std::atomic<int> m_bLaserPointer{0};

    // Cursor shapes: the cache is the session thread's; the current cursor is read by
    // the GUI thread under m_cursorLock (a leaf, never held across a delivery).
    std::array<RCCursor, kCursorSlots> m_aCursors;
    std::mutex m_cursorLock;
    std::shared_ptr<Toolkit::Cursor> m_pCurrentCursor;

    // The overlays of the display: made by InitDisplay, removed by DestroyDisplay
    // (session thread). The magnifier switches read them on the GUI thread under
    // m_overlayLock; HandleProgress reads the bars under m_progressLock (both leaves).
    std::mutex m_overlayLock;
    std::mutex m_progressLock;
    CRCProgressBar* m_pDownloadBar = nullptr;  // m_progressLock
    CRCProgressBar* m_pUploadBar = nullptr;    // m_progressLock
    std::atomic<CRCThinMagnifier*> m_pThinMagnifier{nullptr};
    std::atomic<CImageComponent*> m_pDistMagnifier{nullptr};  // never made here
    std::atomic<CRCRemoteCursor*> m_pRemoteCursor{nullptr};
    std::atomic<int> m_nMagnifierMode{0};

    std::atomic<int> m_bAutoClipboard{1};
    std::atomic<int> m_bHostWantsClipboard{0};
    std::atomic<DWORD> m_dwHostClipboardMax{0};
    int m_bSendPrinter = 1;
    int m_bSendClipboard = 1;
    int m_bRemember = 1;
    int m_bPrinterEnabled = 0;
    int m_bAdvancedToolbar = 0;

    // Clipboard sync. m_bClipboardOn is the clipboard toggle; the digest of the last
    // clipboard packet sent (GUI thread) matches nothing at first.
    std::atomic<int> m_bClipboardOn{1};
    std::optional<std::array<unsigned char, 16>> m_lastClipboardMD5;
    // Expires with the session: a GUI-thread step that runs the GUI loop looks at it
    // before it touches the session again.
    const std::shared_ptr<const bool> m_pAlive = std::make_shared<const bool>(true);
    // The clipboard object that is handing a host text to the GUI thread, for Kill to
    // cancel (leaf lock).
    std::mutex m_hostClipboardLock;
    CClipboard* m_pHostClipboard = nullptr;

    // The host's on-the-fly items; the pointer is set for the task's whole life.
    std::unique_ptr<CRCOnTheFlyHandler> m_pOnTheFly;
    // The last monitor list received (session thread): none at first.
    std::unique_ptr<MonitorRecord[]> m_pMonitors;
    DWORD m_nMonitors = 0;
    LONGLONG m_llShownMonitor = 0;
    // The monitor and terminal-session lists on their way to the toolbar.
    std::unique_ptr<HostListsHandover> m_pHostLists;
    // Input. The mouse sender exists from construction; the session thread starts and
    // stops its thread.
    std::unique_ptr<CRCMousePacketSender> m_pMouseSender;
    // What the host holds down and which keys are held back from it. Input comes from
    // the GUI thread, but a session that ends releases what the host holds from its own
    // thread: m_csInput guards the record, and is held while a press or release is
    // queued, so the record and the queue agree (then only the mouse sender's queue
    // lock, a leaf, is taken: nothing that waits on the host). A press is looked at and
    // queued in one take of it, with the session's state read again there: the session's
    // end sets its state before it takes the lock to release what the host holds, so a
    // press either goes before those releases or sees the end.
    std::mutex m_csInput;
    HostInputRecord m_hostInput;
    // For tests: run before each take of m_csInput (LockInputRecord).
    std::atomic<const std::function<void()>*> m_beforeInputLock{nullptr};
    std::atomic<int> m_bInputLocked{0};
    // 1 from a capture of the input until the host hears that the focus went.
    std::atomic<int> m_bFocusLostOwed{0};
    std::atomic<int> m_nSendKbdMode{1};
    std::atomic<int> m_bClickedInside{1};
    int m_bMovedInside = 0;  // GUI thread
    CComAutoCriticalSection m_csStatus;  // leaf
    int m_bRemoteStatusLocked = 0;       // m_csStatus
    CString m_strStatus;                 // m_csStatus
};
