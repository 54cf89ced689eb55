// The connecting dialog's pages and stage marks: which elements each page shows, and
// how the marks of the connection stages reach their items (through the mirror, which
// the session thread writes too).
#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/v2or_connecting_flow.h"
#include "dialogs/connecting_flow_messages.h"
#include "dialogs/v2or_connection_status_window.h"
#include "toolkit/log.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_check_box.h"
#include "widgets/v2or_edit.h"
#include "widgets/placement_line.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_progress_item.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"

namespace {

constexpr V2ORColor kPendingTextColour = 0xFF505050;

// What each page does with an element: shows it, hides it, or leaves it as it is.
enum Visibility : int8_t { Keep = -1, Hidden = 0, Shown = 1 };
struct PageRow {
    unsigned id;
    Visibility onPage[4];
};
const PageRow kPages[] = {
    {V2ORConnectingFlow::kConfirmPageID, {Shown, Hidden, Hidden, Hidden}},
    {V2ORConnectingFlow::kProgressPageID, {Hidden, Shown, Shown, Shown}},
    {V2ORConnectingFlow::kProgressCancelID, {Keep, Shown, Hidden, Hidden}},
    {V2ORConnectingFlow::kConfirmCancelID, {Keep, Keep, Keep, Hidden}},
    {V2ORConnectingFlow::kContinueID, {Keep, Hidden, Shown, Hidden}},
    {V2ORConnectingFlow::kCloseID, {Keep, Hidden, Hidden, Shown}},
    {V2ORConnectingFlow::kConnectingPanelID, {Keep, Shown, Hidden, Hidden}},
    {V2ORConnectingFlow::kReadyPanelID, {Keep, Hidden, Shown, Hidden}},
    {V2ORConnectingFlow::kDisconnectedPanelID, {Keep, Hidden, Hidden, Shown}},
    {V2ORConnectingFlow::kStatusItemID, {Keep, Hidden, Hidden, Shown}},
};

// The controls that each page offers the user.
const std::vector<unsigned> kPageControls[4] = {
    {V2ORConnectingFlow::kOkID, V2ORConnectingFlow::kConfirmCancelID, V2ORConnectingFlow::kRememberID},
    {V2ORConnectingFlow::kProgressCancelID, V2ORConnectingFlow::kAutoCloseID, V2ORConnectingFlow::kDetailsID},
    {V2ORConnectingFlow::kContinueID, V2ORConnectingFlow::kAutoCloseID, V2ORConnectingFlow::kDetailsID},
    {V2ORConnectingFlow::kCloseID, V2ORConnectingFlow::kDetailsID},
};

// The stage items in the mirror's order, and the icon type of each.
const unsigned kStageIDs[ConnectingFlowMirror::kStages] = {
    V2ORConnectingFlow::kNetworkStageID, V2ORConnectingFlow::kEncryptionStageID,
    V2ORConnectingFlow::kIdentityStageID, V2ORConnectingFlow::kPrinterStageID};
const DWORD kStageIconTypes[ConnectingFlowMirror::kStages] = {0, 1, 3, 4};

// The item state that shows a stage status: no icon, the first or the second mark.
int ItemState(CConnectDlg::TaskStatus status)
{
    switch (status) {
    case CConnectDlg::TASK_FIRST_MARK:
        return 1;
    case CConnectDlg::TASK_SECOND_MARK:
        return 2;
    default:
        return 0;
    }
}

constexpr int kStatusFailed = 3;  // the status item's failure icon

}  // namespace

int V2ORConnectingFlow::StageIndex(int elementId)
{
    const auto* found = std::find(std::begin(kStageIDs), std::end(kStageIDs), static_cast<unsigned>(elementId));
    return found == std::end(kStageIDs) ? -1 : static_cast<int>(found - std::begin(kStageIDs));
}

