// CKMCDataInputStream: typed big-endian reads that consume the block, and underflow
// recorded as the thread's first pending error with a filler result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/kmc_exception.h"
#include "transport/data_input_stream.h"

namespace {

const wchar_t kEmpty[] = L"Can't read from buffer. Buffer is empty.";
const wchar_t kShort[] = L"Can't read from buffer. Buffer does not contain enough data.";

std::wstring Pending()
{
    CKMCException* pending = CKMCException::GetException();
    return pending ? std::wstring(pending->GetMessageW()) : std::wstring(L"<none>");
}

class DataInputStreamTest : public ::testing::Test {
protected:
    void SetUp() override { CKMCException::ClearException(); }
    void TearDown() override { CKMCException::ClearException(); }
};

// One typed read on a given block: its result, the bytes it leaves, the error it records.
struct ReadCase {
    const char* name;
    std::vector<unsigned char> block;
    long long (*read)(CKMCDataInputStream&);
    long long result;
    int left;
    const wchar_t* error;  // null: none
};

long long ReadByte(CKMCDataInputStream& s) { return s.Read(); }
long long ReadShort(CKMCDataInputStream& s) { return s.ReadShort(); }
long long ReadInt(CKMCDataInputStream& s) { return s.ReadInt(); }
long long ReadLong(CKMCDataInputStream& s) { return s.ReadLong(); }
long long ReadISI(CKMCDataInputStream& s) { return s.ReadISI(); }

TEST_F(DataInputStreamTest, TypedReadsTable)
{
    const ReadCase cases[] = {
        {"byte", {0x80, 1}, ReadByte, 0x80, 1, nullptr},
        {"byte empty", {}, ReadByte, 255, 0, kEmpty},
        {"short negative", {0xFF, 0xFE}, ReadShort, -2, 0, nullptr},
        {"short max", {0x7F, 0xFF, 9}, ReadShort, 32767, 1, nullptr},
        {"short underflow", {0x12}, ReadShort, -1, 1, kShort},
        {"int 256", {0, 0, 1, 0}, ReadInt, 256, 0, nullptr},
        {"int high bit", {0x80, 0, 0, 1}, ReadInt, -2147483647, 0, nullptr},
        {"int on empty", {}, ReadInt, -1, 0, kShort},
        {"int three bytes", {1, 2, 3}, ReadInt, -1, 3, kShort},
        {"long", {1, 2, 3, 4, 5, 6, 7, 8, 9}, ReadLong, 0x0102030405060708LL, 1, nullptr},
        {"long all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, ReadLong, -2, 0, nullptr},
        {"long underflow", {1, 2, 3, 4, 5, 6, 7}, ReadLong, -1, 7, kShort},
        {"number line", {'4', '2', '\n', 'x'}, ReadISI, 42, 1, nullptr},
        {"negative line", {'-', '7', '\n'}, ReadISI, -7, 0, nullptr},
        {"not a number", {'x', '\n'}, ReadISI, 0, 0, nullptr},
        {"number without line feed", {'4', '2'}, ReadISI, 0, 2, nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        CKMCException::ClearException();
        std::vector<unsigned char> block = c.block;
        CKMCDataInputStream stream(block.data(), static_cast<int>(block.size()));
        EXPECT_EQ(c.read(stream), c.result);
        EXPECT_EQ(stream.GetLength(), c.left);
        EXPECT_EQ(Pending(), c.error ? std::wstring(c.error) : std::wstring(L"<none>"));
        // What is left is the tail of the block, moved to its start.
        if (c.left > 0 && !c.error) {
            EXPECT_EQ(0, std::memcmp(block.data(), c.block.data() + c.block.size() - c.left, c.left));
        }
    }
}

TEST_F(DataInputStreamTest, UnderflowKeepsTheFirstErrorAndTheBytes)
{
    unsigned char block[] = {0xAA, 0xBB, 0xCC};
    CKMCDataInputStream stream(block, 3);
    EXPECT_EQ(stream.ReadInt(), -1);
    EXPECT_EQ(stream.ReadLong(), -1);  // second underflow: its record is dropped
    EXPECT_EQ(Pending(), kShort);
    EXPECT_EQ(stream.GetLength(), 3);

    // A slot that already holds another error keeps it.
    CKMCException::ClearException();
    CKMCException::SetException(new CKMCException(CString(L"earlier")));
    CKMCDataInputStream empty;
    EXPECT_EQ(empty.Read(), 255);
    EXPECT_EQ(Pending(), L"earlier");

    // The bytes that stayed are still there for a read that fits.
    CKMCException::ClearException();
    unsigned char out[3] = {};
    EXPECT_EQ(stream.Read(out, 3), 3);
    EXPECT_EQ(Pending(), L"<none>");
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[2], 0xCC);
    EXPECT_EQ(stream.GetLength(), 0);
}

TEST_F(DataInputStreamTest, ReadWithOffsetCopiesAllOrNothing)
{
    unsigned char block[] = {1, 2, 3, 4};
    unsigned char out[6] = {9, 9, 9, 9, 9, 9};
    CKMCDataInputStream stream(block, 4);
    EXPECT_EQ(stream.Read(out, 2, 4), 4);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 6), (std::vector<unsigned char>{9, 9, 1, 2, 3, 4}));

    unsigned char three[] = {5, 6, 7};
    unsigned char untouched[6] = {9, 9, 9, 9, 9, 9};
    stream.InitBuffer(three, 3);
    EXPECT_EQ(stream.Read(untouched, 2, 4), -1);
    EXPECT_EQ(Pending(), kShort);
    EXPECT_EQ(std::vector<unsigned char>(untouched, untouched + 6), std::vector<unsigned char>(6, 9));
    EXPECT_EQ(stream.GetLength(), 3);

    // Negative counts and offsets are refused like an underflow.
    CKMCException::ClearException();
    EXPECT_EQ(stream.Read(untouched, -1), -1);
    EXPECT_EQ(stream.Read(untouched, -1, 1), -1);
    EXPECT_EQ(Pending(), kShort);
    EXPECT_EQ(stream.GetLength(), 3);
}

TEST_F(DataInputStreamTest, LinesAreConsumedUpToTheLineFeed)
{
    unsigned char block[] = {'a', 'b', '\n', 'c', 'd', '\n'};
    CKMCDataInputStream stream(block, sizeof block);
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"ab");
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"cd");
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"");
    EXPECT_EQ(stream.GetLength(), 0);
    EXPECT_EQ(Pending(), L"<none>");

    // UTF-8 decoding, a carriage return that stays, a NUL that cuts the text but not the line.
    unsigned char mixed[] = {0xC3, 0xA9, '\r', '\n', 'x', 0, 'y', '\n', 'z'};
    stream.InitBuffer(mixed, sizeof mixed);
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"\u00e9\r");
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"x");
    EXPECT_EQ(stream.GetLength(), 1);
    EXPECT_EQ(std::wstring(stream.ReadIS()), L"");  // no line feed: nothing consumed
    EXPECT_EQ(stream.GetLength(), 1);
    EXPECT_EQ(Pending(), L"<none>");
}

}  // namespace
