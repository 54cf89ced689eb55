// Pixel runs and literal runs written block-wise: every width and every run length around
// the blocks' sizes gives the pixel repeated (the bytes copied) exactly, and nothing beside
// the run is touched.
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

TEST(PatternFill, CopiedRunsOfEveryLengthAreExact)
{
    std::vector<unsigned char> source(1100);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    for (size_t count = 0; count <= 1030; count += count < 70 ? 1 : 97) {
        std::vector<unsigned char> memory(count + 8, 0xEE);
        CopyRun(memory.data() + 4, source.data() + 3, count);
        for (size_t i = 0; i < memory.size(); ++i) {
            const bool inside = i >= 4 && i < 4 + count;
            ASSERT_EQ(memory[i], inside ? source[i - 1] : 0xEE) << "count " << count << " byte " << i;
        }
    }
}

}  // namespace
