// V2ORToolBarHandler, the session toolbar: the bar over the remote screen (a child window
// in the plug-in area, or a popup that slides in at the top of the screen in full screen)
// with its quick-link icons, the ribbon that its Options button opens, the quick-link
// menu with its three sub-menus, the colour, resolution, network and zoom panels, and the
// monitor and terminal-server menus. The controller owns it and drives it through
// IToolbarHandlerInputInterface; every element of its windows reports to it through
// IG2UIControlCommandTarget, and it reports the user's choices to its owner
// (IToolbarHandlerOutputInterface).
//
// Create builds every window from the settings record and the lists the handler keeps,
// in a UI context of its own with the toolbar's skins; CleanUp destroys the windows and
// the context but keeps the record, the lists and the owner, so the next Create shows the
// same state (the controller rebuilds the toolbar on every full-screen change). What
// each window holds is written as tables in the builders' files, in the order the
// windows show it. GUI thread only, except IsInFullscreenMode (any thread).
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cstring.h"
#include "toolkit/rect.h"
#include "toolbar/toolbar_handler_input.h"
#include "toolbar/toolbar_output_target.h"
#include "toolbar/toolbar_settings_holder.h"
#include "widgets/ig2ui_control_command_target.h"
#include "widgets/v2or_button.h"
#include "widgets/v2or_widget_timeouts.h"

class V2ORGroup;
class V2ORInstanceGlobalData;
class V2ORLayoutElement;
class V2ORPopupMenu;
class V2ORQuickLinks;
class V2ORRibbon;
class V2ORSkins;
class V2ORSubPanel2;
class V2ORToolTipWindow;
class V2ORWrappingVerticalContainer;

class V2ORToolBarHandler : public IToolbarHandlerInputInterface, public IG2UIControlCommandTarget {
public:
    struct V2ORMonitor {
        CString m_strName;  // the menu item's text
        long long m_llKey;  // handed back with OnMonitorChange
    };
    struct V2ORTerminalServer {
        CString m_strName;
        DWORD m_dwID;  // handed back with OnTerminalServerChange
    };

    // Ids of the list items: monitor i is 155 + i, session i 656 + i, resolution i
    // 1157 + i; each range holds at most kMaxListItems (the session's bound) items.
    static constexpr unsigned kFirstMonitorItem = 155;
    static constexpr unsigned kFirstTerminalServerItem = 656;
    static constexpr unsigned kFirstResolutionItem = 1157;
    static_assert(kFirstMonitorItem + kMaxListItems <= kFirstTerminalServerItem &&
                  kFirstTerminalServerItem + kMaxListItems <= kFirstResolutionItem);

    V2ORToolBarHandler();
    // CleanUp, then the lists.
    ~V2ORToolBarHandler() override;
    V2ORToolBarHandler(const V2ORToolBarHandler&) = delete;
    V2ORToolBarHandler& operator=(const V2ORToolBarHandler&) = delete;

