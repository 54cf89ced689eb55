/*
 * Builds the history window: a closed child window holding a top-to-bottom column with a bold
 * title, a spacer and a list box. Add puts a separator before every entry but the first, so the
 * list alternates entry and separator, and RemoveOldest relies on that by taking the first two
 * items. The GTK half draws the background from the placement size and the three extra rows. A
 * mouse release on the window itself only takes the focus.
 */
#include "dialogs/v2or_history_window.h"

#include "widgets/cg2ui_list_box.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_separator.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_spacer.h"
#include "widgets/v2or_static_text.h"
#include "widgets/v2or_style.h"

namespace {

constexpr int kPadding = 5;
constexpr int kCloseImage = 297;
constexpr int kTitleWidth = 300;
constexpr int kListTop = 32;  // the title's band and the spacer above the list
constexpr int kEntryPadding = 5;

V2ORLayoutWindow::PlacementProperties Placement(int height)
{
    return {1, V2ORHistoryWindow::kWidth, height, 0, 0, 0, 0, 150, 1, 24, 1};
}

}  // namespace

V2ORHistoryWindow::V2ORHistoryWindow(V2ORInstanceGlobalData* context, int height, const wchar_t* title,
                                     V2ORHistoryWindowPrivate* impl)
    : V2ORLayoutChildWindow(context, Placement(height), LeftToRight, kPadding, kPadding, kPadding, kPadding, 0, true,
                            impl, kCloseImage),
      m_pList(nullptr)
{
    auto* column = new V2ORSimpleContainer(context, TopToBottom, kWidth, height, 0, 0, 0, 0, 0);
    AddElement(column);
    V2ORStyleSheet* style = context->GetGlobalStyleSheet();
    // The style sheet is the context's shared one: the title is made while it holds the bold font,
    // and the regular font is put back right after, so later elements are made with it.
    style->m_pFont = &gG2BoldFont16;
    style->m_eTextFlags = static_cast<V2OR::TextFlags>(0x21);
    style->m_nTextColor = 0xFF000000;
    column->AddElement(new V2ORStaticText(context, title, kTitleWidth, 0, 3, 0, 0, 0, 0));
    style->m_pFont = &gG2Font;
    column->AddElement(new V2ORSpacer(context, kWidth, 9));
    // The list gets what the title band and spacer leave: a height of 400 gives 368. impl is
    // dereferenced here, so it must not be null.
    m_pList = new CG2UIListBox(context, impl->getModule(), impl->getWindow(), kWidth, height - kListTop, 0, 0, 0, 0,
                               0, nullptr);
    column->AddElement(m_pList);
    // Closed once everything is built; the notification handler opens it.
    Close();
}

V2ORHistoryWindow::~V2ORHistoryWindow() = default;

V2ORHistoryWindowPrivate* V2ORHistoryWindow::getImpl()
{
    // The layout window is never built without its half.
    return static_cast<V2ORHistoryWindowPrivate*>(getWindowImpl());
}

void V2ORHistoryWindow::DrawSelfBackground(V2ORDevice* device, V2OR::Rect)
{
    // The rect is ignored: the half paints the whole placement size.
    getImpl()->DrawSelfBackground(device, m_placement[PlacementWidth], m_placement[PlacementHeight], m_nRow1, m_nRow2, m_nRow3);
}

bool V2ORHistoryWindow::OnLButtonUp(unsigned long, int, int)
{
    SetFocus();
    return false;
}

bool V2ORHistoryWindow::OnMButtonUp(unsigned long, int, int)
{
    SetFocus();
    return false;
}

bool V2ORHistoryWindow::OnRButtonUp(unsigned long, int, int)
{
    SetFocus();
    return false;
}

void V2ORHistoryWindow::Add(V2ORLayoutElement* entry)
{
    // The first entry gets no separator, so items always run entry, separator, entry, ...
    if (!m_pList->IsEmpty())
        m_pList->Add(new V2ORSeparator(m_pGlobalData, kTitleWidth, 5, -5, 5, 0, 0));
    m_pList->Add(entry);
}

void V2ORHistoryWindow::RemoveOldest()
{
    // Two items: the oldest entry and the separator after it.
    m_pList->RemoveFirst(2);
}

int V2ORHistoryWindow::ContentHeight() const
{
    // 0 before the list has content; otherwise the content's cursor, which stands below the last
    // entry.
    return m_pList->m_pContent ? m_pList->m_pContent->m_nCursorY : 0;
}

int V2ORHistoryWindow::EntryWidth()
{
    // 316 less the scroll bar and 5 px of padding on each side.
    return kWidth - CG2UIListBox::kScrollBarWidth - 2 * kEntryPadding;
}
