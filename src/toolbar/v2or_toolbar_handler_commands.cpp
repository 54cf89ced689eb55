// The toolbar's commands: what each (element id, event) pair that its windows report does
// to the settings record, to the windows and to the owner. The table of rows is the
// dispatch; the operations follow in the table's order.
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_control.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_element.h"
#include "widgets/yes_no_message_box.h"

namespace {

using Settings = V2ORToolbarSettings;
using Handler = V2ORToolBarHandler;
namespace E = ToolbarElement;

// Marks a row whose ids are not checked: Matches then tests only the event, so one row takes that
// event from every element.
constexpr unsigned kAnyId = ~0u;
// Fills the second event slot of a row that answers to a single event.
constexpr unsigned kNoEvent = ~0u;
// What the toolbar window hears when a quick-link icon was added (it passes it on to its
// listeners).
constexpr unsigned kQuickLinkShown = 38;

// Message ids for Message(): the Options tooltip while the ribbon is open, and the end-of-session
// question with its title.
constexpr int kMsgHideOptions = 240;
constexpr int kMsgEndRemoteControl = 190, kMsgProductName = 380;
// The zoom percent that counts as actual size. The Actual Size button applies it, and Magnify
// refuses to switch on at this zoom or above.
constexpr int kActualSize = 100;
// Heights given to the colour panel's virtual size with its advanced part shown or hidden. The
// width is kept as it is.
constexpr int kColorPanelAdvanced = 205, kColorPanelPlain = 175;

// A row: ids first..last (kAnyId: any), one event or either of two, and the operation,
// which takes (a, b) or, for the choices of a range, (id, b).
struct CommandRow {
    // Inclusive bounds. Row gives both the same id, and Range gives a span such as 67..81.
    unsigned first, last;
    unsigned event, orEvent;
    // Rows built by Row set op and leave byId null, and rows built by Range do the reverse.
    // ControlEventHandler calls op when it is set and otherwise byId, so exactly one of the two
    // must be non-null.
    int (Handler::*op)(unsigned long, unsigned long);
    int (Handler::*byId)(unsigned, unsigned long);

