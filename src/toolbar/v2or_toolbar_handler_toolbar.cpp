// The toolbar window: built from its skin, then the computer name, the buttons that the
// display mode hides or pushes, the quick-link icons that the settings show, and the
// links between each icon and its twin in the ribbon.
#include "session/handshake/rc_options.h"
#include "toolbar/quick_links_dword.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/toolbar_texts.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_skins.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_instance_global_data.h"

namespace {

using Settings = V2ORToolbarSettings;
using Lock = V2ORToolBarHandler::Lock;

// What an icon's state waits for besides its flag.
enum class IconCondition { None, ItemOffered, DrawMode, LaserPointer };

// One quick-link icon: shown while its flag is set; while the condition holds too, pushed
// by the state the record gives and disabled by the lock.
struct QuickLinkIconRule {
    unsigned icon;
    // This is the user's choice to show the icon; false ghosts it whatever the condition says.
    bool Settings::*shown;
    // DrawMode and LaserPointer ask the session's options. ItemOffered asks whether the host has
    // offered the on-the-fly item named by which.
    IconCondition condition;
    int which;  // the on-the-fly item, or the permission kind, that condition and lock name
    bool (*pushed)(const Settings&);  // null: not set here
    // This rule is passed to Locked with which as its argument, and it applies only while the icon
    // is shown and its condition holds.
    Lock lock;
};

// In the order the icons' states are set.
constexpr QuickLinkIconRule kQuickLinkIconRules[] = {
    {ToolbarElement::SyncClipboard, &Settings::m_bQLSyncClipboard, IconCondition::ItemOffered, 1,
     [](const Settings& s) { return s.m_bOnTheFlyState[0]; }, Lock::ViewOnlyElseFixedItem},
    {ToolbarElement::BlankScreen, &Settings::m_bQLBlankScreen, IconCondition::ItemOffered, 2,
     [](const Settings& s) { return s.m_bOnTheFlyState[1]; }, Lock::ViewOnlyElseFixedItem},
    {ToolbarElement::LockKeyboard, &Settings::m_bQLLockKeyboard, IconCondition::ItemOffered, 3,
     [](const Settings& s) { return s.m_bOnTheFlyState[2]; }, Lock::ViewOnlyElseFixedItem},
    {ToolbarElement::Network, &Settings::m_bQLNetwork, IconCondition::None, 0, nullptr, Lock::None},
    {ToolbarElement::Whiteboard, &Settings::m_bQLWhiteboard, IconCondition::DrawMode, 2,
     [](const Settings& s) { return s.m_bWhiteboard; }, Lock::Permission},
    {ToolbarElement::LaserPointer, &Settings::m_bQLLaserPointer, IconCondition::LaserPointer, 3,
     [](const Settings& s) { return s.m_bLaserPointer; }, Lock::Permission},
    {ToolbarElement::CtrlAltDel, &Settings::m_bQLCtrlAltDel, IconCondition::None, 0, nullptr, Lock::ViewOnly},
    {ToolbarElement::ColorQuality, &Settings::m_bQLColorQuality, IconCondition::None, 0, nullptr, Lock::None},
    {ToolbarElement::Resolution, &Settings::m_bQLResolution, IconCondition::None, 1, nullptr,
     Lock::ViewOnlyElsePermission},
    {ToolbarElement::FullScreen, &Settings::m_bQLFullScreen, IconCondition::None, 0,
     [](const Settings& s) { return s.m_bFullScreen; }, Lock::None},
    {ToolbarElement::View, &Settings::m_bQLView, IconCondition::None, 0, nullptr, Lock::None},
    {ToolbarElement::Magnify, &Settings::m_bQLMagnify, IconCondition::None, 0,
     [](const Settings& s) { return s.m_bMagnifier; }, Lock::None},
    {ToolbarElement::Monitors, &Settings::m_bQLMonitors, IconCondition::None, 0, nullptr, Lock::None},
    {ToolbarElement::TerminalServer, &Settings::m_bQLTerminalServer, IconCondition::None, 0, nullptr, Lock::None},
};

// The features whose quick-link icon and ribbon button are twins, pushed and released
// together.
constexpr unsigned kLinkedFeatures[] = {23, 25, 36, 30, 31, 33, 28, 22, 17, 19, 20, 18, 34, 37};

}  // namespace

