// V2ORIdleWindow, the inactivity warning: a child message window with the host's
// warning and two buttons, "Disconnect Now" (122), whose caption counts down the seconds
// left once a second ("Disconnect Now (59)", ...), and "Don't Disconnect" (123). When
// the count has run out the window closes itself. What the buttons do is the
// notification handler's. Window element id 0. GUI thread only.
#pragma once

#include "dialogs/v2or_interactive_message_window.h"

class V2ORIdleWindow : public V2ORInteractiveMessageWindow {
public:
    // Two buttons with the captions, no check box; the countdown runs from construction.
    // Without a half the window makes its own.
    V2ORIdleWindow(V2ORInstanceGlobalData* context, const wchar_t* title, const wchar_t* text, CString caption1,
                   CString caption2, int seconds, V2ORLayoutWindow::PlacementProperties placement,
                   V2ORInteractiveMessageWindowPrivate* impl = nullptr);
    ~V2ORIdleWindow() override;

    // The window's tick, then on every 40th tick (the first included) one second less in
    // the first button's caption, or, with none left, the window closed. True when the
    // caption changed.
    bool OnConstantTimer() override;
    // While seconds are left (shown or held back: the count runs from construction) or
    // the window, open, has yet to close; then the window's own work.
    bool NeedsConstantTimer() override;

    int SecondsLeft() const { return m_nSecondsLeft; }

    int m_nSecondsLeft;
    int m_nTickCounter = 0;
    int m_nTicksPerSecond = 40;  // of the 25 ms constant timer
};