    // ---- The session's operations ----
    bool IsInFullscreenMode() override { return m_settings.IsFullScreen(); }
    // Any open popup of the toolbar (the bar in full screen, its ribbon, panels, menus,
    // tooltips, the nubbin) at its placed size.
    bool LiesOver(Toolkit::Window* window, int x, int y) override;
    void SetPermission(int kind) override;
    void RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem* item) override;
    void RCOnTheFlyOnUpdateItems(CRCOnTheFlyItem* const* items, size_t count) override;
    // With check, the session item of that index is pushed and the index remembered (also
    // before the menu or the item exists); without, the item is released.
    void CheckTS(int index, bool check) override;

    // ---- The controller's operations ----

    // Builds the toolbar in `parent` (the plug-in area's container of child windows) from
    // the record: the UI context and the full-screen tip always; with options, a display
    // mode of 1 or 2 and a live parent, every window. With the toolbar already built only
    // its windows' contents are made anew.
    void Create(void* instance, GtkWidget* parent, const _tagRCDORAVIVOPTIONS* options, const CString* computerName,
                DisplayMode mode) override;
    // Redraws the toolbar, the ribbon, the quick-link menu and its first sub-menu, and the
    // monitor and session menus, each when it exists.
    void Update(bool redraw) override;
    bool WasCreated() override { return m_displayMode != DISPLAY_NONE; }
    // Every window and the UI context go; the record, the lists and the owner stay.
    void CleanUp() override;
    // Closes popups, updates, and answers the toolbar window's frame (empty without one).
    V2OR::Rect ParentBoundsChanged(V2OR::Rect bounds) override;
    virtual V2OR::Rect ParentBoundsChanged(Toolkit::Rect bounds);
    void EnableToolbar(bool enable) override;
    bool IsFullscreenChangeBlocked() override { return m_bFullscreenChangeBlocked; }
    bool IsSlideOrFloatAFrontWindow() override { return false; }
    void UpdateResolutions(DWORD* widths, DWORD* heights, DWORD count, DWORD selected) override;
    void UpdateBits(DWORD* bits, DWORD count, DWORD selected) override;
    void UpdateZoom(double percent) override;
    void AddTerminalServer(const wchar_t* name, DWORD id) override;
    void RemoveAllTerminalServers() override;
    void RemoveAllMonitors() override;
    void AddMonitor(const wchar_t* name, long long key) override;
    // As CheckTS, for the monitor menu.
    void CheckMonitor(int index, bool check) override;
    void CloseAllPopups(V2ORLayoutWindow* except) override;
    // The chat is gone (there is none here): the owner is told the size changed.
    void RemoveChat() override;
    const V2ORToolbarSettings* GetSettings() override { return &m_settings.Get(); }
    void SetSettings(const V2ORToolbarSettings& settings) override { m_settings.Assign(settings); }
    // A null target is ignored (logged); otherwise kept, and asked for the stored quick
    // links at once.
    void SetOutputTarget(IToolbarHandlerOutputInterface* target) override;
    // Keeps the DWORD and sets the quick-link flags from it; builds nothing.
    void AddQuickLinksIconsFromDWORD(DWORD dword) override;
    CKMContext* GetKMContext() const override { return m_pContext; }
    void SetKMContext(CKMContext* context) override { m_pContext = context; }
    // Full screen asked for (ignored while blocked or while the toolbar is disabled) and
    // left (ignored while blocked): the record follows and the owner is told.
    int OnFullscreenPushed(unsigned long a, unsigned long b) override;
    int OnFullscreenReleased(unsigned long a, unsigned long b) override;
    // The handler the controller shares with the notifications; every UI context the
    // handler makes from now on is tied to it (the current one at once).
    void SetGlobalEventHandler(V2ORGlobalEventHandler* handler) override;

    // ---- The handler's own ----

    // Builds nothing: this toolbar has no chat window.
    virtual void CreateChatWindow(void* instance, GtkWidget* parent, DisplayMode mode);
    virtual void DeleteChatWindow();
    // What the toolbar's elements report (their id and event): one table of (id or range,
    // event, operation) rows, the first match wins; nothing while the toolbar is disabled
    // by the end-of-session question. The answer is the operation's (0 unmatched).
    int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) override;

    // ---- Closing popups, and the full-screen toolbar ----
    // Every panel and menu but the ribbon (and `except`, when it is the quick-link menu)
    // closes and its button is released.
    void CloseAllButRibbon(V2ORLayoutWindow* except);
    // A press on the toolbar window closes the popups in windowed mode only.
    int OnToolbarLButtonDown(unsigned long a, unsigned long b);
    // The pin's tooltip follows it; in full screen a pinned toolbar ignores Close.
    int OnPinPushed(unsigned long a, unsigned long b);
    int OnPinReleased(unsigned long a, unsigned long b);
    // The end of the toolbar's closing slide (a = 0) opens the nubbin in its place.
    int OnToolbarAnimationFinished(unsigned long a, unsigned long b);
    // The nubbin's dwell starts its 100 ms timer, leaving it cancels the timer.
    int OnNubbinMouseEnter(unsigned long a, unsigned long b);
    int OnNubbinMouseLeave(unsigned long a, unsigned long b);
    // The nubbin's timer or a press on it: the nubbin goes, the toolbar opens and the
    // owner gives the canvas the keyboard back.
    int OnNubbinTimerExpired(unsigned long a, unsigned long b);
    // A popup timed out: once every visible popup has, all close.
    int OnIdleWindow(unsigned long a, unsigned long b);
    // The full-screen tip's time-out or a press on it: the full-screen button loses its
    // highlight and the tip closes.
    int OnFSTipTimerExpired(unsigned long a, unsigned long b);

    // Presets of the ribbon's buttons and check boxes, as the button's presets of the same
    // names fill them (the caller owns the record). The six-argument ribbon preset always
    // has a tooltip; the check box one when a title or a text is given.
    V2ORButton::ButtonProperties* CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id,
                                                               bool toggle);
    V2ORButton::ButtonProperties* CreateRibbonButtonProperties(unsigned imageId, const wchar_t* text, int id,
                                                               bool toggle, const wchar_t* tipTitle,
                                                               const wchar_t* tipText);
    V2ORButton::ButtonProperties* CreateCheckboxButtonProperties(const wchar_t* text, int id, bool ticked,
                                                                 const wchar_t* tipTitle, const wchar_t* tipText);
    // Every button of the list is pushed and released with the others.
    static void SetLink(std::list<V2ORButton*>& buttons);

    // How a feature's button is disabled: in a view-only session, and under the session's
    // PERMISSION option until the host grants permission kind `which` (or, for an
    // on-the-fly item `which`, while the host keeps it fixed).
    enum class Lock { None, ViewOnly, Permission, ViewOnlyElsePermission, ViewOnlyElseFixedItem };

    // The controller's event handler: tied to each new UI context. Not owned.
    V2ORGlobalEventHandler* m_pGlobalEventHandler = nullptr;
    // How long the toolbar's popups, nubbin and panels wait before acting by themselves:
    // given to each new UI context (the product keeps the defaults; tests lengthen them).
    V2ORWidgetTimeouts m_widgetTimeouts;

