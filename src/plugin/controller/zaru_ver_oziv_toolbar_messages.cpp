// The session's requests for the toolbar: its creation once the session's display is set
// up, the host's lists and states, the full-screen switch and the magnifier requests.
#include "dialogs/v2or_notification_handler.h"
#include "plugin/browser_plugin_area.h"
#include "plugin/controller/zaru_ver_oziv.h"
#include "session/render/rc_image_renderer.h"
#include "session/task/rc_task.h"
#include "toolkit/log.h"
#include "widgets/v2or_global_event_handler.h"

// Returns the toolbar only once it exists and has been built. Otherwise it logs the caller's name
// and the reason and returns null, and every handler using it drops its request.
IToolbarHandlerInputInterface* ZARUVerOziv::BuiltToolbarFor(const char* handler)
{
    if (m_pToolbar && m_pToolbar->WasCreated())
        return m_pToolbar;
    TK_LOG("%s dropped: %s\n", handler, m_pToolbar ? "the toolbar is not built" : "no toolbar");
    return nullptr;
}

bool ZARUVerOziv::onCreateToolbar()
{
    TK_TRACE();
    CRCTask* task = GetTask();
    // The toolbar is made when the session starts, so both it and the session must exist.
    // Otherwise the creation request is dropped with a log.
    if (!m_pToolbar || !task) {
        TK_LOG("dropped: no session\n");
        return true;
    }
    // The global event handler is made once, before CreateNotificationHandler below, which hands
    // the same handler to the notification handler's UI context.
    if (!m_pGlobalEventHandler)
        m_pGlobalEventHandler = std::make_unique<V2ORGlobalEventHandler>();
    // The output target is set before Create and the global event handler after it. The
    // notification handler is made only once the toolbar exists.
    m_pToolbar->SetOutputTarget(this);
    m_pToolbar->Create(m_hModule, *GetHWND(), &task->GetOptions(), &m_sessionParameters.m_strMachine,
                       IToolbarHandlerInputInterface::DISPLAY_WINDOWED);
    m_pToolbar->SetGlobalEventHandler(m_pGlobalEventHandler.get());
    // Disabled until the connecting dialog is hidden.
    m_pToolbar->EnableToolbar(false);
    ToolbarSizeChanged();
    CreateNotificationHandler();
    return true;
}

bool ZARUVerOziv::onUpdateToolbar(int resolutionIndex, int depthIndex)
{
    TK_TRACE();
    IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__);
    CRCTask* task = GetTask();
    if (!toolbar || !task)
        return true;
    // A copy: the session's thread may take new lists meanwhile.
    HostScreenLists lists = task->GetHostScreenLists();
    // Widths and heights go as parallel arrays counted by the widths list. The resolution and
    // depth indices are passed through unchanged.
    toolbar->UpdateResolutions(lists.widths.data(), lists.heights.data(), static_cast<DWORD>(lists.widths.size()),
                               static_cast<DWORD>(resolutionIndex));
    toolbar->UpdateBits(lists.depths.data(), static_cast<DWORD>(lists.depths.size()), static_cast<DWORD>(depthIndex));
    // The zoom is shown only when the session has a renderer, and the notification handler is
    // refreshed along with the toolbar.
    if (CRCImageRenderer* renderer = task->GetScreenRenderer())
        toolbar->UpdateZoom(static_cast<double>(renderer->GetZoom()));
    toolbar->UpdateButtons();
    if (m_pNotificationHandler)
        m_pNotificationHandler->Update();
    return true;
}

bool ZARUVerOziv::onToolbarCheckMonitor(DWORD index, bool checked)
{
    TK_TRACE();
    TK_LOG("index: %d check: %d\n", static_cast<int>(index), checked ? 1 : 0);
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->CheckMonitor(static_cast<int>(index), checked);
    return true;
}

bool ZARUVerOziv::onToolbarRemoveMonitors()
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->RemoveAllMonitors();
    return true;
}

bool ZARUVerOziv::onToolbarAddMonitor(const wchar_t* name, long long key)
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->AddMonitor(name, key);
    return true;
}

bool ZARUVerOziv::onToolbarAddTerminalServer(const wchar_t* text, LONG id)
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->AddTerminalServer(text, static_cast<DWORD>(id));
    return true;
}

bool ZARUVerOziv::onToolbarRemoveAllTerminalServers()
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->RemoveAllTerminalServers();
    return true;
}

bool ZARUVerOziv::onToolbarRemoveChat()
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->RemoveChat();
    return true;
}

bool ZARUVerOziv::onSwitchFullscreen(bool fullscreen)
{
    TK_TRACE();
    IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__);
    if (!toolbar)
        return true;
    // A connecting dialog in its ready state is hidden first, but only while the controller is
    // alive. The toolbar's full-screen button is then pushed or released with zero coordinates.
    if (m_pConnectDlg && m_bAlive.load() && m_pConnectDlg->GetState() == CConnectDlg::STATE_READY)
        m_pConnectDlg->Show(0);
    if (fullscreen)
        toolbar->OnFullscreenPushed(0, 0);
    else
        toolbar->OnFullscreenReleased(0, 0);
    return true;
}

bool ZARUVerOziv::onOnTheFlyUpdateItem(CRCOnTheFlyItem* item)
{
    TK_TRACE();
    IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__);
    // A null item is dropped.
    if (toolbar && item)
        toolbar->RCOnTheFlyOnUpdateItem(item);
    return true;
}

bool ZARUVerOziv::onOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count)
{
    TK_TRACE();
    IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__);
    // A null array is dropped; the count is passed on as given.
    if (toolbar && items)
        toolbar->RCOnTheFlyOnUpdateItems(items, count);
    return true;
}

bool ZARUVerOziv::onPermission(int permission)
{
    TK_TRACE();
    if (IToolbarHandlerInputInterface* toolbar = BuiltToolbarFor(__func__))
        toolbar->SetPermission(permission);
    return true;
}

bool ZARUVerOziv::onMagnifierThin()
{
    TK_TRACE();
    // Neither magnifier handler goes through BuiltToolbarFor: each needs only a session, and after
    // the change it asks the session to update the toolbar.
    if (CRCTask* task = GetTask()) {
        task->ToggleThinMagnifier();
        task->UpdateToolBar();
    }
    return true;
}

bool ZARUVerOziv::onMagnifierNone()
{
    TK_TRACE();
    if (CRCTask* task = GetTask()) {
        task->DisableMagnifiers();
        task->UpdateToolBar();
    }
    return true;
}
