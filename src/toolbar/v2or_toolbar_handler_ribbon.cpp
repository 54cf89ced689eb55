// The ribbon: its groups of feature buttons from left to right, each button's state from
// the settings and the session's options, and the Monitors and Terminal Server buttons
// that appear once the host reports more than one monitor or session.
#include "session/handshake/rc_options.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "widgets/v2or_group.h"
#include "widgets/v2or_wrapping_vertical_container.h"

namespace {

using Settings = V2ORToolbarSettings;
using Lock = V2ORToolBarHandler::Lock;
using Options = _tagRCDORAVIVOPTIONS;

constexpr unsigned kStyleScrollsAndDrags =
    V2ORLayoutWindow::kStyleScrollButtons | V2ORLayoutWindow::kStyleLeftDragScrolls;  // 5
constexpr int kGroupPaddingTop = 4, kGroupPaddingBottom = 20;

// These are group ids, stored as each V2ORGroup's id and matched against ButtonRecipe::group to
// place buttons. The screen and connection ids also decide which group pointers the handler keeps.
enum : unsigned {
    kTerminalServerGroup = 0,
    kScreenGroup = 38,
    kConnectionGroup = 39,
    kToolsGroup = 40,
    kCtrlAltDelGroup = 41,
};

struct GroupRecipe {
    unsigned id;
    int title;  // message; 0: none
    int size;   // requested width and height
};

// The groups go from left to right in this order. The Terminal Server group comes first but is
// ghosted at build time with its hidden button, so it takes no room until CreateTSButton shows it.
constexpr GroupRecipe kGroups[] = {
    {kTerminalServerGroup, 0, 50}, {kConnectionGroup, 453, 120}, {kToolsGroup, 437, 150},
    {kCtrlAltDelGroup, 0, 50},     {kScreenGroup, 351, 200},
};

// A ribbon button: a toggle or momentary image button with a caption and a tooltip, only
// when the session supports its feature; pushed, disabled or hidden after building.
struct ButtonRecipe {
    unsigned group;
    unsigned id;
    unsigned image;
    int label, tipTitle, tipText;  // messages
    bool toggle;
    std::atomic<int> Options::*needs;  // null: always there
    bool Settings::*pushed;               // null: released
    // Locked applies this rule with permission as its permission kind. When Locked gives no
    // answer, the button keeps the disabled state it was created with.
    Lock lock;
    int permission;
    bool hidden;    // until the host's lists call for it
    bool dropDown;  // shows its drop-down arrow
};

// Each group gets its buttons in this order. A button whose needs option the session lacks is
// never created, so RibbonButton finds nothing for it later.
constexpr ButtonRecipe kButtons[] = {
    {kTerminalServerGroup, ToolbarElement::TerminalServer, 10334, 345, 15, 92, true, nullptr, nullptr, Lock::None, 0,
     true, true},
    {kToolsGroup, ToolbarElement::Whiteboard, 223, 220, 7, 95, true, &Options::DRAWMODE, &Settings::m_bWhiteboard,
     Lock::Permission, 2, false, false},
    {kToolsGroup, ToolbarElement::LaserPointer, 229, 2, 251, 347, true, &Options::LASERPOINTER,
     &Settings::m_bLaserPointer, Lock::Permission, 3, false, false},
    {kToolsGroup, ToolbarElement::Magnify, 228, 485, 184, 387, true, nullptr, &Settings::m_bMagnifier, Lock::None, 0,
     false, false},
    {kCtrlAltDelGroup, ToolbarElement::CtrlAltDel, 203, 9, 13, 301, false, nullptr, nullptr, Lock::ViewOnly, 0, false,
     false},
    {kScreenGroup, ToolbarElement::ColorQuality, 202, 280, 19, 106, true, nullptr, nullptr, Lock::None, 0, false,
     false},
    {kScreenGroup, ToolbarElement::View, 222, 139, 51, 85, true, nullptr, nullptr, Lock::None, 0, false, false},
    {kScreenGroup, ToolbarElement::Resolution, 226, 329, 87, 3, true, nullptr, nullptr, Lock::ViewOnlyElsePermission,
     1, false, false},
    {kScreenGroup, ToolbarElement::MonitorsRibbon, 10318, 145, 393, 205, true, nullptr, nullptr, Lock::None, 0, true,
     false},
    {kScreenGroup, ToolbarElement::FullScreen, 230, 120, 183, 158, true, nullptr, &Settings::m_bFullScreen, Lock::None,
     0, false, false},
};

// The on-the-fly boxes of the Connection Options columns, hidden until the host offers
// their item.
struct ConnectionBoxRecipe {
    unsigned id;
    int label, tipTitle, tipText;
    // This is a 1-based on-the-fly item number: item - 1 indexes the settings' offered and state
    // arrays, so item 2 reads index 1.
    int item;
};

constexpr ConnectionBoxRecipe kConnectionBoxes[] = {
    {ToolbarElement::BlankScreen, 352, 228, 67, 2},
    {ToolbarElement::SyncClipboard, 371, 58, 241, 1},
    {ToolbarElement::LockKeyboard, 304, 81, 53, 3},
};

// The network button at the foot of the columns: a one-line entry with a drop-down arrow.
constexpr unsigned kNetworkImage = 227;
constexpr int kMsgNetworkLabel = 227, kMsgNetworkTip = 140, kMsgNetworkTipText = 482;
constexpr auto kOneLineFlags = static_cast<V2OR::TextFlags>(161);

}  // namespace

