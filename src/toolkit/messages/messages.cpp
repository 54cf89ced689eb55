/*
 * Each message's sendCallback opens a trace scope, calls the listener handler that matches its
 * class with the stored arguments, and stores the handler's boolean through setResult, which
 * sendTo then returns. Text fields go out as c_str pointers to the message's own copies, so they
 * stay valid only while the handler runs.
 */
#include "toolkit/messages/messages.h"

#include "toolkit/log.h"

namespace Toolkit {

void MessageSetCursor::sendCallback()
{
    TK_TRACE();
    // The listener is the one that sendTo or postTo stored just before handing the message to the
    // GTK half.
    setResult(getListener()->onSetCursor());
}

void MessageUpdateToolbar::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onUpdateToolbar(m_resolutionIndex, m_depthIndex));
}

void MessageCreateToolbar::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onCreateToolbar());
}

void MessageToolbarCheckMonitor::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onToolbarCheckMonitor(m_index, m_checked));
}

void MessageToolbarRemoveMonitors::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onToolbarRemoveMonitors());
}

void MessageToolbarAddMonitor::sendCallback()
{
    TK_TRACE();
    // The key travels unchanged beside the name; an empty name stands for a null one given to the
    // constructor.
    setResult(getListener()->onToolbarAddMonitor(m_name.c_str(), m_key));
}

void MessageToolbarAddTerminalServer::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onToolbarAddTerminalServer(m_text.c_str(), m_id));
}

void MessageToolbarRemoveAllTerminalServers::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onToolbarRemoveAllTerminalServers());
}

void MessageWriteStatus::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onWriteStatus(m_text.c_str()));
}

void MessageConnectingDialogCreate::sendCallback()
{
    TK_TRACE();
    // The pointer-to-pointer is passed as stored; the message itself never reads or writes through
    // it.
    setResult(getListener()->onConnectingDialogCreate(m_dialog));
}

void MessageConnectingDialogStartup::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogStartup());
}

void MessageConnectingDialogDestroyWindows::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogDestroyWindows());
}

void MessageConnectingDialogDisconnected::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogDisconnected());
}

void MessageConnectingDialogWriteLog::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogWriteLog(m_text.c_str()));
}

void MessageConnectingDialogSetTitle::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogSetTitle(m_title.c_str()));
}

void MessageConnectingDialogSetCaption::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogSetCaption(m_caption.c_str()));
}

void MessageConnectingDialogSetButtonText::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogSetButtonText(m_text.c_str()));
}

void MessageConnectingDialogSetState::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogSetState(m_state));
}

void MessageConnectingDialogHide::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onConnectingDialogHide());
}

void MessageWarnParent::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onWarnParent());
}

void MessageSwitchFullscreen::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onSwitchFullscreen(m_fullscreen));
}

void MessageSendNotification::sendCallback()
{
    TK_TRACE();
    // The notification pointer is passed as it is; the message's destructor does not delete it,
    // even when the handler never runs.
    setResult(getListener()->onSendNotification(m_notification));
}

void MessageIddleImminent::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onIddleImminent(m_seconds));
}

void MessagePermission::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onPermission(m_permission));
}

void MessageOnTheFlyUpdateItem::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onOnTheFlyUpdateItem(m_item));
}

void MessageOnTheFlyUpdateItems::sendCallback()
{
    TK_TRACE();
    // Passes the vector's data and size, so the handler sees the items in the order given to the
    // constructor; with a count of 0 it gets an empty range and the default handler loops zero
    // times.
    setResult(getListener()->onOnTheFlyUpdateItems(m_items.data(), m_items.size()));
}

void MessageSetClipboardText::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onSetClipboardText(m_utf8.c_str()));
}

void MessageToolbarRemoveChat::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onToolbarRemoveChat());
}

void MessageDestroy::sendCallback()
{
    TK_TRACE();
    // The window pointer goes to onDestroy unchanged; the message holds nothing that keeps the
    // window alive.
    setResult(getListener()->onDestroy(m_window));
}

void MessageMagnifierThin::sendCallback()
{
    TK_TRACE();
    setResult(getListener()->onMagnifierThin());
}

void MessageMagnifierNone::sendCallback()
{
    TK_TRACE();
    // Like MessageMagnifierThin it carries no arguments, so the result is only what the handler
    // returns.
    setResult(getListener()->onMagnifierNone());
}

}  // namespace Toolkit
