// The handler's life: construction, Create and CleanUp, the owner, the settings, the
// presets, and what it reads of the session's options and of its windows.
#include "toolbar/v2or_toolbar_handler.h"

#include "base/shown_text.h"
#include "session/handshake/rc_options.h"
#include "toolbar/quick_links_dword.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_skins.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolkit/log.h"
#include "widgets/gtk/v2or_layout_window_private.h"
#include "widgets/placement_line.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_layout_child_window.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_tooltip_window.h"

namespace {

// Catalogue ids of the full-screen tip's title and text, looked up through Message.
constexpr int kMsgFullScreen = 183, kMsgFullScreenTip = 158;
// The ribbon: right-anchored on the screen below the toolbar, two pixels in from its ends.
constexpr int kRibbonMargin = 2;

}  // namespace

V2ORToolBarHandler::V2ORToolBarHandler() = default;

// CleanUp keeps the resolution and depth arrays so that a rebuild shows the same lists; only the
// destructor frees them, after every window that could read them is gone.
V2ORToolBarHandler::~V2ORToolBarHandler()
{
    CleanUp();
    delete[] m_pdwWidths;
    delete[] m_pdwHeights;
    delete[] m_pdwBits;
}

V2ORSkins* V2ORToolBarHandler::InstallSkins(V2ORInstanceGlobalData* data)
{
    return V2ORSkins::InstallIn(data);
}

// There are two paths. A handler that already has a toolbar only refills its windows and keeps its
// context, tip, parent and mode. Otherwise a fresh context is made and every window is built in
// it.
void V2ORToolBarHandler::Create(void* instance, GtkWidget* parent, const _tagRCDORAVIVOPTIONS* options,
                                const CString* computerName, DisplayMode mode)
{
    TK_TRACE();
    // The page's text: the label draws it cut to its place, and its tooltip holds one line.
    if (computerName)
        m_strComputerName = km::Shortened(*computerName);
    // On this path the instance, parent, options and mode passed now are not used; only the
    // computer name above takes effect.
    if (m_pToolbar) {
        V2ORCreateToolbar();
        V2ORCreateRibbon();
        V2ORAddQLMenu();
        V2ORAddSubPanel();
        LinkButtons();
        return;
    }

    // Clears what an earlier call left, for instance a context and tip made without options,
    // before the pointers are replaced.
    CleanUp();
    m_pInstanceData = new V2ORInstanceGlobalData();
    m_pInstanceData->SetInstance(instance);
    m_pInstanceData->SetHwndParent(parent);
    m_pInstanceData->SetGlobalEventHandler(m_pGlobalEventHandler);
    // The handler and timeouts go into the context before any window exists, so every widget made
    // below sees them.
    m_pInstanceData->SetWidgetTimeouts(m_widgetTimeouts);
    InstallSkins(m_pInstanceData);
    // Without an owner, the console flags keep the context's defaults.
    if (m_pOutput) {
        m_pInstanceData->m_bInConsole = m_pOutput->IsInConsole();
        m_pInstanceData->m_bInQuillfire = m_pOutput->IsInQuillfire();
    }
    // The tip is made even when no toolbar follows. Its events come back to ControlEventHandler
    // under the FullScreenTip id.
    m_pFullScreenTip =
        CreateToolbarTooltip(m_pInstanceData, Message(kMsgFullScreen), Message(kMsgFullScreenTip));
    if (m_pFullScreenTip) {
        m_pFullScreenTip->m_nID = ToolbarElement::FullScreenTip;
        m_pFullScreenTip->SetExternalMessageTarget(this);
    }

    // Without options only the context and tip exist, and m_displayMode stays DISPLAY_NONE, so
    // WasCreated answers false.
    if (!options)
        return;
    m_pOptions = options;
    // m_pOptions is already kept here, so HasOption works even when the mode as
    // EffectiveDisplayMode judges it builds no toolbar.
    if (EffectiveDisplayMode(mode) == DISPLAY_NONE)
        return;
    if (!parent || !V2ORLayoutWindow::isWindow(parent)) {
        TK_LOG("no live parent window: the toolbar is not built\n");
        return;
    }

    // Setting m_displayMode below makes WasCreated true from here on, whether or not the builders
    // manage to make their windows.
    m_pInstanceData->GetGlobalStyleSheet()->m_bDrawBackground = true;
    m_hInstance = instance;
    m_pParentWidget = parent;
    m_displayMode = mode;

    V2ORCreateToolbar();
    if (m_pToolbar) {
        m_pToolbar->SetExternalMessageTarget(this);
        // In full screen the toolbar popup is opened at once, since it is rebuilt on every
        // full-screen change.
        if (mode == DISPLAY_FULLSCREEN)
            m_pToolbar->Open(false);
    }
    // The ribbon hangs below the toolbar: with a 40-pixel toolbar its top is at y 40, with 2-pixel
    // margins left and right; with no toolbar it starts at 0.
    const int toolbarHeight = m_pToolbar ? m_pToolbar->m_nActualHeight : 0;
    m_pRibbon = new V2ORRibbon(m_pInstanceData, V2ORLayoutWindow::PlacementProperties(
                                                    {2, V2ORRibbon::kWidth, V2ORRibbon::kHeight, kRibbonMargin,
                                                     toolbarHeight, kRibbonMargin, 0, 0, 1}));
    m_pRibbon->SetExternalMessageTarget(this);
    // Runs after every ribbon redraw; LogPlacement writes only when the View or Resolution line
    // changed.
    m_pRibbon->onRedrawn = [this] {
        LogPlacement(m_pRibbon, "the ribbon", {ToolbarElement::View, ToolbarElement::Resolution});
    };
    // The ribbon window exists before its contents are built, and the panels follow the ribbon.
    // LinkButtons comes last because it ties buttons of the toolbar and the ribbon together.
    V2ORCreateRibbon();
    V2ORAddQLMenu();
    V2ORAddSubPanel();
    LinkButtons();
}