// Rebuilds the ribbon from scratch. Every group and button is deleted and made again from the
// tables above and the current settings, so the pushed, ghosted and disabled states come only from
// the settings, the options and Locked. Nothing happens without a ribbon window.
void V2ORToolBarHandler::V2ORCreateRibbon()
{
    if (!m_pRibbon)
        return;
    // Links are cleared while the old ribbon buttons still exist; otherwise the quick-link icons'
    // link and exclusion lists would keep pointers to buttons that DeleteElements is about to
    // remove.
    ForgetLinks();
    // The kept group and column pointers are cleared before the elements they point at are
    // deleted. They are set again only when their groups are rebuilt below.
    m_pConnectionColumns = nullptr;
    m_pConnectionGroup = nullptr;
    m_pScreenGroup = nullptr;
    m_pRibbon->DeleteElements();
    // The virtual width starts at the ribbon's fixed width, and ResizeToContent after the loop
    // fits it to what was actually built.
    m_pRibbon->SetVirtualSize(V2ORRibbon::kWidth, m_pRibbon->m_nActualHeight);

    const Settings& settings = m_settings.Get();
    for (const GroupRecipe& recipe : kGroups) {
        // The message is fetched only for a non-zero title; a zero title passes a null pointer
        // rather than an empty string.
        const std::wstring title = recipe.title ? Message(recipe.title) : std::wstring();
        auto* group = new V2ORGroup(m_pInstanceData, V2ORLayoutElement::LeftToRight,
                                    recipe.title ? title.c_str() : nullptr, recipe.size, recipe.size, 0, 0,
                                    kGroupPaddingTop, kGroupPaddingBottom, recipe.id);
        m_pRibbon->AddElement(group);
        if (recipe.id == kScreenGroup)
            m_pScreenGroup = group;
        // The connection group holds no table buttons. It gets a wrapping column container with
        // one checkbox per on-the-fly item and then the network button, and the continue skips
        // kButtons for it.
        if (recipe.id == kConnectionGroup) {
            m_pConnectionGroup = group;
            m_pConnectionColumns =
                new V2ORWrappingVerticalContainer(m_pInstanceData, 10, 10, 0, 0, 0, 0, 0, nullptr);
            group->AddElement(m_pConnectionColumns);
            for (const ConnectionBoxRecipe& box : kConnectionBoxes) {
                const std::wstring label = Message(box.label), tipTitle = Message(box.tipTitle),
                                   tipText = Message(box.tipText);
                auto* button = new V2ORButton(
                    m_pInstanceData,
                    CreateCheckboxButtonProperties(label.c_str(), static_cast<int>(box.id),
                                                   settings.m_bOnTheFlyState[box.item - 1], tipTitle.c_str(),
                                                   tipText.c_str()));
                // The box keeps its place but stays ghosted until the host offers its item;
                // ShowOnTheFlyItem unghosts it when the item arrives.
                button->SetGhostElement(!settings.m_bOnTheFlyOffered[box.item - 1]);
                m_pConnectionColumns->AddElement(button);
            }
            const std::wstring label = Message(kMsgNetworkLabel), tipTitle = Message(kMsgNetworkTip),
                               tipText = Message(kMsgNetworkTipText);
            // The network entry starts from ordinary ribbon button properties and is then
            // reshaped: one-line text, the image left of the caption, a drop-down arrow, and its
            // own size, gap and padding.
            V2ORButton::ButtonProperties* network = CreateRibbonButtonProperties(
                kNetworkImage, label.c_str(), ToolbarElement::Network, true, tipTitle.c_str(), tipText.c_str());
            *network->pTextFlags[0] = kOneLineFlags;
            network->nWidth = 10;
            network->nHeight = 20;
            network->nLayout = V2ORButton::LayoutImageLeft;
            network->bDropDown = true;
            network->nGap = 2;
            network->nPaddingLeft = 5;
            network->nPaddingRight = 2;
            m_pConnectionColumns->AddElement(new V2ORButton(m_pInstanceData, network));
            // The columns are recomputed once, after every box and the network entry are in.
            m_pConnectionColumns->UpdateColums();
            continue;
        }
        for (const ButtonRecipe& recipe : kButtons) {
            if (recipe.group != group->m_nID || (recipe.needs && !HasOption(recipe.needs)))
                continue;
            const std::wstring label = Message(recipe.label), tipTitle = Message(recipe.tipTitle),
                               tipText = Message(recipe.tipText);
            V2ORButton::ButtonProperties* props =
                CreateRibbonButtonProperties(recipe.image, label.c_str(), static_cast<int>(recipe.id), recipe.toggle,
                                             tipTitle.c_str(), tipText.c_str());
            // The button is pushed only when the recipe names a setting and that setting is true;
            // a null member pointer leaves it released.
            props->bPushed = recipe.pushed && settings.*recipe.pushed;
            props->bDropDown = recipe.dropDown;
            auto* button = new V2ORButton(m_pInstanceData, props);
            if (const std::optional<bool> locked = Locked(recipe.lock, recipe.permission))
                button->m_bDisabled = *locked;
            group->AddElement(button);
            // A hidden button is added ghosted so it keeps its slot. For the Terminal Server
            // button the whole group is ghosted too, so the empty group takes no width.
            if (recipe.hidden) {
                button->SetGhostElement(true);
                if (recipe.id == ToolbarElement::TerminalServer)
                    group->SetGhostElement(true);
            }
        }
    }
    // Style, fit and layout come after every group is in, so the size covers all the built
    // buttons.
    m_pRibbon->m_nStyle = kStyleScrollsAndDrags;
    m_pRibbon->ResizeToContent();
    m_pRibbon->UpdateElements();
    // The monitor and session lists survive a rebuild. When either already holds more than one
    // entry, its button is shown at once, because otherwise only the second AddMonitor or
    // AddTerminalServer entry calls these.
    if (m_monitors.size() > 1)
        CreateMultiMonitorButton();
    if (m_terminalServers.size() > 1)
        CreateTSButton();
}