protected:
    // The toolbar's skins, installed in a new UI context (tests install others).
    virtual V2ORSkins* InstallSkins(V2ORInstanceGlobalData* data);

    // ---- The builders, each making its windows anew from the current state ----
    void V2ORCreateToolbar();
    void V2ORCreateRibbon();
    void V2ORAddQLMenu();
    void V2ORAddSubPanel();
    void LinkButtons();
    void SetQuickLinksIcons();
    // The ribbon's Monitors (Terminal Server) button and group shown and the ribbon 50
    // pixels (kShownButtonWidth) wider; the quick-link menu's entry shown.
    void CreateMultiMonitorButton();
    void CreateTSButton();
    static constexpr int kShownButtonWidth = 50;

    // ---- The commands (v2or_toolbar_handler_commands.cpp), each as its table row names it ----
    int OnOptionsPushed(unsigned long a, unsigned long b);
    int OnOptionsReleased(unsigned long a, unsigned long b);
    int OnSyncClipboardTicked(unsigned long a, unsigned long b);
    int OnSyncClipboardCleared(unsigned long a, unsigned long b);
    int OnBlankScreenTicked(unsigned long a, unsigned long b);
    int OnBlankScreenCleared(unsigned long a, unsigned long b);
    int OnLockKeyboardTicked(unsigned long a, unsigned long b);
    int OnLockKeyboardCleared(unsigned long a, unsigned long b);
    int OnConnectPrinterTicked(unsigned long a, unsigned long b);
    int OnConnectPrinterCleared(unsigned long a, unsigned long b);
    int OnNetworkPushed(unsigned long a, unsigned long b);
    int OnNetworkReleased(unsigned long a, unsigned long b);
    int OnWhiteboardPushed(unsigned long a, unsigned long b);
    int OnWhiteboardReleased(unsigned long a, unsigned long b);
    int OnLaserPointerPushed(unsigned long a, unsigned long b);
    int OnLaserPointerReleased(unsigned long a, unsigned long b);
    int OnSharingClicked(unsigned long a, unsigned long b);
    int OnFilemanagerClicked(unsigned long a, unsigned long b);
    int OnCtrlAltDelPushed(unsigned long a, unsigned long b);
    int OnColorQualityPushed(unsigned long a, unsigned long b);
    int OnColorQualityReleased(unsigned long a, unsigned long b);
    int OnResolutionPushed(unsigned long a, unsigned long b);
    int OnResolutionReleased(unsigned long a, unsigned long b);
    int OnZoomPushed(unsigned long a, unsigned long b);
    int OnZoomReleased(unsigned long a, unsigned long b);
    int OnMagnifyPushed(unsigned long a, unsigned long b);
    int OnMagnifyReleased(unsigned long a, unsigned long b);
    int OnNetworkSlowTicked(unsigned long a, unsigned long b);
    int OnNetworkFastTicked(unsigned long a, unsigned long b);
    int OnNetworkAutoTicked(unsigned long a, unsigned long b);
    // 43-45 released: answers 1 (these entries are not released by a press).
    int OnNetworkSpeedCleared(unsigned long a, unsigned long b);
    // a: the chosen entry's percent.
    int OnZoomLevelSelected(unsigned long a, unsigned long b);
    int OnAutoZoomTicked(unsigned long a, unsigned long b);
    int OnAutoZoomCleared(unsigned long a, unsigned long b);
    int OnAutoColorQualityTicked(unsigned long a, unsigned long b);
    int OnQuickLinksDropdownOpen(unsigned long a, unsigned long b);
    int OnQuickLinksDropdownClose(unsigned long a, unsigned long b);
    // The end-of-session question, asked without waiting (AskEndOfSession).
    int OnToolbarCloseClicked(unsigned long a, unsigned long b);
    int OnParentMoved(unsigned long a, unsigned long b);
    int OnMultiMonitorPushed(unsigned long a, unsigned long b);
    int OnMultiMonitorReleased(unsigned long a, unsigned long b);
    int OnColorPanelAdvancedON(unsigned long a, unsigned long b);
    int OnColorPanelAdvancedOFF(unsigned long a, unsigned long b);
    int OnInactiveGreyTicked(unsigned long a, unsigned long b);
    int OnInactiveGreyCleared(unsigned long a, unsigned long b);
    int OnViewActualSize(unsigned long a, unsigned long b);
    // Zoom in and out by 10, kept within 20 to 200.
    int OnZoomInClicked(unsigned long a, unsigned long b);
    int OnZoomOutClicked(unsigned long a, unsigned long b);
    int OnToolbarDoubleClicked(unsigned long a, unsigned long b);
    // The next monitor, wrapping after the last.
    int OnMonitorToggleClicked(unsigned long a, unsigned long b);
    int OnTSPushed(unsigned long a, unsigned long b);
    int OnTSReleased(unsigned long a, unsigned long b);
    int OnHelpClicked(unsigned long a, unsigned long b);
    // The chat rows: no element carries their ids, so they do nothing.
    int OnChatClicked(unsigned long a, unsigned long b);
    int OnChatSendButtonPushed(unsigned long a, unsigned long b);
    int OnEndChatButtonPushed(unsigned long a, unsigned long b);
    int OnChatCtrlAlt(unsigned long a, unsigned long b);
    int OnChatSetFocus(unsigned long a, unsigned long b);
    int OnChatKillFocus(unsigned long a, unsigned long b);
    // The quick-link menu's entries (60, 63, 64, 67-81): the entry's flag set or cleared,
    // the icons rebuilt (and saved), the new icon announced.
    int OnQuickLinkChecked(unsigned id, unsigned long b);
    int OnQuickLinkCleared(unsigned id, unsigned long b);
    // The choices by item id.
    int OnColorQualitySet(unsigned id, unsigned long b);
    int OnMonitorSelected(unsigned id, unsigned long b);
    int OnTerminalServerSelect(unsigned id, unsigned long b);
    int OnResolutionSelected(unsigned id, unsigned long b);

    // ---- The session's updates (v2or_toolbar_handler_updates.cpp) ----
    // The ribbon's Monitors (Terminal Server) button hidden again and the ribbon 50 pixels
    // narrower, once.
    void RemoveMultimonitorButton();
    void RemoveTSButton();

    // ---- Reading the state ----
    // Whether the session's option is set; false without options.
    bool HasOption(std::atomic<int> _tagRCDORAVIVOPTIONS::*option) const;
    bool IsViewOnly() const;
    // Whether the rule disables the button; nothing when it does not apply (the button's
    // state stays).
    std::optional<bool> Locked(Lock lock, int which) const;
    // The catalogue's message, with `first` in place of $1.
    std::wstring Message(int id, const wchar_t* first = nullptr) const;
    // The element of the toolbar window (or of the ribbon) with that id; null when either
    // is missing. Quick-link icons are found inside the quick-link control.
    V2ORLayoutElement* ToolbarElementById(unsigned id) const;
    V2ORLayoutElement* RibbonElementById(unsigned id) const;
    V2ORButton* RibbonButton(unsigned id) const;
    // The quick-link control of the toolbar, or null (logged) when the toolbar or the
    // control is missing.
    V2ORQuickLinks* QuickLinksControl(const char* caller) const;
    V2ORButton* QuickLinkIcon(V2ORQuickLinks* links, unsigned id) const;
    // Deletes the window and sets the pointer to null.
    template <typename Window>
    static void DeleteWindow(Window*& window)
    {
        delete window;
        window = nullptr;
    }

    V2ORInstanceGlobalData* m_pInstanceData = nullptr;  // owned
    DWORD* m_pdwWidths = nullptr;                       // owned
    DWORD* m_pdwHeights = nullptr;                      // owned
    DWORD m_dwResCount = 0;
    DWORD m_dwResSelected = 0;
    DWORD* m_pdwBits = nullptr;  // owned
    DWORD m_dwBitsCount = 0, m_dwBitsSelected = 0;
    CString m_strChatText;
    CString m_strComputerName;
    CKMContext* m_pContext = nullptr;
    DWORD m_dwQuickLinks = 0;
    ToolbarOutputTarget m_pOutput;
    DisplayMode m_displayMode = DISPLAY_NONE;
    const _tagRCDORAVIVOPTIONS* m_pOptions = nullptr;
    V2ORLayoutWindow* m_pToolbar = nullptr;  // owned
    // After each redraw of the open toolbar that moved it or its close, options,
    // full-screen, help, pin or Ctrl-Alt-Del button, the log tells where they are ("the
    // toolbar: at (x, y) W x H; 5 (x, y) w x h ...", PlacementLine); the ribbon and its
    // View button, and the zoom panel and its buttons, likewise ("the ribbon:", "the
    // zoom panel:"): tests in the test browser click them.
    void LogPlacement();
    void LogPlacement(V2ORLayoutWindow* window, const char* name, const std::vector<unsigned>& controls);
    std::map<std::string, std::string> m_lastPlacements;  // each window's last placement line
    V2ORRibbon* m_pRibbon = nullptr;         // owned
    V2ORLayoutWindow* m_pChatWindow = nullptr;  // never made
    V2ORLayoutWindow* m_pNubbin = nullptr;      // owned
    void* m_hInstance = nullptr;
    GtkWidget* m_pParentWidget = nullptr;
    bool m_bFullscreenChangeBlocked = false;
    V2ORWrappingVerticalContainer* m_pConnectionColumns = nullptr;  // in the ribbon
    V2ORGroup* m_pConnectionGroup = nullptr;                        // in the ribbon
    V2ORGroup* m_pScreenGroup = nullptr;                            // in the ribbon
    V2ORToolTipWindow* m_pFullScreenTip = nullptr;                  // owned
    std::list<V2ORMonitor> m_monitors;
    int m_nSelectedMonitor = -1;
    std::list<V2ORTerminalServer> m_terminalServers;
    int m_nSelectedTS = -1;
    V2ORSubPanel2* m_pQuickLinksMenu = nullptr;    // owned
    V2ORSubPanel2* m_pQLConnectionMenu = nullptr;  // owned
    V2ORSubPanel2* m_pQLToolsMenu = nullptr;       // owned
    V2ORSubPanel2* m_pQLScreenMenu = nullptr;      // owned
    V2ORSubPanel2* m_pColorPanel = nullptr;        // owned
    V2ORSubPanel2* m_pResolutionPanel = nullptr;   // owned
    V2ORSubPanel2* m_pZoomPanel = nullptr;         // owned
    V2ORSubPanel2* m_pNetworkPanel = nullptr;      // owned
    V2ORPopupMenu* m_pMonitorMenu = nullptr;       // owned
    V2ORPopupMenu* m_pTSMenu = nullptr;            // owned
    ToolbarSettingsHolder m_settings;
    bool m_bEnabled = true;
    bool m_bChatOpen = false;
    bool m_bChatFocus = false;
    // Expires with the handler: a late answer to its question finds it gone.
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);

