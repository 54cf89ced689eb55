/*
 * Fetches catalogue messages through the toolbar's context, answering empty text when there is no
 * context, and builds the toolbar's right-anchored tooltips with no help text.
 */
#include "toolbar/toolbar_texts.h"

#include "transport/kmc_context.h"
#include "widgets/v2or_tooltip_window.h"

std::wstring ToolbarMessage(CKMContext* context, int id, const wchar_t* first)
{
    if (!context)
        return std::wstring();
    // With first given, the message is fetched with it as its single argument; without it, the
    // plain message is fetched.
    const CString text = first ? context->GetMsg(id, 1, first) : context->GetMsg(id);
    return std::wstring(text.GetString());
}

V2ORToolTipWindow* CreateToolbarTooltip(V2ORInstanceGlobalData* data, const std::wstring& title,
                                        const std::wstring& text)
{
    // Word 8 of a type-2 placement anchors the window at the right.
    const V2ORLayoutWindow::PlacementProperties rightAnchored({2, 0, 0, 0, 0, 0, 0, 0, 1});
    return V2ORToolTipWindow::Create(data, title.c_str(), text.c_str(), L"", rightAnchored, true, 0);
}
