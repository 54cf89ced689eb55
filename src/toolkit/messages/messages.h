// The 31 toolkit messages, one per listener handler (see toolkit/messages/message.h for the
// delivery). Texts are copies: the sender's buffer may change or go once the message is
// built, and the handler gets a pointer to the copy, valid during the call (a null text
// arrives as the empty one). Pointer payloads are not owned by the message.
#pragma once

#include <string>
#include <vector>

#include "platform/system/win_types.h"
#include "toolkit/messages/message.h"
#include "toolkit/messages/message_listener.h"
#include "transport/connect_dlg.h"

namespace Toolkit {

// The canvas shows the session's current cursor.
class MessageSetCursor : public Message {
public:
    MessageSetCursor() {}
    void sendCallback() override;
};

// The toolbar's resolution and colour-depth choices.
class MessageUpdateToolbar : public Message {
public:
    MessageUpdateToolbar(int resolutionIndex, int depthIndex) : m_resolutionIndex(resolutionIndex), m_depthIndex(depthIndex) {}
    void sendCallback() override;

private:
    int m_resolutionIndex;
    int m_depthIndex;
};

// The controller creates the toolbar and the notification handler.
class MessageCreateToolbar : public Message {
public:
    MessageCreateToolbar() {}
    void sendCallback() override;
};

// Checks or clears a monitor entry.
class MessageToolbarCheckMonitor : public Message {
public:
    MessageToolbarCheckMonitor(DWORD index, bool checked) : m_index(index), m_checked(checked) {}
    void sendCallback() override;

private:
    DWORD m_index;
    bool m_checked;
};

// Empties the toolbar's monitor list.
class MessageToolbarRemoveMonitors : public Message {
public:
    MessageToolbarRemoveMonitors() {}
    void sendCallback() override;
};

// Appends a monitor entry.
class MessageToolbarAddMonitor : public Message {
public:
    MessageToolbarAddMonitor(const wchar_t* name, long long key) : m_name(name ? name : L""), m_key(key) {}
    void sendCallback() override;

private:
    std::wstring m_name;
    long long m_key;
};

// Appends a terminal-server session entry.
class MessageToolbarAddTerminalServer : public Message {
public:
    MessageToolbarAddTerminalServer(const wchar_t* text, LONG id) : m_text(text ? text : L""), m_id(id) {}
    void sendCallback() override;

private:
    std::wstring m_text;
    LONG m_id;
};

// Empties the toolbar's session list.
class MessageToolbarRemoveAllTerminalServers : public Message {
public:
    MessageToolbarRemoveAllTerminalServers() {}
    void sendCallback() override;
};

// The host turned chat off: the toolbar removes its chat function.
class MessageToolbarRemoveChat : public Message {
public:
    MessageToolbarRemoveChat() {}
    void sendCallback() override;
};

// A line for the connection status window (sent to itself).
class MessageWriteStatus : public Message {
public:
    explicit MessageWriteStatus(const wchar_t* text) : m_text(text ? text : L"") {}
    void sendCallback() override;

private:
    std::wstring m_text;
};

// The controller creates the connecting dialog and stores it through the pointer;
// the result tells whether the dialog first asks for the connect options.
class MessageConnectingDialogCreate : public Message {
public:
    explicit MessageConnectingDialogCreate(CConnectDlg** dialog) : m_dialog(dialog) {}
    void sendCallback() override;

private:
    CConnectDlg** m_dialog;
};

// The session starts.
class MessageConnectingDialogStartup : public Message {
public:
    MessageConnectingDialogStartup() {}
    void sendCallback() override;
};

// The session is gone: the dialog's windows go too.
class MessageConnectingDialogDestroyWindows : public Message {
public:
    MessageConnectingDialogDestroyWindows() {}
    void sendCallback() override;
};

// The session run has ended.
class MessageConnectingDialogDisconnected : public Message {
public:
    MessageConnectingDialogDisconnected() {}
    void sendCallback() override;
};

// A line for the connecting dialog's log.
class MessageConnectingDialogWriteLog : public Message {
public:
    explicit MessageConnectingDialogWriteLog(const wchar_t* text) : m_text(text ? text : L"") {}
    void sendCallback() override;

private:
    std::wstring m_text;
};

class MessageConnectingDialogSetTitle : public Message {
public:
    explicit MessageConnectingDialogSetTitle(const wchar_t* title) : m_title(title ? title : L"") {}
    void sendCallback() override;

private:
    std::wstring m_title;
};

class MessageConnectingDialogSetCaption : public Message {
public:
    explicit MessageConnectingDialogSetCaption(const wchar_t* caption) : m_caption(caption ? caption : L"") {}
    void sendCallback() override;

private:
    std::wstring m_caption;
};

class MessageConnectingDialogSetButtonText : public Message {
public:
    explicit MessageConnectingDialogSetButtonText(const wchar_t* text) : m_text(text ? text : L"") {}
    void sendCallback() override;

private:
    std::wstring m_text;
};

class MessageConnectingDialogSetState : public Message {
public:
    explicit MessageConnectingDialogSetState(CConnectDlg::State state) : m_state(state) {}
    void sendCallback() override;

private:
    CConnectDlg::State m_state;
};

class MessageConnectingDialogHide : public Message {
public:
    MessageConnectingDialogHide() {}
    void sendCallback() override;
};

// The end of a session run (posted).
class MessageWarnParent : public Message {
public:
    MessageWarnParent() {}
    void sendCallback() override;
};

class MessageSwitchFullscreen : public Message {
public:
    explicit MessageSwitchFullscreen(bool fullscreen) : m_fullscreen(fullscreen) {}
    void sendCallback() override;

private:
    bool m_fullscreen;
};

// A host notice; the record passes to the receiver.
class MessageSendNotification : public Message {
public:
    explicit MessageSendNotification(NotificationBase* notification) : m_notification(notification) {}
    void sendCallback() override;

private:
    NotificationBase* m_notification;
};

// The host's idle warning: seconds until it closes the session.
class MessageIddleImminent : public Message {
public:
    explicit MessageIddleImminent(DWORD seconds) : m_seconds(seconds) {}
    void sendCallback() override;

private:
    DWORD m_seconds;
};

class MessagePermission : public Message {
public:
    explicit MessagePermission(int permission) : m_permission(permission) {}
    void sendCallback() override;

private:
    int m_permission;
};

// An on-the-fly option changed; the item stays the sender's.
class MessageOnTheFlyUpdateItem : public Message {
public:
    explicit MessageOnTheFlyUpdateItem(CRCOnTheFlyItem* item) : m_item(item) {}
    void sendCallback() override;

private:
    CRCOnTheFlyItem* m_item;
};

// Several on-the-fly items at once; the items stay the sender's.
class MessageOnTheFlyUpdateItems : public Message {
public:
    MessageOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count) : m_items(items, items + count) {}
    void sendCallback() override;

private:
    std::vector<CRCOnTheFlyItem*> m_items;
};

// Text for the local clipboard (sent by the clipboard to itself).
class MessageSetClipboardText : public Message {
public:
    explicit MessageSetClipboardText(const char* utf8) : m_utf8(utf8 ? utf8 : "") {}
    void sendCallback() override;

private:
    std::string m_utf8;
};

// A window's teardown on the GUI thread; the window is the sender's own.
class MessageDestroy : public Message {
public:
    explicit MessageDestroy(Window* window) : m_window(window) {}
    void sendCallback() override;

private:
    Window* m_window;
};

class MessageMagnifierThin : public Message {
public:
    MessageMagnifierThin() {}
    void sendCallback() override;
};

class MessageMagnifierNone : public Message {
public:
    MessageMagnifierNone() {}
    void sendCallback() override;
};
}  // namespace Toolkit
