// The quick-link menu with its three sub-menus, the colour, resolution, zoom and network
// panels that the ribbon's buttons open, and the monitor and terminal-server menus.
#include <algorithm>

#include "session/handshake/rc_options.h"
#include "toolbar/gtk/v2or_sub_panel2_private.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_image.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"
#include "widgets/v2or_text_image.h"

namespace {

using Settings = V2ORToolbarSettings;
using Options = _tagRCDORAVIVOPTIONS;
namespace E = ToolbarElement;

// ---- The quick-link menu ----

enum class QuickLinkMenu { Connection, Tools, Screen, Main };

// When an entry is hidden after building.
enum class EntryHidden { Never, UntilItemOffered, UntilMonitors, UnlessSessions };

// A check entry of a quick-link menu (ticked while its quick link shows), or, with a
// sub-menu, an entry that opens it.
struct QuickLinkMenuEntry {
    // Which menu the entry goes into; V2ORAddQLMenu walks the whole table once per title and keeps
    // only entries whose menu matches, so each entry lands in exactly one menu.
    QuickLinkMenu menu;
    // Also the control id given to AddCheckButton; the zero case takes the sub-menu path, which
    // never reads ticked, so those entries leave it null.
    unsigned id;  // 0: a sub-menu entry
    int text;
    // Member of the settings read through settings.*entry.ticked for the entry's initial check
    // state; every entry with a non-zero id must set it.
    bool Settings::*ticked;
    // When set, the entry is skipped unless HasOption answers true for this option member.
    std::atomic<int> Options::*needs;  // null: always there
    // Read once after the check button is built, to set its ghost state.
    EntryHidden hidden;
    // One-based index into m_bOnTheFlyOffered, read only for UntilItemOffered: item 2 reads
    // element 1.
    int item;  // the on-the-fly item it waits for
    // Read only when id is 0; the other entries leave it value-initialised and it is ignored.
    QuickLinkMenu opens;  // of a sub-menu entry
};

// Order within one menu is display order, since each menu's pass adds matching entries in table
// order; the Main entries with id 0 attach the three sub-menus by their QuickLinkMenu value.
constexpr QuickLinkMenuEntry kQuickLinkMenu[] = {
    {QuickLinkMenu::Connection, 68, 456, &Settings::m_bQLSyncClipboard, nullptr, EntryHidden::UntilItemOffered, 1, {}},
    {QuickLinkMenu::Connection, 69, 324, &Settings::m_bQLBlankScreen, nullptr, EntryHidden::UntilItemOffered, 2, {}},
    {QuickLinkMenu::Connection, 70, 262, &Settings::m_bQLLockKeyboard, nullptr, EntryHidden::UntilItemOffered, 3, {}},
    {QuickLinkMenu::Connection, 72, 385, &Settings::m_bQLNetwork, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Tools, 73, 414, &Settings::m_bQLWhiteboard, &Options::DRAWMODE, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Tools, 75, 396, &Settings::m_bQLLaserPointer, &Options::LASERPOINTER, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Tools, 80, 334, &Settings::m_bQLMagnify, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Screen, 76, 119, &Settings::m_bQLColorQuality, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Screen, 79, 477, &Settings::m_bQLView, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Screen, 77, 39, &Settings::m_bQLResolution, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Screen, 78, 425, &Settings::m_bQLFullScreen, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Screen, 81, 210, &Settings::m_bQLMonitors, nullptr, EntryHidden::UntilMonitors, 0, {}},
    {QuickLinkMenu::Main, 0, 484, nullptr, nullptr, EntryHidden::Never, 0, QuickLinkMenu::Connection},
    {QuickLinkMenu::Main, 0, 402, nullptr, nullptr, EntryHidden::Never, 0, QuickLinkMenu::Tools},
    {QuickLinkMenu::Main, 64, 300, &Settings::m_bQLCtrlAltDel, nullptr, EntryHidden::Never, 0, {}},
    {QuickLinkMenu::Main, 0, 191, nullptr, nullptr, EntryHidden::Never, 0, QuickLinkMenu::Screen},
    {QuickLinkMenu::Main, 60, 288, &Settings::m_bQLTerminalServer, nullptr, EntryHidden::UnlessSessions, 0, {}},
};

// The menus' titles, in the order they are built: the sub-menus first.
constexpr std::pair<QuickLinkMenu, int> kQuickLinkMenuTitles[] = {
    {QuickLinkMenu::Connection, 484},
    {QuickLinkMenu::Tools, 402},
    {QuickLinkMenu::Screen, 191},
    {QuickLinkMenu::Main, 447},
};

// ---- The panels ----

constexpr auto kFlagsOneLine = static_cast<V2OR::TextFlags>(161);
// The colour panel switches the style sheet's m_eTextFlags among these values before adding each
// of its texts.
constexpr auto kFlagsRightAligned = static_cast<V2OR::TextFlags>(162);
constexpr auto kFlagsWrapped = static_cast<V2OR::TextFlags>(97);

// Its four values go to AddColorQualityQuickButton in this order, with the row container last.
struct QuickButtonRecipe {
    unsigned image, pushed, hover;
    int id;
};
// Added left to right into the colour panel's quick-button row, so the table order is the row's
// order.
constexpr QuickButtonRecipe kQuickButtons[] = {
    {10326, 10364, 10363, 126}, {10327, 10366, 10365, 127}, {10328, 10368, 10367, 128}, {10329, 10370, 10369, 129}};
// GetColorQuality's answer 1 to 4, the button it pushes.
constexpr int kQualityButtons[] = {127, 129, 128, 126};

// Field order differs from AddImageButton's arguments: image, text, id, pushed, then toggle.
struct ZoomButtonRecipe {
    unsigned image;
    int text, id;
    unsigned pushed;
    bool toggle;
};
// Only the first two toggle and have a pushed image; AddZoomPanel pushes or releases exactly those
// two from the settings.
constexpr ZoomButtonRecipe kZoomButtons[] = {
    {10323, 114, E::ZoomAuto, 10361, true}, {10322, 20, E::ZoomActual, 10362, true},
    {10324, 27, E::ZoomIn, 0, false}, {10325, 266, E::ZoomOut, 0, false}};
// Passed to V2ORComboBox as its third argument.
constexpr unsigned kComboArrow = 218;

// speed is compared with m_nNetworkSpeed to tick one choice: a setting of 1 ticks id 44, and a
// setting outside 0 to 2 ticks none.
struct NetworkChoice {
    int text, id, speed;
};
constexpr NetworkChoice kNetworkChoices[] = {{443, 43, 0}, {373, 44, 1}, {23, 45, 2}};

// A square spacer, size pixels in both dimensions, for vertical or horizontal gaps.
V2ORSpacer* Spacer(V2ORInstanceGlobalData* data, int size)
{
    return new V2ORSpacer(data, size, size);
}

// Null for a null window, and null when the control found is not a V2ORButton.
V2ORButton* ButtonOf(V2ORLayoutElement* window, int id)
{
    return window ? dynamic_cast<V2ORButton*>(window->GetElementControlByID(id)) : nullptr;
}

}  // namespace

