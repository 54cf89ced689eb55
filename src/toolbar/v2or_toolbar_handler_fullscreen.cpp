// The toolbar's popups closing together, and the full-screen toolbar: the pin, the
// hand-over to the nubbin once the toolbar has slid away and back to the toolbar on a
// dwell or a press, the idle close and the full-screen tip's end.
//
// In full screen the toolbar is a popup at the top of the screen that any close of the
// popups (a press in the remote screen, the idle close) slides away unless pinned; at the
// end of that slide the nubbin appears in its place, and resting on it (its dwell, then
// 100 ms) or pressing it brings the toolbar back.
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_nubbin.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_skins.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_popup_window.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

constexpr int kMsgUnpin = 423;  // "Unlock this toolbar and allow it to auto-hide"
constexpr unsigned kNubbinSkin = 8;
constexpr unsigned long kNubbinDelayMs = 100;

// Closes the panel when it exists; answers whether it did.
bool ClosePanel(V2ORLayoutWindow* panel)
{
    if (!panel)
        return false;
    panel->Close();
    return true;
}

void Release(V2ORButton* button)
{
    if (button)
        button->UnPush(true);
}

}  // namespace

void V2ORToolBarHandler::CloseAllPopups(V2ORLayoutWindow* except)
{
    if (!m_bEnabled || !WasCreated())
        return;
    // The full-screen toolbar hides itself (unless pinned) when the user works elsewhere.
    if (m_displayMode == DISPLAY_FULLSCREEN && !except && m_pToolbar && m_pToolbar->IsVisible())
        m_pToolbar->Close();
    if (m_pRibbon && m_pRibbon->IsOpen()) {
        m_pRibbon->Close();
        if (auto* options = dynamic_cast<V2ORButton*>(ToolbarElementById(ToolbarElement::Options))) {
            options->UnPush(true);
            options->AddTooltip(CreateToolbarTooltip(m_pInstanceData, Message(kMsgMoreOptions)));
        }
    }
    CloseAllButRibbon(except);
}

void V2ORToolBarHandler::CloseAllButRibbon(V2ORLayoutWindow* except)
{
    // The zoom and network panels are built with the colour and resolution panels, so
    // they close whenever those exist.
    bool closedOne = false;
    if (ClosePanel(m_pColorPanel)) {
        Release(RibbonButton(ToolbarElement::ColorQuality));
        closedOne = true;
    }
    if (ClosePanel(m_pResolutionPanel)) {
        Release(RibbonButton(ToolbarElement::Resolution));
        closedOne = true;
    }
    if (closedOne && ClosePanel(m_pZoomPanel))
        Release(RibbonButton(ToolbarElement::View));
    if (closedOne && ClosePanel(m_pNetworkPanel))
        Release(RibbonButton(ToolbarElement::Network));
    if (m_pQuickLinksMenu && m_pQuickLinksMenu != except) {
        m_pQuickLinksMenu->Close();
        Release(dynamic_cast<V2ORButton*>(ToolbarElementById(ToolbarElement::QuickLinksMenu)));
    }
    ClosePanel(m_pQLConnectionMenu);
    ClosePanel(m_pQLToolsMenu);
    ClosePanel(m_pQLScreenMenu);
    if (ClosePanel(m_pMonitorMenu))
        Release(RibbonButton(ToolbarElement::MonitorsRibbon));
    if (ClosePanel(m_pTSMenu))
        Release(RibbonButton(ToolbarElement::TerminalServer));
    if (m_pToolbar)
        m_pToolbar->Redraw(true);
}

int V2ORToolBarHandler::OnToolbarLButtonDown(unsigned long, unsigned long)
{
    // A press on the full-screen toolbar must not hide it.
    if (!IsInFullscreenMode())
        CloseAllPopups(nullptr);
    return 0;
}

// ---- The pin ----

int V2ORToolBarHandler::OnPinPushed(unsigned long, unsigned long)
{
    pin(true);
    return 0;
}

int V2ORToolBarHandler::OnPinReleased(unsigned long, unsigned long)
{
    pin(false);
    return 0;
}

