// The screen's LZF decoder against liblzf's lzf_decompress: the same bytes and the same
// verdicts for whole blocks of every kind of content, for outputs one byte short, and for
// every cut and many damaged bytes of a block; nothing written past what it produced.
#include <gtest/gtest.h>
#include <lzf.h>

#include <random>
#include <string>
#include <vector>

#include "session/screen/lzf_decoder.h"

namespace {

using Buffer = std::vector<unsigned char>;

Buffer LzfOf(const Buffer& data)
{
    Buffer out(data.size() + data.size() / 16 + 64);
    out.resize(lzf_compress(data.data(), static_cast<unsigned>(data.size()), out.data(),
                            static_cast<unsigned>(out.size())));
    return out;
}

// Both decoders into outputs of `room` bytes (and a margin) filled alike beforehand: their
// results agree, and where they produced bytes the whole outputs agree, margin included.
void ExpectSameAsLiblzf(const Buffer& block, size_t room, const std::string& what)
{
    Buffer ours(room + 64, 0xA5);
    Buffer theirs(room + 64, 0xA5);
    const size_t produced = LzfDecode(block.data(), block.size(), ours.data(), room);
    const size_t expected = block.empty() || room == 0
                                ? 0
                                : lzf_decompress(block.data(), static_cast<unsigned>(block.size()), theirs.data(),
                                                 static_cast<unsigned>(room));
    ASSERT_EQ(produced, expected) << what << ", room " << room;
    if (produced > 0) {
        ASSERT_EQ(ours, theirs) << what << ", room " << room;
    }
}

// Content of the kinds a screen stream holds: noise, runs, short repeating patterns (back
// references at distances 1 to 20), and pixels with long repeats far behind.
std::vector<std::pair<std::string, Buffer>> Contents()
{
    std::mt19937 random(44);
    std::vector<std::pair<std::string, Buffer>> contents;
    Buffer noise(70000);
    for (auto& b : noise)
        b = static_cast<unsigned char>(random());
    contents.emplace_back("noise", noise);
    contents.emplace_back("one byte", Buffer(1, 7));
    contents.emplace_back("a run", Buffer(100000, 0x33));
    for (size_t period = 2; period <= 20; ++period) {
        Buffer pattern(5000 + period);
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = static_cast<unsigned char>(i % period * 37 + period);
        contents.emplace_back("period " + std::to_string(period), pattern);
    }
    Buffer pixels;
    for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 300; ++x) {
            const bool edge = (x / 40 + row / 17) % 3 == 0;
            const unsigned value = edge ? static_cast<unsigned>(random()) : 0x00406080u + static_cast<unsigned>(row / 9);
            for (int byte = 0; byte < 4; ++byte)
                pixels.push_back(static_cast<unsigned char>(value >> (8 * byte)));
        }
    contents.emplace_back("pixels", pixels);
    return contents;
}

TEST(LzfDecoder, WholeBlocksDecodeAsLiblzfDoes)
{
    for (const auto& [name, data] : Contents()) {
        const Buffer block = LzfOf(data);
        ASSERT_FALSE(block.empty()) << name;
        Buffer decoded(data.size());
        ASSERT_EQ(LzfDecode(block.data(), block.size(), decoded.data(), decoded.size()), data.size()) << name;
        EXPECT_EQ(decoded, data) << name;
        for (size_t room : {data.size(), data.size() - 1, data.size() + 1, data.size() + 100, size_t{0}})
            ExpectSameAsLiblzf(block, room, name);
    }
}

TEST(LzfDecoder, CutAndDamagedBlocksGetLiblzfsVerdict)
{
    std::mt19937 random(4);
    for (const auto& [name, data] : Contents()) {
        Buffer block = LzfOf(data);
        const Buffer whole = block;
        // Every cut of the first and last hundreds of bytes.
        for (size_t length = 0; length <= whole.size(); ++length) {
            if (length > 300 && length + 300 < whole.size())
                continue;
            ExpectSameAsLiblzf(Buffer(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)),
                               data.size(), name + " cut at " + std::to_string(length));
        }
        // Damaged bytes: a changed control byte can make a reference reach before the
        // start, a run pass the input's end, or the output grow.
        for (int trial = 0; trial < 200; ++trial) {
            block = whole;
            const size_t at = static_cast<size_t>(random()) % block.size();
            block[at] = static_cast<unsigned char>(random());
            ExpectSameAsLiblzf(block, data.size(), name + " damaged at " + std::to_string(at));
            ExpectSameAsLiblzf(block, data.size() + 300, name + " damaged at " + std::to_string(at));
        }
    }
}

TEST(LzfDecoder, HandMadeEdgesOfTheFormat)
{
    const std::vector<std::pair<std::string, Buffer>> blocks = {
        {"reference before the start", {0x00, 'a', 0x20, 0x01}},
        {"reference right at the start", {0x00, 'a', 0x20, 0x00}},
        {"reference without its distance byte", {0x01, 'a', 'b', 0x20}},
        {"long reference without its length byte", {0x01, 'a', 'b', 0xE0}},
        {"long reference without its distance byte", {0x01, 'a', 'b', 0xE0, 0x05}},
        {"long reference of the most bytes", {0x00, 'a', 0xE0, 0xFF, 0x00}},
        {"literal run past the end", {0x05, 'a', 'b'}},
        {"the longest literal run", Buffer(33, 0x1F)},
    };
    for (const auto& [name, block] : blocks)
        for (size_t room : {size_t{1}, size_t{2}, size_t{3}, size_t{32}, size_t{263}, size_t{264}, size_t{265},
                            size_t{400}})
            ExpectSameAsLiblzf(block, room, name);
}

}  // namespace