// Rebuilds all four quick-link menus from the settings each time it is called, so settings,
// options, monitors and sessions changed since the last build show up.
void V2ORToolBarHandler::V2ORAddQLMenu()
{
    // The main menu first: its sub-menus then have no parent to go back to.
    DeleteWindow(m_pQuickLinksMenu);
    DeleteWindow(m_pQLConnectionMenu);
    DeleteWindow(m_pQLToolsMenu);
    DeleteWindow(m_pQLScreenMenu);
    if (!m_pInstanceData)
        return;
    // Returns a reference to the handler's member pointer, so assigning through it stores the new
    // menu in the handler; Main falls through to m_pQuickLinksMenu.
    const auto menuOf = [this](QuickLinkMenu menu) -> V2ORSubPanel2*& {
        switch (menu) {
        case QuickLinkMenu::Connection:
            return m_pQLConnectionMenu;
        case QuickLinkMenu::Tools:
            return m_pQLToolsMenu;
        case QuickLinkMenu::Screen:
            return m_pQLScreenMenu;
        case QuickLinkMenu::Main:
            break;
        }
        return m_pQuickLinksMenu;
    };
    const Settings& settings = m_settings.Get();
    // The titles' order builds each sub-menu before Main, so the Main pass hands AddSubMenu the
    // menus made in this call rather than pointers left from before.
    for (const auto& [which, title] : kQuickLinkMenuTitles) {
        V2ORSubPanel2*& menu = menuOf(which);
        // Starts at 10 by 10; ResizeToContent sizes it once every entry is in.
        menu = new V2ORSubPanel2(m_pInstanceData, Message(title).c_str(), 10, 10, this, new V2ORSubPanel2Private);
        for (const QuickLinkMenuEntry& entry : kQuickLinkMenu) {
            // Entries of other menus, and option-gated entries whose option HasOption refuses, are
            // skipped.
            if (entry.menu != which || (entry.needs && !HasOption(entry.needs)))
                continue;
            const std::wstring text = Message(entry.text);
            if (entry.id == 0) {
                menu->AddSubMenu(text.c_str(), menuOf(entry.opens));
                continue;
            }
            V2ORButton* button = menu->AddCheckButton(text.c_str(), static_cast<int>(entry.id), settings.*entry.ticked,
                                                      false, true, nullptr, nullptr);
            switch (entry.hidden) {
            case EntryHidden::Never:
                break;
            case EntryHidden::UntilItemOffered:
                // Item 1 stays ghosted while m_bOnTheFlyOffered[0] is false and shows once it is
                // true.
                button->SetGhostElement(!settings.m_bOnTheFlyOffered[entry.item - 1]);
                break;
            case EntryHidden::UntilMonitors:
                // The monitors entry is always ghosted here; CreateMultiMonitorButton is called
                // only with more than one monitor.
                button->SetGhostElement(true);
                if (m_monitors.size() > 1)
                    CreateMultiMonitorButton();
                break;
            case EntryHidden::UnlessSessions:
                // Shown only with two or more terminal servers.
                button->SetGhostElement(m_terminalServers.size() < 2);
                break;
            }
        }
        menu->ResizeToContent();
    }
}