void V2ORToolBarHandler::CleanUp()
{
    DeleteWindow(m_pToolbar);
    DeleteWindow(m_pRibbon);
    DeleteWindow(m_pChatWindow);
    DeleteWindow(m_pColorPanel);
    DeleteWindow(m_pResolutionPanel);
    DeleteWindow(m_pNetworkPanel);
    DeleteWindow(m_pZoomPanel);
    DeleteWindow(m_pQuickLinksMenu);
    DeleteWindow(m_pQLConnectionMenu);
    DeleteWindow(m_pQLToolsMenu);
    DeleteWindow(m_pQLScreenMenu);
    DeleteWindow(m_pNubbin);
    // A nubbin whose GTK half has not yet deleted it from the main loop is deleted here, before
    // the context it lives in goes.
    deleteRetiredNubbin();
    DeleteWindow(m_pMonitorMenu);
    DeleteWindow(m_pTSMenu);
    DeleteWindow(m_pFullScreenTip);
    // They lived in the ribbon.
    m_pConnectionColumns = nullptr;
    m_pConnectionGroup = nullptr;
    m_pScreenGroup = nullptr;
    // m_pOptions, the settings record, the lists and the owner are not touched, so the next Create
    // shows the same state.
    m_displayMode = DISPLAY_NONE;
    m_hInstance = nullptr;
    m_pParentWidget = nullptr;
    // The context goes last, once every window made in it has been deleted.
    delete m_pInstanceData;
    m_pInstanceData = nullptr;
}

void V2ORToolBarHandler::Update(bool redraw)
{
    // The casts give the initializer list one element type. The colour, resolution, network and
    // zoom panels are not redrawn here.
    for (V2ORLayoutWindow* window : {static_cast<V2ORLayoutWindow*>(m_pToolbar), static_cast<V2ORLayoutWindow*>(m_pRibbon),
                                     static_cast<V2ORLayoutWindow*>(m_pQuickLinksMenu),
                                     static_cast<V2ORLayoutWindow*>(m_pQLConnectionMenu),
                                     static_cast<V2ORLayoutWindow*>(m_pMonitorMenu),
                                     static_cast<V2ORLayoutWindow*>(m_pTSMenu)})
        if (window)
            window->Redraw(redraw);
}

void V2ORToolBarHandler::LogPlacement()
{
    LogPlacement(m_pToolbar, "the toolbar",
                 {ToolbarElement::Close, ToolbarElement::Options, ToolbarElement::FullScreen, ToolbarElement::Help,
                  ToolbarElement::Pin, ToolbarElement::CtrlAltDel});
}

// Keyed by name, so each window keeps its own last line.
void V2ORToolBarHandler::LogPlacement(V2ORLayoutWindow* window, const char* name, const std::vector<unsigned>& controls)
{
    // A window that closed tells its place again when it opens.
    if (!window || !window->IsOpen()) {
        // Forgetting the line makes a window that closes and reopens at the same place log its
        // placement again.
        m_lastPlacements.erase(name);
        return;
    }
    const std::string line = PlacementLine(*window, controls);
    std::string& last = m_lastPlacements[name];
    if (line == last)
        return;
    last = line;
    TK_LOG("%s: %s\n", name, line.c_str());
}

