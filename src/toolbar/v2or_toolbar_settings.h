// V2ORToolbarSettings: the toolbar handler's state record: which quick links show, what
// the host offered and allowed, the toggle states, network speed, zoom and colour
// options. The handler owns exactly one; every rebuild of the toolbar reads it, so a
// state set in one display mode survives the switch to the other. Copied member by
// member, never serialised. GUI thread (the full-screen flag has a copy that any thread
// reads: ToolbarSettingsHolder).
#pragma once

class V2ORToolbarSettings {
public:
    V2ORToolbarSettings() = default;
    V2ORToolbarSettings(const V2ORToolbarSettings&) = default;
    V2ORToolbarSettings& operator=(const V2ORToolbarSettings&) = default;
    virtual ~V2ORToolbarSettings();

    // Quick links shown (the quick-link DWORD's bit in brackets, quick_links_dword.h).
    bool m_bQLConnectDrives = false;   // (0, read only)
    bool m_bQLSyncClipboard = false;   // (1)
    bool m_bQLBlankScreen = false;     // (2)
    bool m_bQLLockKeyboard = false;    // (3)
    bool m_bQLConnectPrinter = false;  // (none)
    bool m_bQLNetwork = false;         // (5) the network-speed panel
    bool m_bQLWhiteboard = false;      // (6)
    bool m_bQLChat = false;            // (none)
    bool m_bQLLaserPointer = false;    // (8)
    bool m_bQLSound = false;           // (none)
    bool m_bQLCtrlAltDel = true;       // (10)
    bool m_bQLColorQuality = true;     // (11) the colour-quality panel
    bool m_bQLResolution = false;      // (12) the resolution panel
    bool m_bQLFullScreen = false;      // (13)
    bool m_bQLView = false;            // (14) the zoom panel
    bool m_bQLMagnify = false;         // (15)
    bool m_bQLMonitors = true;         // (16) the monitor choice
    bool m_bQLTerminalServer = false;  // (17) the terminal-server choice

    // Element i-1: the host announced on-the-fly item i (1 clipboard sync, 2 blank
    // screen, 3 lock keyboard are handled).
    bool m_bOnTheFlyOffered[5] = {};
    // Element k-1: the host granted permission kind k (1 resolution change, 2 whiteboard,
    // 3 laser pointer, 5 connect drives are handled).
    bool m_bPermissionGranted[6] = {};
    // Element i-1: the host's last announcement of item i let the user change it.
    bool m_bOnTheFlyChangeable[5] = {};
    // On or off: items 1 clipboard sync, 2 blank screen, 3 lock keyboard, 4 connect printer.
    bool m_bOnTheFlyState[4] = {};

    int m_nNetworkSpeed = 2;  // 0 slow, 1 fast, 2 automatic
    bool m_bWhiteboard = false;
    bool m_bChat = false;  // chat requested
    bool m_bLaserPointer = false;
    bool m_bFullScreen = false;  // the toolbar is in full-screen mode
    bool m_bMagnifier = false;
    bool m_bAutoColorQuality = true;
    int m_nReserved1 = 80;  // the reserved fields are read by nothing
    int m_nReserved2 = 32;
    bool m_bInactiveGrey = false;  // greyscale when inactive (box 132)
    int m_nReserved3 = 0;
    bool m_bReserved4 = false;
    bool m_bAutoZoom = true;  // scale to fit (button 133)
    int m_nZoom = 0;          // percent; 0 until a zoom is known
};