    // Example: id 70 with event 0 matches Range(67, 81, 0, ...) because 67 <= 70 <= 81 and the
    // event equals the row's event. Id 82 fails the range test.
    bool Matches(unsigned id, unsigned ev) const
    {
        return (first == kAnyId || (id >= first && id <= last)) && (ev == event || ev == orEvent);
    }
};

// orEvent lets one operation take two events. The chat row takes 0 or 1, and the nubbin row takes
// a timer or a left click.
constexpr CommandRow Row(unsigned id, unsigned event, int (Handler::*op)(unsigned long, unsigned long),
                         unsigned orEvent = kNoEvent)
{
    return {id, id, event, orEvent, op, nullptr};
}
// op is left null, so dispatch hands the operation the reported id instead of the event's first
// argument. That lets one method serve every item of a menu.
constexpr CommandRow Range(unsigned first, unsigned last, unsigned event, int (Handler::*byId)(unsigned, unsigned long))
{
    return {first, last, event, kNoEvent, nullptr, byId};
}

// A quick-link menu entry: its flag, the icon it adds (0: none) and whether the toolbar is
// redrawn whole after it.
struct QuickLinkEntry {
    // Matches the ids that the quick-link Range rows dispatch: 60, 63 to 64 and 67 to 81. Each of
    // those ids has exactly one entry below.
    unsigned id;
    // A pointer to the Settings member that OnQuickLinkChecked and OnQuickLinkCleared set and
    // clear through m_settings.Edit().
    bool Settings::*flag;
    // Sent to the toolbar window as the id of a kQuickLinkShown event when the link is ticked. The
    // value 0 skips that event.
    unsigned icon;
    // When true, the handler's Update(true) runs after the redraw, both when the link is ticked
    // and when it is cleared.
    bool update;
};

// Searched linearly by QuickLinkEntryOf, so the order of entries does not matter, but a duplicate
// id would hide the later entry.
constexpr QuickLinkEntry kQuickLinkEntries[] = {
    {67, &Settings::m_bQLConnectDrives, 17, true},
    {68, &Settings::m_bQLSyncClipboard, E::SyncClipboard, true},
    {69, &Settings::m_bQLBlankScreen, E::BlankScreen, true},
    {70, &Settings::m_bQLLockKeyboard, E::LockKeyboard, true},
    {71, &Settings::m_bQLConnectPrinter, 21, true},
    {72, &Settings::m_bQLNetwork, E::Network, false},
    {73, &Settings::m_bQLWhiteboard, E::Whiteboard, false},
    {74, &Settings::m_bQLChat, 24, false},
    {75, &Settings::m_bQLLaserPointer, E::LaserPointer, false},
    {63, &Settings::m_bQLSound, 28, false},
    {64, &Settings::m_bQLCtrlAltDel, E::CtrlAltDel, false},
    {76, &Settings::m_bQLColorQuality, E::ColorQuality, false},
    {77, &Settings::m_bQLResolution, E::Resolution, false},
    {78, &Settings::m_bQLFullScreen, E::FullScreen, false},
    {79, &Settings::m_bQLView, E::View, false},
    {80, &Settings::m_bQLMagnify, E::Magnify, false},
    {81, &Settings::m_bQLMonitors, 0, false},
    {60, &Settings::m_bQLTerminalServer, 0, false},
};

// Returns the first entry with the given id, or null. Callers treat null as "do nothing" and
// return 0.
const QuickLinkEntry* QuickLinkEntryOf(unsigned id)
{
    for (const QuickLinkEntry& entry : kQuickLinkEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// Yields null for a missing window, and also when the element with that id is not a V2ORButton.
// Callers check before pushing or releasing.
V2ORButton* ButtonIn(V2ORLayoutElement* window, unsigned id)
{
    return window ? dynamic_cast<V2ORButton*>(window->GetElementControlByID(static_cast<int>(id))) : nullptr;
}

}  // namespace

// Dispatches one reported (id, event) pair to at most one operation. Every id and event arrive as
// unsigned, and a and b are passed through untouched to the operations that take them.
int32_t V2ORToolBarHandler::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    // Searched top to bottom with the first match winning. A row earlier in the table therefore
    // shadows any later row with the same id and event, for example a kAnyId row over a specific
    // one.
    static constexpr CommandRow kCommands[] = {
        Row(E::Options, 0, &Handler::OnOptionsPushed),
        Row(E::Options, 1, &Handler::OnOptionsReleased),
        Row(E::SyncClipboard, 0, &Handler::OnSyncClipboardTicked),
        Row(E::SyncClipboard, 1, &Handler::OnSyncClipboardCleared),
        Row(E::BlankScreen, 0, &Handler::OnBlankScreenTicked),
        Row(E::BlankScreen, 1, &Handler::OnBlankScreenCleared),
        Row(E::LockKeyboard, 0, &Handler::OnLockKeyboardTicked),
        Row(E::LockKeyboard, 1, &Handler::OnLockKeyboardCleared),
        Row(21, 0, &Handler::OnConnectPrinterTicked),
        Row(21, 1, &Handler::OnConnectPrinterCleared),
        Row(E::Network, 0, &Handler::OnNetworkPushed),
        Row(E::Network, 1, &Handler::OnNetworkReleased),
        Row(E::Whiteboard, 0, &Handler::OnWhiteboardPushed),
        Row(E::Whiteboard, 1, &Handler::OnWhiteboardReleased),
        Row(24, 0, &Handler::OnChatClicked, 1),
        Row(E::LaserPointer, 0, &Handler::OnLaserPointerPushed),
        Row(E::LaserPointer, 1, &Handler::OnLaserPointerReleased),
        Row(26, 2, &Handler::OnSharingClicked),
        Row(27, 2, &Handler::OnFilemanagerClicked),
        Row(E::CtrlAltDel, 2, &Handler::OnCtrlAltDelPushed),
        Row(E::ColorQuality, 0, &Handler::OnColorQualityPushed),
        Row(E::ColorQuality, 1, &Handler::OnColorQualityReleased),
        Row(E::Resolution, 0, &Handler::OnResolutionPushed),
        Row(E::Resolution, 1, &Handler::OnResolutionReleased),
        Row(E::FullScreen, 0, &Handler::OnFullscreenPushed),
        Row(E::FullScreen, 1, &Handler::OnFullscreenReleased),
        Row(E::View, 0, &Handler::OnZoomPushed),
        Row(E::View, 1, &Handler::OnZoomReleased),
        Row(E::Magnify, 0, &Handler::OnMagnifyPushed),
        Row(E::Magnify, 1, &Handler::OnMagnifyReleased),
        Row(43, 0, &Handler::OnNetworkSlowTicked),
        Row(44, 0, &Handler::OnNetworkFastTicked),
        Row(45, 0, &Handler::OnNetworkAutoTicked),
        {43, 45, 1, kNoEvent, &Handler::OnNetworkSpeedCleared, nullptr},
        Row(E::ZoomCombo, ControlEventComboChoice, &Handler::OnZoomLevelSelected),
        Row(E::ZoomAuto, 0, &Handler::OnAutoZoomTicked),
        Row(E::ZoomAuto, 1, &Handler::OnAutoZoomCleared),
        Row(130, 0, &Handler::OnAutoColorQualityTicked),
        Row(E::QuickLinksMenu, 0, &Handler::OnQuickLinksDropdownOpen),
        Row(E::QuickLinksMenu, 1, &Handler::OnQuickLinksDropdownClose),
        Row(E::Toolbar, ControlEventAnimationFinished, &Handler::OnToolbarAnimationFinished),
        Row(E::Nubbin, ControlEventNubbinDwell, &Handler::OnNubbinMouseEnter),
        Row(E::Nubbin, ControlEventMouseLeave, &Handler::OnNubbinMouseLeave),
        Row(E::Close, 2, &Handler::OnToolbarCloseClicked),
        Row(116, 0, &Handler::OnChatSendButtonPushed),
        Row(118, ControlEventEnterKey, &Handler::OnChatSendButtonPushed),
        Row(117, 1, &Handler::OnEndChatButtonPushed),
        Row(118, ControlEventCtrlAlt, &Handler::OnChatCtrlAlt),
        Row(kAnyId, ControlEventFocusIn, &Handler::OnChatSetFocus),
        Row(kAnyId, ControlEventFocusOut, &Handler::OnChatKillFocus),
        Row(kAnyId, ControlEventParentMoved, &Handler::OnParentMoved),
        Row(kAnyId, ControlEventPopupTimeout, &Handler::OnIdleWindow),
        Range(60, 60, 0, &Handler::OnQuickLinkChecked),
        Range(60, 60, 1, &Handler::OnQuickLinkCleared),
        Range(63, 64, 0, &Handler::OnQuickLinkChecked),
        Range(63, 64, 1, &Handler::OnQuickLinkCleared),
        Range(67, 81, 0, &Handler::OnQuickLinkChecked),
        Range(67, 81, 1, &Handler::OnQuickLinkCleared),
        Row(E::Toolbar, ControlEventLButtonDown, &Handler::OnToolbarLButtonDown),
        Row(E::Nubbin, ControlEventTimer, &Handler::OnNubbinTimerExpired, ControlEventLButtonDown),
        Row(E::MonitorsRibbon, 0, &Handler::OnMultiMonitorPushed),
        Row(E::MonitorsRibbon, 1, &Handler::OnMultiMonitorReleased),
        Row(E::Pin, 0, &Handler::OnPinPushed),
        Row(E::Pin, 1, &Handler::OnPinReleased),
        Row(131, 0, &Handler::OnColorPanelAdvancedON),
        Row(131, 1, &Handler::OnColorPanelAdvancedOFF),
        Row(132, 0, &Handler::OnInactiveGreyTicked),
        Row(132, 1, &Handler::OnInactiveGreyCleared),
        Row(E::ZoomActual, 0, &Handler::OnViewActualSize),
        Row(135, 2, &Handler::OnZoomInClicked),
        Row(136, 2, &Handler::OnZoomOutClicked),
        Row(E::ComputerName, ControlEventLButtonDblClick, &Handler::OnToolbarDoubleClicked),
        Row(E::Monitors, 2, &Handler::OnMonitorToggleClicked),
        Row(E::TerminalServer, 0, &Handler::OnTSPushed),
        Row(E::TerminalServer, 1, &Handler::OnTSReleased),
        Row(E::Help, 2, &Handler::OnHelpClicked),
        Row(E::FullScreenTip, ControlEventTimer, &Handler::OnFSTipTimerExpired, ControlEventLButtonDown),
        Range(kFirstTerminalServerItem, kFirstResolutionItem - 1, 0, &Handler::OnTerminalServerSelect),
        Range(126, 129, 0, &Handler::OnColorQualitySet),
        Range(kFirstMonitorItem, kFirstTerminalServerItem - 1, 0, &Handler::OnMonitorSelected),
        Range(kFirstResolutionItem, V2ORSubPanel2::kFirstSubMenuId - 1, 0, &Handler::OnResolutionSelected),
    };
    // Cleared by OnToolbarCloseClicked. Every event from every window is dropped here until
    // AnswerEndOfSession turns the handler back on.
    if (!m_bEnabled)
        return 0;
    // If no row matches, the loop ends and the event is answered with 0. The same happens for chat
    // and other ids this toolbar never builds.
    for (const CommandRow& row : kCommands)
        if (row.Matches(id, event))
            return row.op ? (this->*row.op)(a, b) : (this->*row.byId)(id, b);
    return 0;
}

// ---- Ribbon, on-the-fly boxes, panels ----

int V2ORToolBarHandler::OnOptionsPushed(unsigned long, unsigned long)
{
    // While the ribbon is open, the Options icon's tooltip offers to hide the options.
    // OnOptionsReleased restores the "more options" text.
    if (auto* options = dynamic_cast<V2ORControl*>(ToolbarElementById(E::Options)))
        options->AddTooltip(CreateToolbarTooltip(m_pInstanceData, Message(kMsgHideOptions)));
    // The other popups are closed before the ribbon opens, so it does not open over a stale panel.
    // Open is told whether the view is in full-screen mode.
    CloseAllButRibbon(nullptr);
    if (m_pRibbon)
        m_pRibbon->Open(IsInFullscreenMode());
    return 0;
}

int V2ORToolBarHandler::OnOptionsReleased(unsigned long, unsigned long)
{
    if (auto* options = dynamic_cast<V2ORControl*>(ToolbarElementById(E::Options)))
        options->AddTooltip(CreateToolbarTooltip(m_pInstanceData, Message(kMsgMoreOptions)));
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnTheFlyBoxChanged(int item, bool on, void (IToolbarHandlerOutputInterface::*tell)())
{
    // item is 1-based: 1 is clipboard sync, 2 blank screen, 3 keyboard lock and 4 printer. Item 3
    // therefore writes m_bOnTheFlyState[2]. The record is written before the owner is told.
    m_settings.Edit()->m_bOnTheFlyState[item - 1] = on;
    // tell is a pointer to a member function, so it is called on the raw pointer that Get()
    // returns.
    if (m_pOutput)
        (m_pOutput.Get()->*tell)();
    return 0;
}

int V2ORToolBarHandler::OnSyncClipboardTicked(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(1, true, &IToolbarHandlerOutputInterface::SyncClipboardTicked);
}

int V2ORToolBarHandler::OnSyncClipboardCleared(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(1, false, &IToolbarHandlerOutputInterface::SyncClipboardCleared);
}

int V2ORToolBarHandler::OnBlankScreenTicked(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(2, true, &IToolbarHandlerOutputInterface::BlankScreenTicked);
}

int V2ORToolBarHandler::OnBlankScreenCleared(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(2, false, &IToolbarHandlerOutputInterface::BlankScreenCleared);
}

int V2ORToolBarHandler::OnLockKeyboardTicked(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(3, true, &IToolbarHandlerOutputInterface::LockKeyboardTicked);
}

int V2ORToolBarHandler::OnLockKeyboardCleared(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(3, false, &IToolbarHandlerOutputInterface::LockKeyboardCleared);
}

int V2ORToolBarHandler::OnConnectPrinterTicked(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(4, true, &IToolbarHandlerOutputInterface::ConnectPrinterTicked);
}

int V2ORToolBarHandler::OnConnectPrinterCleared(unsigned long, unsigned long)
{
    return OnTheFlyBoxChanged(4, false, &IToolbarHandlerOutputInterface::ConnectPrinterCleared);
}

// Shared by the network, colour, resolution, zoom, monitor and session buttons. a and b from the
// event become the panel's position.
int V2ORToolBarHandler::OpenRibbonPanel(V2ORSubPanel2* panel, unsigned button, unsigned long x, unsigned long y)
{
    CloseAllButRibbon(nullptr);
    // Also when the press came from the quick-link icon.
    if (V2ORButton* ribbonButton = RibbonButton(button))
        ribbonButton->Push(true);
    if (panel)
        panel->Open(static_cast<int>(x), static_cast<int>(y));
    // The toolbar is updated after the panel opens. The same happens after a close in
    // CloseRibbonPanel, so both show the new state.
    Update(true);
    return 0;
}

int V2ORToolBarHandler::CloseRibbonPanel(V2ORSubPanel2* panel)
{
    if (panel)
        panel->Close();
    Update(true);
    return 0;
}

int V2ORToolBarHandler::OnNetworkPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pNetworkPanel, E::Network, a, b);
}

