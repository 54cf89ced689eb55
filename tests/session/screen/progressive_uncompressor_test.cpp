// The progressive channel's decompressor against the libraries' whole-buffer
// decompressors: the same bytes however the compressed stream is split, the LZF
// history sliding by half, and payloads that cannot decode.
#include <gtest/gtest.h>
#include <lzf.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "session/screen/progressive_uncompressor.h"

namespace {

using Bytes = std::string;

Bytes LzfOf(const Bytes& data)
{
    // The output bound leaves room for incompressible input; lzf_compress returns 0 when its
    // output does not fit, which the test's empty check catches.
    Bytes out(data.size() + data.size() / 16 + 64, '\0');
    out.resize(lzf_compress(data.data(), static_cast<unsigned>(data.size()), out.data(),
                            static_cast<unsigned>(out.size())));
    return out;
}

Bytes LzfDecoded(const Bytes& packed, size_t size)
{
    Bytes out(size, '\0');
    // lzf_decompress returns the count of bytes written, or 0 on failure, so a failed decode
    // shrinks the result and fails the equality checks that follow.
    out.resize(lzf_decompress(packed.data(), static_cast<unsigned>(packed.size()), out.data(),
                              static_cast<unsigned>(out.size())));
    return out;
}

Bytes ZlibOf(const Bytes& data)
{
    // compressBound gives the worst-case size; compress2 at level 6 then overwrites size with the
    // bytes it produced, and the buffer is cut to that.
    uLongf size = compressBound(data.size());
    Bytes out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
    out.resize(size);
    return out;
}

Bytes ZlibDecoded(const Bytes& packed, size_t size)
{
    Bytes out(size, '\0');
    // uncompress reads produced as the output capacity and writes back the length it inflated.
    uLongf produced = size;
    uncompress(reinterpret_cast<Bytef*>(out.data()), &produced, reinterpret_cast<const Bytef*>(packed.data()),
               packed.size());
    out.resize(produced);
    return out;
}

// Pushes the pieces one after the other, taking the decoded bytes after each; *failed
// when the decompressor reported undecodable data.
Bytes Stream(CRCProgressiveUncompressor& u, int type, const Bytes& packed, const std::vector<size_t>& cuts,
             bool* failed = nullptr)
{
    // Init runs at the start of every stream, so one decompressor is reused across streams and
    // types and must drop whatever the previous stream left.
    EXPECT_TRUE(u.Init(type));
    Bytes out;
    unsigned char chunk[CRCProgressiveUncompressor::kOutputCapacity];
    size_t from = 0;
    // The payload's end is appended so the last piece runs from the final cut to the end; with no
    // cuts the whole payload goes in one push.
    std::vector<size_t> ends = cuts;
    ends.push_back(packed.size());
    for (size_t end : ends) {
        EXPECT_TRUE(u.PushData(reinterpret_cast<const unsigned char*>(packed.data()), from, end - from));
        from = end;
        // Readable is drained to zero after every push: a positive count means bytes can be taken,
        // a negative one that the data cannot decode, which ends the stream with what was decoded
        // so far.
        for (int readable; (readable = u.Readable()) != 0;) {
            if (readable < 0) {
                if (failed)
                    *failed = true;
                return out;
            }
            // GetData is offered the whole chunk and the loop appends however many bytes it
            // reports.
            const size_t n = u.GetData(chunk, 0, sizeof chunk);
            out.append(reinterpret_cast<const char*>(chunk), n);
        }
    }
    return out;
}

std::vector<size_t> EveryByte(size_t size)
{
    std::vector<size_t> cuts;
    // Cuts at 1 to size - 1 give size pieces of one byte each; a size of 0 or 1 gives no cuts.
    for (size_t i = 1; i < size; ++i)
        cuts.push_back(i);
    return cuts;
}

// Buffers that exercise the token format: incompressible bytes (literal runs),
// screen-like rows with long repeats (back-references with the length byte), more than
// 64 KiB (the history slides), and one that ends in a back-reference.
std::vector<Bytes> Samples()
{
    // A fixed seed keeps the samples identical on every run.
    std::mt19937 random(35);
    auto noise = [&](size_t n) {
        Bytes b(n, '\0');
        for (char& c : b)
            c = static_cast<char>(random());
        return b;
    };
    Bytes rows;
    for (int row = 0; row < 40; ++row)
        rows += Bytes(300, static_cast<char>('a' + row % 3)) + noise(20) + Bytes(500, '\x01');
    Bytes large;
    // Each round adds noise, a run of up to 399 copies of one random byte, and up to 299 bytes
    // copied from the middle of what is built so far, so repeats reach back across the growing
    // buffer; it stops past 150 KiB.
    while (large.size() < 150 * 1024)
        large += noise(1 + random() % 64) + Bytes(random() % 400, static_cast<char>(random())) +
                 large.substr(large.size() / 2, std::min<size_t>(large.size() / 2, random() % 300));
    // The last sample ends in 1000 'z' bytes, which LZF encodes as back-references up to the end.
    return {noise(700), rows, large, noise(100) + Bytes(1000, 'z')};
}

TEST(ProgressiveUncompressorTest, StreamingLzfEqualsLiblzfHoweverTheInputIsSplit)
{
    CRCProgressiveUncompressor u;
    std::mt19937 random(1);
    for (const Bytes& data : Samples()) {
        const Bytes packed = LzfOf(data);
        ASSERT_FALSE(packed.empty());
        // liblzf's own decode is the reference, and it must first reproduce the input.
        const Bytes expected = LzfDecoded(packed, data.size());
        ASSERT_EQ(expected, data);
        EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed, {}), expected);
        EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed, EveryByte(packed.size())), expected)
            << "one byte at a time";
        // Payloads under 4 KiB are split once at every position; larger ones get one set of cuts
        // with random gaps of 1 to 5840 bytes from a random start.
        if (packed.size() < 4096) {
            for (size_t cut = 1; cut < packed.size(); ++cut)
                ASSERT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed, {cut}), expected) << "split at " << cut;
        } else {
            std::vector<size_t> cuts;
            for (size_t at = random() % 5840; at < packed.size(); at += 1 + random() % 5840)
                cuts.push_back(at);
            EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed, cuts), expected) << "random frames";
        }
    }
}

