/*
 * Lays the list box out as a row of two children: a vertically scrollable column that holds the
 * entries, and a slider that starts as a ghost. Add grows the column's virtual height to fit each
 * new element and reveals the bar. RemoveFirst deletes elements from the front and shrinks the
 * column again. OnScroll turns the slider's percent position into a pixel offset. After
 * DeleteElements both child pointers are null; Add, RemoveFirst, OnScroll and IsEmpty check
 * m_pContent first.
 */
#include "widgets/cg2ui_list_box.h"

#include <algorithm>

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_control_event.h"
#include "widgets/v2or_simple_container.h"
#include "widgets/v2or_slider.h"

CG2UIListBox::CG2UIListBox(V2ORInstanceGlobalData* data, void*, GtkWidget*, int width, int height, int, int, int,
                           int, int id, IG2UIControlCommandTarget* target)
    : V2ORControl(data, LeftToRight, width, height, 0, 0, 0, 0, static_cast<unsigned>(id), target, nullptr,
                  new V2ORLayoutElementPrivate()),
      m_pContent(new V2ORSimpleContainer(data, TopToBottom, width - kScrollBarWidth, height, 0, 0, 0, 0, 0, this)),
      m_pScrollBar(nullptr)
{
    m_pContent->SetScrollableV(true);
    m_pContent->SetVirtualSize(width - kScrollBarWidth, height);
    AddElement(m_pContent);
    m_pScrollBar = new V2ORSlider(data, kScrollBarWidth, height, g_scrollBarStyle, kScrollBarID, 0, 0, 0, 0, this, 0);
    m_pScrollBar->SetGhostElement(true);
    AddElement(m_pScrollBar);
    m_bPassive = false;
}

void CG2UIListBox::DeleteElements()
{
    V2ORControl::DeleteElements();
    // The base call has already deleted both children. Nulling the pointers makes later Add,
    // RemoveFirst and OnScroll calls return early instead of using freed objects.
    m_pContent = nullptr;
    m_pScrollBar = nullptr;
}

int CG2UIListBox::visiblePercent() const
{
    // The +1 keeps the divisor above zero. For example, 200 px visible over 400 px of content
    // gives 20000 / 401 = 49.
    return m_pContent->m_nActualHeight * 100 / (m_pContent->m_nVirtualHeight + 1);
}

void CG2UIListBox::Add(V2ORLayoutElement* element)
{
    if (!element)
        return;
    if (!m_pContent) {
        delete element;
        return;
    }
    // The column advances its cursor by the requested height: the content's height once
    // the element is in.
    const int bottom = m_pContent->m_nCursorY + element->m_nHeight;
    // The virtual height only grows here. Once it does, the bar stops being a ghost, and nothing
    // in this class makes it a ghost again.
    if (bottom > m_pContent->m_nVirtualHeight) {
        m_pContent->SetVirtualSize(m_pContent->m_nVirtualWidth, bottom);
        m_pScrollBar->SetGhostElement(false);
    }
    m_pContent->AddElement(element);
    UpdateElements();
    m_pScrollBar->SetSliderHeight(visiblePercent());
}

void CG2UIListBox::RemoveFirst(size_t count)
{
    if (!m_pContent)
        return;
    for (; count > 0 && !m_pContent->m_children.empty(); --count) {
        V2ORLayoutElement* element = m_pContent->m_children.front();
        m_pContent->m_children.pop_front();
        element->LeaveMessageQueue();
        delete element;
    }
    m_pContent->UpdateElements();
    // The content height is never set below the visible height, so a short list leaves nothing to
    // scroll.
    const int content = std::max(m_pContent->m_nCursorY, m_pContent->m_nActualHeight);
    m_pContent->SetVirtualSize(m_pContent->m_nVirtualWidth, content);
    // Reapplies the bar's current percent to the new overflow, so the offset stays within the
    // shrunken content.
    OnScroll(static_cast<unsigned long>(m_pScrollBar->GetSliderPosition()), 0);
    Refresh();
}

void CG2UIListBox::OnScroll(unsigned long position, unsigned long)
{
    if (!m_pContent)
        return;
    // This carries the same +1 as visiblePercent. For example, 400 px of content, 200 px visible
    // and position 50 give 0.5 x 201 = 100.5, so the offset is 100. Content shorter than the view
    // makes the offset negative, and it is then clamped to 0.
    const double overflow = m_pContent->m_nVirtualHeight - m_pContent->m_nActualHeight + 1;
    const double offset = static_cast<double>(position) / 100.0 * overflow;
    m_pContent->SetVScrollOffset(offset < 0 ? 0 : static_cast<int>(offset));
}

void CG2UIListBox::Refresh()
{
    if (m_pScrollBar)
        m_pScrollBar->SetSliderHeight(visiblePercent());
}

int32_t CG2UIListBox::ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b)
{
    if (id == kScrollBarID && event == ControlEventSliderMoved)
        OnScroll(a, b);
    return 0;
}

bool CG2UIListBox::IsEmpty() const
{
    return !m_pContent || m_pContent->m_children.empty();
}