// Shows the Monitors ribbon button and its screen-menu entry. The ribbon and the Screen group each
// grow by kShownButtonWidth only while the button is still ghosted, so repeated calls never widen
// twice; RemoveMultimonitorButton takes the same widths back.
void V2ORToolBarHandler::CreateMultiMonitorButton()
{
    if (!m_pRibbon)
        return;
    V2ORButton* button = RibbonButton(ToolbarElement::MonitorsRibbon);
    if (button && button->m_bGhost) {
        m_pRibbon->SetVirtualSize(m_pRibbon->m_nActualWidth + kShownButtonWidth, m_pRibbon->m_nActualHeight);
        if (m_pScreenGroup)
            m_pScreenGroup->SetWidth(m_pScreenGroup->m_nWidth + kShownButtonWidth);
        button->SetGhostElement(false);
        TK_LOG("the Monitors button shown\n");
    }
    m_pRibbon->UpdateElements();
    // The quick-link screen menu's entry 81 is unghosted and the menu refitted, even when the
    // ribbon button was already shown.
    if (m_pQLScreenMenu) {
        if (V2ORLayoutElement* entry = m_pQLScreenMenu->GetElementControlByID(81))
            entry->SetGhostElement(false);
        m_pQLScreenMenu->ResizeToContent();
    }
}

// Follows the same steps as CreateMultiMonitorButton for the Terminal Server button, except that
// only the ribbon widens; the button's own group is unghosted rather than resized.
void V2ORToolBarHandler::CreateTSButton()
{
    if (!m_pRibbon)
        return;
    V2ORButton* button = RibbonButton(ToolbarElement::TerminalServer);
    // Shown once: a second call would widen the ribbon again.
    if (button && button->m_bGhost) {
        m_pRibbon->SetVirtualSize(m_pRibbon->m_nActualWidth + kShownButtonWidth, m_pRibbon->m_nActualHeight);
        button->SetGhostElement(false);
        // The parent is the group that was ghosted at build time; unghosting only the button would
        // leave it inside a hidden group.
        if (button->m_pParent)
            button->m_pParent->SetGhostElement(false);
        TK_LOG("the Terminal Server button shown\n");
    }
    m_pRibbon->UpdateElements();
    // Entry 60 of the quick-links menu is unghosted and the menu refitted on every call.
    if (m_pQuickLinksMenu) {
        if (V2ORLayoutElement* entry = m_pQuickLinksMenu->GetElementControlByID(60))
            entry->SetGhostElement(false);
        m_pQuickLinksMenu->ResizeToContent();
    }
}
