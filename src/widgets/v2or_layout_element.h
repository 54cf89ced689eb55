// V2ORLayoutElement, the node of every widget tree: windows, containers, controls and
// spacers are all layout elements. A leaf (type 0) or a container that places its
// children in a row (left to right, right to left), a column, or on top of each other
// (overlay). The tree lays its children out from their requested sizes, paddings and
// flexible weights, draws itself and its children into a device, hit-tests mouse events
// into element messages queued on its window, and delivers them to the elements'
// handlers. The GTK work is done by its half V2ORLayoutElementPrivate (widgets/gtk/).
// GUI thread only; nothing here locks.
//
// Fields are public: builders and controls set m_bFlexible, m_dWeight, m_nFlexMin,
// m_nFlexMax, m_nMinWidth, m_nMinHeight, m_bPassive, m_bStopPropagation and the like
// right after construction. Drawing rectangles are inclusive (right and bottom are the
// last column and row). Mouse and timer handlers answer whether the window must redraw.
#pragma once

#include <cstdint>
#include <list>

#include "widgets/v2or_element_message.h"
#include "widgets/v2or_types.h"

class IG2UIControlCommandTarget;
class V2ORDevice;
class V2ORInstanceGlobalData;
class V2ORLayoutElementPrivate;
class V2ORLayoutWindow;

class V2ORLayoutElement {
public:
    enum Types : int32_t {
        Leaf = 0,
        LeftToRight = 1,
        RightToLeft = 2,
        TopToBottom = 3,
        Overlay = 4,  // every child gets the whole inner area
    };

    // Takes ownership of the half and initialises it with the element. A type outside
    // 0-4, a negative width or a negative height (checked in this order, before the half
    // is initialised) deletes the half and throws "Unknown GUI element type", "Negative
    // width not allowed for layout element" or "Negative height not allowed for layout
    // element" as a const wchar_t*. A width (height) of 0 sizes the element to its content.
    V2ORLayoutElement(V2ORInstanceGlobalData* data, Types type, int width, int height, int paddingLeft,
                      int paddingRight, int paddingTop, int paddingBottom, unsigned id,
                      IG2UIControlCommandTarget* target, V2ORLayoutElementPrivate* impl);
    // Drops its messages still queued on its window, deletes the half, then every child.
    virtual ~V2ORLayoutElement();
    V2ORLayoutElement(const V2ORLayoutElement&) = delete;
    V2ORLayoutElement& operator=(const V2ORLayoutElement&) = delete;

    // The virtual operations, in their fixed order.
    virtual int GetClassType() const { return 0; }
    // Places the child by the container type and adopts it (null is ignored); a leaf
    // takes no children.
    virtual void AddElement(V2ORLayoutElement* child);
    // Called after the container set the element's size.
    virtual void ParentContainerChanged() {}
    // Passed up to the window, which records the element.
    virtual void CaptureMouse(V2ORLayoutElement* element);
    virtual void ReleaseMouse(V2ORLayoutElement* element);
    // Sets a container's requested size from its children (a leaf keeps its own).
    virtual void ResizeToContent();
    virtual void DrawSelfBackground(V2ORDevice* device, V2OR::Rect rect) = 0;
    virtual void DrawSelfForeground(V2ORDevice* device, V2OR::Rect rect) = 0;
    virtual bool OnConstantTimer() { return false; }
    virtual bool OnMouseMove(unsigned long, int, int) { return false; }
    virtual bool OnMouseEnter() { return false; }
    virtual bool OnMouseLeave() { return false; }
    virtual bool OnLButtonDown(unsigned long, int, int) { return false; }
    virtual bool OnLButtonUp(unsigned long, int, int) { return false; }
    virtual bool OnLButtonDblClick(unsigned long, int, int) { return false; }
    virtual bool OnMButtonDown(unsigned long, int, int) { return false; }
    virtual bool OnMButtonUp(unsigned long, int, int) { return false; }
    virtual bool OnMouseHover(unsigned long, int, int) { return false; }
    // Tells every child that the window closes.
    virtual void OnParentWindowClosing();
    virtual V2ORLayoutElementPrivate* getImpl() { return m_pImpl; }
    // Deletes every child of a container; a leaf has none.
    virtual void DeleteElements();
    // Depth first in child order: a child's descendants, then the child itself. The
    // element itself is never compared.
    virtual V2ORLayoutElement* GetElementControlByID(int id);
    virtual void SetEnableDrawing(bool enable) { m_bEnableDrawing = enable; }
    virtual bool IsEnableDrawing() { return m_bEnableDrawing; }
    // Stores the size of the content area, then tells the half.
    virtual void SetVirtualSize(int width, int height);
    // Whether the element has work for its window's next 25 ms tick (a held slider that
    // steps, an animation that can be seen). A window runs its timer only while it or an
    // element of it has such work, so an element that counts ticks says so here.
    virtual bool NeedsConstantTimer() { return false; }

