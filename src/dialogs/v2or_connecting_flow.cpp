/*
 * Drives the connecting dialog. Create makes a UI context and, for a live parent, a centred status
 * window with its element tree, hooks the mirror so that stage marks redraw it, and becomes the
 * window's command target. Session-thread calls reach only the mirror or the GTK half, and
 * GUI-thread setters find controls by id. ControlEventHandler turns control reports into context
 * calls and output reports, and after a report the methods check a weak copy of m_alive before
 * touching the dialog again.
 */
#include "dialogs/v2or_connecting_flow.h"

#include "base/shown_text.h"
#include "dialogs/connecting_flow_output.h"
#include "dialogs/gtk/v2or_connecting_flow_private.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_edit.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

// The band starts this far above the bottom row's height from the dialog's bottom.
constexpr int kBandAboveBottomRow = 9;
constexpr int kCentredPlacement = 4;

}  // namespace

// Create, called last, builds everything else; it uses the half, so m_pImpl is made first.
V2ORConnectingFlow::V2ORConnectingFlow(void* module, GtkWidget* parent, CKMContext* context, CString machineName,
                                       State state, GtkWidget* /*secondParent*/)
    : m_eState(state),
      m_hModule(module),
      m_pParent(parent),
      m_pContext(context),
      m_pImpl(new V2ORConnectingFlowPrivate(this)),
      m_machineName(machineName)
{
    Create(module, parent, machineName, state);
}

V2ORConnectingFlow::~V2ORConnectingFlow()
{
    CleanUp();
    delete m_pImpl;
}

// ---- Life of the window ----

void V2ORConnectingFlow::Create(void* module, GtkWidget* parent, CString machineName, State state)
{
    // Create may run again on a live dialog: the old window and context go first, and a fresh
    // context is made for the new parent.
    CleanUp();
    m_pData = new V2ORInstanceGlobalData;
    m_pData->SetInstance(module);
    m_pData->SetHwndParent(parent);
    m_hModule = module;
    m_pParent = parent;
    SetMachineName(machineName);
    // The half stops following any earlier parent. Without a live parent the dialog keeps a
    // context and its name but no window, so every lookup by id finds nothing.
    m_pImpl->FollowParent(nullptr);
    if (!parent || !V2ORLayoutWindow::isWindow(parent))
        return;
    m_pImpl->FollowParent(parent);

    CalculateSize();
    // The size without the details pane, which ToggleDetails grows from and shrinks back to.
    m_nWindowWidth = m_nWidth;
    m_nWindowHeight = m_nHeight;
    V2ORLayoutWindow::PlacementProperties placement;
    placement[V2ORLayoutWindow::PlacementType] = kCentredPlacement;
    placement[V2ORLayoutWindow::PlacementWidth] = m_nWidth;
    placement[V2ORLayoutWindow::PlacementHeight] = m_nHeight;
    m_pWindow = new V2ORConnectionStatusWindow(m_pData, placement, V2ORLayoutElement::LeftToRight, 0, 0, 0, 0, 0,
                                               nullptr, false);
    BuildElements();
    // Set after building, so the shared style holds gG2Font whatever font the builders left in it.
    m_pData->GetGlobalStyleSheet()->m_pFont = &gG2Font;

    // The marks the mirror holds (a window built again keeps them); the box starts clear.
    m_mirror.Attach(m_pWindow->statusImpl(), [this] { Update(true); }, false);
    ApplyStages();
    SetState(state);
    m_pWindow->SetExternalMessageTarget(this);
    m_pWindow->onPlaced = [this] { LogPlacement(); };
    ShowMachineName();
}

void V2ORConnectingFlow::DeleteWindow()
{
    // Workers' lines and repaints for this window end before it goes.
    m_mirror.Detach();
    delete m_pWindow;
    m_pWindow = nullptr;
    // These point into the deleted tree; clearing them keeps later width updates off freed
    // elements.
    m_widthFollowers.clear();
    m_sharingRows.clear();
    m_pBottomSpacer = nullptr;
    // A rebuilt window starts with the pane closed and logs its placement and name afresh.
    m_bDetailsShown = false;
    m_lastPlacement.clear();
    m_lastNameLine.Empty();
}

