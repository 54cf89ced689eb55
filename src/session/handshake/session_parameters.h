// The page parameters that the session reads, as its controller keeps them. The
// controller fills them on the GUI thread before it creates the session; the session's
// constructor then lays the user's stored choices (cookies) over some of them. The
// transport's parameters (host, certificates, session id, product name, brand) stay
// in the connection context.
#pragma once

#include "base/cstring.h"

struct SessionParameters {
    enum class Result { Applied, Unknown };

    // Applies one named page parameter (the name without regard to case) with the
    // page's conversions: integers as decimal text (none gives 0), NETSPEED and
    // QUALITYCTRL with their derived modes. Names the session does not keep: Unknown.
    Result Apply(const wchar_t* name, const wchar_t* value);
    // NETSPEED's text and the link mode derived from it: empty gives automatic (0);
    // a number 0 to 2 the slow link (2), 3 the fast one (1), others automatic.
    void SetNetSpeed(const CString& text);

    int m_nCommV = 0;                // commv: the session protocol version, 1 to 4
    CString m_strMsgVersion;         // msgversion: the handshake's message-version line
    int m_nSupportsOptions = 0;      // supportsoptions: the handshake sends option lines
    CString m_strCopyright;          // COPYRIGHT: a banner line of the dialog log
    CString m_strNetSpeed;           // NETSPEED
    int m_nLinkMode = 0;             // 0 automatic, 1 fast, 2 slow
    CString m_strQualityCtrl;        // QUALITYCTRL
    int m_nQualityMode = 0;          // 0 automatic, 1 low, 2 high, 3 medium, 4 dial-up
    CString m_strScreenRes;          // SCREENRES: "<width>x<height>"
    CString m_strScreenBits;         // SCREENBITS: "<depth> bits"
    int m_nConnDlgAutoClose = 0;     // DORAVIVCONNDLGAUTOCLOSE
    int m_bFullScreenPopup = 0;      // FULLSCREENPOPUP
    int m_nPrinting = 0;             // printing
    CString m_strMachine;            // machine: the host computer's name
    int m_nIs9x = 0;                 // is9x: 1 when the host is a Windows 9x system
    int m_nAutoPan = 0;              // autopan
    int m_bFxferEnabled = 0;         // FxferEnabled
    int m_bInactiveGrey = 0;         // TrackClientFocus: grey picture while unfocused
};
