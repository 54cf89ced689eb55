/*
 * Greys pixels with fixed-point integer arithmetic. Each weight is stored as an exact integer
 * multiple of 2^-56. The products are summed in 128 bits and shifted back down, which truncates.
 * MakeGrayScalePixels applies luminance and then fade to each pixel's colour, and fade alone to
 * its alpha.
 */
#include "widgets/gray_scale.h"

#include <cstdint>

namespace V2OR {

namespace {

// The weights as exact fractions of 2^56: each double below 1 scaled by a power of two
// is an integer, so integer sums give the exact value of the double expression.
constexpr int kShift = 56;
constexpr double kScale = 72057594037927936.0;  // 2^56
constexpr uint64_t kRedWeight = static_cast<uint64_t>(0.30 * kScale);
constexpr uint64_t kGreenWeight = static_cast<uint64_t>(0.59 * kScale);
constexpr uint64_t kBlueWeight = static_cast<uint64_t>(0.11 * kScale);
constexpr uint64_t kFadeWeight = static_cast<uint64_t>(0.7 * kScale);

// Fails the build if any weight lost bits when converted to an integer, so the shifts below
// reproduce the double products exactly.
static_assert(kRedWeight * 1.0 == 0.30 * kScale && kGreenWeight * 1.0 == 0.59 * kScale &&
                  kBlueWeight * 1.0 == 0.11 * kScale && kFadeWeight * 1.0 == 0.7 * kScale,
              "the scaled weights must be exact");

}  // namespace

unsigned GrayLevel(unsigned red, unsigned green, unsigned blue)
{
    // Each weight is below 2^56 and each value below 2^32, so a product can reach about 2^88; only
    // a 128-bit sum holds all three.
    const unsigned __int128 sum = static_cast<unsigned __int128>(kRedWeight) * red +
                                  static_cast<unsigned __int128>(kGreenWeight) * green +
                                  static_cast<unsigned __int128>(kBlueWeight) * blue;
    return static_cast<unsigned>(sum >> kShift);
}

unsigned FadeLevel(unsigned value)
{
    return static_cast<unsigned>((static_cast<unsigned __int128>(kFadeWeight) * value) >> kShift);
}

void MakeGrayScalePixels(unsigned char* pixels, int width, int height, size_t rowstride, int channels)
{
    if (!pixels || (channels != 3 && channels != 4))
        return;
    for (int row = 0; row < height; ++row) {
        // Rows are stepped by rowstride rather than width x channels, so any padding at a row's
        // end is left untouched.
        unsigned char* pixel = pixels + row * rowstride;
        for (int column = 0; column < width; ++column, pixel += channels) {
            // Channel values of at most 255 give at most 177 here, so the narrowing cast loses
            // nothing.
            const unsigned char level = static_cast<unsigned char>(FadeLevel(GrayLevel(pixel[0], pixel[1], pixel[2])));
            pixel[0] = pixel[1] = pixel[2] = level;
            if (channels == 4)
                pixel[3] = static_cast<unsigned char>(FadeLevel(pixel[3]));
        }
    }
}

}  // namespace V2OR