void V2ORConnectingFlow::CleanUp()
{
    // The window goes before the context it was built with.
    DeleteWindow();
    delete m_pData;
    m_pData = nullptr;
}

void V2ORConnectingFlow::DestroyWindows()
{
    // Unlike CleanUp, it keeps the UI context; only the window goes.
    DeleteWindow();
}

void V2ORConnectingFlow::Update(bool redraw)
{
    ApplyStages();
    if (m_pWindow)
        m_pWindow->Redraw(redraw);
}

void V2ORConnectingFlow::InvalidateParent()
{
    if (m_pWindow)
        m_pWindow->InvalidateParent();
}

bool V2ORConnectingFlow::_IsOpen()
{
    return m_pWindow && m_pWindow->IsOpen();
}

bool V2ORConnectingFlow::IsOpen()
{
    // Asks through the GTK half, which forwards to _IsOpen.
    return m_pImpl->IsOpen();
}

int V2ORConnectingFlow::IsVisible()
{
    return IsOpen() ? 1 : 0;
}

// ---- What the session thread may call ----

void V2ORConnectingFlow::SetIconState(DWORD type, int flag, int flag2)
{
    // Goes through the half, which hands it to _SetIconState; the session thread may call it.
    m_pImpl->SetIconState(type, flag, flag2);
}

void V2ORConnectingFlow::SetCaption(CString caption)
{
    // Shown nowhere: the log tells what the owner set (a wide line: a host's long title
    // is cut there).
    TK_LOG(L"the connecting dialog's caption: %ls\n", caption.GetString());
    m_mirror.SetCaption(caption);
}

void V2ORConnectingFlow::SetTitle(CString title)
{
    TK_LOG(L"the connecting dialog's title: %ls\n", title.GetString());
    m_mirror.SetTitle(title);
}

int V2ORConnectingFlow::GetAutoClose()
{
    // Read from the mirror, so the session thread never touches the check box.
    return m_mirror.GetAutoClose() ? 1 : 0;
}

void V2ORConnectingFlow::Write(CString line)
{
    m_pImpl->Write(line);
}

bool V2ORConnectingFlow::_Write(CString line)
{
    // A worker hands the line to the mirror. Only the GUI thread writes into the window, and false
    // means there is none.
    if (!Toolkit::isGUIThread())
        return m_mirror.WriteFromWorker(line);
    // The half's handler appends the line and shows the end of the log.
    return m_pWindow && m_pWindow->Write(line);
}

// ---- GUI thread ----

void V2ORConnectingFlow::Show(int show)
{
    if (!m_pWindow)
        return;
    // A local weak copy of m_alive outlives the dialog, so after a report it tells whether the
    // owner deleted the dialog.
    const std::weak_ptr<const void> alive = m_alive;
    // Showing always reports; hiding reports unless the dialog is already disconnected.
    if (show || m_eState != STATE_DISCONNECTED) {
        if (m_pOutput)
            m_pOutput->OnShow(show != 0);
        // The owner may also have destroyed just the window in answer.
        if (alive.expired() || !m_pWindow)
            return;
    }
    if (show) {
        ApplyStages();
        m_pWindow->Open(false);
        return;
    }
    // Hiding first closes an open pane, which shrinks the window back and reports; false means the
    // dialog was deleted.
    if (m_bDetailsShown && !ToggleDetails())
        return;
    // Checked again, because the answer to OnShowDetails may have destroyed the window.
    if (m_pWindow)
        m_pWindow->Close();
}

void V2ORConnectingFlow::SetShowDetailsText(CString showText, CString hideText)
{
    m_showDetailsText = showText;
    m_hideDetailsText = hideText;
    SetShowDetails(m_bDetailsShown);
}

void V2ORConnectingFlow::SetShowDetails(int show)
{
    // Changes only the button's caption and arrow, not m_bDetailsShown; without a window nothing
    // happens.
    auto* button = Find<V2ORButton>(kDetailsID);
    if (!button)
        return;
    button->UpdateDefaultText(show ? m_hideDetailsText : m_showDetailsText);
    button->SetDefaultImage(static_cast<int>(show ? kHideDetailsArrow : kShowDetailsArrow));
}

