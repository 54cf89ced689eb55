#include "widgets/gtk/v2or_layout_window_private.h"

#include "toolkit/messages/gui_call.h"
#include "toolkit/gui_thread.h"
#include "widgets/v2or_device.h"
#include "widgets/v2or_layout_window.h"

V2ORLayoutWindowPrivate::V2ORLayoutWindowPrivate() = default;

V2ORLayoutWindowPrivate::~V2ORLayoutWindowPrivate()
{
    delete m_pDevice;
}

void V2ORLayoutWindowPrivate::init(V2ORLayoutWindow* window, void*)
{
    m_pInterface = window;
}

void V2ORLayoutWindowPrivate::SetVirtualSize(int width, int height)
{
    V2ORLayoutElementPrivate::SetVirtualSize(width, height);
}

void V2ORLayoutWindowPrivate::processMessageQueue()
{
    V2ORLayoutWindow* window = m_pInterface;
    if (!window)
        return;
    if (window->IsDeleteAfter()) {
        // Never from inside the window's own signal or timer: from the main loop, later.
        Toolkit::queueGUICall([window, alive = window->aliveToken()] {
            if (!alive.expired())
                delete window;
        });
        return;
    }
    const auto alive = window->aliveToken();
    bool redraw = false;
    if (window->ProcessMessageQueue(redraw) && redraw && !alive.expired())
        window->Redraw(true);
}

void V2ORLayoutWindowPrivate::create(int, int) {}

gboolean V2ORLayoutWindowPrivate::resizeCallback(GtkWidget*, GdkEventConfigure*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::motionCallback(GtkWidget*, GdkEventMotion*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::crossingCallback(GtkWidget*, GdkEventCrossing*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::buttonCallback(GtkWidget*, GdkEventButton*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::focusCallback(GtkWidget*, GdkEventFocus*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::keyCallback(GtkWidget*, GdkEventKey*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::drawCallback(GtkWidget*, GdkEventExpose*)
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::constantTimeoutCallback()
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::singleTimeoutCallback()
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::hoverTimeoutCallback()
{
    return FALSE;
}

gboolean V2ORLayoutWindowPrivate::destroyCallback(GtkWidget*, GdkEvent*)
{
    return FALSE;
}

void V2ORLayoutWindowPrivate::startHoverTimer() {}

void V2ORLayoutWindowPrivate::cancelHoverTimer() {}

void V2ORLayoutWindowPrivate::CreateWin(unsigned long, bool, int, int, int, int, int, int, GtkWidget* parent)
{
    m_pParentWindow = parent;
}

void V2ORLayoutWindowPrivate::StartConstantTimer(int) {}

void V2ORLayoutWindowPrivate::CancelConstantTimer() {}

void V2ORLayoutWindowPrivate::StartSingleTimer(int) {}

void V2ORLayoutWindowPrivate::CancelSingleTimer() {}

bool V2ORLayoutWindowPrivate::hasParentWindow()
{
    return m_pParentWindow;
}

GtkWidget* V2ORLayoutWindowPrivate::getParentWindow()
{
    return m_pParentWindow;
}

GtkWidget* V2ORLayoutWindowPrivate::getWindow()
{
    return m_pWindow;
}

void V2ORLayoutWindowPrivate::show()
{
    m_bShown = true;
}

void V2ORLayoutWindowPrivate::hide()
{
    m_bShown = false;
}

void V2ORLayoutWindowPrivate::disable() {}

void V2ORLayoutWindowPrivate::enable() {}

bool V2ORLayoutWindowPrivate::IsEnabled()
{
    return false;
}

void V2ORLayoutWindowPrivate::update() {}

void V2ORLayoutWindowPrivate::updateParent() {}

void V2ORLayoutWindowPrivate::setWindowPos(int, int, int, int, int) {}

bool V2ORLayoutWindowPrivate::windowToScreenCoordinates(V2OR::Point& point)
{
    return windowToScreenCoordinates(point.x, point.y);
}

bool V2ORLayoutWindowPrivate::windowToScreenCoordinates(int&, int&)
{
    return false;
}

bool V2ORLayoutWindowPrivate::windowToMonitorCoordinates(int&, int&)
{
    return false;
}

bool V2ORLayoutWindowPrivate::windowToMonitorCoordinates(V2OR::Point& point)
{
    return windowToMonitorCoordinates(point.x, point.y);
}

bool V2ORLayoutWindowPrivate::monitorToClientCoordinates(int&, int&)
{
    return false;
}

void V2ORLayoutWindowPrivate::getAbsoluteMouseCoordinates(int&, int&) {}

V2ORDevice* V2ORLayoutWindowPrivate::getDevice()
{
    return m_pDevice;
}

V2ORLayoutWindowPrivate::operator GtkWidget*()
{
    return m_pWindow;
}

void V2ORLayoutWindowPrivate::setFocus() {}

bool V2ORLayoutWindowPrivate::hasGdkWindow()
{
    return m_pWindow && gtk_widget_get_window(m_pWindow);
}

void V2ORLayoutWindowPrivate::resizeBackBuffer(int, int) {}