int V2ORToolBarHandler::OnNetworkReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pNetworkPanel);
}

// ---- Drawing tools, Ctrl-Alt-Del, the features no toolbar builds ----

int V2ORToolBarHandler::OnWhiteboardPushed(unsigned long, unsigned long)
{
    {
        // The braces end the edit object's life before the owner is called. Both flags change in a
        // single edit.
        auto settings = m_settings.Edit();
        settings->m_bWhiteboard = true;
        // The exclusive group released the laser pointer's buttons; the owner hears only
        // of the whiteboard.
        settings->m_bLaserPointer = false;
    }
    if (m_pOutput)
        m_pOutput->WhiteBoardON();
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnWhiteboardReleased(unsigned long, unsigned long)
{
    m_settings.Edit()->m_bWhiteboard = false;
    if (m_pOutput)
        m_pOutput->WhiteBoardOFF();
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnLaserPointerPushed(unsigned long, unsigned long)
{
    {
        // Mirrors OnWhiteboardPushed: the two tools exclude each other in the record, and only the
        // laser pointer is reported to the owner.
        auto settings = m_settings.Edit();
        settings->m_bLaserPointer = true;
        settings->m_bWhiteboard = false;
    }
    if (m_pOutput)
        m_pOutput->LaserPointerON();
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnLaserPointerReleased(unsigned long, unsigned long)
{
    m_settings.Edit()->m_bLaserPointer = false;
    if (m_pOutput)
        m_pOutput->LaserPointerOFF();
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnSharingClicked(unsigned long, unsigned long)
{
    if (m_pOutput)
        m_pOutput->SharingClicked();
    CloseAllPopups(nullptr);
    return 0;
}

int V2ORToolBarHandler::OnFilemanagerClicked(unsigned long, unsigned long)
{
    if (m_pOutput)
        m_pOutput->FileManagerClicked();
    CloseAllPopups(nullptr);
    return 0;
}

int V2ORToolBarHandler::OnCtrlAltDelPushed(unsigned long, unsigned long)
{
    // Popups are closed before the owner is told, the reverse of the order used by the sharing and
    // file-manager clicks.
    CloseAllPopups(m_pToolbar);
    if (m_pOutput)
        m_pOutput->CtrlAltDelClicked();
    return 0;
}

int V2ORToolBarHandler::OnColorQualityPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pColorPanel, E::ColorQuality, a, b);
}

int V2ORToolBarHandler::OnColorQualityReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pColorPanel);
}