void V2ORConnectingFlow::SetAutoCloseText(CString text)
{
    if (auto* box = Find<V2ORCheckBox>(kAutoCloseID))
        box->m_label = text;
}

void V2ORConnectingFlow::SetAutoClose(int autoClose)
{
    auto* box = Find<V2ORCheckBox>(kAutoCloseID);
    if (!box)
        return;
    box->m_bTicked = autoClose != 0;
    // The mirror gets the tick too, so GetAutoClose on the session thread agrees with the box.
    m_mirror.SetAutoClose(box->m_bTicked);
    if (m_pWindow->IsOpen())
        m_pWindow->Redraw(true);
}

void V2ORConnectingFlow::SetMode(int mode)
{
    // The progress page empties the log.
    SetState(mode ? STATE_CONNECTING : STATE_CONFIRM);
}

void V2ORConnectingFlow::SetRemember(int on)
{
    if (auto* box = Find<V2ORCheckBox>(kRememberID))
        box->m_bTicked = on != 0;
}

int V2ORConnectingFlow::GetRemember()
{
    auto* box = Find<V2ORCheckBox>(kRememberID);
    return box && box->m_bTicked ? 1 : 0;
}

void V2ORConnectingFlow::EnablePrinter(int on)
{
    if (auto* stage = Find<V2ORLayoutElement>(kPrinterStageID))
        stage->SetGhostElement(on == 0);
    if (m_pWindow && m_pWindow->IsOpen())
        m_pWindow->Redraw(true);
}

void V2ORConnectingFlow::EnableIdentify(int on)
{
    if (auto* stage = Find<V2ORLayoutElement>(kIdentityStageID))
        stage->SetGhostElement(on == 0);
    if (m_pWindow && m_pWindow->IsOpen())
        m_pWindow->Redraw(true);
}

void V2ORConnectingFlow::SetSuccessText(CString text)
{
    if (auto* ready = Find<V2ORStaticText>(kReadyTextID))
        ready->UpdateText(text);
}

void V2ORConnectingFlow::SetMachineName(CString name)
{
    // The page's text: a name this long is drawn cut anyway, and measuring more of it
    // would hold the GUI thread.
    m_machineName = km::Shortened(name);
    if (!m_pWindow)
        return;
    CutMachineName();
    ShowMachineName();
}

void V2ORConnectingFlow::ShowMachineName()
{
    // The title block and the progress page show the title's cut of the name, and the confirmation
    // text shows its own cut.
    for (unsigned id : {kConfirmTitleNameID, kConfirmNameID, kProgressNameID})
        if (auto* text = Find<V2ORStaticText>(id))
            text->UpdateText(id == kConfirmNameID ? m_confirmMachineName : m_titleMachineName);
    // The name as shown, for those who check it.
    const int shownWidth = V2ORTextImage::CalcRequiredSize(m_titleMachineName, &gG2BoldFont13, V2OR::TextFlags{}).width;
    const CString line = m_titleMachineName + L", " + std::to_wstring(shownWidth).c_str() + L" px in a dialog " +
                         std::to_wstring(m_nWidth).c_str() + L" px wide";
    if (line == m_lastNameLine)
        return;
    m_lastNameLine = line;
    TK_LOG(L"the connecting dialog's computer name: %ls\n", line.GetString());
}

void V2ORConnectingFlow::ParentResized()
{
    if (!m_pWindow)
        return;
    // Made inside the main window's creation, the dialog measured an area GTK had not
    // sized yet: the name gets the room of the area as it is now.
    const int before = m_nWidth, titleBefore = m_nTitleWidth;
    FitWidthToArea(AreaWidth());
    // Only a change of either width reapplies the widths and cuts the name again; an open window
    // is redrawn either way.
    if (m_nWidth != before || m_nTitleWidth != titleBefore) {
        ApplyWidth();
        CutMachineName();
        ShowMachineName();
    }
    if (m_pWindow->IsOpen())
        Update(true);
}

// ---- The controls' reports ----