// Deletes and rebuilds all six panels and menus; the order matters because AddZoomPanel is handed
// the text flags saved before AddColorPanel changed them.
void V2ORToolBarHandler::V2ORAddSubPanel()
{
    DeleteWindow(m_pColorPanel);
    DeleteWindow(m_pResolutionPanel);
    DeleteWindow(m_pNetworkPanel);
    DeleteWindow(m_pZoomPanel);
    DeleteWindow(m_pMonitorMenu);
    DeleteWindow(m_pTSMenu);
    if (!m_pInstanceData)
        return;
    V2ORStyleSheet* sheet = m_pInstanceData->GetGlobalStyleSheet();
    // The colour panel's texts set the sheet's flags; the zoom panel puts them back.
    const V2OR::TextFlags savedFlags = sheet->m_eTextFlags;
    AddColorPanel();
    AddResolutionPanel();
    AddZoomPanel(savedFlags);
    AddNetworkPanel();
    AddChoiceMenus();
}

// Lays the panel out top to bottom in add order; the quick-button row and the scale row go in
// empty and are filled after the scale width is known.
void V2ORToolBarHandler::AddColorPanel()
{
    V2ORInstanceGlobalData* data = m_pInstanceData;
    V2ORStyleSheet* sheet = data->GetGlobalStyleSheet();
    auto* panel = m_pColorPanel =
        new V2ORSubPanel2(data, Message(434).c_str(), 250, 175, this, new V2ORSubPanel2Private);

    panel->AddElement(Spacer(data, 5));
    V2ORButton* autoQuality = panel->AddCheckButton(Message(213).c_str(), 130, true, true, false, nullptr, nullptr);
    panel->AddElement(Spacer(data, 10));
    auto* quickButtons = new V2ORSimpleContainer(data, V2ORLayoutElement::LeftToRight, 50, 50, 30, 0, 0, 0, 0);
    panel->AddElement(quickButtons);
    auto* scaleRow = new V2ORSimpleContainer(data, V2ORLayoutElement::LeftToRight, 20, 20, 30, 0, 0, 0, 0);
    panel->AddElement(scaleRow);
    panel->AddElement(Spacer(data, 8));
    panel->AddElement(Spacer(data, 5));
    panel->AddAdvancedButton(Message(399).c_str(), 131);
    panel->AddElement(Spacer(data, 10));

    // The scale under the quick buttons: twice its wider end text and 30, or the panel's
    // width less the icon column, whichever is more; the panel widens to hold it.
    sheet->m_eTextFlags = kFlagsOneLine;
    const std::wstring fastest = Message(65), best = Message(130);
    const int textWidth = std::max(V2ORTextImage::CalcRequiredSize(fastest.c_str(), sheet->m_pFont, kFlagsOneLine).width,
                                   V2ORTextImage::CalcRequiredSize(best.c_str(), sheet->m_pFont, kFlagsOneLine).width);
    // Example: widest text 40 gives 110; with padding 10 and 10, sides is 50, and a 250-wide panel
    // gives 200, which wins, and no widening; widest text 120 gives 270, and the panel widens to
    // 320.
    int scale = 2 * textWidth + 30;
    const int sides = panel->m_nPaddingLeft + panel->m_nPaddingRight + 30;
    if (panel->m_nActualWidth - sides > scale)
        scale = panel->m_nActualWidth - sides;
    if (panel->m_nActualWidth < scale + sides)
        panel->SetVirtualSize(scale + sides, panel->m_nActualHeight);

    for (const QuickButtonRecipe& button : kQuickButtons)
        panel->AddColorQualityQuickButton(button.image, button.pushed, button.hover, button.id, quickButtons);
    // Applied after all four quick buttons exist, so they push one at a time.
    panel->SetElementsExclusiveButtons();

    // Only the inactive-grey check button is built with the wrapped flags; the one-line flags come
    // back right after.
    sheet->m_eTextFlags = kFlagsWrapped;
    const int grey = m_pOutput ? m_pOutput->GetInactiveGreyState() : 0;
    // Ticked from the output's grey state; the setting below can push it as well, so either source
    // ticks it.
    V2ORButton* inactiveGrey = panel->AddCheckButton(Message(349).c_str(), 132, grey != 0, true, true,
                                                     Message(394).c_str(), Message(238).c_str());
    sheet->m_eTextFlags = kFlagsOneLine;
    const Settings& settings = m_settings.Get();
    if (settings.m_bInactiveGrey)
        inactiveGrey->Push(true);
    if (settings.m_bAutoColorQuality)
        autoQuality->Push(true);
    // quality 1 pushes button 127 and quality 4 pushes 126; any other answer pushes none.
    if (m_pOutput) {
        const int quality = m_pOutput->GetColorQuality();
        if (quality >= 1 && quality <= 4)
            if (V2ORButton* button = ButtonOf(quickButtons, kQualityButtons[quality - 1]))
                button->Push(true);
    }
    panel->m_nLine2 = 145;
    panel->m_nLine3 = 174;
    panel->AddElement(Spacer(data, 2));

    // The scale's ends, each under its half of the scale.
    scaleRow->m_pBackgroundImage = new V2ORImage(data, 10375, 10376, 10377, scale, 20, false);
    scaleRow->AddElement(Spacer(data, 15));
    // Each end text takes half the scale less the 15 spacer: a scale of 200 gives two texts 85
    // wide.
    const int half = scale / 2 - 15;
    sheet->m_eTextFlags = kFlagsOneLine;
    scaleRow->AddElement(new V2ORStaticText(data, fastest.c_str(), half, 20, 0, 0, 0, 0, 0));
    // The right-aligned flags put the second end text against the scale's right end.
    sheet->m_eTextFlags = kFlagsRightAligned;
    scaleRow->AddElement(new V2ORStaticText(data, best.c_str(), half, 20, 0, 0, 0, 0, 0));
    sheet->m_eTextFlags = kFlagsOneLine;
    // Runs after the scale row is filled so the panel lays out its final elements.
    panel->UpdateElements();
}

