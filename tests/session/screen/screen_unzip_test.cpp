// One inflater serves the packets of a session in turn: whatever the last stream did (ended,
// failed on damaged data, cut short, grown its own output), the next one decodes alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/screen/screen_unzip.h"
#include "../support/zlib_bytes.h"

namespace {

using session_test::Zlib;

// Byte i is (i * seed + i / 7) & 0xFF, so different seeds give different contents, and a wrong or
// misplaced byte shows.
std::string SeededPattern(size_t length, unsigned seed)
{
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>((i * seed + i / 7) & 0xFF);
    return data;
}

const unsigned char* UnsignedData(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(StreamingInflaterTest, EachStreamDecodesAloneWhateverTheOneBeforeDid)
{
    const std::string first = SeededPattern(100000, 3);
    const std::string second = SeededPattern(70000, 11);
    std::string damaged = Zlib(first);
    // Two adjacent bytes in the middle are flipped; the step only demands that this stream not end
    // well.
    damaged[damaged.size() / 2] ^= 0x5A;
    damaged[damaged.size() / 2 + 1] ^= 0xA5;
    // The first 100 bytes of a good stream, which cannot reach the stream's end.
    const std::string cut = Zlib(second).substr(0, 100);

    StreamingInflater inflater;
    // Sized for the first pattern (100000), which also holds the second (70000).
    std::vector<unsigned char> out(first.size());
    struct Step {
        const char* what;
        std::string stream;
        const std::string* expected;  // null: the stream must not end well
        bool growing;
    };
    const Step steps[] = {
        {"good", Zlib(first), &first, false},
        {"damaged", damaged, nullptr, false},
        {"good after damaged", Zlib(second), &second, false},
        {"cut", cut, nullptr, true},
        {"good, grown, after cut", Zlib(first), &first, true},
        {"good after grown", Zlib(second), &second, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Growing steps let the inflater make its own output, up to first.size(); the others write
        // into out.
        ASSERT_TRUE(step.growing ? inflater.BeginGrowing(first.size()) : inflater.Begin(out.data(), out.size()));
        inflater.Feed(UnsignedData(step.stream), step.stream.size(), true);
        if (!step.expected) {
            // Either outcome passes, not ended or failed, as long as it is not a clean end.
            EXPECT_FALSE(inflater.Ended() && !inflater.Failed());
            continue;
        }
        EXPECT_TRUE(inflater.Ended());
        ASSERT_EQ(inflater.Produced(), step.expected->size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflater.Output()), inflater.Produced()), *step.expected);
        // Only good streams are ended here, so the next Begin must also recover from a damaged or
        // cut one left open.
        inflater.End();
    }
}

}  // namespace
