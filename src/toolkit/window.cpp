/*
 * Destructor that drops the window from its main window's child list when it is linked to one.
 */
#include "toolkit/window.h"

#include "toolkit/main_window.h"

namespace Toolkit {

Window::~Window()
{
    if (m_pMainWindow)
        m_pMainWindow->removeWindow(this);
}

}  // namespace Toolkit
