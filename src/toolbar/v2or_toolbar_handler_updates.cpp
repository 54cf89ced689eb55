// What the session reports to the toolbar: the host's resolutions and colour depths, the
// zoom, the remote monitors and terminal-server sessions, the on-the-fly options the host
// offers and the permissions it grants. The lists are kept for every rebuild; the windows
// that exist show them at once. Everything here comes from the host: counts and ids are
// checked before they reach an index or an element id.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <list>
#include <string>
#include <utility>

#include "session/notices/rc_onthefly.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/toolbar_handler_output.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolkit/log.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_group.h"

namespace {

namespace E = ToolbarElement;

constexpr int kMsgMatchResolution = 111;
constexpr int kEntryHeight = 20;
constexpr int kEmptyMenuWidth = 200, kEmptyMenuHeight = 20;
constexpr int kLoggedLabelCharacters = 64;

// The on-the-fly items the toolbar shows: the ribbon's box and the quick-link entry.
struct OnTheFlyElements {
    unsigned box, entry;
};
constexpr OnTheFlyElements kOnTheFlyItems[] = {
    {E::SyncClipboard, 68},
    {E::BlankScreen, 69},
    {E::LockKeyboard, 70},
};

// The permission kinds the toolbar knows and the element each enables.
constexpr std::pair<int, unsigned> kPermissions[] = {{1, E::Resolution}, {2, E::Whiteboard}, {3, E::LaserPointer},
                                                     {5, 17}};

std::wstring Formatted(const wchar_t* format, DWORD width, DWORD height)
{
    wchar_t text[48];
    std::swprintf(text, sizeof text / sizeof text[0], format, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    return text;
}

// Replaces the stored array by a copy of the `count` values (null when none).
void StoreCopy(DWORD*& stored, const DWORD* values, DWORD count)
{
    DWORD* copy = count ? new DWORD[count] : nullptr;
    if (copy)
        std::copy(values, values + count, copy);
    delete[] stored;
    stored = copy;
}

// Appends {name, key} to a monitor or session list unless the key is there or the list is
// full (logged once, as it fills), with its menu item when the menu exists; the second
// entry first calls `showButton`. True when it was appended.
template <typename Entry, typename Key, typename ShowButton>
bool AppendChoice(std::list<Entry>& list, Key Entry::*keyOf, Key key, const wchar_t* name, V2ORPopupMenu* menu,
                  unsigned firstItem, const char* what, ShowButton showButton)
{
    if (std::any_of(list.begin(), list.end(), [&](const Entry& entry) { return entry.*keyOf == key; }))
        return false;
    if (list.size() >= static_cast<size_t>(V2ORToolBarHandler::kMaxListItems))
        return false;
    const auto position = static_cast<unsigned>(list.size());
    if (position == 1)
        showButton();
    const wchar_t* text = name ? name : L"";
    if (menu)
        menu->AddItem(firstItem + position, text);
    Entry entry{CString(text), {}};
    entry.*keyOf = key;
    list.push_back(entry);
    // Once, not for each entry a long list brings beyond it.
    if (list.size() == static_cast<size_t>(V2ORToolBarHandler::kMaxListItems))
        TK_LOG_STATIC("%s list full at %d: further entries are dropped\n", what, V2ORToolBarHandler::kMaxListItems);
    return true;
}

// The menu's items go and it shrinks to its empty size.
void EmptyMenu(V2ORPopupMenu* menu)
{
    if (!menu)
        return;
    menu->DeleteElements();
    menu->SetVirtualSize(kEmptyMenuWidth, kEmptyMenuHeight);
}

}  // namespace

// ---- Resolutions, depths, zoom ----

void V2ORToolBarHandler::UpdateResolutions(DWORD* widths, DWORD* heights, DWORD count, DWORD selected)
{
    if (!widths || !heights)
        count = 0;
    if (count > static_cast<DWORD>(kMaxListItems)) {
        TK_LOG("%u resolutions: the first %d kept\n", static_cast<unsigned>(count), kMaxListItems);
        count = kMaxListItems;
    }
    const bool same = count == m_dwResCount && (count == 0 || (std::equal(widths, widths + count, m_pdwWidths) &&
                                                                std::equal(heights, heights + count, m_pdwHeights)));
    if (!same) {
        StoreCopy(m_pdwWidths, widths, count);
        StoreCopy(m_pdwHeights, heights, count);
        m_dwResCount = count;
    }
    m_dwResSelected = selected;
    TK_LOG("%u resolutions, %u selected\n", static_cast<unsigned>(count), static_cast<unsigned>(selected));
    if (count == 0)
        return;
    // A selection outside the list ticks nothing and leaves the button's text.
    const bool known = selected < count;
    if (!known)
        TK_LOG("selected resolution %u of %u: none ticked\n", static_cast<unsigned>(selected),
               static_cast<unsigned>(count));
    V2ORButton* button = RibbonButton(E::Resolution);
    if (!button)
        return;
    if (known)
        button->UpdateDefaultText(Formatted(L"%ux%u", m_pdwWidths[selected], m_pdwHeights[selected]).c_str());
    if (!m_pResolutionPanel) {
        TK_LOG("no resolution panel\n");
        return;
    }
    V2ORSubPanel2* panel = m_pResolutionPanel;
    panel->DeleteElements();
    panel->SetVirtualSize(panel->m_nActualWidth, panel->m_nPaddingTop + kEntryHeight * static_cast<int>(count) +
                                                     panel->m_nPaddingBottom + kEntryHeight);
    panel->AddCheckButton(Message(kMsgMatchResolution).c_str(), static_cast<int>(kFirstResolutionItem + count), false,
                          false, false, nullptr, nullptr);
    for (DWORD i = 0; i < count; ++i)
        panel->AddCheckButton(Formatted(L"%u x %u", m_pdwWidths[i], m_pdwHeights[i]).c_str(),
                              static_cast<int>(kFirstResolutionItem + i), known && i == selected, false, false, nullptr,
                              nullptr);
    panel->SetElementsExclusiveButtons();
    panel->Redraw(true);
    Update(true);
}

void V2ORToolBarHandler::UpdateBits(DWORD* bits, DWORD count, DWORD selected)
{
    StoreCopy(m_pdwBits, bits, bits ? count : 0);
    m_dwBitsCount = m_pdwBits ? count : 0;
    m_dwBitsSelected = selected;
}

void V2ORToolBarHandler::UpdateZoom(double percent)
{
    // A zoom no canvas has is no zoom.
    if (!std::isfinite(percent) || percent < 0 || percent > 100000) {
        TK_LOG("zoom %g ignored\n", percent);
        return;
    }
    m_settings.Edit()->m_nZoom = static_cast<int>(percent);
    // At full size or more there is nothing to magnify; the owner ends the magnifier itself.
    auto* magnify = dynamic_cast<V2ORButton*>(ToolbarElementById(E::Magnify));
    if (magnify && magnify->m_bPushed && percent >= 100.0) {
        magnify->UnPush(true);
        m_settings.Edit()->m_bMagnifier = false;
    }
    if (auto* combo = m_pZoomPanel ? dynamic_cast<V2ORComboBox*>(m_pZoomPanel->GetElementControlByID(E::ZoomCombo))
                                   : nullptr)
        combo->SetText((std::to_wstring(m_settings.Get().m_nZoom) + L"%").c_str());
}

// ---- Monitors ----

void V2ORToolBarHandler::AddMonitor(const wchar_t* name, long long key)
{
    TK_TRACE();
    if (AppendChoice(m_monitors, &V2ORMonitor::m_llKey, key, name, m_pMonitorMenu, kFirstMonitorItem, "monitor",
                     [this] { CreateMultiMonitorButton(); }))
        SetQuickLinksIcons();
}

void V2ORToolBarHandler::RemoveAllMonitors()
{
    TK_TRACE();
    m_monitors.clear();
    EmptyMenu(m_pMonitorMenu);
    RemoveMultimonitorButton();
}

void V2ORToolBarHandler::RemoveMultimonitorButton()
{
    if (!m_pRibbon)
        return;
    V2ORButton* button = RibbonButton(E::MonitorsRibbon);
    // Hidden once: a second call would narrow the ribbon again.
    if (!button || button->m_bGhost)
        return;
    button->SetGhostElement(true);
    m_pRibbon->SetVirtualSize(m_pRibbon->m_nActualWidth - kShownButtonWidth, m_pRibbon->m_nActualHeight);
    if (m_pScreenGroup)
        m_pScreenGroup->SetWidth(m_pScreenGroup->m_nWidth - kShownButtonWidth);
    m_pRibbon->UpdateElements();
}

// ---- Terminal-server sessions ----

void V2ORToolBarHandler::AddTerminalServer(const wchar_t* name, DWORD id)
{
    TK_TRACE();
    AppendChoice(m_terminalServers, &V2ORTerminalServer::m_dwID, id, name, m_pTSMenu, kFirstTerminalServerItem,
                 "session", [this] { CreateTSButton(); });
}

void V2ORToolBarHandler::RemoveAllTerminalServers()
{
    TK_TRACE();
    m_terminalServers.clear();
    EmptyMenu(m_pTSMenu);
    RemoveTSButton();
}

void V2ORToolBarHandler::RemoveTSButton()
{
    if (!m_pRibbon)
        return;
    V2ORButton* button = RibbonButton(E::TerminalServer);
    if (!button)
        return;
    V2ORLayoutElement* group = button->m_pParent;
    if ((group && group->m_bGhost) || button->m_bGhost)
        return;
    if (group)
        group->SetGhostElement(true);
    button->SetGhostElement(true);
    m_pRibbon->SetVirtualSize(m_pRibbon->m_nActualWidth - kShownButtonWidth, m_pRibbon->m_nActualHeight);
    m_pRibbon->UpdateElements();
}

// ---- On-the-fly items and permissions ----

void V2ORToolBarHandler::RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem* item)
{
    TK_TRACE();
    if (!item)
        return;
    ShowOnTheFlyItem(*item);
    LayOutOnTheFlyItems();
}

