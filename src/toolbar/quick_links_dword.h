// The quick-link DWORD: the visibility of the toolbar's quick links as 32 bits, which the
// controller keeps between sessions (the global cookie "QuickLinks"). Bits 4, 7, 9 and
// 18-31 carry nothing; the connect-printer, chat and sound links have no bit. Bit 0 is
// read but never written; bits 6 and 8 are written only when the session supports the
// whiteboard and the laser pointer.
#pragma once

#include <span>

#include "platform/system/win_types.h"
#include "toolbar/v2or_toolbar_settings.h"

struct _tagRCDORAVIVOPTIONS;

struct QuickLinkBit {
    // When the bit is written.
    enum class Written {
        Always,
        Never,             // read only
        WithDrawMode,      // the session's DRAWMODE option (whiteboard)
        WithLaserPointer,  // the session's LASERPOINTER option
    };

    int bit;
    bool V2ORToolbarSettings::*flag;
    Written written;
    unsigned iconId;      // the quick-link icon of the toolbar; 0: none
    unsigned menuItemId;  // the entry of the quick-link menu
};

// The mapped bits, in bit order.
std::span<const QuickLinkBit> QuickLinkBits();

// Sets every flag that a mapped bit carries to that bit (set or cleared); the other
// fields of the record stay.
void QuickLinksFromDword(V2ORToolbarSettings& settings, DWORD dword);

// The DWORD of the record's quick-link flags. options: the session's (null: the session
// supports neither whiteboard nor laser pointer).
DWORD QuickLinksToDword(const V2ORToolbarSettings& settings, const _tagRCDORAVIVOPTIONS* options);
