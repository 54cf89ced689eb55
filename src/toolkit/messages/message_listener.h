// Toolkit::MessageListener: the interface of GUI-thread handlers. It carries the window
// events that the toolkit dispatches (main-window life and size, paint, mouse, keys,
// zoom, scroll) and one handler for each kind of toolkit message (toolkit/messages/messages.h).
// Every handler has a default that does nothing and returns true, so an implementer
// overrides only what it handles. Handlers run only on the GUI thread.
//
// Active: a listener takes deliveries from worker threads, and any postTo, only while
// m_activeCount is above 0. The registerListener and removeListener operations of the
// main window and of the windows raise and lower it (on the GUI thread); a listener that
// no window holds (the clipboard, the status window's GTK half) sets it itself.
//
// Closed to worker threads: closeToWorkers refuses every new delivery from a worker
// thread at once and withdraws those that wait, whose senders then wake and return false
// (their handlers never run). Deliveries on the GUI thread are not affected. The session
// closes its controller's listener before it joins its thread, so a thread blocked in a
// delivery cannot hold up the join; reopenToWorkers undoes it. The destructor closes the
// listener too: a delivery still waiting for it is withdrawn, never handled.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "toolkit/messages/delivery_gate.h"
#include "transport/connect_dlg.h"
#include "platform/system/win_types.h"

// Handler arguments of the layers above, used here only through pointers.
class CImageRenderer;
class NotificationBase;
class CRCOnTheFlyItem;

namespace Toolkit {

class MainWindow;
class Window;
struct Rect;

// How a scroll window lost the keyboard.
enum class KeyboardLoss {
    Pointer,  // the pointer left it, and its keyboard grab went
    Focus,    // its top-level window lost the keyboard focus
    Inside,   // another widget or window of this program took the keyboard: the focus
              // moved within the top-level, or another window grabbed the keyboard
};

class MessageListener {
public:
    MessageListener() : m_activeCount(0), m_deliveryGate(std::make_shared<DeliveryGate>()) {}
    virtual ~MessageListener() { m_deliveryGate->close(); }
    MessageListener(const MessageListener&) = delete;
    MessageListener& operator=(const MessageListener&) = delete;

    // Window events.
    virtual bool onCreateMainWindow(MainWindow* /*mainWindow*/, int /*width*/, int /*height*/) { return true; }
    virtual bool onDestroyMainWindow() { return true; }
    // The bool is always false.
    virtual bool onResizeMainWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/, bool) { return true; }
    virtual bool onCreate(int, int, int, int) { return true; }
    virtual bool onDestroy(Window* /*window*/) { return true; }
    virtual bool onMove(int, int, int, int) { return true; }
    virtual bool onSetLocation(const wchar_t*) { return true; }
    virtual bool onLockInput() { return true; }
    virtual bool onSetRenderer(CImageRenderer*) { return true; }
    virtual bool onPaint(Rect* /*area*/) { return true; }
    virtual bool onSetCursor() { return true; }
    // Buttons are bits: 1 left, 2 right, 4 middle.
    virtual bool onMouseMove(int /*x*/, int /*y*/, DWORD /*buttons*/) { return true; }
    virtual bool onMouseButtonDown(int /*x*/, int /*y*/, DWORD /*button*/) { return true; }
    virtual bool onMouseButtonUp(int /*x*/, int /*y*/, DWORD /*button*/) { return true; }
    // One notch is +120 (up) or -120 (down).
    virtual bool onMouseScroll(int /*x*/, int /*y*/, int /*delta*/) { return true; }
    // Windows virtual-key codes.
    // A key's virtual-key code and its X key code (0 when none made it: a character
    // from an input method).
    virtual bool onKeyDown(unsigned int /*vk*/, unsigned int /*keyCode*/) { return true; }
    virtual bool onKeyUp(unsigned int /*vk*/, unsigned int /*keyCode*/) { return true; }
    // A scroll window lost the keyboard (`how`: the pointer left it, its top-level lost
    // the focus, or another widget or window of this program took it) or took it again.
    virtual bool onKillFocus(KeyboardLoss /*how*/) { return true; }
    virtual bool onSetFocus() { return true; }
    virtual bool onZoomIn() { return true; }
    virtual bool onZoomOut() { return true; }
    virtual bool onVScroll(int) { return true; }
    virtual bool onHScroll(int) { return true; }

