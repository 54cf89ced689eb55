// Which focus-outs are only this program's own keyboard grab. GDK grabs the keyboard on
// the grabbing widget's top-level X window, and the X server sends focus events as if the
// focus moved to that window while the grab lasts (modes NotifyGrab, NotifyUngrab,
// NotifyWhileGrabbed). Where the X focus rests on that top-level itself (a window manager
// of the passive model puts it there, or a program does), every grab and ungrab gives it
// a FocusOut and a FocusIn of detail NotifyNonlinear, and GDK takes each FocusOut for the
// top-level losing the focus; GTK's focus events carry no mode. A watch over the raw X
// events tells them apart.
#pragma once

#include <gtk/gtk.h>

namespace Toolkit {

// Counted, on the GUI thread: the first watch installs a filter over the display's X
// events, the last unwatch removes it (no code of a plug-in stays in GDK's lists after
// its last window).
void watchGrabFocusEvents();
void unwatchGrabFocusEvents();

// Whether the focus-out that GTK is delivering now to `widget` comes from a raw FocusOut
// on its top-level (or on GDK's focus window in it) that only the widget's own keyboard
// grab caused: of mode NotifyGrab or NotifyWhileGrabbed while this program holds the
// keyboard on the widget's window, or of mode NotifyUngrab with the X focus still within
// that top-level. A FocusOut of mode NotifyNormal, another client's grab, a grab of any
// other window of this program (a popup of the browser that embeds the plug-in in its own
// process, or a window of the browser's top-level), the embedder's XEmbed focus-out and
// the focus moving between widgets are not.
bool focusOutIsOwnGrabs(GtkWidget* widget);

}  // namespace Toolkit