void V2ORToolBarHandler::AddResolutionPanel()
{
    m_pResolutionPanel =
        new V2ORSubPanel2(m_pInstanceData, Message(50).c_str(), 140, 35, this, new V2ORSubPanel2Private);
    // Its first entry matches the local monitor; the host's resolutions follow it.
    m_pResolutionPanel->onRedrawn = [this] {
        // The id list passed is kFirstResolutionItem + m_dwResCount, the id just past the host's
        // resolutions.
        LogPlacement(m_pResolutionPanel, "the resolution panel", {kFirstResolutionItem + m_dwResCount});
    };
    // With no stored resolutions the panel is left with no entries here.
    if (m_dwResCount > 0)
        UpdateResolutions(m_pdwWidths, m_pdwHeights, m_dwResCount, m_dwResSelected);
}

void V2ORToolBarHandler::AddZoomPanel(V2OR::TextFlags savedFlags)
{
    V2ORInstanceGlobalData* data = m_pInstanceData;
    auto* panel = m_pZoomPanel = new V2ORSubPanel2(data, Message(406).c_str(), 120, 190, this, new V2ORSubPanel2Private);
    panel->onRedrawn = [this] {
        LogPlacement(m_pZoomPanel, "the zoom panel", {E::ZoomAuto, E::ZoomActual, E::ZoomIn, E::ZoomOut});
    };
    panel->m_nLine1 = 80;
    // Each image button is preceded by a 4-pixel gap.
    for (const ZoomButtonRecipe& button : kZoomButtons) {
        panel->AddElement(Spacer(data, 4));
        panel->AddImageButton(button.image, Message(button.text).c_str(), button.id, button.pushed, button.toggle);
    }
    panel->AddElement(Spacer(data, 10));
    panel->AddStaticText(Message(410).c_str(), 20, 20);
    auto* comboRow = new V2ORSimpleContainer(data, V2ORLayoutElement::TopToBottom, 50, 50, 30, 0, 0, 0, 0);
    panel->AddElement(comboRow);
    // Restored here, before the combo box is made, so it is built with the sheet's flags as they
    // were before the colour panel.
    data->GetGlobalStyleSheet()->m_eTextFlags = savedFlags;
    const Settings& settings = m_settings.Get();
    V2ORButton* autoZoom = ButtonOf(panel, E::ZoomAuto);
    V2ORButton* actualSize = ButtonOf(panel, E::ZoomActual);
    // Auto zoom wins over m_nZoom; a zoom of 100 without auto pushes the actual-size button; any
    // other zoom leaves both as built and does not tell the output.
    if (settings.m_bAutoZoom) {
        autoZoom->Push(true);
        actualSize->UnPush(true);
        if (m_pOutput)
            m_pOutput->AutoZoomON();
    } else if (settings.m_nZoom == 100) {
        actualSize->Push(true);
        autoZoom->UnPush(true);
        if (m_pOutput)
            m_pOutput->ChangeZoom(100);
    }
    auto* combo = new V2ORComboBox(data, 20, 20, kComboArrow, 0, 0, 0, 0, E::ZoomCombo, nullptr, nullptr);
    comboRow->AddElement(combo);
    // Each entry's id is its percent, which is what SetSelectedID below matches.
    for (int percent = kZoomMin; percent <= kZoomMax; percent += kZoomStep)
        combo->AddTextElement((std::to_wstring(percent) + L"%").c_str(), percent, 0);
    const int zoom = settings.m_nZoom;
    // A zoom off the grid, such as 110 when the steps were 25, selects the empty item instead of a
    // wrong percent.
    const bool listed = zoom >= kZoomMin && zoom <= kZoomMax && zoom % kZoomStep == 0;
    combo->SetSelectedID(listed ? zoom : V2ORComboBox::kEmptyItem);
}

