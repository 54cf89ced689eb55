// A broken catalogue blob leaves the catalogue empty with the reason, never a crash
// or a read past the data: a table of corruptions, then bounded random mutations
// (run under AddressSanitizer in the test build).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/catalogue/catalogue_test_support.h"
#include "base/catalogue/message_catalogue.h"
#include "base/catalogue/message_catalogue_blob.h"
#include "platform/system/winlog.h"

namespace km_test {
// The test catalogue's blob, loaded before each broken one so that a failure has real content to
// clear.
std::span<const unsigned char> TestMessageCatalogueBlob();
}

namespace {

using Bytes = std::vector<unsigned char>;
using km::CatalogueError;

const std::vector<std::string> kNames = {"de", "ZVR"};
// Block 0 holds the defaults, and an empty string in a variant block gives that message no text
// there; loaded with "de" and "ZVR", id 1 comes from the de block and id 2 from the ZVR block.
const std::vector<std::vector<std::string>> kBlocks = {{"zero", "one", "two"}, {"", "eins", ""}, {"", "", "ZVR two"}};

// Writes value little-endian, in the same byte order as PutU32, so counts in a layout can be
// corrupted in place.
void SetU32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// Offsets in the layout of kNames/kBlocks: V, "de\0ZVR\0" (7 bytes), then block 0.
constexpr size_t kBlock0 = 4 + 7;
// Block 0 is 8 header bytes (reserved field and count) plus "zero", "one" and "two" with
// terminators, 5 + 4 + 4 bytes, so block 1 starts at 11 + 21 = 32.
constexpr size_t kBlock1 = kBlock0 + 8 + 5 + 4 + 4;

// Loads blob into a catalogue that held texts before, and checks what a failure leaves.
CatalogueError LoadOverPrevious(std::span<const unsigned char> blob)
{
    km::MessageCatalogue catalogue;
    // The first load must succeed so that the broken second load has previous texts to clear.
    EXPECT_EQ(catalogue.Load(km_test::TestMessageCatalogueBlob(), L"de", L"", L""), CatalogueError::None);
    const CatalogueError error = catalogue.Load(blob, L"de", L"", L"ZVR");
    // A failure must leave nothing behind: no messages, the empty text for id 0, and no variant
    // names.
    if (error != CatalogueError::None) {
        EXPECT_EQ(catalogue.Count(), 0);
        EXPECT_STREQ(catalogue.GetRawMsg(0), L"");
        EXPECT_TRUE(catalogue.VariantNames().empty());
    }
    // Ids from -1 to Count(), one past each end, must give a non-null text whether or not the load
    // worked.
    for (int id = -1; id <= catalogue.Count(); ++id)
        EXPECT_NE(catalogue.GetRawMsg(id), nullptr);
    return error;
}

TEST(CatalogueRobustness, TheHandMadeCatalogueLoads)
{
    km::MessageCatalogue catalogue;
    ASSERT_EQ(catalogue.Load(km_test::Pack(km_test::Layout(kNames, kBlocks)), L"de", L"", L"ZVR"),
              CatalogueError::None);
    EXPECT_STREQ(catalogue.GetRawMsg(1), L"eins");
    EXPECT_STREQ(catalogue.GetRawMsg(2), L"ZVR two");
    // Guard the offsets that the corruption table relies on.
    const Bytes layout = km_test::Layout(kNames, kBlocks);
    // Byte 4 of a block header is the low byte of its message count, 3, which confirms that both
    // offsets point at block headers.
    EXPECT_EQ(layout[kBlock0 + 4], 3);
    EXPECT_EQ(layout[kBlock1 + 4], 3);
}

TEST(CatalogueRobustness, RefusesEachKindOfBrokenCatalogue)
{
    // good is the unpacked layout; cases that alter it repack it with Pack, which stores the true
    // size unless a size is given.
    const Bytes good = km_test::Layout(kNames, kBlocks);
    // The blob cases end at or below the 4-byte header, set the stored size against the stream, or
    // corrupt the layout at the block offsets before packing.
    struct Case {
        const char* what;
        // A function rather than bytes, so each case builds its blob only when the loop calls it.
        std::function<Bytes()> blob;
        CatalogueError expected;
    } cases[] = {
        {"empty blob", [] { return Bytes{}; }, CatalogueError::BlobTooShort},
        {"three bytes", [] { return Bytes{1, 0, 0}; }, CatalogueError::BlobTooShort},
        {"header only", [&] { return Bytes{static_cast<unsigned char>(good.size()), 0, 0, 0}; },
         CatalogueError::DecompressFailed},
        {"stored size 0", [&] { return km_test::Pack(good, 0); }, CatalogueError::SizeOutOfRange},
        {"stored size huge", [&] { return km_test::Pack(good, 0xFFFFFFFFu); }, CatalogueError::SizeOutOfRange},
        {"stored size one short", [&] { return km_test::Pack(good, static_cast<uint32_t>(good.size() - 1)); },
         CatalogueError::DecompressFailed},
        {"stored size one long", [&] { return km_test::Pack(good, static_cast<uint32_t>(good.size() + 1)); },
         CatalogueError::SizeMismatch},
        {"stored size past what the stream can give", [] { return Bytes{0, 0, 0, 4, 0, 'a', 0xE0, 0xFF, 0, 0xE0, 0xFF, 0}; },
         CatalogueError::SizeMismatch},
        {"stream cut short", [&] { Bytes b = km_test::Pack(good); b.resize(b.size() - 3); return b; },
         CatalogueError::DecompressFailed},
        {"variant count huge", [&] { Bytes l = good; SetU32(l, 0, 0xFFFFFFFFu); return km_test::Pack(l); },
         CatalogueError::Truncated},
        {"variant count one high", [&] { Bytes l = good; SetU32(l, 0, 3); return km_test::Pack(l); },
         CatalogueError::Truncated},
        {"message count huge", [&] { Bytes l = good; SetU32(l, kBlock0 + 4, 0x7FFFFFFFu); return km_test::Pack(l); },
         CatalogueError::Truncated},
        {"message count one high", [&] { Bytes l = good; SetU32(l, kBlock0 + 4, 4); return km_test::Pack(l); },
         CatalogueError::BadBlockHeader},  // block 0 swallows block 1's header, whose count then differs
        {"reserved field set", [&] { Bytes l = good; SetU32(l, kBlock1, 1); return km_test::Pack(l); },
         CatalogueError::BadBlockHeader},
        {"variant block count differs", [&] { Bytes l = good; SetU32(l, kBlock1 + 4, 2); return km_test::Pack(l); },
         CatalogueError::BadBlockHeader},
        {"last text unterminated", [&] { Bytes l = good; l.back() = 'x'; return km_test::Pack(l); },
         CatalogueError::Truncated},
        {"names unterminated", [] { Bytes l; km_test::PutU32(l, 1); l.push_back('d'); return km_test::Pack(l); },
         CatalogueError::Truncated},
        {"trailing byte", [&] { Bytes l = good; l.push_back(0); return km_test::Pack(l); },
         CatalogueError::TrailingData},
    };
    // LoadOverPrevious also checks the empty-on-failure state for every case.
    for (const Case& c : cases)
        EXPECT_EQ(LoadOverPrevious(c.blob()), c.expected) << c.what;
}

// The stored size is checked against the most the stream can unpack to (88 bytes a
// byte) before anything is set aside for it; a stream that really expands that far
// still unpacks.
TEST(CatalogueRobustness, TheStoredSizeIsBoundByTheStream)
{
    // One literal byte, then back references of the greatest length (264 bytes each).
    Bytes stream = {0, 'a'};
    // Each reference takes 3 bytes, so the stream is 2 + 3000 = 3002 bytes and unpacks to 1 + 264
    // * 1000 = 264001 bytes.
    constexpr int kReferences = 1000;
    for (int i = 0; i < kReferences; ++i)
        stream.insert(stream.end(), {0xE0, 0xFF, 0});
    const uint32_t unpacked = 1 + 264 * kReferences;
    // 264001 is below 88 * 3002 = 264176, so the bound still admits this real expansion.
    ASSERT_LE(unpacked, 88 * stream.size());
    // Builds a blob from a given stored size followed by the same stream.
    auto blob = [&](uint32_t size) {
        Bytes b;
        km_test::PutU32(b, size);
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    };
    Bytes layout;
    ASSERT_EQ(km::UnpackCatalogueBlob(blob(unpacked), layout), CatalogueError::None);
    EXPECT_EQ(layout, Bytes(unpacked, 'a'));
    EXPECT_EQ(km::UnpackCatalogueBlob(blob(unpacked + 1), layout), CatalogueError::SizeMismatch);
    // 88 * 3002 + 1 = 264177 is just over the bound, and it must be reported as SizeMismatch, like
    // the real overshoot.
    EXPECT_EQ(km::UnpackCatalogueBlob(blob(static_cast<uint32_t>(88 * stream.size() + 1)), layout),
              CatalogueError::SizeMismatch);
    // The failed unpack leaves the output empty, even though the first call had filled it.
    EXPECT_TRUE(layout.empty());
}

TEST(CatalogueRobustness, ARefusedCatalogueLeavesOneErrorLine)
{
    // Collects every log line through the winlog callback, with context pointing at the Records
    // object.
    struct Records {
        std::vector<std::pair<WINLOG_LEVEL, std::wstring>> lines;
        static void Sink(void* context, WINLOG_LEVEL level, const wchar_t*, const wchar_t* text)
        {
            static_cast<Records*>(context)->lines.emplace_back(level, text);
        }
    } records;
    winlog_setcallback(Records::Sink, &records);
    records.lines.clear();  // whatever earlier tests queued
    km::MessageCatalogue catalogue;
    // Only the failing load may log; the successful load right after must add no line.
    EXPECT_EQ(catalogue.Load(Bytes{1, 0, 0}, L"", L"", L""), CatalogueError::BlobTooShort);
    EXPECT_EQ(catalogue.Load(km_test::TestMessageCatalogueBlob(), L"", L"", L""), CatalogueError::None);
    // Unhooks the sink before records goes out of scope.
    winlog_setcallback(nullptr, nullptr);
    ASSERT_EQ(records.lines.size(), 1u);
    EXPECT_EQ(records.lines[0].first, WINLOG_ERROR);
    EXPECT_EQ(records.lines[0].second,
              L"Cannot load the message catalogue (message catalogue blob too short); every message is empty");
}

TEST(CatalogueRobustness, RefusesEveryTruncationOfTheLayout)
{
    const Bytes good = km_test::Layout(kNames, kBlocks);
    // Every prefix from 1 byte to one short of the whole is repacked with its true size and must
    // be refused; size 0 is left out because Pack then writes only the header.
    for (size_t size = 1; size < good.size(); ++size) {
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
        EXPECT_NE(LoadOverPrevious(km_test::Pack(cut)), CatalogueError::None) << size;
    }
}

// Random byte changes, cuts and insertions, both in the compressed blob (the real one
// and the test one) and in the uncompressed layout; only the absence of faults and
// the empty-on-failure contract are checked.
TEST(CatalogueRobustness, SurvivesRandomMutations)
{
    // A fixed seed makes every mutation, and so every failure, reproducible.
    std::mt19937 random(20261214);
    auto mutate = [&](Bytes bytes) {
        // One to four edits are made; a cut can empty the bytes, which ends the edits early.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            // at is always a valid index because the loop stops once the bytes are empty.
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<unsigned char>(random()); break;
            case 1: bytes[at] ^= static_cast<unsigned char>(1u << (random() % 8)); break;
            case 2: bytes.resize(at); break;
            case 3: bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<unsigned char>(random())); break;
            }
        }
        return bytes;
    };

    const auto builtIn = km::DefaultMessageCatalogueBlob();
    const auto test = km_test::TestMessageCatalogueBlob();
    const Bytes blobs[] = {Bytes(builtIn.begin(), builtIn.end()), Bytes(test.begin(), test.end())};
    Bytes testLayout;
    // The test blob must unpack so that its layout can be mutated directly.
    ASSERT_EQ(km::UnpackCatalogueBlob(test, testLayout), CatalogueError::None);

    int loaded = 0;
    // 400 rounds alternate between the built-in blob and the test blob.
    for (int round = 0; round < 400; ++round)
        loaded += LoadOverPrevious(mutate(blobs[round % 2])) == CatalogueError::None;
    for (int round = 0; round < 3000; ++round) {
        km::CatalogueContent content;
        const Bytes layout = mutate(testLayout);
        // A mutated layout that still parses must stay consistent: one block per variant name plus
        // the defaults, each as long as block 0.
        if (km::ParseCatalogue(layout, content) == CatalogueError::None) {
            ++loaded;
            ASSERT_EQ(content.blocks.size(), content.variantNames.size() + 1);
            for (const auto& block : content.blocks)
                ASSERT_EQ(block.size(), content.blocks[0].size());
        } else {
            // A refused parse must leave no blocks in content.
            EXPECT_TRUE(content.blocks.empty());
        }
    }
    // Mutated layouts are repacked with their true sizes, so they reach the parser through Load.
    for (int round = 0; round < 1000; ++round)
        loaded += LoadOverPrevious(km_test::Pack(mutate(testLayout))) == CatalogueError::None;
    // How many mutations still loaded is only recorded, not checked.
    RecordProperty("mutations_loaded", loaded);
}

}  // namespace