void V2ORConnectingFlow::SetState(State state)
{
    if (!m_pWindow)
        return;
    m_eState = state;
    if (state < STATE_CONFIRM || state > STATE_DISCONNECTED)
        return;
    for (const PageRow& row : kPages) {
        const Visibility visibility = row.onPage[state];
        if (visibility == Keep)
            continue;
        if (V2ORLayoutElement* element = Find<V2ORLayoutElement>(row.id))
            element->SetEnableDrawing(visibility == Shown);
    }
    if (state == STATE_CONNECTING) {
        if (auto* log = Find<V2OREdit>(kLogID))
            log->SetText(L"");
    }
    if (state == STATE_READY || state == STATE_DISCONNECTED) {
        // A stage that never got a mark stays without an icon.
        const ConnectingFlowMirror::Stages stages = m_mirror.GetStages();
        for (int index = 0; index < ConnectingFlowMirror::kStages; ++index)
            if (ItemState(stages[static_cast<size_t>(index)]) == 0)
                SetTaskStatus(static_cast<int>(kStageIDs[index]), TASK_PENDING_RESET);
    }
    if (state == STATE_DISCONNECTED) {
        if (auto* stages = Find<V2ORLayoutElement>(kStageColumnID))
            stages->SetGhostElement(true);
        if (auto* autoClose = Find<V2ORLayoutElement>(kAutoCloseID))
            autoClose->SetEnableDrawing(false);
        if (auto* spacer = Find<V2ORLayoutElement>(kPanelSpacerID))
            spacer->m_nWidth = spacer->m_nActualWidth = PanelSpacerWidth(STATE_DISCONNECTED);
        if (auto* title = Find<V2ORStaticText>(kProgressTitleID))
            title->UpdateText(m_pContext ? m_pContext->GetMsg(kDisconnectedText) : CString());
        if (auto* status = Find<V2ORProgressItem>(kStatusItemID))
            status->SetState(kStatusFailed);
    }
    Update(true);
}

void V2ORConnectingFlow::SetTaskStatus(int elementId, TaskStatus status)
{
    if (!m_pWindow)
        return;
    if (status == TASK_PENDING_RESET)
        m_pData->GetGlobalStyleSheet()->m_nTextColor = kPendingTextColour;
    const int index = StageIndex(elementId);
    if (index >= 0)
        m_mirror.SetStage(index, status);
    if (auto* item = Find<V2ORProgressItem>(static_cast<unsigned>(elementId)))
        item->SetState(ItemState(status));
}

void V2ORConnectingFlow::_SetIconState(DWORD type, int flag, int flag2)
{
    const TaskStatus status = !flag ? TASK_PENDING : flag2 ? TASK_SECOND_MARK : TASK_FIRST_MARK;
    const auto* found = std::find(std::begin(kStageIconTypes), std::end(kStageIconTypes), type);
    if (found == std::end(kStageIconTypes))
        return;  // type 2 (encryption off) and unknown types have no stage here
    // Stored only: any thread may call this, and the GUI thread shows it soon after.
    m_mirror.SetStage(static_cast<int>(found - std::begin(kStageIconTypes)), status);
}

void V2ORConnectingFlow::ApplyStages()
{
    if (!m_pWindow)
        return;
    const ConnectingFlowMirror::Stages stages = m_mirror.TakeStages();
    for (int index = 0; index < ConnectingFlowMirror::kStages; ++index)
        if (auto* item = Find<V2ORProgressItem>(kStageIDs[index]))
            item->SetState(ItemState(stages[static_cast<size_t>(index)]));
}

void V2ORConnectingFlow::LogPlacement()
{
    if (!m_pWindow || m_eState < STATE_CONFIRM || m_eState > STATE_DISCONNECTED)
        return;
    const std::string line =
        "page " + std::to_string(m_eState) + " " + PlacementLine(*m_pWindow, kPageControls[m_eState]);
    if (line == m_lastPlacement)
        return;
    m_lastPlacement = line;
    TK_LOG("the connecting dialog: %s\n", line.c_str());
}