void V2ORToolBarHandler::AddNetworkPanel()
{
    auto* panel = m_pNetworkPanel =
        new V2ORSubPanel2(m_pInstanceData, Message(458).c_str(), 230, 110, this, new V2ORSubPanel2Private);
    const int speed = m_settings.Get().m_nNetworkSpeed;
    for (const NetworkChoice& choice : kNetworkChoices)
        panel->AddCheckButton(Message(choice.text).c_str(), choice.id, speed == choice.speed, false, false, nullptr,
                              nullptr);
    // Applied after the three choices exist, making them push one at a time.
    panel->SetElementsExclusiveButtons();
}

// Item ids run consecutively from the first id of each menu, in list order; each menu keeps at
// most kMaxListItems items and logs when it drops the rest.
void V2ORToolBarHandler::AddChoiceMenus()
{
    m_pMonitorMenu = new V2ORPopupMenu(m_pInstanceData, this);
    int position = 0;
    for (const V2ORMonitor& monitor : m_monitors) {
        if (position == kMaxListItems) {
            TK_LOG("monitor menu cut at %d items\n", kMaxListItems);
            break;
        }
        m_pMonitorMenu->AddItem(kFirstMonitorItem + static_cast<unsigned>(position++), monitor.m_strName.GetString());
    }
    // Called even when no monitor is chosen; a negative index only stores that index back.
    CheckMonitor(m_nSelectedMonitor, true);

    m_pTSMenu = new V2ORPopupMenu(m_pInstanceData, this);
    position = 0;
    for (const V2ORTerminalServer& session : m_terminalServers) {
        if (position == kMaxListItems) {
            TK_LOG("session menu cut at %d items\n", kMaxListItems);
            break;
        }
        m_pTSMenu->AddItem(kFirstTerminalServerItem + static_cast<unsigned>(position++), session.m_strName.GetString());
    }
    // Sessions are checked only for a non-negative index, so a negative m_nSelectedTS is left
    // untouched.
    if (m_nSelectedTS >= 0)
        CheckTS(m_nSelectedTS, true);
}

void V2ORToolBarHandler::CheckMonitor(int index, bool check)
{
    CheckChoice(m_pMonitorMenu, kFirstMonitorItem, index, check, m_nSelectedMonitor);
}

void V2ORToolBarHandler::CheckTS(int index, bool check)
{
    CheckChoice(m_pTSMenu, kFirstTerminalServerItem, index, check, m_nSelectedTS);
}

// A negative index, or an id with no button, pushes nothing, yet a check still stores index in
// selected; unchecking releases the button and leaves selected as it was.
void V2ORToolBarHandler::CheckChoice(V2ORPopupMenu* menu, unsigned firstItem, int index, bool check, int& selected)
{
    if (V2ORButton* item = index >= 0 ? ButtonOf(menu, static_cast<int>(firstItem) + index) : nullptr) {
        if (!check) {
            item->UnPush(true);
            return;
        }
        item->Push(true);
    }
    if (check)
        selected = index;
}
