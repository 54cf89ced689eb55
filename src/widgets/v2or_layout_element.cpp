/*
 * Builds and tears down layout elements and does the tree-wide work that needs no layout pass:
 * mouse capture sent up the parent chain, closing notices sent down, deleting or detaching
 * children, leaving the window's message queue, lookup by id, virtual size and scroll offset. An
 * element reaches its window only through m_pParent, m_pLayoutWindow and m_pMessageQueue. adopt
 * copies these from a container into a child. An element built on its own has none of them until a
 * container adopts it.
 */
#include "widgets/v2or_layout_element.h"

#include "widgets/gtk/v2or_layout_element_private.h"

namespace {

// The first of the checks that fails, in their order; null when all pass.
const wchar_t* ConstructionError(int type, int width, int height)
{
    // The range test relies on the enum order: Leaf is 0 and Overlay is 4, so types 1 to 3 pass.
    // For example, type 5 fails here before the width is checked.
    if (type < V2ORLayoutElement::Leaf || type > V2ORLayoutElement::Overlay)
        return L"Unknown GUI element type";
    if (width < 0)
        return L"Negative width not allowed for layout element";
    if (height < 0)
        return L"Negative height not allowed for layout element";
    return nullptr;
}

}  // namespace

V2ORLayoutElement::V2ORLayoutElement(V2ORInstanceGlobalData* data, Types type, int width, int height,
                                     int paddingLeft, int paddingRight, int paddingTop, int paddingBottom, unsigned id,
                                     IG2UIControlCommandTarget* target, V2ORLayoutElementPrivate* impl)
    : m_pGlobalData(data),
      m_eType(type),
      m_nWidth(width),
      m_nHeight(height),
      m_nPaddingLeft(paddingLeft),
      m_nPaddingRight(paddingRight),
      m_nPaddingTop(paddingTop),
      m_nPaddingBottom(paddingBottom),
      m_nID(id),
      m_nCursorX(type == RightToLeft ? paddingRight : paddingLeft),
      m_nCursorY(paddingTop),
      m_pMessageTarget(target),
      m_pImpl(impl),
      m_bAutoWidth(width == 0),
      m_bAutoHeight(height == 0)
{
    // Checked before the half is initialised: a refused element leaves nothing behind.
    if (const wchar_t* error = ConstructionError(type, width, height)) {
        // The constructor throws, so the destructor never runs and the half is deleted here
        // instead; init is never called for it.
        delete m_pImpl;
        throw error;
    }
    // A null half is allowed. SetVirtualSize and DrawContainer check for it the same way before
    // reaching it.
    if (m_pImpl)
        m_pImpl->init(this);
}

V2ORLayoutElement::~V2ORLayoutElement()
{
    // A handler may delete elements while their window still holds messages for them.
    if (m_pMessageQueue)
        DropMessagesFor(*m_pMessageQueue, this);
    // The half is deleted and nulled before any child is deleted, so code reached from the
    // children's destructors finds no half through this element.
    delete m_pImpl;
    m_pImpl = nullptr;
    DeleteElements();
}

// Each level passes the request to its own parent. An element with no parent drops it, so capture
// asked for before adoption goes nowhere.
void V2ORLayoutElement::CaptureMouse(V2ORLayoutElement* element)
{
    if (m_pParent)
        m_pParent->CaptureMouse(element);
}

void V2ORLayoutElement::ReleaseMouse(V2ORLayoutElement* element)
{
    if (m_pParent)
        m_pParent->ReleaseMouse(element);
}

// The base does nothing for itself and only walks the subtree. An override that does not call it
// cuts the notice off from every child below.
void V2ORLayoutElement::OnParentWindowClosing()
{
    for (V2ORLayoutElement* child : m_children)
        child->OnParentWindowClosing();
}

void V2ORLayoutElement::DeleteElements()
{
    // A leaf skips the walk. AddElement refuses leaves, so a leaf's list stays empty.
    if (m_eType == Leaf)
        return;
    // The list is swapped out first, so m_children is already empty while the destructors run, and
    // a second call deletes nothing.
    std::list<V2ORLayoutElement*> children;
    children.swap(m_children);
    for (V2ORLayoutElement* child : children)
        delete child;
}

void V2ORLayoutElement::RemoveElements()
{
    // The children are not deleted; the caller now owns them. Their m_pParent and m_pLayoutWindow
    // still point at this container and its window.
    for (V2ORLayoutElement* child : m_children) {
        child->m_pMessageTarget = nullptr;
        child->LeaveMessageQueue();
    }
    m_children.clear();
}

void V2ORLayoutElement::LeaveMessageQueue()
{
    // Messages are dropped while the queue is still known. After this, EnqueueUserEvent returns
    // false until adopt sets a queue again.
    if (m_pMessageQueue)
        DropMessagesFor(*m_pMessageQueue, this);
    m_pMessageQueue = nullptr;
    for (V2ORLayoutElement* child : m_children)
        child->LeaveMessageQueue();
}

V2ORLayoutElement* V2ORLayoutElement::GetElementControlByID(int id)
{
    // The first match in child order wins, so with duplicate ids a descendant of an earlier child
    // hides a later sibling. The int is compared as unsigned, so -1 matches an id of UINT_MAX.
    for (V2ORLayoutElement* child : m_children) {
        if (V2ORLayoutElement* found = child->GetElementControlByID(id))
            return found;
        if (child->m_nID == static_cast<unsigned>(id))
            return child;
    }
    return nullptr;
}

void V2ORLayoutElement::SetVirtualSize(int width, int height)
{
    m_nVirtualWidth = width;
    m_nVirtualHeight = height;
    if (m_pImpl)
        m_pImpl->SetVirtualSize(width, height);
}

void V2ORLayoutElement::SetVScrollOffset(int offset)
{
    // Nothing is redrawn here. MouseEvent and IsActiveElementXY add the new offset to y on their
    // next call.
    m_nVScrollOffset = offset;
    UpdateElements();
}

bool V2ORLayoutElement::IsDrawingDisabledForSelfOrParent()
{
    // The walk goes up through m_pParent and asks the virtual IsEnableDrawing at each level, so a
    // disabled ancestor counts even when this element's own flag is set.
    for (V2ORLayoutElement* element = this; element; element = element->m_pParent)
        if (!element->IsEnableDrawing())
            return true;
    return false;
}

// Only the links are copied; callers push the child into m_children themselves. UpdateElements
// adopts again on every pass, so a new window and queue reach the whole subtree on the next
// layout.
void V2ORLayoutElement::adopt(V2ORLayoutElement* child)
{
    child->m_pParent = this;
    child->m_pLayoutWindow = m_pLayoutWindow;
    child->m_pMessageQueue = m_pMessageQueue;
}
