// The element ids of the toolbar's windows and controls: every one of them reports to the
// toolbar handler with its id, and the handler finds them by it. The feature buttons of
// the ribbon and their quick-link icons share one id.
#pragma once

namespace ToolbarElement {

enum : unsigned {
    Toolbar = 1,  // the toolbar window itself
    Nubbin = 2,
    Close = 5,
    Pin = 6,
    Options = 7,         // opens the ribbon
    QuickLinksMenu = 11,  // the quick-link control's menu button
    QuickLinks = 13,      // the quick-link control
    Ribbon = 16,
    // Feature buttons (ribbon) and quick-link icons.
    SyncClipboard = 18,
    BlankScreen = 19,
    LockKeyboard = 20,
    Network = 22,
    Whiteboard = 23,
    LaserPointer = 25,
    CtrlAltDel = 29,
    ColorQuality = 30,
    Resolution = 31,
    FullScreen = 32,
    View = 33,
    MonitorsRibbon = 34,  // the ribbon's monitor button; its quick link is 35
    Monitors = 35,
    Magnify = 36,
    TerminalServer = 37,
    // The zoom panel.
    ZoomCombo = 50,
    ZoomAuto = 133,
    ZoomActual = 134,
    ZoomIn = 135,
    ZoomOut = 136,
    Help = 137,
    ComputerName = 138,
    FullScreenTip = 139,
};

}  // namespace ToolbarElement