int V2ORToolBarHandler::OnResolutionPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pResolutionPanel, E::Resolution, a, b);
}

int V2ORToolBarHandler::OnResolutionReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pResolutionPanel);
}

int V2ORToolBarHandler::OnZoomPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pZoomPanel, E::View, a, b);
}

int V2ORToolBarHandler::OnZoomReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pZoomPanel);
}

int V2ORToolBarHandler::OnMagnifyPushed(unsigned long, unsigned long)
{
    // Nothing to magnify at full size or more: the icon springs back.
    if (m_settings.Get().m_nZoom >= kActualSize) {
        if (auto* icon = dynamic_cast<V2ORButton*>(ToolbarElementById(E::Magnify)))
            icon->UnPush(true);
        return 0;
    }
    m_settings.Edit()->m_bMagnifier = true;
    if (m_pOutput)
        m_pOutput->MagnifierON();
    CloseAllPopups(nullptr);
    return 0;
}

int V2ORToolBarHandler::OnMagnifyReleased(unsigned long, unsigned long)
{
    m_settings.Edit()->m_bMagnifier = false;
    if (m_pOutput)
        m_pOutput->MagnifierOFF();
    CloseAllPopups(nullptr);
    return 0;
}

// ---- Network speed ----

void V2ORToolBarHandler::ChooseNetworkSpeed(int speed)
{
    // Accepts any int. 0 reports slow and 1 reports fast, and every other value, 2 included,
    // reports auto. The record keeps the number as given.
    m_settings.Edit()->m_nNetworkSpeed = speed;
    if (m_pOutput) {
        if (speed == 0)
            m_pOutput->OnNetworkSlow();
        else if (speed == 1)
            m_pOutput->OnNetworkFast();
        else
            m_pOutput->OnNetworkAuto();
    }
    CloseAllPopups(m_pToolbar);
}

