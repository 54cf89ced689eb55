/*
 * Keeps its elements in m_elements and rebuilds its children as columns from them on each
 * UpdateColums. The columns are simple containers made by this class and deleted whenever they are
 * rebuilt. DeleteElements, the destructor and UpdateColums all detach the elements before the
 * columns go, so only the destructor deletes elements.
 */
#include "widgets/v2or_wrapping_vertical_container.h"

#include "widgets/gtk/v2or_layout_element_private.h"
#include "widgets/v2or_simple_container.h"

V2ORWrappingVerticalContainer::V2ORWrappingVerticalContainer(V2ORInstanceGlobalData* context, int columnWidth,
                                                             int height, int paddingLeft, int paddingRight,
                                                             int paddingTop, int paddingBottom, int id,
                                                             IG2UIControlCommandTarget* target)
    : V2ORLayoutElement(context, LeftToRight, columnWidth, height, paddingLeft, paddingRight, paddingTop, paddingBottom,
                        static_cast<unsigned>(id), target, new V2ORLayoutElementPrivate()),
      m_nColumnWidth(columnWidth)
{
}

V2ORWrappingVerticalContainer::~V2ORWrappingVerticalContainer()
{
    DeleteElements();
    // The elements are deleted here, after the columns, which no longer hold them.
    for (V2ORLayoutElement* element : m_elements)
        delete element;
}

void V2ORWrappingVerticalContainer::AddElement(V2ORLayoutElement* element)
{
    if (element)
        m_elements.push_back(element);
}

V2ORLayoutElement* V2ORWrappingVerticalContainer::GetElementControlByID(int id)
{
    for (V2ORLayoutElement* element : m_elements)
        if (element->m_nID == static_cast<unsigned>(id))
            return element;
    return nullptr;
}

void V2ORWrappingVerticalContainer::DeleteElements()
{
    // Emptying each column first keeps the base class's deletion of the columns from deleting the
    // elements as well.
    for (V2ORLayoutElement* column : m_children)
        column->RemoveElements();
    V2ORLayoutElement::DeleteElements();
}

V2ORLayoutElement* V2ORWrappingVerticalContainer::startColumn()
{
    auto* column = new V2ORSimpleContainer(m_pGlobalData, TopToBottom, m_nColumnWidth, m_nActualHeight, 0, 0, 0, 0, 0);
    // The base AddElement puts the column among the children, not into m_elements.
    V2ORLayoutElement::AddElement(column);
    return column;
}

void V2ORWrappingVerticalContainer::UpdateColums()
{
    DeleteElements();
    m_nCursorX = m_nPaddingLeft;  // the columns are placed from the start again
    m_nCursorY = m_nPaddingTop;
    m_nWidth = m_nColumnWidth;
    V2ORLayoutElement* column = startColumn();
    int used = 0;
    for (V2ORLayoutElement* element : m_elements) {
        if (element->m_bGhost)
            continue;
        used += element->m_nHeight;
        // For example, with height 100 and elements of 40, 40 and 30: used reaches 110 at the
        // third, so a second column starts with used 30 and the width grows to two columns.
        if (used > m_nActualHeight) {
            m_nWidth += m_nColumnWidth;
            column = startColumn();
            used = element->m_nHeight;
        }
        column->AddElement(element);
    }
    if (m_pParent)
        m_pParent->UpdateElements();
}

void V2ORWrappingVerticalContainer::ResizeToContent()
{
    UpdateColums();
    int width = 0;
    for (V2ORLayoutElement* column : m_children) {
        column->ResizeToContent();
        width += column->m_nWidth;
    }
    m_nWidth = width;
    UpdateElements();
}
