/*
 * Front of a toolkit window. Nearly every operation is handed straight to the owned WindowPrivate,
 * which does the GTK work. The constructor binds the half back to this window, and the destructor
 * leaves the main window before deleting the half. The Win32-style aliases call the window's own
 * virtual operations, so a subclass override of show also changes ShowWindow(true). A few calls,
 * including setLocation and ExcludeClipRect, do nothing.
 */
#include "toolkit/windows/window.h"

#include "toolkit/gtk/window_private.h"
#include "toolkit/windows/main_window.h"

namespace Toolkit {

Window::Window(WindowPrivate* impl) : m_pImpl(impl)
{
    // Binding at construction lets the half reach this window when it reports events. impl must
    // not be null.
    m_pImpl->setInterface(this);
}

Window::~Window()
{
    // Unlinking first keeps a deleted pointer out of the main window's list. removeWindow also
    // clears m_pMainWindow.
    if (m_pMainWindow)
        m_pMainWindow->removeWindow(this);
    // The owned half goes last, and its widget must already have been destroyed.
    delete m_pImpl;
}

void Window::setWindow(Window* other)
{
    m_pImpl->setWindow(other);
}

bool Window::create(int x, int y, int width, int height, bool focus, bool asDefault)
{
    // focus and asDefault default to false in the declaration.
    return m_pImpl->create(x, y, width, height, focus, asDefault);
}

bool Window::isCreated()
{
    return m_pImpl->isCreated();
}

bool Window::isVisible()
{
    return m_pImpl->isVisible();
}

bool Window::destroy()
{
    return m_pImpl->destroy();
}

bool Window::resize(int width, int height)
{
    return m_pImpl->resize(width, height);
}

bool Window::show()
{
    return m_pImpl->show();
}

bool Window::hide()
{
    return m_pImpl->hide();
}

bool Window::enable()
{
    return m_pImpl->enable();
}

bool Window::disable()
{
    return m_pImpl->disable();
}

bool Window::move(int x, int y, int width, int height)
{
    return m_pImpl->move(x, y, width, height);
}

void Window::getRect(Rect* rect)
{
    m_pImpl->getRect(rect);
}

void Window::getFrameRect(Rect* rect)
{
    m_pImpl->getFrameRect(rect);
}

void Window::windowToScreenCoordinates(Point* point)
{
    m_pImpl->windowToScreenCoordinates(point);
}

void Window::screenToWindowCoordinates(Point* point)
{
    m_pImpl->screenToWindowCoordinates(point);
}

void Window::getCursorPosition(Point* point)
{
    m_pImpl->getCursorPosition(point);
}

void Window::setCursorPosition(Point* point)
{
    m_pImpl->setCursorPosition(point);
}

void Window::fillRectangle(int x, int y, int width, int height, Color color)
{
    m_pImpl->fillRectangle(x, y, width, height, color);
}

void Window::setPaintsRectangles(bool rectangles)
{
    m_pImpl->setPaintsRectangles(rectangles);
}

void Window::setPaintsOnRequest(bool direct)
{
    m_pImpl->setPaintsOnRequest(direct);
}

PictureCount Window::getPictureCount() const
{
    return m_pImpl->pictureCount();
}

void Window::notePictureFrames(uint64_t frames)
{
    m_pImpl->notePictureFrames(frames);
}

void Window::mirrorBlit(int dx, int dy, int width, int height, int sx, int sy, const Bitmap* bitmap)
{
    m_pImpl->mirrorBlit(dx, dy, width, height, sx, sy, bitmap);
}

void Window::stretchBlit(int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh, const Bitmap* bitmap)
{
    m_pImpl->stretchBlit(dx, dy, dw, dh, sx, sy, sw, sh, bitmap);
}

void Window::initClipRegion()
{
    m_pImpl->initClipRegion();
}

void Window::excludeClipRect(const Rect& rect)
{
    m_pImpl->excludeClipRect(rect);
}

void Window::intersectClipRect(const Rect& rect)
{
    m_pImpl->intersectClipRect(rect);
}

void Window::setClipRegion()
{
    m_pImpl->setClipRegion();
}

void Window::highlightArea(int x, int y, int width, int height)
{
    m_pImpl->highlightArea(x, y, width, height);
}

void Window::update(const Rect* rect)
{
    m_pImpl->update(rect);
}

bool Window::setFocus()
{
    return m_pImpl->setFocus();
}

bool Window::lockKeyboard()
{
    return m_pImpl->lockKeyboard();
}

bool Window::releaseKeyboard()
{
    return m_pImpl->releaseKeyboard();
}

bool Window::sendPeriodicMessage(unsigned int id, unsigned int milliseconds)
{
    return m_pImpl->sendPeriodicMessage(id, milliseconds);
}

bool Window::killPeriodicMessage(unsigned int id)
{
    return m_pImpl->killPeriodicMessage(id);
}

bool Window::redraw()
{
    return m_pImpl->redraw();
}

void Window::setCursor(Cursor* cursor)
{
    m_pImpl->setCursor(cursor);
}

void Window::setLocation(const wchar_t*)
{
}

GtkWidget* Window::get()
{
    return m_pImpl->get();
}

WindowPrivate* Window::getWindow()
{
    return m_pImpl;
}

bool Window::DestroyWindow()
{
    return destroy();
}

// Goes through the virtual show and hide, so overrides in subclasses apply here as well.
bool Window::ShowWindow(bool visible)
{
    return visible ? show() : hide();
}

bool Window::EnableWindow(bool enabled)
{
    return enabled ? enable() : disable();
}

bool Window::SetFocus()
{
    return setFocus();
}

bool Window::SetTimer(unsigned int id, unsigned int milliseconds)
{
    return sendPeriodicMessage(id, milliseconds);
}

// The erase flag is ignored. The result is redraw's, so it is false when there is no widget.
bool Window::Invalidate(bool)
{
    return redraw();
}

// Unlike Invalidate, this returns true even when there is no widget, because update reports
// nothing back.
bool Window::InvalidateRect(const Rect* rect, bool)
{
    update(rect);
    return true;
}

bool Window::KillTimer(unsigned int id)
{
    return killPeriodicMessage(id);
}

// True whether or not a widget exists; isCreated tells whether it does.
bool Window::IsWindow()
{
    return true;
}

// The device context is ignored and the fill goes straight into the window. For example, a
// colorref of 0x000000FF fills red.
void Window::FillSolidRect(void*, int x, int y, int width, int height, DWORD colorref)
{
    fillRectangle(x, y, width, height, Color::fromColorref(colorref));
}

// Both the device context and the rectangle are ignored, so the clip region stays as it was.
void Window::ExcludeClipRect(void*, int, int, int, int)
{
}

void Window::SetCursor(Cursor* cursor)
{
    setCursor(cursor);
}

void Window::registerListener(MessageListener* listener, bool atFront)
{
    m_pImpl->registerListener(listener, atFront);
}

void Window::removeListener(MessageListener* listener)
{
    m_pImpl->removeListener(listener);
}

void Window::removeAllListeners()
{
    m_pImpl->removeAllListeners();
}

void Window::getMonitorRect(Rect* rect)
{
    m_pImpl->getMonitorRect(rect);
}

void Window::setBackgroundColor(const Color& color)
{
    m_pImpl->setBackgroundColor(color);
}

void Window::setBackgroundColor(DWORD colorref)
{
    // The COLORREF is turned into a Color first; for example, 0x0000FF00 gives green.
    setBackgroundColor(Color::fromColorref(colorref));
}

}  // namespace Toolkit
