// Pixel runs written block-wise: every width and every run length around the blocks'
// sizes gives the pixel repeated exactly, and nothing beside the run is touched.
#include <gtest/gtest.h>

#include <vector>

#include "session/screen/pattern_fill.h"

namespace {

TEST(PatternFill, RunsOfEveryWidthAndLengthAreExact)
{
    const unsigned char pixel[4] = {0x11, 0x22, 0x33, 0x44};
    for (size_t width = 1; width <= 4; ++width)
        for (size_t count = 0; count <= 70; ++count) {
            std::vector<unsigned char> memory(width * count + 8, 0xEE);
            FillPixels(memory.data() + 4, pixel, width, count);
            for (size_t i = 0; i < memory.size(); ++i) {
                const bool inside = i >= 4 && i < 4 + width * count;
                const unsigned char expected = inside ? pixel[(i - 4) % width] : 0xEE;
                ASSERT_EQ(memory[i], expected) << "width " << width << " count " << count << " byte " << i;
            }
        }
}

}  // namespace
