// The grey variant of an image, as disabled controls show it: every pixel becomes
// 0.7 x its luminance 0.30 R + 0.59 G + 0.11 B, and its alpha 0.7 x alpha. The weights
// are the doubles nearest to those decimals and the products and sum are exact, then
// truncated, so a neutral pixel v >= 1 has luminance v - 1 (white: 254 -> 177) and
// opaque alpha becomes 178. Pure arithmetic: any thread, no display.
#pragma once

#include <cstddef>

namespace V2OR {

// The luminance of a pixel, truncated.
unsigned GrayLevel(unsigned red, unsigned green, unsigned blue);
// 0.7 x value, truncated.
unsigned FadeLevel(unsigned value);
// Greys rows of 3-channel (RGB) or 4-channel (RGBA) pixels in place.
void MakeGrayScalePixels(unsigned char* pixels, int width, int height, size_t rowstride, int channels);

}  // namespace V2OR
