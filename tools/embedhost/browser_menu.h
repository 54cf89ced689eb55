// The test browser's own menu, as a browser shows one over its window (a click on its
// chrome, a shortcut): a GtkMenu of this process, which takes the pointer and the keyboard
// while it is open. A plug-in that runs in the browser's process sees it as a window of
// its own process taking the keys.
#pragma once

namespace tb {

// Opens the menu at the pointer: "EMBEDHOST MENU SHOWN" once it holds the keyboard, or
// "EMBEDHOST MENU REFUSED" when it could not take it (GTK then leaves it closed). While it
// is open each key pressed on it prints "EMBEDHOST MENU KEY <name>"; its end prints
// "EMBEDHOST MENU CLOSED". Nothing when it is open already.
void OpenMenu();
// Closes the menu when it is open.
void CloseMenu();

}  // namespace tb
