/*
 * Maps the toolbar's quick-link flags to and from the bits of a DWORD through the single table
 * kBits. Each entry gives a bit, the settings member holding its flag, when the bit is written,
 * and its icon and menu ids. Reading sets every mapped flag from its bit. Writing sets a bit only
 * when its flag is on and IsWritten allows it for the session's options.
 */
#include "toolbar/quick_links_dword.h"

#include "session/handshake/rc_options.h"

namespace {

using S = V2ORToolbarSettings;
using W = QuickLinkBit::Written;

const QuickLinkBit kBits[] = {
    {0, &S::m_bQLConnectDrives, W::Never, 0, 67},
    {1, &S::m_bQLSyncClipboard, W::Always, 18, 68},
    {2, &S::m_bQLBlankScreen, W::Always, 19, 69},
    {3, &S::m_bQLLockKeyboard, W::Always, 20, 70},
    {5, &S::m_bQLNetwork, W::Always, 22, 72},
    {6, &S::m_bQLWhiteboard, W::WithDrawMode, 23, 73},
    {8, &S::m_bQLLaserPointer, W::WithLaserPointer, 25, 75},
    {10, &S::m_bQLCtrlAltDel, W::Always, 29, 64},
    {11, &S::m_bQLColorQuality, W::Always, 30, 76},
    {12, &S::m_bQLResolution, W::Always, 31, 77},
    {13, &S::m_bQLFullScreen, W::Always, 32, 78},
    {14, &S::m_bQLView, W::Always, 33, 79},
    {15, &S::m_bQLMagnify, W::Always, 36, 80},
    {16, &S::m_bQLMonitors, W::Always, 35, 81},
    {17, &S::m_bQLTerminalServer, W::Always, 37, 60},
};

bool IsWritten(QuickLinkBit::Written written, const _tagRCDORAVIVOPTIONS* options)
{
    // Null options make both option-dependent kinds false, and Never is always false.
    switch (written) {
    case W::Always:
        return true;
    case W::Never:
        return false;
    case W::WithDrawMode:
        return options && options->DRAWMODE.load() != 0;
    case W::WithLaserPointer:
        return options && options->LASERPOINTER.load() != 0;
    }
    return false;
}

}  // namespace

std::span<const QuickLinkBit> QuickLinkBits()
{
    return kBits;
}

void QuickLinksFromDword(V2ORToolbarSettings& settings, DWORD dword)
{
    // 0x404, for example, sets m_bQLBlankScreen (bit 2) and m_bQLCtrlAltDel (bit 10) and clears
    // every other mapped flag.
    for (const QuickLinkBit& entry : kBits)
        settings.*entry.flag = (dword >> entry.bit) & 1;
}

DWORD QuickLinksToDword(const V2ORToolbarSettings& settings, const _tagRCDORAVIVOPTIONS* options)
{
    DWORD dword = 0;
    // With only m_bQLWhiteboard on, the result is 0 for null options and 0x40 when DRAWMODE is
    // nonzero.
    for (const QuickLinkBit& entry : kBits) {
        if (settings.*entry.flag && IsWritten(entry.written, options))
            dword |= DWORD{1} << entry.bit;
    }
    return dword;
}
