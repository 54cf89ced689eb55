// The text console's font: 4,096 bytes, an 8 x 16 glyph for each of the 256 character
// codes (code page 437) in the renderer's band layout (see CTCImageRenderer). Generated
// at build time from a Debian console font.
#pragma once

const unsigned char* ConsoleGlyphTable();