    // Lays every child out again from the container's actual size, recursively.
    void UpdateElements();
    // Shares a row's or column's free space among its flexible children (their requested
    // and actual size); it moves nothing: UpdateElements places them.
    void UpdateFlexibleElements();
    // Detaches every child (their message targets cleared) without deleting them; their
    // subtrees leave the window's queue.
    void RemoveElements();
    // The element and its subtree leave their window's queue: their queued messages are
    // dropped and they queue nothing more until they join a window again.
    void LeaveMessageQueue();
    void SetMessageTarget(IG2UIControlCommandTarget* target) { m_pMessageTarget = target; }
    void SetGhostElement(bool ghost) { m_bGhost = ghost; }
    void SetScrollableV(bool scrollable) { m_bScrollableV = scrollable; }
    // Stores the vertical scroll offset and lays the children out again.
    void SetVScrollOffset(int offset);
    bool IsDrawingDisabledForSelfOrParent();
    static bool IsValidRect(const V2OR::Rect& rect) { return rect.right >= rect.left && rect.bottom >= rect.top; }

    // Draws the element and its subtree into the rectangle. A vertically scrollable
    // element draws its content off screen at its virtual size and blends the band at
    // its scroll offset into the rectangle.
    void DrawContainer(V2ORDevice* device, V2OR::Rect rect);

    // Hit-tests an event at element-local (x, y) and queues its messages: the innermost
    // element hit first, then outward every container until a child's stop flag for
    // that type swallows it. An overlay gives it to every child, then to itself. Nothing
    // happens while drawing is disabled. True when something was queued.
    bool MouseEvent(UserEventType type, unsigned long flags, int x, int y);
    // Whether an active (non-passive) leaf lies under the point.
    bool IsActiveElementXY(int x, int y);
    // Appends a message for this element to its window's queue; false without a queue.
    bool EnqueueUserEvent(UserEventType type, unsigned long flags, int x, int y);
    // Delivers one message to the element's handlers; true when the window must redraw.
    bool CallUserEvent(UserEventType type, unsigned long flags, int x, int y);
    // Queues a constant-timer message for the element and for every descendant, ghosts
    // included.
    void CallConstantTimer();
    // Whether a descendant has work for the next tick.
    bool DescendantNeedsConstantTimer();

    // The enter and leave bookkeeping of mouse moves: true when something changed.
    bool HandleMouseMove(unsigned long flags, int x, int y);
    bool SetMouseOver(bool over);
    bool SetChildrenMouseNotOver(V2ORLayoutElement* except);

    V2ORInstanceGlobalData* m_pGlobalData;
    bool m_bStopPropagation[kUserEventTypes] = {};
    Types m_eType;
    int32_t m_nWidth, m_nHeight;  // requested; 0 = size to content
    int32_t m_nActualWidth = 0, m_nActualHeight = 0;
    int32_t m_nPaddingLeft, m_nPaddingRight, m_nPaddingTop, m_nPaddingBottom;
    int32_t m_nMinWidth = 0, m_nMinHeight = 0;
    unsigned m_nID;
    bool m_bGhost = false;  // left out of layout, drawing and hit tests
    int32_t m_nPosX = 0, m_nPosY = 0;  // in the window's coordinates
    int32_t m_nCursorX, m_nCursorY;    // layout cursors of a container
    bool m_bFlexible = false;
    double m_dWeight = 1.0;
    int32_t m_nFlexMin = -1, m_nFlexMax = -1;  // -1: no bound
    V2ORLayoutElement* m_pParent = nullptr;
    std::list<V2ORLayoutElement*> m_children;  // owned, in insertion order
    IG2UIControlCommandTarget* m_pMessageTarget;
    bool m_bMouseOver = false;
    bool m_bEnableDrawing = true;
    bool m_bScrollableV = false;
    V2ORLayoutElementPrivate* m_pImpl;
    int32_t m_nVScrollOffset = 0;
    int32_t m_nVirtualWidth = 0, m_nVirtualHeight = 0;
    bool m_bAutoWidth, m_bAutoHeight;
    V2ORLayoutWindow* m_pLayoutWindow = nullptr;
    V2ORElementQueue* m_pMessageQueue = nullptr;
    bool m_bPassive = true;  // interactive controls clear it

private:
    // The rules by which a container passes a point to its children: for each non-ghost
    // child that a point hits, the point in the child's coordinates.
    template <typename Visit>
    void forEachHitChild(int x, int y, Visit visit);
    // A child joins the container's parent, window and message queue.
    void adopt(V2ORLayoutElement* child);
};
