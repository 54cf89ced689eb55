// The user's pointer and keys for the test browser's scripts, given through the X server's
// XTest extension, so they reach the plug-in as a user's would (through the window under
// the pointer and the focus).
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tb {

// Moves the pointer to (x, y) of the widget's window and clicks the left button. False
// (with a message) without XTest or before the widget is shown.
bool ClickAt(GtkWidget* widget, int x, int y);
// Only moves the pointer there (as a user's hand brings it over a window).
bool MoveTo(GtkWidget* widget, int x, int y);
// Presses and releases the key of each character (Shift where the keymap needs it); a
// line feed is Return. False (with a message) without XTest or for a character the
// keymap cannot type, which is left out.
bool TypeText(const std::string& text);

}  // namespace tb
