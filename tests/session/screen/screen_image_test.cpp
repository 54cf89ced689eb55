// Screen information and screen images: the packets fed as RCTL frames to a task with a
// screen renderer on a recording canvas; the format check and the decompressors directly.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "../support/screen_fixture.h"
#include "session/screen/screen_format.h"

namespace {

using namespace session_test;

Bytes Pixels(size_t n, unsigned seed)
{
    Bytes out(n, '\0');
    // The bytes follow a seeded linear pattern, so different seeds give different pictures.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(i * 37 + seed * 11 + 1);
    return out;
}

// An 8-bit format with the full table that biClrUsed 0 implies.
Bytes Header8(int width, int height)
{
    // 40 header bytes plus 256 four-byte entries put the pixels at 1064.
    return HeaderBytes(FormatHeader(width, height, 8, kBiRgb, 0, std::vector<uint32_t>(256, Entry(1, 2, 3))));
}

Bytes Header32(int width, int height)
{
    return HeaderBytes(FormatHeader(width, height, 32));
}

TEST(CheckBitmapTest, AcceptsTheFormatsTheRendererShowsAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        unsigned long length;  // 0: the header's own
        // Nonzero makes the pixel bytes after the header and table count toward the length.
        int withPixels;
        int expected;
    };
    const std::vector<uint32_t> masks = {0x7C00, 0x03E0, 0x001F};
    // 4 x 2 x 32 is 32 pixel bytes; 3 x 2 at 15 bits is 2 bytes a pixel, 6 padded to 8 a row, 16
    // in all, after 40 header and 12 mask bytes; 16384 x 4096 x 4 bytes is 256 MiB and passes,
    // while four times the height, 1 GiB, fails.
    const Case cases[] = {
        {"BI_RGB 32", FormatHeader(4, 2, 32), 0, 0, 1},
        {"BI_RGB 32 with its 32 pixel bytes", FormatHeader(4, 2, 32), 40 + 32, 1, 1},
        {"BI_RGB 32 a pixel byte short", FormatHeader(4, 2, 32), 40 + 31, 1, 0},
        {"BI_RGB 15", FormatHeader(4, 2, 15), 0, 0, 0},
        {"BI_BITFIELDS 15 (2 bytes a pixel)", FormatHeader(3, 2, 15, kBiBitfields, 0, masks), 52 + 16, 1, 1},
        {"BI_BITFIELDS 15 short", FormatHeader(3, 2, 15, kBiBitfields, 0, masks), 52 + 15, 1, 0},
        {"BI_BITFIELDS 24", FormatHeader(4, 2, 24, kBiBitfields, 0, masks), 0, 0, 0},
        {"compression 1", FormatHeader(4, 2, 8, 1), 0, 0, 0},
        {"8 bits without its table", FormatHeader(4, 2, 8), 0, 0, 0},
        {"4 bits with its 16 entries", FormatHeader(5, 1, 4, kBiRgb, 0, std::vector<uint32_t>(16)), 0, 0, 1},
        {"biClrUsed beyond the data", FormatHeader(4, 2, 8, kBiRgb, 0xFFFFFFFF), 0, 0, 0},
        {"width 0", FormatHeader(0, 2, 32), 0, 0, 0},
        {"width 16385", FormatHeader(16385, 2, 32), 0, 0, 0},
        {"height -1 (rows top first)", FormatHeader(4, -1, 32), 0, 0, 0},
        {"16384 x 16384 x 32 is 1 GiB", FormatHeader(16384, 16384, 32), 0, 0, 0},
        {"16384 x 4096 x 32 is 256 MiB", FormatHeader(16384, 4096, 32), 0, 0, 1},
        {"shorter than 40 bytes", FormatHeader(4, 2, 32), 39, 0, 0},
    };
    for (const Case& c : cases) {
        // A zero length falls back to the header's own size.
        const unsigned long length = c.length ? c.length : static_cast<unsigned long>(c.header.size());
        std::vector<uint8_t> data(c.header);
        // The buffer is zero-padded up to length, and a length below the header keeps the whole
        // header but reports fewer bytes.
        data.resize(std::max<size_t>(data.size(), length));
        EXPECT_EQ(CheckBitmap(data.data(), length, c.withPixels), c.expected) << c.name;
    }
    std::vector<uint8_t> header = FormatHeader(4, 2, 32);
    // biBitCount is the two-byte field at offset 14 of the header.
    EXPECT_EQ(to_int(header.data(), 2, 14), 32);
}