    // Message handlers (each named with its message class in toolkit/messages/messages.h).
    virtual bool onCreateToolbar() { return true; }
    virtual bool onUpdateToolbar(int /*resolutionIndex*/, int /*depthIndex*/) { return true; }
    virtual bool onToolbarCheckMonitor(DWORD /*index*/, bool /*checked*/) { return true; }
    virtual bool onToolbarRemoveMonitors() { return true; }
    virtual bool onToolbarAddMonitor(const wchar_t* /*name*/, long long /*key*/) { return true; }
    virtual bool onWriteStatus(const wchar_t* /*text*/) { return true; }
    virtual bool onConnectingDialogDestroyWindows() { return true; }
    virtual bool onConnectingDialogWriteLog(const wchar_t* /*text*/) { return true; }
    // Stores the dialog it creates; true when the dialog first asks for the connect options.
    virtual bool onConnectingDialogCreate(CConnectDlg** /*dialog*/) { return true; }
    virtual bool onConnectingDialogStartup() { return true; }
    virtual bool onConnectingDialogDisconnected() { return true; }
    virtual bool onWarnParent() { return true; }
    virtual bool onConnectingDialogSetTitle(const wchar_t* /*title*/) { return true; }
    virtual bool onConnectingDialogSetCaption(const wchar_t* /*caption*/) { return true; }
    virtual bool onConnectingDialogSetButtonText(const wchar_t* /*text*/) { return true; }
    virtual bool onConnectingDialogSetState(CConnectDlg::State /*state*/) { return true; }
    virtual bool onConnectingDialogHide() { return true; }
    virtual bool onToolbarAddTerminalServer(const wchar_t* /*text*/, LONG /*id*/) { return true; }
    virtual bool onToolbarRemoveAllTerminalServers() { return true; }
    virtual bool onToolbarRemoveChat() { return true; }
    virtual bool onSwitchFullscreen(bool /*fullscreen*/) { return true; }
    virtual bool onSendNotification(NotificationBase* /*notification*/) { return true; }
    virtual bool onIddleImminent(DWORD /*seconds*/) { return true; }
    virtual bool onOnTheFlyUpdateItem(CRCOnTheFlyItem* /*item*/) { return true; }
    // Several items at once (a rebuilt toolbar takes them in one update); by default each
    // goes to onOnTheFlyUpdateItem in turn.
    virtual bool onOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            onOnTheFlyUpdateItem(items[i]);
        return true;
    }
    virtual bool onSetClipboardText(const char* /*utf8*/) { return true; }
    virtual bool onMagnifierThin() { return true; }
    virtual bool onMagnifierNone() { return true; }
    virtual bool onPermission(int /*permission*/) { return true; }

    // See "Closed to worker threads" above; any thread may call these.
    void closeToWorkers() { m_deliveryGate->close(); }
    void reopenToWorkers() { m_deliveryGate->open(); }
    bool isClosedToWorkers() const { return m_deliveryGate->isClosed(); }
    // Whether a delivery from a worker thread would be taken now: active and not closed.
    // Work that a worker hands over for the GUI thread to deliver later asks this there.
    bool takesWorkerDeliveries() const { return m_activeCount.load() > 0 && !isClosedToWorkers(); }
    // The gate that the message layer registers worker deliveries with.
    std::shared_ptr<DeliveryGate> deliveryGate() const { return m_deliveryGate; }

    // The number of listener lists that hold this listener (see "Active" above).
    std::atomic<int> m_activeCount;

private:
    std::shared_ptr<DeliveryGate> m_deliveryGate;
};

}  // namespace Toolkit
