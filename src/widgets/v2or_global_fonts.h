// The ten fonts that every widget uses, shared by all UI contexts. They are built by the
// library's static initialisers as Pango descriptions (no GTK call: the library is loaded
// before the GUI thread is known) and destroyed when it is unloaded.
#pragma once

#include "widgets/v2or_font.h"

extern V2ORFont gG2Font;          // 12 px regular
extern V2ORFont gG2BoldFont;      // 12 px bold
extern V2ORFont gG2Font13;        // 13 px regular
extern V2ORFont gG2Font14;        // 14 px regular
extern V2ORFont gG2BoldFont13;    // 13 px bold
extern V2ORFont gG2Font16;        // 16 px regular
extern V2ORFont gG2BoldFont16;    // 16 px bold
extern V2ORFont gG2BoldFont18;    // 18 px bold
extern V2ORFont gG2Font26;        // 26 px regular
extern V2ORFont gG2MenuItemFont;  // 16 px regular