TEST(ScreenUnzipTest, ACutZlibStreamYieldsItsPrefixAndACutLzfBlockNothing)
{
    const Bytes data = Pixels(20000, 3);
    Bytes packed = Zlib(data, 1);
    std::vector<unsigned char> out(data.size());
    auto* in = reinterpret_cast<unsigned char*>(packed.data());
    const int whole = CRCTask::Unzip(in, out.data(), static_cast<int>(packed.size()), static_cast<int>(out.size()));
    EXPECT_EQ(whole, 20000);
    EXPECT_EQ(Bytes(out.begin(), out.end()), data);
    // Half the zlib stream still inflates a nonempty prefix that matches the data.
    const int part = CRCTask::Unzip(in, out.data(), static_cast<int>(packed.size() / 2), static_cast<int>(out.size()));
    EXPECT_GT(part, 0);
    EXPECT_LT(part, 20000);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + part), data.substr(0, part));

    Bytes lzf = Lzf(data);
    auto* lin = reinterpret_cast<unsigned char*>(lzf.data());
    EXPECT_EQ(CRCTask::LZFUnzip(lin, out.data(), static_cast<int>(lzf.size()), static_cast<int>(out.size())), 20000);
    // LZF yields nothing for a block one byte short, or for an output one byte too small.
    EXPECT_EQ(CRCTask::LZFUnzip(lin, out.data(), static_cast<int>(lzf.size() - 1), static_cast<int>(out.size())), 0);
    EXPECT_EQ(CRCTask::LZFUnzip(lin, out.data(), static_cast<int>(lzf.size()), 19999), 0);
}

class ScreenImageTest : public ScreenTaskTest {};

TEST_F(ScreenImageTest, ScreenInfoTakesItsExactLengthAndTheLowByteOfEachDepth)
{
    // nDepths 2, nModes 3: 32 + 4 x (2 + 6) = 64 bytes.
    auto info = [](size_t extra) {
        // The second depth entry 10 01 00 00 has 0x10 = 16 as its low byte; the three modes follow
        // as width and height pairs, 800 x 600, 1024 x 768 and 4 x 2.
        Bytes body = U32(0) + U32(0) + U32(16) + U32(0) + U32(2) + U32(3) + U32(32) + Bytes("\x10\x01\x00\x00", 4) +
                     U32(800) + U32(600) + U32(1024) + U32(768) + U32(4) + U32(2);
        return PacketOf(kPacketSCREENINFO, body + Bytes(extra, '\0'));
    };
    struct Case {
        const char* name;
        Bytes packet;
        size_t errors;
    };
    // One byte short and one byte over are both errors; only the exact 64 bytes parse.
    const Case cases[] = {{"63 bytes", info(0).substr(0, 63), 1}, {"65 bytes", info(1), 1}, {"64 bytes", info(0), 0}};
    for (const Case& c : cases) {
        MakeTask(3, false, true);
        controller.ClearLines();
        Bytes packet = c.packet;
        // The length at offset 4 is rewritten so each packet frames itself, leaving the body's
        // size as the only fault.
        packet.replace(4, 4, U32(static_cast<DWORD>(packet.size())));
        Feed(packet);
        EXPECT_EQ(ProtocolErrors(), c.errors) << c.name;
    }
    // The current depth 16 is the second entry (16 1 0 0); no image yet, so mode 0.
    EXPECT_EQ(Screen().depths, (std::vector<unsigned char>{32, 16}));
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}), (std::vector<std::string>{"UpdateToolbar 0 1"}));

    // With a 4x2 image the mode of that size is found.
    Feed(ZlibInit(Header32(4, 2) + Pixels(32, 1)));
    // The 4 x 2 image matches the third mode, index 2.
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).back(), "UpdateToolbar 2 1");
}