int V2ORToolBarHandler::OnNetworkSlowTicked(unsigned long, unsigned long)
{
    ChooseNetworkSpeed(0);
    return 0;
}

int V2ORToolBarHandler::OnNetworkFastTicked(unsigned long, unsigned long)
{
    ChooseNetworkSpeed(1);
    return 0;
}

int V2ORToolBarHandler::OnNetworkAutoTicked(unsigned long, unsigned long)
{
    ChooseNetworkSpeed(2);
    return 0;
}

// The only operation here that answers 1. Clearing one of the speed choices, ids 43 to 45, changes
// nothing in the record.
int V2ORToolBarHandler::OnNetworkSpeedCleared(unsigned long, unsigned long)
{
    return 1;
}

// ---- Zoom ----

V2ORButton* V2ORToolBarHandler::ZoomButton(unsigned id) const
{
    return ButtonIn(m_pZoomPanel, id);
}

void V2ORToolBarHandler::ShowZoom()
{
    // Does nothing without a zoom panel, or when its ZoomCombo element is not a combo box.
    auto* combo = m_pZoomPanel ? dynamic_cast<V2ORComboBox*>(m_pZoomPanel->GetElementControlByID(E::ZoomCombo))
                               : nullptr;
    if (combo)
        combo->SetText((std::to_wstring(m_settings.Get().m_nZoom) + L"%").c_str());
}

// Stores the zoom first, so ShowZoom reads the new value. It is used by the Actual Size, zoom-in
// and zoom-out buttons.
void V2ORToolBarHandler::ApplyZoom(int percent)
{
    m_settings.Edit()->m_nZoom = percent;
    if (m_pOutput)
        m_pOutput->ChangeZoom(static_cast<DWORD>(percent));
    ShowZoom();
}