void V2ORToolBarHandler::RCOnTheFlyOnUpdateItems(CRCOnTheFlyItem* const* items, size_t count)
{
    TK_TRACE();
    if (!items || count == 0)
        return;
    for (size_t i = 0; i < count; ++i)
        if (items[i])
            ShowOnTheFlyItem(*items[i]);
    LayOutOnTheFlyItems();
}

void V2ORToolBarHandler::ShowOnTheFlyItem(const CRCOnTheFlyItem& item)
{
    const DWORD id = item.m_dwId;
    if (id < 1 || id > std::size(kOnTheFlyItems)) {
        TK_LOG("on-the-fly item %u is not shown\n", static_cast<unsigned>(id));
        return;
    }
    const OnTheFlyElements& elements = kOnTheFlyItems[id - 1];
    const bool on = item.m_dwTicked != 0;
    {
        auto settings = m_settings.Edit();
        settings->m_bOnTheFlyOffered[id - 1] = true;
        settings->m_bOnTheFlyState[id - 1] = on;
    }
    if (V2ORButton* box = RibbonButton(elements.box)) {
        box->SetGhostElement(false);
        box->m_bDisabled = item.m_dwChangeable == 0 || IsViewOnly();
        m_settings.Edit()->m_bOnTheFlyChangeable[id - 1] = item.m_dwChangeable == 1;
        if (on)
            box->Push(true);
        else
            box->UnPush(true);
    }
    if (m_pQLConnectionMenu)
        if (V2ORLayoutElement* entry = m_pQLConnectionMenu->GetElementControlByID(static_cast<int>(elements.entry)))
            entry->SetGhostElement(false);
    // The host's label, cut: the toolbar shows the state, not the label.
    TK_LOG("on-the-fly item %u \"%.*ls\": %s, %s\n", static_cast<unsigned>(id), kLoggedLabelCharacters,
           item.m_strLabel.GetString(), on ? "on" : "off", item.m_dwChangeable == 1 ? "changeable" : "fixed");
}

void V2ORToolBarHandler::LayOutOnTheFlyItems()
{
    if (m_pRibbon)
        m_pRibbon->ResizeToContent();
    if (m_pQLConnectionMenu)
        m_pQLConnectionMenu->ResizeToContent();
    SetQuickLinksIcons();
}

void V2ORToolBarHandler::SetPermission(int kind)
{
    for (const auto& [granted, element] : kPermissions) {
        if (granted != kind)
            continue;
        m_settings.Edit()->m_bPermissionGranted[kind - 1] = true;
        for (V2ORLayoutElement* found : {RibbonElementById(element), ToolbarElementById(element)})
            if (auto* button = dynamic_cast<V2ORButton*>(found))
                button->m_bDisabled = false;
    }
}

// ---- Chat ----

void V2ORToolBarHandler::RemoveChat()
{
    DeleteChatWindow();
    Update(true);
    if (m_pOutput)
        m_pOutput->OnSizeChanged();
}