// Builds or rebuilds the toolbar window from the skin that the display mode picks. It then fills
// in the computer name, hides or pushes buttons for that mode, and sets the quick-link icons
// before the redraw.
void V2ORToolBarHandler::V2ORCreateToolbar()
{
    // The mode is read once, up front. It picks the popup skin for full screen and the child skin
    // otherwise, and later decides which buttons are hidden or pushed.
    const bool fullScreen = IsInFullscreenMode();
    if (m_pToolbar) {
        // ForgetLinks must run before DeleteElements, because it finds the icons through the
        // toolbar's elements, which are gone afterwards.
        ForgetLinks();
        m_pToolbar->DeleteElements();
    }
    V2ORSkins* skins = m_pInstanceData ? V2ORSkins::Of(m_pInstanceData) : nullptr;
    // The existing window is handed to AddSkin; a result that is not a V2ORLayoutWindow leaves
    // m_pToolbar null.
    if (skins)
        m_pToolbar = dynamic_cast<V2ORLayoutWindow*>(skins->AddSkin(
            m_pToolbar, fullScreen ? V2ORSkins::ToolbarPopup : V2ORSkins::ToolbarChild, 0, this, m_pContext));
    if (!m_pToolbar) {
        TK_LOG("no toolbar window: the toolbar's own buttons are not set\n");
        return;
    }
    m_pToolbar->onRedrawn = [this] { LogPlacement(); };

    // In a console or client window that is not full screen, the computer name gets a frame and
    // the FullScreen and Close buttons are hidden below.
    const bool consoleOrClient = m_pInstanceData->m_bInConsole || m_pInstanceData->m_bInQuillfire;
    auto* name = dynamic_cast<V2ORComputerName*>(ToolbarElementById(ToolbarElement::ComputerName));
    if (!name) {
        TK_LOG("the toolbar has no computer name\n");
    } else if (!m_strComputerName.IsEmpty()) {
        if (consoleOrClient && !fullScreen)
            name->m_bDrawFrame = true;
        name->UpdateText(m_strComputerName.GetString());
        name->AddTooltip(
            CreateToolbarTooltip(m_pInstanceData, Message(kMsgComputer, m_strComputerName.GetString())));
    } else {
        name->SetGhostElement(true);
    }
    if (consoleOrClient && !fullScreen)
        for (unsigned id : {ToolbarElement::FullScreen, ToolbarElement::Close})
            if (V2ORLayoutElement* button = ToolbarElementById(id))
                button->SetGhostElement(true);
    // Full screen pushes the FullScreen button to match the mode; windowed mode hides the Pin
    // button instead.
    if (fullScreen) {
        if (auto* button = dynamic_cast<V2ORButton*>(ToolbarElementById(ToolbarElement::FullScreen)))
            button->Push(true);
    } else if (V2ORLayoutElement* pin = ToolbarElementById(ToolbarElement::Pin)) {
        pin->SetGhostElement(true);
    }

    // Laid out at the area's width, not the skin's.
    m_pToolbar->UpdatePlacementValues();
    // Icons are set after the placement values and before the redraw; this also links the icons to
    // their ribbon twins when the ribbon exists.
    SetQuickLinksIcons();
    m_pToolbar->Redraw(true);
}