int V2ORToolBarHandler::OnZoomLevelSelected(unsigned long a, unsigned long)
{
    // The combo lists 20 to 200 in steps of 10; another number is no zoom of it.
    const int percent = a <= static_cast<unsigned long>(kZoomMax) ? static_cast<int>(a) : 0;
    if (percent < kZoomMin) {
        TK_LOG("zoom %lu is not one of the combo's, ignored\n", a);
        return 0;
    }
    // Choosing a level ends auto zoom, which releases its button and tells the owner. When auto
    // zoom was off and the zoom was exactly kActualSize, the Actual Size button is released
    // instead, since the new level leaves actual size.
    if (m_settings.Get().m_bAutoZoom) {
        if (V2ORButton* autoZoom = ZoomButton(E::ZoomAuto))
            autoZoom->UnPush(true);
        if (m_pOutput)
            m_pOutput->AutoZoomOFF();
        m_settings.Edit()->m_bAutoZoom = false;
    } else if (m_settings.Get().m_nZoom == kActualSize) {
        if (V2ORButton* actual = ZoomButton(E::ZoomActual))
            actual->UnPush(true);
    }
    // Written directly rather than through ApplyZoom, so the combo text is not reset. The panel is
    // redrawn instead.
    m_settings.Edit()->m_nZoom = percent;
    if (m_pOutput)
        m_pOutput->ChangeZoom(static_cast<DWORD>(percent));
    if (m_pZoomPanel)
        m_pZoomPanel->Redraw(true);
    return 0;
}

int V2ORToolBarHandler::OnAutoZoomTicked(unsigned long, unsigned long)
{
    // Auto zoom and actual size exclude each other, so ticking auto releases the Actual Size
    // button.
    if (V2ORButton* actual = ZoomButton(E::ZoomActual))
        actual->UnPush(true);
    m_settings.Edit()->m_bAutoZoom = true;
    if (m_pOutput)
        m_pOutput->AutoZoomON();
    // The stored zoom is left as it was; only the combo is refreshed from it.
    ShowZoom();
    return 0;
}

int V2ORToolBarHandler::OnAutoZoomCleared(unsigned long, unsigned long)
{
    m_settings.Edit()->m_bAutoZoom = false;
    if (m_pOutput)
        m_pOutput->AutoZoomOFF();
    return 0;
}

int V2ORToolBarHandler::OnViewActualSize(unsigned long, unsigned long)
{
    // Releasing the auto button here clears auto zoom in the record too, before ApplyZoom stores
    // 100.
    if (V2ORButton* autoZoom = ZoomButton(E::ZoomAuto))
        autoZoom->UnPush(true);
    m_settings.Edit()->m_bAutoZoom = false;
    ApplyZoom(kActualSize);
    return 0;
}

int V2ORToolBarHandler::OnZoomInClicked(unsigned long, unsigned long)
{
    // Without a zoom panel the click changes nothing, not even the stored zoom.
    if (!m_pZoomPanel)
        return 0;
    // Stepping leaves both actual size and auto zoom, so both buttons are released whatever their
    // state.
    for (unsigned id : {E::ZoomActual, E::ZoomAuto})
        if (V2ORButton* button = ZoomButton(id))
            button->UnPush(true);
    // Clamped both ways: from an unknown zoom (0) the first step gives the least.
    ApplyZoom(std::clamp(m_settings.Get().m_nZoom + kZoomStep, kZoomMin, kZoomMax));
    return 0;
}

int V2ORToolBarHandler::OnZoomOutClicked(unsigned long, unsigned long)
{
    if (!m_pZoomPanel)
        return 0;
    for (unsigned id : {E::ZoomActual, E::ZoomAuto})
        if (V2ORButton* button = ZoomButton(id))
            button->UnPush(true);
    // At kZoomMin the result clamps back to kZoomMin. The owner is still sent ChangeZoom with the
    // unchanged value.
    ApplyZoom(std::clamp(m_settings.Get().m_nZoom - kZoomStep, kZoomMin, kZoomMax));
    return 0;
}

// ---- Colour panel ----

int V2ORToolBarHandler::OnAutoColorQualityTicked(unsigned long, unsigned long)
{
    if (m_pOutput)
        m_pOutput->AutoColorQualityON();
    // Set on a tick only; no row dispatches a clear for id 130. OnColorQualitySet is where this
    // flag is turned off.
    m_settings.Edit()->m_bAutoColorQuality = true;
    return 0;
}

int V2ORToolBarHandler::OnColorPanelAdvancedON(unsigned long, unsigned long)
{
    if (m_pColorPanel)
        m_pColorPanel->SetVirtualSize(m_pColorPanel->m_nActualWidth, kColorPanelAdvanced);
    return 0;
}

int V2ORToolBarHandler::OnColorPanelAdvancedOFF(unsigned long, unsigned long)
{
    if (m_pColorPanel)
        m_pColorPanel->SetVirtualSize(m_pColorPanel->m_nActualWidth, kColorPanelPlain);
    return 0;
}