// The toolbar's copy of the host's lists: whole, in the host's order, the modes as widths
// and heights; taken under their lock while the session's thread replaces them (the
// thread checker sees the hand-over).
TEST_F(ScreenImageTest, TheHostsListsAreCopiedWholeWhileNewOnesArrive)
{
    // n modes of 100 n + i by 10 n + i, two depths, the current one 16.
    auto info = [](DWORD n) {
        // After the six leading DWORDs come the two depths, 32 and 16, then the mode pairs.
        Bytes body = U32(0) + U32(0) + U32(16) + U32(0) + U32(2) + U32(n) + U32(32) + U32(16);
        for (DWORD i = 0; i < n; ++i)
            body += U32(100 * n + i) + U32(10 * n + i);
        return PacketOf(kPacketSCREENINFO, body);
    };
    MakeTask(3);
    EXPECT_TRUE(task->GetHostScreenLists().widths.empty());
    Feed(info(2));
    const HostScreenLists first = task->GetHostScreenLists();
    EXPECT_EQ(first.widths, (std::vector<uint32_t>{200, 201}));
    EXPECT_EQ(first.heights, (std::vector<uint32_t>{20, 21}));
    EXPECT_EQ(first.depths, (std::vector<uint32_t>{32, 16}));
    EXPECT_EQ(first.currentDepth, 16);

    // The session thread replaces the lists with 1 to 7 modes while this thread copies them.
    std::thread session([&] {
        for (DWORD round = 0; round < 300; ++round)
            Feed(info(1 + round % 7));
    });
    for (int read = 0; read < 300; ++read) {
        const HostScreenLists lists = task->GetHostScreenLists();
        const auto n = static_cast<uint32_t>(lists.widths.size());
        // Equal sizes and a last pair of 100n + n - 1 by 10n + n - 1 show each copy came whole
        // from one packet.
        ASSERT_EQ(lists.heights.size(), n);
        ASSERT_GE(n, 1u);
        EXPECT_EQ(lists.widths.back(), 100 * n + n - 1);
        EXPECT_EQ(lists.heights.back(), 10 * n + n - 1);
    }
    session.join();
}