// The incoming bounds are not used. The answer comes from where the toolbar placed itself.
V2OR::Rect V2ORToolBarHandler::ParentBoundsChanged(V2OR::Rect)
{
    // The full-screen toolbar is placed again, not hidden: the full-screen window reports
    // its size only after the rebuild has opened the toolbar, and a new size is no sign
    // that the user works elsewhere.
    CloseAllPopups(m_displayMode == DISPLAY_FULLSCREEN ? m_pToolbar : nullptr);
    // Left empty when there is no toolbar.
    V2OR::Rect frame;
    if (!m_pToolbar) {
        Update(true);
        return frame;
    }
    // The name takes the width the others leave once the bar has the area's width.
    if (m_pToolbar->UpdatePlacementValues()) {
        m_pToolbar->UpdateFlexibleElements();
        m_pToolbar->UpdateElements();
    }
    Update(true);
    // Where the bar is placed: GTK gives its widget that allocation only at its next
    // layout pass, after the caller has placed the canvas by this frame.
    frame = {m_pToolbar->m_nPlacedX, m_pToolbar->m_nPlacedY, m_pToolbar->m_nPlacedX + m_pToolbar->m_nActualWidth,
             m_pToolbar->m_nPlacedY + m_pToolbar->m_nActualHeight};
    // A child window's placed coordinates are relative to its window, so its GTK half converts
    // both corners to screen coordinates. A popup's frame is returned as placed.
    if (dynamic_cast<V2ORLayoutChildWindow*>(m_pToolbar)) {
        V2ORLayoutWindowPrivate* half = m_pToolbar->getWindowImpl();
        half->windowToScreenCoordinates(frame.left, frame.top);
        half->windowToScreenCoordinates(frame.right, frame.bottom);
    }
    return frame;
}

V2OR::Rect V2ORToolBarHandler::ParentBoundsChanged(Toolkit::Rect bounds)
{
    // Converted field by field: left, top, right, bottom.
    return ParentBoundsChanged(V2OR::Rect{bounds.left, bounds.top, bounds.right, bounds.bottom});
}

void V2ORToolBarHandler::EnableToolbar(bool enable)
{
    if (!m_pToolbar)
        return;
    TK_LOG("%s\n", enable ? "the toolbar takes input" : "the toolbar is disabled");
    if (enable)
        m_pToolbar->enable();
    else
        m_pToolbar->disable();
}

void V2ORToolBarHandler::SetOutputTarget(IToolbarHandlerOutputInterface* target)
{
    // Set answers false for a null target. The stored quick links are loaded only when a target
    // was accepted.
    if (m_pOutput.Set(target))
        m_pOutput->LoadQuickLinksFromRegistry();
}

void V2ORToolBarHandler::AddQuickLinksIconsFromDWORD(DWORD dword)
{
    m_dwQuickLinks = dword;
    // Only the flags in the record change, through a writable view of it. The icons keep their
    // state until the builders run again.
    QuickLinksFromDword(*m_settings.Edit(), dword);
}

// The order is: record, popups closed, then the owner told, so no popup is left open while the
// owner switches mode. The answer is always 0.
int V2ORToolBarHandler::OnFullscreenPushed(unsigned long, unsigned long)
{
    // Only the push checks whether the toolbar is disabled; leaving full screen is refused only
    // while blocked.
    if (m_bFullscreenChangeBlocked || (m_pToolbar && !m_pToolbar->IsEnabled()))
        return 0;
    m_settings.Edit()->m_bFullScreen = true;
    CloseAllPopups(nullptr);
    if (m_pOutput)
        m_pOutput->FullScreenON();
    return 0;
}

int V2ORToolBarHandler::OnFullscreenReleased(unsigned long, unsigned long)
{
    if (m_bFullscreenChangeBlocked)
        return 0;
    m_settings.Edit()->m_bFullScreen = false;
    CloseAllPopups(nullptr);
    if (m_pOutput)
        m_pOutput->FullScreenOFF();
    return 0;
}

void V2ORToolBarHandler::SetGlobalEventHandler(V2ORGlobalEventHandler* handler)
{
    m_pGlobalEventHandler = handler;
    if (m_pInstanceData)
        m_pInstanceData->SetGlobalEventHandler(handler);
}

void V2ORToolBarHandler::CreateChatWindow(void*, GtkWidget*, DisplayMode) {}

void V2ORToolBarHandler::DeleteChatWindow()
{
    m_bChatOpen = false;
}

// ---- Presets ----