// The owner hears 1 or 0, and the record gets the matching bool. The popups then close.
int V2ORToolBarHandler::OnInactiveGreyTicked(unsigned long, unsigned long)
{
    if (m_pOutput)
        m_pOutput->SetInactiveGreyState(1);
    m_settings.Edit()->m_bInactiveGrey = true;
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnInactiveGreyCleared(unsigned long, unsigned long)
{
    if (m_pOutput)
        m_pOutput->SetInactiveGreyState(0);
    m_settings.Edit()->m_bInactiveGrey = false;
    CloseAllPopups(m_pToolbar);
    return 0;
}

int V2ORToolBarHandler::OnColorQualitySet(unsigned id, unsigned long)
{
    // The quick buttons from the left: best, fastest, and the two between.
    static constexpr int kQualities[] = {4, 1, 3, 2};
    // The range test keeps the index inside kQualities even if another id reaches this method.
    if (m_pOutput && id >= 126 && id <= 129)
        m_pOutput->SetColorQuality(kQualities[id - 126]);
    // Cleared even without an owner, so picking a fixed quality always ends auto quality in the
    // record.
    m_settings.Edit()->m_bAutoColorQuality = false;
    return 0;
}

// ---- Quick-link menu ----

int V2ORToolBarHandler::OnQuickLinksDropdownOpen(unsigned long, unsigned long)
{
    // Runs before the null checks, so the other popups close even when the menu or its button is
    // missing.
    CloseAllPopups(m_pQuickLinksMenu);
    V2ORLayoutElement* button = ToolbarElementById(E::QuickLinksMenu);
    if (!m_pQuickLinksMenu || !button)
        return 0;
    // Right-aligned under the menu button, in the toolbar window's coordinates.
    m_pQuickLinksMenu->Open(button->m_nPosX + button->m_nActualWidth - m_pQuickLinksMenu->m_nActualWidth,
                            button->m_nPosY + button->m_nActualHeight);
    return 0;
}

int V2ORToolBarHandler::OnQuickLinksDropdownClose(unsigned long, unsigned long)
{
    if (m_pQuickLinksMenu)
        m_pQuickLinksMenu->Close();
    return 0;
}

int V2ORToolBarHandler::OnQuickLinkChecked(unsigned id, unsigned long)
{
    const QuickLinkEntry* entry = QuickLinkEntryOf(id);
    if (!entry)
        return 0;
    (*m_settings.Edit()).*(entry->flag) = true;
    // The icons are refreshed from the record before the toolbar is told or redrawn, so both see
    // the new flag.
    SetQuickLinksIcons();
    if (m_pToolbar) {
        // Example: id 68 sets m_bQLSyncClipboard, sends kQuickLinkShown with id E::SyncClipboard,
        // redraws and then runs Update(true). Id 81 has icon 0, so it only redraws.
        if (entry->icon)
            m_pToolbar->ControlEventHandler(entry->icon, kQuickLinkShown, 0, 0);
        m_pToolbar->Redraw(true);
    }
    if (entry->update)
        Update(true);
    return 0;
}

// The reverse of OnQuickLinkChecked, except that no icon event is sent to the toolbar window.
int V2ORToolBarHandler::OnQuickLinkCleared(unsigned id, unsigned long)
{
    const QuickLinkEntry* entry = QuickLinkEntryOf(id);
    if (!entry)
        return 0;
    (*m_settings.Edit()).*(entry->flag) = false;
    SetQuickLinksIcons();
    if (m_pToolbar)
        m_pToolbar->Redraw(true);
    if (entry->update)
        Update(true);
    return 0;
}

// ---- Toolbar window ----

int V2ORToolBarHandler::OnToolbarCloseClicked(unsigned long, unsigned long)
{
    GtkWidget* parent = m_pInstanceData ? m_pInstanceData->GetHwndParent() : nullptr;
    // Without the area the toolbar stands in there is nothing to ask over (nor a toolbar).
    if (!parent)
        return 0;
    // Full-screen changes are blocked, the popups close and the toolbar is disabled before the
    // question shows. Events that arrive while the box is open go nowhere.
    m_bFullscreenChangeBlocked = true;
    CloseAllPopups(m_pToolbar);
    m_bEnabled = false;
    EnableToolbar(false);
    // Asked without waiting: the answer comes from the main loop, and only while the
    // handler and the parent it was asked over are both alive (a box whose parent goes
    // answers nothing).
    YesNoMessageBox(parent, Message(kMsgEndRemoteControl).c_str(), Message(kMsgProductName).c_str(), m_alive,
                    [this](bool yes) { AnswerEndOfSession(yes); });
    return 0;
}

// Run from the question box's callback, with yes for ending the session.
void V2ORToolBarHandler::AnswerEndOfSession(bool yes)
{
    if (yes) {
        // The toolbar stays disabled and blocked while the session ends.
        if (auto* close = dynamic_cast<V2ORControl*>(ToolbarElementById(E::Close)))
            close->RemoveTooltip();
        // On yes, the owner closes the remote control, and m_bEnabled and the full-screen block
        // are left as the close click set them.
        if (m_pOutput)
            m_pOutput->CloseRC();
        return;
    }
    // A disconnected owner keeps the toolbar disabled even after a no.
    if (m_pOutput && m_pOutput->IsDisconnectedState())
        return;
    // The toolbar widget is enabled before m_bEnabled lets events through again, and the
    // full-screen block is lifted last.
    EnableToolbar(true);
    m_bEnabled = true;
    m_bFullscreenChangeBlocked = false;
}

// Reached for a parent move reported by any element, through the kAnyId row.
int V2ORToolBarHandler::OnParentMoved(unsigned long, unsigned long)
{
    CloseAllPopups(nullptr);
    return 0;
}

int V2ORToolBarHandler::OnToolbarDoubleClicked(unsigned long a, unsigned long b)
{
    // A double click on the computer name toggles full screen: it leaves it when in it and enters
    // it otherwise.
    return IsInFullscreenMode() ? OnFullscreenReleased(a, b) : OnFullscreenPushed(a, b);
}

int V2ORToolBarHandler::OnHelpClicked(unsigned long a, unsigned long b)
{
    // Full screen is left before the owner hears of the help request.
    if (IsInFullscreenMode())
        OnFullscreenReleased(a, b);
    if (m_pOutput)
        m_pOutput->UIHelpRequested();
    return 0;
}

// ---- Monitors, sessions, resolutions ----

int V2ORToolBarHandler::OnMultiMonitorPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pMonitorMenu, E::MonitorsRibbon, a, b);
}

