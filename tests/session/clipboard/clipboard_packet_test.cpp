// The clipboard's packets apart from the session: the 9x text (every character,
// surrogate pairs, the worst case of three bytes a unit), compression above 1024 bytes
// and data that does not shrink, and the host's 203 and 304 at their bounds.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "session/clipboard/clipboard_packet.h"
#include "session/channels/wire_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each UTF-16 unit goes out low byte first, as on the wire; the optional two zero bytes are the
// terminator that format 13 data carries.
Bytes Utf16(const std::u16string& text, bool terminated = true)
{
    Bytes bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<unsigned char>(unit));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    if (terminated)
        bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Lays out the 24-byte header as six little-endian words: 203, total length, carried size,
// announced uncompressed size, compressed flag and format 13. A length of 0 means 24 plus the
// data. For example, "abc" with its terminator carries 8 bytes, so the length comes to 32.
Bytes Packet203(const Bytes& data, DWORD carried, DWORD uncompressed, DWORD compressed, DWORD length = 0)
{
    Bytes packet(24);
    PutU32(packet.data(), 203);
    PutU32(packet.data() + 4, length ? length : static_cast<DWORD>(24 + data.size()));
    PutU32(packet.data() + 8, carried);
    PutU32(packet.data() + 12, uncompressed);
    PutU32(packet.data() + 16, compressed);
    PutU32(packet.data() + 20, 13);
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

// compressBound gives the worst-case output size; compress then lowers size to what it actually
// wrote, and the resize trims the rest.
Bytes Zlib(const Bytes& data)
{
    Bytes packed(compressBound(static_cast<uLong>(data.size())));
    uLongf size = static_cast<uLongf>(packed.size());
    EXPECT_EQ(compress(packed.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
    packed.resize(size);
    return packed;
}

TEST(ClipboardPacket, TextForA9xHostIsUtf8WithoutTerminator)
{
    struct Case {
        std::u16string text;
        bool terminated;
        bool converts;
        std::string utf8;
    };
    // A u16string built from a literal stops at the first zero unit, so the "ab\0cd" case holds
    // only "ab". The last three cases hold unpaired surrogates, which must fail to convert.
    const Case cases[] = {
        {u"abc", true, true, "abc"},
        {u"\u20AC\u6F22", true, true, "\xE2\x82\xAC\xE6\xBC\xA2"},  // from U+0800 up: three bytes each
        {u"\U0001F600", true, true, "\xF0\x9F\x98\x80"},
        {u"ab\0cd", true, true, "ab"},
        {u"abc", false, true, "abc"},
        {u"", true, true, ""},
        {u"x\xD800y", true, false, ""},
        {u"x\xDC00", true, false, ""},
        {u"x\xD800", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const Bytes data = Utf16(c.text, c.terminated);
        Bytes utf8;
        EXPECT_EQ(ClipboardTextToUtf8(data.data(), data.size(), utf8), c.converts);
        // The output is only compared when conversion succeeds; a failed conversion promises no
        // contents.
        if (c.converts) {
            EXPECT_EQ(utf8, Text(c.utf8));
        }
    }
    // An odd last byte is no unit.
    const Bytes odd = {'a', 0, 'b'};
    Bytes utf8;
    // Three bytes make one whole unit and a stray byte; the stray byte is ignored, and the missing
    // terminator is no error.
    EXPECT_TRUE(ClipboardTextToUtf8(odd.data(), odd.size(), utf8));
    EXPECT_EQ(utf8, Text("a"));
    // The worst case fills three bytes a unit.
    const Bytes wide = Utf16(std::u16string(5000, u'\uFFFF'));
    // U+FFFF is the largest single unit and encodes to three bytes, so 5000 units give 15000
    // bytes; the terminator adds nothing.
    EXPECT_TRUE(ClipboardTextToUtf8(wide.data(), wide.size(), utf8));
    EXPECT_EQ(utf8.size(), 15000u);
}

TEST(ClipboardPacket, DataAbove1024BytesGoesCompressedWhenItShrinks)
{
    ClipboardData exact;
    // With the terminator this is 512 units, 1024 bytes: exactly at the limit, so it stays plain.
    exact.bytes = Utf16(std::u16string(511, u'a'));  // 1024 bytes
    ASSERT_TRUE(CompressClipboardData(exact));
    EXPECT_EQ(exact.compressed, 0);
    EXPECT_EQ(exact.uncompressedSize, 1024u);
    EXPECT_EQ(exact.bytes.size(), 1024u);

    ClipboardData above;
    above.bytes = Utf16(std::u16string(512, u'a'));  // 1026 bytes
    const Bytes plain = above.bytes;
    ASSERT_TRUE(CompressClipboardData(above));
    EXPECT_EQ(above.compressed, 1);
    EXPECT_EQ(above.uncompressedSize, 1026u);
    // uncompress needs the output capacity up front, so the buffer is sized to the recorded
    // uncompressed size.
    Bytes back(1026);
    uLongf size = 1026;
    ASSERT_EQ(uncompress(back.data(), &size, above.bytes.data(), static_cast<uLong>(above.bytes.size())), Z_OK);
    EXPECT_EQ(back, plain);

    // Noise does not shrink: it goes plain rather than not at all.
    ClipboardData noise;
    // The fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i)
        noise.bytes.push_back(static_cast<unsigned char>(random()));
    const Bytes original = noise.bytes;
    ASSERT_TRUE(CompressClipboardData(noise));
    EXPECT_EQ(noise.compressed, 0);
    EXPECT_EQ(noise.bytes, original);

    unsigned char header[24];
    PutClipboardHeader(header, 203, 24 + 4000, noise);
    // The words are id, total length (24 + 4000), carried size, uncompressed size and compressed
    // flag; plain data carries its own length twice.
    const unsigned expected[] = {203, 4024, 4000, 4000, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetU32(header + 4 * i), expected[i]) << i;
}

TEST(ClipboardPacket, HostPacketsAtTheirBounds)
{
    const Bytes abc = Utf16(u"abc");
    const Bytes packed = Zlib(abc);
    struct Case {
        const char* name;
        Bytes packet;
        bool parses;
        bool applies;
    };
    // A header with no data and all sizes zero still parses and applies to empty data.
    Bytes shortest = Packet203({}, 0, 0, 0);
    Bytes cut = shortest;
    cut.pop_back();
    // One byte short of a header, with the length word made to agree, so only the size check
    // rejects it.
    PutU32(cut.data() + 4, 23);
    // The packed stream inflates to 8 bytes, so announcing 6 or 10 makes the inflated size
    // disagree.
    Bytes inflatesLonger = Packet203(packed, static_cast<DWORD>(packed.size()), 6, 1);
    Bytes inflatesShorter = Packet203(packed, static_cast<DWORD>(packed.size()), 10, 1);
    Bytes garbage = Packet203(Text("not zlib"), 8, 8, 1);
    const Case cases[] = {
        {"plain", Packet203(abc, 8, 8, 0), true, true},
        {"zlib", Packet203(packed, static_cast<DWORD>(packed.size()), 8, 1), true, true},
        {"24 bytes, size 0", shortest, true, true},
        {"23 bytes", cut, false, false},
        {"plain shorter than announced", Packet203(abc, 8, 9, 0), false, false},
        {"zlib shorter than announced", Packet203(packed, static_cast<DWORD>(packed.size()) + 1, 8, 1), false, false},
        {"carried size near 4 GiB", Packet203(abc, 0xFFFFFFF0u, 8, 1), false, false},
        {"length field beyond the bytes", Packet203(abc, 8, 8, 0, 40), false, false},
        {"zlib inflating to more", inflatesLonger, true, false},
        {"zlib inflating to less", inflatesShorter, true, false},
        {"not a zlib stream", garbage, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipboardPacket packet;
        // Parsing checks only the header against the bytes present; inflating and the size match
        // are left to ClipboardPacketData, which is why the last three cases parse but do not
        // apply.
        ASSERT_EQ(ParseClipboardPacket(c.packet.data(), c.packet.size(), packet), c.parses);
        if (!c.parses)
            continue;
        Bytes data;
        EXPECT_EQ(ClipboardPacketData(packet, data), c.applies);
        if (c.applies) {
            EXPECT_EQ(data.size(), packet.uncompressedSize);
        }
    }
}

TEST(ClipboardPacket, TheHostsWishCarriesItsLargestSize)
{
    Bytes want(12);
    PutU32(want.data(), 304);
    PutU32(want.data() + 4, 12);
    PutU32(want.data() + 8, 65536);
    DWORD largest = 0;
    EXPECT_TRUE(ParseWantClipboardPacket(want.data(), want.size(), largest));
    EXPECT_EQ(largest, 65536u);
    // A 304 needs all 12 bytes; 11 fails even when the length word agrees.
    PutU32(want.data() + 4, 11);
    EXPECT_FALSE(ParseWantClipboardPacket(want.data(), 11, largest));
}

}  // namespace