TEST(ProgressiveUncompressorTest, TheLzfHistorySlidesDownByHalfBeforeALongReference)
{
    // Literal runs of 32 bytes up to a history of 32700, then a reference of 264 bytes.
    Bytes data;
    Bytes packed;
    std::mt19937 random(2);
    while (data.size() < 32700) {
        const size_t n = std::min<size_t>(32, 32700 - data.size());
        Bytes run(n, '\0');
        for (char& c : run)
            c = static_cast<char>(random());
        // In LZF a control byte below 32 is a literal run of that value plus one bytes, so 31
        // precedes each full 32-byte run.
        packed += static_cast<char>(n - 1) + run;
        data += run;
    }
    const unsigned distance = 100;
    // A back-reference: length field 7 in the top three bits asks for an extra length byte, and
    // the low five bits hold the high part of distance minus one, 0 here.
    packed += static_cast<char>(7 << 5 | (distance - 1) >> 8);
    // The reference length is 7 plus this byte plus 2, so 255 gives 264.
    packed += static_cast<char>(264 - 9);
    // The low byte of distance minus one, 99.
    packed += static_cast<char>((distance - 1) & 0xFF);
    // Bytes are copied one at a time from 100 back, so the expected data follows a reference that
    // overlaps its own output.
    for (int i = 0; i < 264; ++i)
        data += data[data.size() - distance];
    ASSERT_EQ(LzfDecoded(packed, data.size()), data);

    CRCProgressiveUncompressor u;
    // The reference token is the payload's last 3 bytes.
    const size_t referenceAt = packed.size() - 3;
    // Stopping before the reference leaves exactly the 32700 literal bytes in the history.
    EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed.substr(0, referenceAt), {}), data.substr(0, 32700));
    EXPECT_EQ(u.HistoryLength(), 32700u);
    // The same literals are streamed again and the reference is pushed on its own after them.
    EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kLzf, packed, {referenceAt}), data);
    // 16316 is 32700 less 16384, the lower half that was dropped.
    EXPECT_EQ(u.HistoryLength(), 16316u + 264u) << "16316 once the upper half moved down, then the reference";
}

TEST(ProgressiveUncompressorTest, StreamingZlibEqualsUncompressHoweverTheInputIsSplit)
{
    CRCProgressiveUncompressor u;
    std::mt19937 random(3);
    for (const Bytes& data : Samples()) {
        const Bytes packed = ZlibOf(data);
        const Bytes expected = ZlibDecoded(packed, data.size());
        ASSERT_EQ(expected, data);
        EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kZlib, packed, EveryByte(packed.size())), expected);
        std::vector<size_t> cuts;
        // Cuts every 1 to 1000 bytes from a random start.
        for (size_t at = random() % 1000; at < packed.size(); at += 1 + random() % 1000)
            cuts.push_back(at);
        EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kZlib, packed, cuts), expected);
        // kRaw hands its input back unchanged, so the plain data is streamed with the same cuts.
        EXPECT_EQ(Stream(u, CRCProgressiveUncompressor::kRaw, data, cuts), data);
    }
}

TEST(ProgressiveUncompressorTest, PayloadsThatCannotDecodeAreReported)
{
    CRCProgressiveUncompressor u;
    struct Case {
        const char* name;
        int type;
        Bytes packed;
    };
    // In LZF terms, 0x02 is a three-byte literal run and 0x40 0x03 then asks for 4 bytes from 4
    // back with only 3 in the history, while 0x20 0x00 asks for 3 bytes from 1 back with none;
    // four 0xFF bytes fail zlib's header check, and after a valid header 0x07 opens a final block
    // of deflate's reserved type.
    const Case cases[] = {
        {"an LZF reference before the history", CRCProgressiveUncompressor::kLzf, Bytes("\x02" "abc" "\x40\x03", 6)},
        {"an LZF reference at the very start", CRCProgressiveUncompressor::kLzf, Bytes("\x20\x00", 2)},
        {"a zlib header that is none", CRCProgressiveUncompressor::kZlib, Bytes("\xff\xff\xff\xff", 4)},
        {"a damaged zlib stream", CRCProgressiveUncompressor::kZlib, Bytes("\x78\x9c\x07\x00", 4)},
    };
    for (const Case& c : cases) {
        bool failed = false;
        Stream(u, c.type, c.packed, {}, &failed);
        EXPECT_TRUE(failed) << c.name;
    }
    // An unknown type makes Init fail, and Readable then reports -1.
    EXPECT_FALSE(u.Init(3));
    EXPECT_EQ(u.Readable(), -1);
}

}  // namespace