private:
    // The parts of V2ORAddSubPanel, one window each.
    void AddColorPanel();
    void AddResolutionPanel();
    // The sheet's flags go back to savedFlags before the zoom combo copies them.
    void AddZoomPanel(V2OR::TextFlags savedFlags);
    // The zoom levels, in per cent, that the combo lists and the zoom buttons step through.
    static constexpr int kZoomMin = 20, kZoomMax = 200, kZoomStep = 10;
    void AddNetworkPanel();
    void AddChoiceMenus();
    // CheckMonitor and CheckTS: the item `index` of the menu pushed (check) or released;
    // a check is remembered in `selected` also before the menu or the item exists.
    void CheckChoice(V2ORPopupMenu* menu, unsigned firstItem, int index, bool check, int& selected);
    // The buttons of the toolbar and of the ribbon whose links point into the other one
    // forget them, before either is made anew.
    void ForgetLinks();
    void pin(bool pinned);
    // The nubbin marked for deletion by its GTK half, which deletes it from the main loop;
    // a nubbin still waiting for that when the next one retires, or at CleanUp, is
    // deleted at once.
    void retireNubbin();
    void deleteRetiredNubbin();
    V2ORLayoutWindow* m_pRetiredNubbin = nullptr;
    std::weak_ptr<const void> m_retiredNubbinAlive;
    // The commands' common steps.
    // The panel (or menu) of a ribbon button opened at (x, y) with the button pushed; closed.
    int OpenRibbonPanel(V2ORSubPanel2* panel, unsigned button, unsigned long x, unsigned long y);
    int CloseRibbonPanel(V2ORSubPanel2* panel);
    // An on-the-fly box ticked or cleared: the item's state, then the owner told.
    int OnTheFlyBoxChanged(int item, bool on, void (IToolbarHandlerOutputInterface::*tell)());
    void ChooseNetworkSpeed(int speed);
    // The zoom set, told to the owner and shown in the zoom combo.
    void ApplyZoom(int percent);
    void ShowZoom();
    V2ORButton* ZoomButton(unsigned id) const;
    // The answer to the end-of-session question.
    void AnswerEndOfSession(bool yes);
    // An on-the-fly item's state in the settings, its box and its quick-link entry; the
    // caller lays the ribbon and the menu out afterwards (LayOutOnTheFlyItems).
    void ShowOnTheFlyItem(const CRCOnTheFlyItem& item);
    void LayOutOnTheFlyItems();
};