TEST_F(ScreenImageTest, AZlibInitPlacesItsPixelsAndKeepsThePictureWhileTheFormatStays)
{
    MakeTask(3, false, true);
    // 8 bits, biClrUsed 0: 1024 bytes of colour table, the pixels from offset 1064.
    const Bytes first = Pixels(8, 1);
    const Bytes inflated = Header8(4, 2) + first;
    // 1064 bytes of header and table plus 4 x 2 one-byte pixels.
    ASSERT_EQ(inflated.size(), 1064u + 8);
    Feed(ZlibInit(inflated));
    EXPECT_EQ(Image(), first);
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).size(), 1u);

    // The same 4 x 2 8-bit format, with other pixels.
    Feed(ZlibInit(Header8(4, 2) + Pixels(8, 2)));
    EXPECT_EQ(Image(), first) << "an unchanged format keeps the picture";
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).size(), 1u) << "and sends no toolbar update";

    // Doubling the width changes the format, so the new pixels replace the image and the toolbar
    // is updated again.
    Feed(ZlibInit(Header8(8, 2) + Pixels(16, 3)));
    EXPECT_EQ(Image(), Pixels(16, 3));
    EXPECT_EQ(controller.Lines({"UpdateToolbar"}).size(), 2u);
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(ScreenImageTest, BrokenScreenInitsEndTheSession)
{
    struct Case {
        const char* name;
        int version;
        Bytes packet;
    };
    const Bytes header32 = Header32(4, 2);
    Bytes shortLzf = LzfInit(header32.substr(0, 30), 1);
    Bytes csizePast = ZlibInit(header32 + Pixels(32, 1));
    // csize becomes the whole packet's length, more than the bytes that follow it.
    csizePast.replace(8, 4, U32(static_cast<DWORD>(csizePast.size())));
    Bytes hugeUsize = ZlibInit(header32 + Pixels(32, 1));
    hugeUsize.replace(12, 4, U32(0xFFFFFFFF));
    Bytes lzfHugeUsize = LzfInit(header32, 1);
    lzfHugeUsize.replace(12, 4, U32(0xFFFFFFFF));
    Bytes wrongUsize = ZlibInit(header32 + Pixels(32, 1));
    // A usize of 40 is below the 72 bytes that inflate.
    wrongUsize.replace(12, 4, U32(40));
    // 33 pixel bytes are one more than 4 x 2 x 4; the 'not zlib' body gives csize 8 and usize 72
    // but eight plain bytes; the last body is only two DWORDs.
    const Case cases[] = {
        {"surplus pixel bytes", 3, ZlibInit(header32 + Pixels(33, 1))},
        {"an LZF init under 40 bytes", 4, shortLzf},
        {"csize past the packet", 3, csizePast},
        {"usize 0xFFFFFFFF", 3, hugeUsize},
        {"usize 0xFFFFFFFF (LZF)", 4, lzfHugeUsize},
        {"usize below what inflates", 3, wrongUsize},
        {"width 0", 3, ZlibInit(Header32(0, 2))},
        {"width 16385", 3, ZlibInit(Header32(16385, 1))},
        {"a 24-bit BI_BITFIELDS format", 4, LzfInit(HeaderBytes(FormatHeader(4, 2, 24, kBiBitfields, 0, {1, 2, 4})), 1)},
        {"not zlib", 3, PacketOf(kPacketSCREENINIT, U32(8) + U32(72) + "notzlib!")},
        {"shorter than its fixed part", 4, PacketOf(kPacketSCREENINIT, U32(0) + U32(0))},
    };
    for (const Case& c : cases) {
        // A fresh task for every case, so a null bits shows the broken init left no image.
        MakeTask(c.version);
        controller.ClearLines();
        Feed(c.packet);
        EXPECT_EQ(ProtocolErrors(), 1u) << c.name;
        EXPECT_EQ(Screen().bits, nullptr) << c.name;
    }
}

TEST_F(ScreenImageTest, AnLzfInitWithClearZeroFillsAndWithoutKeepsThePicture)
{
    MakeTask(4, true, true);
    // Clear 0 on a task with no image still builds one, zero-filled, with 40 header bytes plus 32
    // pixel bytes.
    Feed(LzfInit(Header32(4, 2), 0));
    ASSERT_NE(Screen().bits, nullptr);
    EXPECT_EQ(Image(), Bytes(32, '\0'));
    EXPECT_EQ(Screen().screenBufferSize, 40u + 32);
    // Fill the image with a delta: both rows {7, 4, pixel}.
    const Bytes pixel("\x11\x22\x33\x44", 4);
    // Both rows are {7, 4, pixel}, filling all eight pixels.
    Feed(RawDelta(0, 0, 4, 2, Bytes("\x07\x04", 2) + pixel + Bytes("\x07\x04", 2) + pixel));
    Bytes filled;
    for (int i = 0; i < 8; ++i)
        filled += pixel;
    ASSERT_EQ(Image(), filled);
    // A second one: the back buffer keeps the first picture.
    const Bytes other("\x55\x66\x77\x00", 4);
    Feed(RawDelta(0, 0, 4, 2, Bytes("\x07\x04", 2) + other + Bytes("\x07\x04", 2) + other));
    // The back buffer holds the pixels the second delta replaced.
    EXPECT_EQ(Back(), filled);
    const Bytes painted = Image();

    Feed(LzfInit(Header32(4, 2), 0));
    EXPECT_EQ(Image(), painted) << "same format, no clear: the picture stays";
    EXPECT_EQ(Back(), Bytes(32, '\0')) << "every init leaves a zero back buffer";
    Feed(LzfInit(Header32(4, 2), 0, false));
    EXPECT_EQ(Image(), painted);
    Feed(LzfInit(Header32(4, 2), 1));
    EXPECT_EQ(Image(), Bytes(32, '\0')) << "clear 1 builds a new, zero-filled image";
    EXPECT_EQ(ProtocolErrors(), 0u);
}

}  // namespace