void V2ORToolBarHandler::pin(bool pinned)
{
    if (!m_pToolbar)
        return;
    if (auto* button = dynamic_cast<V2ORControl*>(ToolbarElementById(ToolbarElement::Pin)))
        button->AddTooltip(CreateToolbarTooltip(m_pInstanceData, Message(pinned ? kMsgUnpin : kMsgPin)));
    // A windowed toolbar never closes; its pin is hidden.
    if (auto* popup = dynamic_cast<V2ORLayoutPopupWindow*>(m_pToolbar); popup && m_displayMode == DISPLAY_FULLSCREEN)
        popup->m_bCloseBlocked = pinned;
}

// ---- Toolbar and nubbin ----

int V2ORToolBarHandler::OnToolbarAnimationFinished(unsigned long finalAlpha, unsigned long)
{
    // Only the end of the closing slide hands over; the toolbar's width sizes the skin.
    if (finalAlpha != 0 || !m_pToolbar || !m_pInstanceData)
        return 0;
    V2ORSkins* skins = V2ORSkins::Of(m_pInstanceData);
    if (!skins)
        return 0;
    m_pNubbin = dynamic_cast<V2ORLayoutWindow*>(
        skins->AddSkin(m_pNubbin, kNubbinSkin, static_cast<unsigned>(m_pToolbar->m_nActualWidth), this, nullptr));
    if (!m_pNubbin)
        return 0;
    m_pNubbin->m_nActualWidth = V2ORNubbin::kWidth;
    m_pNubbin->SetExternalMessageTarget(this);
    m_pNubbin->Open(false);
    return 0;
}

int V2ORToolBarHandler::OnNubbinMouseEnter(unsigned long, unsigned long)
{
    if (m_pNubbin)
        m_pNubbin->StartTimer(kNubbinDelayMs);
    return 0;
}

int V2ORToolBarHandler::OnNubbinMouseLeave(unsigned long, unsigned long)
{
    if (m_pNubbin)
        m_pNubbin->CancelTimer();
    return 0;
}

int V2ORToolBarHandler::OnNubbinTimerExpired(unsigned long, unsigned long)
{
    if (!m_pNubbin)
        return 0;
    // This runs inside the nubbin's own event: its GTK half deletes it later, from the
    // main loop; until then CleanUp still owns it.
    retireNubbin();
    if (m_pToolbar)
        m_pToolbar->Open(false);
    // The canvas gets the keyboard back.
    if (m_pOutput)
        m_pOutput->RestoreFocus();
    return 0;
}

void V2ORToolBarHandler::retireNubbin()
{
    deleteRetiredNubbin();
    m_pNubbin->deleteAfter();
    m_pRetiredNubbin = m_pNubbin;
    m_retiredNubbinAlive = m_pNubbin->aliveToken();
    m_pNubbin = nullptr;
}

void V2ORToolBarHandler::deleteRetiredNubbin()
{
    if (!m_retiredNubbinAlive.expired())
        delete m_pRetiredNubbin;
    m_pRetiredNubbin = nullptr;
    m_retiredNubbinAlive.reset();
}

// ---- The idle close ----

int V2ORToolBarHandler::OnIdleWindow(unsigned long, unsigned long)
{
    if (!m_pInstanceData)
        return 0;
    // The user still looks at a popup that has not timed out.
    for (V2ORLayoutPopupWindow* popup : m_pInstanceData->GetPopupWindowList())
        if (popup->IsVisible() && !popup->m_bTimedOut)
            return 0;
    CloseAllPopups(nullptr);
    return 0;
}

// ---- The full-screen tip ----

int V2ORToolBarHandler::OnFSTipTimerExpired(unsigned long, unsigned long)
{
    if (m_pToolbar) {
        if (auto* button = dynamic_cast<V2ORButton*>(ToolbarElementById(ToolbarElement::FullScreen)))
            button->m_bHighlighted = false;
        m_pToolbar->Redraw(true);
    }
    if (m_pFullScreenTip)
        m_pFullScreenTip->Close();
    return 0;
}
