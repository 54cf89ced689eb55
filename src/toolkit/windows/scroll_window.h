// Toolkit::ScrollWindow, a window with a horizontal and a vertical scroll bar (the
// remote-screen canvas is one). The bars do not move the window's content: they are
// value controls whose extent, page size and position the owner sets; every change of a
// position (the user dragging a bar, the setters, the scroll steps, grab-scroll) reaches
// the listeners as onHScroll or onVScroll with the new position, and the listeners draw
// their content shifted by it. Both bars are hidden after create.
//
// Over a plain window it also grabs the keyboard while the pointer is inside it (so
// every key of the display goes to it), releasing it when the pointer leaves or the
// window loses the focus. GUI thread only, as Toolkit::Window.
#pragma once

#include "toolkit/windows/window.h"

namespace Toolkit {

class ScrollWindowPrivate;

class ScrollWindow : public Window {
public:
    explicit ScrollWindow(ScrollWindowPrivate* impl);
    ~ScrollWindow() override;

    virtual void showVScrollbar();
    virtual void showHScrollbar();
    virtual void hideVScrollbar();
    virtual void hideHScrollbar();
    // The scrollable extent.
    virtual void setVScrollbarSize(unsigned int size);
    virtual void setHScrollbarSize(unsigned int size);
    // A position beyond size - page size becomes size - page size (in unsigned 32-bit
    // arithmetic: with a page larger than the size the position passes unchanged).
    virtual void setVScrollbarPosition(unsigned int position);
    virtual void setHScrollbarPosition(unsigned int position);
    // The page size, which is also the page step; the step of a scroll step is a
    // twentieth of it.
    virtual void setVScrollbarPageSize(unsigned int size);
    virtual void setHScrollbarPageSize(unsigned int size);
    virtual int getVScrollbarPageSize();
    virtual int getHScrollbarPageSize();
    // The room a shown bar takes next to the content: its allocated width (height), 22
    // before it was ever allocated, 0 without a bar.
    virtual int getVScrollbarWidth();
    virtual int getHScrollbarHeight();
    // Win32-style: bar 0 is the horizontal one, 1 the vertical one; any other does
    // nothing. Always true.
    virtual bool ShowScrollBar(int bar, bool show);

    ScrollWindowPrivate* getScrollWindow() const { return m_pScrollImpl; }

private:
    ScrollWindowPrivate* m_pScrollImpl;
};

}  // namespace Toolkit
