// The event codes every element reports through IG2UIControlCommandTarget (the `event`
// of ControlEventHandler), and the fixed ids of a window's own overlaid controls. The
// element id is always the sender's m_nID, except for a window's scroll buttons, which
// report 3 and 4. The arguments a and b are 0 unless said.
#pragma once

#include <cstdint>

enum V2ORControlEvent : uint32_t {
    // Button pushed (a = its x, b = its bottom y in its window); check box about to tick
    // (a non-zero answer vetoes); combo-box entry chosen; scroll button pressed.
    ControlEventPushed = 0,
    // Button released; check box about to clear (veto as above); scroll button released.
    ControlEventReleased = 1,
    ControlEventClicked = 2,
    ControlEventOptionChanged = 3,  // sent by nothing in the library
    ControlEventWindowClosed = 4,
    ControlEventWindowOpened = 5,
    ControlEventSliderMoved = 6,     // a = position 0-100
    ControlEventSliderReleased = 7,  // a = position
    ControlEventComboChoice = 8,     // a, b = the two numbers of the chosen entry
    ControlEventComboOpened = 9,
    // 10, 11: not used.
    ControlEventMouseEnter = 12,
    ControlEventMouseLeave = 13,
    ControlEventHover = 14,  // the pointer rested 500 ms
    ControlEventNubbinDwell = 15,
    ControlEventMouseMove = 16,
    ControlEventWheel = 17,  // sent by nothing in the library
    ControlEventLButtonDown = 18,
    ControlEventLButtonUp = 19,
    ControlEventMButtonDown = 20,
    ControlEventMButtonUp = 21,
    ControlEventLButtonDblClick = 22,
    ControlEventAnimationFinished = 23,  // a = final alpha 0-255
    ControlEventTimer = 24,              // a window's one-shot timer expired
    ControlEventParentMoved = 25,        // the popup's parent window moved or was resized
    ControlEventEnterKey = 26,           // Return or keypad Enter
    ControlEventFocusIn = 27,            // not sent
    ControlEventFocusOut = 28,           // not sent
    ControlEventCtrlAlt = 29,            // Ctrl+Alt pressed in an edit
    // 30, 31: not used.
    ControlEventPopupEntered = 32,
    ControlEventPopupTimeout = 33,
    ControlEventDragMoved = 34,  // a window moved by click and drag
    ControlEventDragEnded = 35,
};

// The ids with which a window's own overlaid controls report.
inline constexpr unsigned kLeftScrollButtonID = 3;
inline constexpr unsigned kRightScrollButtonID = 4;
inline constexpr unsigned kCloseButtonID = 120;
