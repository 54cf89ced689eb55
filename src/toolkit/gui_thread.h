// The toolkit's one threading rule: GTK, GDK and the GLib sources of the toolkit are
// touched only on the GUI thread, the browser's main thread that MainWindow::init
// records. Worker threads reach it through toolkit messages (toolkit/messages/message.h) and
// repaint requests.
//
// Every GTK entry point of the toolkit and of the layers above (each function of a gtk/
// half that calls GTK, GDK or adds or removes a GLib source, and each GLib callback they
// install) starts with KM_ASSERT_GUI_THREAD(). In a debug build (NDEBUG undefined: the
// ASan and TSan builds that run the tests) a call on any other thread, or before
// MainWindow::init, writes the function, file and line to stderr and aborts, so a
// worker-thread slip fails the tests. Release builds check nothing.
#pragma once

namespace Toolkit {

// True on the thread recorded by MainWindow::init; false everywhere before it.
bool isGUIThread();

[[noreturn]] void guiThreadCheckFailed(const char* function, const char* file, int line);

}  // namespace Toolkit

#ifdef NDEBUG
#define KM_ASSERT_GUI_THREAD() static_cast<void>(0)
#else
#define KM_ASSERT_GUI_THREAD() \
    (::Toolkit::isGUIThread() ? static_cast<void>(0) : ::Toolkit::guiThreadCheckFailed(__PRETTY_FUNCTION__, __FILE__, __LINE__))
#endif