// Applies each rule to its icon and hides the Monitors and Terminal Server icons while their lists
// are short. It then lays out the toolbar again, relinks the ribbon twins and saves the quick-link
// flags.
void V2ORToolBarHandler::SetQuickLinksIcons()
{
    const Settings& settings = m_settings.Get();
    if (V2ORQuickLinks* links = QuickLinksControl(__func__)) {
        for (const QuickLinkIconRule& rule : kQuickLinkIconRules) {
            V2ORButton* icon = QuickLinkIcon(links, rule.icon);
            if (!icon)
                continue;
            const bool shown = settings.*rule.shown;
            // A feature the session lacks has no icon: the menu has no entry to remove it.
            bool supported = true;
            if (rule.condition == IconCondition::DrawMode)
                supported = HasOption(&_tagRCDORAVIVOPTIONS::DRAWMODE);
            else if (rule.condition == IconCondition::LaserPointer)
                supported = HasOption(&_tagRCDORAVIVOPTIONS::LASERPOINTER);
            // The icon is ghosted when the user hides it or the session lacks its feature; a
            // Whiteboard icon with its flag set but no DRAWMODE option stays hidden.
            icon->SetGhostElement(!shown || !supported);
            // ItemOffered adds one more test. SyncClipboard has which 1, so it needs
            // m_bOnTheFlyOffered[0]; until the host offers the item, the icon is visible but its
            // push state and lock are left alone.
            const bool holds = shown && supported &&
                               (rule.condition != IconCondition::ItemOffered ||
                                settings.m_bOnTheFlyOffered[rule.which - 1]);
            if (!holds)
                continue;
            // Rules with no pushed function, such as Network or View, keep whatever push state the
            // icon already has.
            if (rule.pushed) {
                if (rule.pushed(settings))
                    icon->Push(true);
                else
                    icon->UnPush(true);
            }
            // Locked may give no answer, which leaves the disabled flag as it was. Resolution
            // passes which 1 as its permission kind.
            if (const std::optional<bool> locked = Locked(rule.lock, rule.which))
                icon->m_bDisabled = *locked;
        }
        // These override the loop: even with their flag set, the icons stay hidden until the list
        // holds two entries, the same count that shows their ribbon buttons.
        if (settings.m_bQLMonitors && m_monitors.size() < 2)
            if (V2ORButton* icon = QuickLinkIcon(links, ToolbarElement::Monitors))
                icon->SetGhostElement(true);
        if (settings.m_bQLTerminalServer && m_terminalServers.size() < 2)
            if (V2ORButton* icon = QuickLinkIcon(links, ToolbarElement::TerminalServer))
                icon->SetGhostElement(true);

        // In full screen the popup is fitted to its content both before and after the quick links
        // resize and the flexible elements are laid out, so the second fit follows the new widths.
        const bool fullScreen = IsInFullscreenMode();
        if (fullScreen)
            m_pToolbar->ResizeToContent();
        links->ResizeToContent();
        m_pToolbar->UpdateFlexibleElements();
        m_pToolbar->UpdateElements();
        if (fullScreen)
            m_pToolbar->ResizeToContent();
        // Linking needs the ribbon's buttons; without a ribbon the icons stay unlinked.
        if (m_pRibbon)
            LinkButtons();
    }
    // QuickLinksToDword packs the flags from the settings and options, and they are saved even
    // when no quick-links control was found.
    if (m_pOutput)
        m_pOutput->SaveQuickLinksToRegistry(QuickLinksToDword(settings, m_pOptions));
}

// Links each feature's quick-link icon with its ribbon button through SetLink, so the two push and
// release together. It then makes the whiteboard and laser pointer buttons exclude each other. A
// feature found in only one place still gets SetLink with a one-element list.
void V2ORToolBarHandler::LinkButtons()
{
    auto* links = dynamic_cast<V2ORQuickLinks*>(ToolbarElementById(ToolbarElement::QuickLinks));
    for (unsigned id : kLinkedFeatures) {
        std::list<V2ORButton*> twins;
        if (V2ORButton* icon = QuickLinkIcon(links, id))
            twins.push_back(icon);
        if (V2ORButton* button = RibbonButton(id))
            twins.push_back(button);
        SetLink(twins);
    }
    // Whiteboard and laser pointer exclude each other.
    std::list<V2ORButton*> whiteboards, lasers;
    // Each whiteboard button, icon and ribbon alike, gets the whole laser list as its exclusive
    // buttons, and each laser button gets the whiteboard list. The lists are copied by assignment,
    // so each button holds its own copy.
    for (auto [id, list] : {std::pair{ToolbarElement::Whiteboard, &whiteboards},
                            std::pair{ToolbarElement::LaserPointer, &lasers}}) {
        if (V2ORButton* icon = QuickLinkIcon(links, id))
            list->push_back(icon);
        if (V2ORButton* button = RibbonButton(id))
            list->push_back(button);
    }
    for (V2ORButton* button : whiteboards)
        button->m_exclusiveButtons = lasers;
    for (V2ORButton* button : lasers)
        button->m_exclusiveButtons = whiteboards;
}

// Clears the link and exclusion lists on the icon and ribbon button of every linked feature, so
// they hold no pointers to elements that a rebuild deletes. Both builders call it before deleting
// their elements.
void V2ORToolBarHandler::ForgetLinks()
{
    auto* links = dynamic_cast<V2ORQuickLinks*>(ToolbarElementById(ToolbarElement::QuickLinks));
    for (unsigned id : kLinkedFeatures)
        for (V2ORButton* button : {QuickLinkIcon(links, id), RibbonButton(id)})
            if (button) {
                button->m_linkedButtons.clear();
                button->m_exclusiveButtons.clear();
            }
}