int V2ORToolBarHandler::OnMultiMonitorReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pMonitorMenu);
}

int V2ORToolBarHandler::OnTSPushed(unsigned long a, unsigned long b)
{
    return OpenRibbonPanel(m_pTSMenu, E::TerminalServer, a, b);
}

int V2ORToolBarHandler::OnTSReleased(unsigned long, unsigned long)
{
    return CloseRibbonPanel(m_pTSMenu);
}

int V2ORToolBarHandler::OnMonitorSelected(unsigned id, unsigned long)
{
    // The id's offset from kFirstMonitorItem is the index. For example, kFirstMonitorItem + 2
    // selects the third monitor and sends its m_llKey.
    m_nSelectedMonitor = static_cast<int>(id - kFirstMonitorItem);
    // The bounds test skips the owner for an index past the list, but the index is still stored
    // and Update still runs.
    if (m_pOutput && static_cast<size_t>(m_nSelectedMonitor) < m_monitors.size())
        m_pOutput->OnMonitorChange(std::next(m_monitors.begin(), m_nSelectedMonitor)->m_llKey);
    Update(true);
    return 0;
}

int V2ORToolBarHandler::OnMonitorToggleClicked(unsigned long, unsigned long)
{
    // Wraps after the last monitor, so that every one is reached.
    const unsigned next = static_cast<unsigned>(m_nSelectedMonitor) + 1;
    // With no monitors every choice becomes 0. The bounds test then skips the owner, and only
    // Update runs.
    m_nSelectedMonitor = next < m_monitors.size() ? static_cast<int>(next) : 0;
    if (m_pOutput && static_cast<size_t>(m_nSelectedMonitor) < m_monitors.size())
        m_pOutput->OnMonitorChange(std::next(m_monitors.begin(), m_nSelectedMonitor)->m_llKey);
    Update(true);
    return 0;
}

int V2ORToolBarHandler::OnTerminalServerSelect(unsigned id, unsigned long)
{
    // Index and bounds are handled the same way as in OnMonitorSelected, for the session list and
    // its m_dwID.
    m_nSelectedTS = static_cast<int>(id - kFirstTerminalServerItem);
    if (m_pOutput && static_cast<size_t>(m_nSelectedTS) < m_terminalServers.size())
        m_pOutput->OnTerminalServerChange(std::next(m_terminalServers.begin(), m_nSelectedTS)->m_dwID);
    Update(true);
    return 0;
}

int V2ORToolBarHandler::OnResolutionSelected(unsigned id, unsigned long)
{
    const DWORD index = id - kFirstResolutionItem;
    // Without an owner there is nothing to do; no index is kept for resolutions.
    if (!m_pOutput)
        return 0;
    // The entry after the list is "Match Resolution".
    if (index < m_dwResCount && m_pdwWidths && m_pdwHeights)
        m_pOutput->ResolutionChanged(static_cast<int>(m_pdwWidths[index]), static_cast<int>(m_pdwHeights[index]));
    else
        m_pOutput->MatchResolution();
    return 0;
}

// ---- Chat: this toolbar has none ----

int V2ORToolBarHandler::OnChatClicked(unsigned long, unsigned long)
{
    // The chat rows, and the focus rows that match any id, are swallowed here with 0. No element's
    // focus change does anything else.
    return 0;
}

int V2ORToolBarHandler::OnChatSendButtonPushed(unsigned long, unsigned long)
{
    return 0;
}

int V2ORToolBarHandler::OnEndChatButtonPushed(unsigned long, unsigned long)
{
    return 0;
}

int V2ORToolBarHandler::OnChatCtrlAlt(unsigned long, unsigned long)
{
    return 0;
}

int V2ORToolBarHandler::OnChatSetFocus(unsigned long, unsigned long)
{
    return 0;
}

int V2ORToolBarHandler::OnChatKillFocus(unsigned long, unsigned long)
{
    return 0;
}