int32_t V2ORConnectingFlow::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long)
{
    const std::weak_ptr<const void> alive = m_alive;
    if (event == ControlEventOptionChanged && m_pOutput) {
        m_pOutput->ConnectionOptionsChange(static_cast<int>(id), a != 0);
        if (alive.expired())
            return 0;
    }
    // The auto-close box asks before it ticks (0) and before it clears (1); it is never
    // refused here, so the mirror takes the new tick now.
    if (id == kAutoCloseID && (event == ControlEventPushed || event == ControlEventReleased))
        m_mirror.SetAutoClose(event == ControlEventPushed);

    if (event == ControlEventPushed && (id == kProgressCancelID || id == kConfirmCancelID)) {
        Cancel();
    } else if (event == ControlEventReleased && id == kOkID) {
        // The connection starts before the owner hears OnContinue, and the report is made only
        // while the dialog still lives.
        if (m_pContext)
            m_pContext->StartConnect();
        if (!alive.expired() && m_pOutput)
            m_pOutput->OnContinue(m_eState);
    } else if (event == ControlEventReleased && id == kContinueID) {
        if (m_pOutput)
            m_pOutput->OnContinue(m_eState);
        if (!alive.expired())
            Show(0);
    } else if (event == ControlEventReleased && id == kDetailsID) {
        ToggleDetails();
    } else if (event == ControlEventParentMoved && id == 0) {
        Update(true);
    } else if (event == ControlEventReleased && id == kCloseID) {
        if (m_pOutput)
            m_pOutput->OnClose(m_eState);
        // The answer may have destroyed the window, so both the pointer and the widget are checked
        // before hiding.
        if (!alive.expired() && m_pWindow && V2ORLayoutWindow::isWindow(*m_pWindow))
            Show(0);
    }
    return 0;
}

bool V2ORConnectingFlow::Cancel()
{
    const std::weak_ptr<const void> alive = m_alive;
    // Before the confirmation is answered, Cancel only hides (Show(0) may report OnShow(false))
    // and then reports OnClose. On later pages it cancels through the context and reports
    // OnCancel.
    if (m_eState != STATE_CONFIRM) {
        if (m_pContext)
            m_pContext->CancelConnect();
        if (!alive.expired() && m_pOutput)
            m_pOutput->OnCancel(m_eState);
        return !alive.expired();
    }
    Show(0);
    if (!alive.expired() && m_pOutput)
        m_pOutput->OnClose(m_eState);
    return !alive.expired();
}

bool V2ORConnectingFlow::ToggleDetails()
{
    if (!m_pWindow || !m_pWindow->IsOpen())
        return true;
    auto* log = Find<V2OREdit>(kLogID);
    V2ORLayoutWindow::PlacementProperties& placement = m_pWindow->m_placement;
    m_bDetailsShown = !m_bDetailsShown;
    if (m_bDetailsShown) {
        // Centred, the window keeps its top edge when it grows by half the growth.
        placement[V2ORLayoutWindow::PlacementOffsetY] += kDetailsHeight / 2;
        m_pWindow->SetVirtualSize(m_nWindowWidth, m_nWindowHeight + kDetailsHeight);
        // The band starts above the bottom row: with H 300 and a bottom row 40 high it is at
        // 300-40-9=251.
        m_pWindow->m_nBandOffset = m_nHeight - m_nBottomHeight - kBandAboveBottomRow;
        if (log) {
            // The log is drawn only while the pane is open, and it is scrolled to its end as the
            // pane opens.
            log->SetEnableDrawing(true);
            log->ScrollDown();
        }
    } else {
        m_pWindow->SetVirtualSize(m_nWindowWidth, m_nWindowHeight);
        m_pWindow->m_nBandOffset = 0;
        if (log)
            log->SetEnableDrawing(false);
        // Undone after the resize, so opening and then closing leave the offset where it was.
        placement[V2ORLayoutWindow::PlacementOffsetY] -= kDetailsHeight / 2;
    }
    // The caption first, so that the redraw shows the new one.
    SetShowDetails(m_bDetailsShown);
    Update(true);
    const std::weak_ptr<const void> alive = m_alive;
    // The owner hears of the new state only after the window has been redrawn with it.
    if (m_pOutput)
        m_pOutput->OnShowDetails(m_eState);
    if (alive.expired())
        return false;
    if (m_pWindow)
        m_pWindow->updateParent();
    return true;
}
