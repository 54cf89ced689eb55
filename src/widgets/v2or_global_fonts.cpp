/*
 * Defines the ten shared fonts declared in the header, each from a size and a flag that is 1 for
 * the bold ones.
 */
#include "widgets/v2or_global_fonts.h"

// In this order.
V2ORFont gG2Font(12, 0);
V2ORFont gG2BoldFont(12, 1);
V2ORFont gG2Font13(13, 0);
V2ORFont gG2Font14(14, 0);
V2ORFont gG2BoldFont13(13, 1);
V2ORFont gG2Font16(16, 0);
V2ORFont gG2BoldFont16(16, 1);
V2ORFont gG2BoldFont18(18, 1);
V2ORFont gG2Font26(26, 0);
V2ORFont gG2MenuItemFont(16, 0);
