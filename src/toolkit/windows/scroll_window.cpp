/*
 * Scroll-bar front of a window. It gives the base Window the same GTK half that it also keeps
 * typed as ScrollWindowPrivate, so the base owns and deletes the half while every scroll-bar call
 * goes through the typed pointer. ShowScrollBar maps the Win32 bar numbers onto the four show and
 * hide calls.
 */
#include "toolkit/windows/scroll_window.h"

#include "toolkit/gtk/scroll_window_private.h"

namespace Toolkit {

// Both pointers refer to one object. ~Window deletes it, so m_pScrollImpl is a non-owning alias
// and must never be deleted here.
ScrollWindow::ScrollWindow(ScrollWindowPrivate* impl) : Window(impl), m_pScrollImpl(impl)
{
}

// Frees nothing of its own. The base destructor then deletes the shared half.
ScrollWindow::~ScrollWindow() = default;

void ScrollWindow::showVScrollbar()
{
    m_pScrollImpl->showVScrollbar();
}

void ScrollWindow::showHScrollbar()
{
    m_pScrollImpl->showHScrollbar();
}

void ScrollWindow::hideVScrollbar()
{
    m_pScrollImpl->hideVScrollbar();
}

void ScrollWindow::hideHScrollbar()
{
    m_pScrollImpl->hideHScrollbar();
}

void ScrollWindow::setVScrollbarSize(unsigned int size)
{
    m_pScrollImpl->setVScrollbarSize(size);
}

void ScrollWindow::setHScrollbarSize(unsigned int size)
{
    m_pScrollImpl->setHScrollbarSize(size);
}

void ScrollWindow::setVScrollbarPosition(unsigned int position)
{
    m_pScrollImpl->setVScrollbarPosition(position);
}

void ScrollWindow::setHScrollbarPosition(unsigned int position)
{
    m_pScrollImpl->setHScrollbarPosition(position);
}

void ScrollWindow::setVScrollbarPageSize(unsigned int size)
{
    m_pScrollImpl->setVScrollbarPageSize(size);
}

void ScrollWindow::setHScrollbarPageSize(unsigned int size)
{
    m_pScrollImpl->setHScrollbarPageSize(size);
}

int ScrollWindow::getVScrollbarPageSize()
{
    return m_pScrollImpl->getVScrollbarPageSize();
}

int ScrollWindow::getHScrollbarPageSize()
{
    return m_pScrollImpl->getHScrollbarPageSize();
}

int ScrollWindow::getVScrollbarWidth()
{
    return m_pScrollImpl->getVScrollbarWidth();
}

int ScrollWindow::getHScrollbarHeight()
{
    return m_pScrollImpl->getHScrollbarHeight();
}

bool ScrollWindow::ShowScrollBar(int bar, bool show)
{
    // For example, ShowScrollBar(1, false) hides the vertical bar. Any other bar number, such as
    // 2, changes nothing yet still returns true.
    if (bar == 0)
        show ? showHScrollbar() : hideHScrollbar();
    else if (bar == 1)
        show ? showVScrollbar() : hideVScrollbar();
    return true;
}

}  // namespace Toolkit
