// The toolbar handler's test bed: the handler in a shown host with the English catalogue
// and a recording owner, its windows in view, and what a test reads of them: an element's
// state ("missing", or "shown"/"ghost" with " pushed" and " disabled"), the zoom combo's
// field, the owner's calls by prefix; edit() changes the record through the handler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_host.h"
#include "recording_toolbar_output.h"
#include "session/handshake/rc_options.h"
#include "toolbar/toolbar_element_ids.h"
#include "toolbar/v2or_quick_links.h"
#include "toolbar/v2or_ribbon.h"
#include "toolbar/v2or_sub_panel2.h"
#include "toolbar/v2or_toolbar_handler.h"
#include "toolbar/v2or_toolbar_settings.h"
#include "toolbar_ui.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_combo_box.h"
#include "widgets/v2or_combo_box_elements.h"
#include "widgets/v2or_computer_name.h"
#include "widgets/v2or_tooltip_window.h"

namespace toolbar_test {

using Lines = std::vector<std::string>;
namespace E = ToolbarElement;

// The handler with its windows in view.
class InspectedHandler : public V2ORToolBarHandler {
public:
    using V2ORToolBarHandler::m_bEnabled;
    using V2ORToolBarHandler::m_dwResCount;
    using V2ORToolBarHandler::m_dwResSelected;
    using V2ORToolBarHandler::m_monitors;
    using V2ORToolBarHandler::m_nSelectedMonitor;
    using V2ORToolBarHandler::m_nSelectedTS;
    using V2ORToolBarHandler::m_pColorPanel;
    using V2ORToolBarHandler::m_pConnectionGroup;
    using V2ORToolBarHandler::m_pdwHeights;
    using V2ORToolBarHandler::m_pdwWidths;
    using V2ORToolBarHandler::m_pFullScreenTip;
    using V2ORToolBarHandler::m_pInstanceData;
    using V2ORToolBarHandler::m_pMonitorMenu;
    using V2ORToolBarHandler::m_pNubbin;
    using V2ORToolBarHandler::m_pQLConnectionMenu;
    using V2ORToolBarHandler::m_pQLScreenMenu;
    using V2ORToolBarHandler::m_pQLToolsMenu;
    using V2ORToolBarHandler::m_pQuickLinksMenu;
    using V2ORToolBarHandler::m_pResolutionPanel;
    using V2ORToolBarHandler::m_pRibbon;
    using V2ORToolBarHandler::m_pScreenGroup;
    using V2ORToolBarHandler::m_pToolbar;
    using V2ORToolBarHandler::m_pTSMenu;
    using V2ORToolBarHandler::m_pZoomPanel;
    using V2ORToolBarHandler::m_terminalServers;
};

// Where an element is looked up.
enum class In { Toolbar, QuickLinks, Ribbon, ToolsMenu };

struct Expected {
    In where;
    unsigned id;
    const char* state;
};

class ToolbarHandlerTest : public testing::Test {
protected:
    ToolbarHandlerTest() : host(1000, 200)
    {
        catalogue.LoadMsgs();
        handler.SetKMContext(&catalogue);
        handler.SetOutputTarget(&owner);
    }

    void create(IToolbarHandlerInputInterface::DisplayMode mode, const CString& name = CString(L"PC1"))
    {
        handler.Create(nullptr, host.fixed(), &options, &name, mode);
    }
    // The record changed through the handler's own setter.
    template <typename Change>
    void edit(Change change)
    {
        V2ORToolbarSettings settings = *handler.GetSettings();
        change(settings);
        handler.SetSettings(settings);
    }

    V2ORLayoutElement* find(In where, unsigned id)
    {
        V2ORLayoutElement* window = nullptr;
        switch (where) {
        case In::Toolbar:
            window = handler.m_pToolbar;
            break;
        case In::QuickLinks:
            window = handler.m_pToolbar ? handler.m_pToolbar->GetElementControlByID(E::QuickLinks) : nullptr;
            break;
        case In::Ribbon:
            window = handler.m_pRibbon;
            break;
        case In::ToolsMenu:
            window = handler.m_pQLToolsMenu;
            break;
        }
        return window ? window->GetElementControlByID(static_cast<int>(id)) : nullptr;
    }
    // "missing", or "shown" / "ghost" with " pushed" and " disabled" for a button.
    std::string state(In where, unsigned id)
    {
        V2ORLayoutElement* element = find(where, id);
        if (!element)
            return "missing";
        std::string text = element->m_bGhost ? "ghost" : "shown";
        if (auto* button = dynamic_cast<V2ORButton*>(element)) {
            if (button->m_bPushed)
                text += " pushed";
            if (button->m_bDisabled)
                text += " disabled";
        }
        return text;
    }
    void expectStates(const std::vector<Expected>& table, const char* label)
    {
        for (const Expected& row : table)
            EXPECT_EQ(state(row.where, row.id), row.state)
                << label << ": element " << row.id << " of window " << static_cast<int>(row.where);
    }
    V2ORButton* button(In where, unsigned id) { return dynamic_cast<V2ORButton*>(find(where, id)); }
    // The zoom combo's field: "(none)" before it shows an entry.
    std::wstring zoomShown()
    {
        auto* combo = dynamic_cast<V2ORComboBox*>(handler.m_pZoomPanel->GetElementControlByID(50));
        return combo && combo->m_pDisplay ? combo->m_pDisplay->m_text : L"(none)";
    }
    // The owner's calls whose text starts with `prefix`.
    Lines calls(const std::string& prefix)
    {
        Lines found;
        for (const std::string& call : owner.Calls())
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    widgets_test::FixedHost host;
    CKMContext catalogue;
    _tagRCDORAVIVOPTIONS options;
    RecordingToolbarOutput owner;
    InspectedHandler handler;
};

}  // namespace toolbar_test