V2ORButton::ButtonProperties* V2ORToolBarHandler::CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text,
                                                                             int id, bool toggle)
{
    // A temporary button in the handler's context fills the record. The record outlives that
    // button and belongs to the caller.
    return V2ORButton(m_pInstanceData).CreateRibbonButtonProperties(imageId, text, id, toggle);
}

V2ORButton::ButtonProperties* V2ORToolBarHandler::CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text,
                                                                             int id, bool toggle,
                                                                             const wchar_t* tipTitle,
                                                                             const wchar_t* tipText)
{
    return V2ORButton(m_pInstanceData).CreateRibbonButtonProperties(imageId, text, id, toggle, tipTitle, tipText);
}

V2ORButton::ButtonProperties* V2ORToolBarHandler::CreateCheckboxButtonProperties(const wchar_t* text, int id,
                                                                               bool ticked, const wchar_t* tipTitle,
                                                                               const wchar_t* tipText)
{
    return V2ORButton(m_pInstanceData).CreateCheckboxButtonProperties(text, id, ticked, tipTitle, tipText);
}

void V2ORToolBarHandler::SetLink(std::list<V2ORButton*>& buttons)
{
    // Each button gets a copy of the whole list, itself included.
    for (V2ORButton* button : buttons)
        button->m_linkedButtons = buttons;
}

// ---- Reading the state ----

bool V2ORToolBarHandler::HasOption(std::atomic<int> _tagRCDORAVIVOPTIONS::*option) const
{
    // The option is read as an atomic load through the member pointer. Without options the answer
    // is false.
    return m_pOptions && (m_pOptions->*option).load() != 0;
}

bool V2ORToolBarHandler::IsViewOnly() const
{
    return HasOption(&_tagRCDORAVIVOPTIONS::VIEWONLY);
}

std::wstring V2ORToolBarHandler::Message(int id, const wchar_t* first) const
{
    return ToolbarMessage(m_pContext, id, first);
}

V2ORLayoutElement* V2ORToolBarHandler::ToolbarElementById(unsigned id) const
{
    // Element ids are searched as int. Quick-link icons sit inside their own control and are not
    // found this way.
    return m_pToolbar ? m_pToolbar->GetElementControlByID(static_cast<int>(id)) : nullptr;
}

V2ORLayoutElement* V2ORToolBarHandler::RibbonElementById(unsigned id) const
{
    return m_pRibbon ? m_pRibbon->GetElementControlByID(static_cast<int>(id)) : nullptr;
}

V2ORButton* V2ORToolBarHandler::RibbonButton(unsigned id) const
{
    // Null when the element is missing or is not a button.
    return dynamic_cast<V2ORButton*>(RibbonElementById(id));
}

V2ORQuickLinks* V2ORToolBarHandler::QuickLinksControl(const char* caller) const
{
    // The caller's name goes into the log line, which also says whether the toolbar or only the
    // control is missing.
    auto* links = dynamic_cast<V2ORQuickLinks*>(ToolbarElementById(ToolbarElement::QuickLinks));
    if (!links)
        TK_LOG("%s: %s, skipped\n", caller, m_pToolbar ? "the toolbar has no quick links" : "no toolbar window");
    return links;
}

V2ORButton* V2ORToolBarHandler::QuickLinkIcon(V2ORQuickLinks* links, unsigned id) const
{
    return links ? dynamic_cast<V2ORButton*>(links->GetElementControlByID(static_cast<int>(id))) : nullptr;
}

// Example: with PERMISSION set, Permission for which 3 answers !m_bPermissionGranted[2], and for
// which 7 it answers false. Without PERMISSION, Permission gives nothing, and so does None.
std::optional<bool> V2ORToolBarHandler::Locked(Lock lock, int which) const
{
    const bool permissions = HasOption(&_tagRCDORAVIVOPTIONS::PERMISSION);
    const V2ORToolbarSettings& settings = m_settings.Get();
    const auto notGranted = [&] { return which >= 1 && which <= 6 && !settings.m_bPermissionGranted[which - 1]; };
    switch (lock) {
    case Lock::None:
        break;
    case Lock::ViewOnly:
        return IsViewOnly();
    case Lock::Permission:
        if (permissions)
            return notGranted();
        break;
    case Lock::ViewOnlyElsePermission:
        return permissions ? notGranted() : IsViewOnly();
    case Lock::ViewOnlyElseFixedItem:
        // With PERMISSION set, an item outside 1 to 5, or one the host does not mark changeable,
        // is locked. For example, item 2 marked changeable answers false, and item 0 answers true.
        return permissions ? !(which >= 1 && which <= 5 && settings.m_bOnTheFlyChangeable[which - 1]) : IsViewOnly();
    }
    return std::nullopt;
}
