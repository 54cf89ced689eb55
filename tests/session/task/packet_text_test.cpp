// The reader of the texts in the host's packets: UTF-16LE units whose surrogate pairs
// become one character and whose lone surrogates become U+FFFD, cut by the unit count,
// the packet's end and the first zero unit as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/task/packet_text.h"
#include "session/task/rc_task.h"

namespace {

std::vector<unsigned char> Bytes(const std::u16string& units)
{
    std::vector<unsigned char> bytes;
    for (char16_t unit : units) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

std::wstring Text(const CString& text)
{
    return std::wstring(text.GetString(), static_cast<size_t>(text.GetLength()));
}

std::u16string Repeated(const std::u16string& part, int times)
{
    std::u16string all;
    for (int i = 0; i < times; ++i)
        all += part;
    return all;
}

TEST(PacketText, PairsJoinLoneSurrogatesAreReplacedAndCutsStayInUnits)
{
    const std::u16string bold = u"\U0001D400";
    const struct Case {
        const char* name;
        std::u16string units;
        size_t count;  // units read
        std::wstring expected;
    } cases[] = {
        {"a pair is one character", bold + u"b", 3, L"\U0001D400b"},
        {"twenty pairs are twenty characters", Repeated(bold, 20), 40, std::wstring(20, L'\U0001D400')},
        {"a lone high surrogate before a letter", {0xD835, u'x'}, 2, L"\uFFFDx"},
        {"a lone low surrogate", {u'x', 0xDC00, u'y'}, 3, L"x\uFFFDy"},
        {"a high surrogate before a pair", {0xD835, 0xD835, 0xDC00}, 3, L"\uFFFD\U0001D400"},
        {"halves the wrong way round", {0xDC00, 0xD835}, 2, L"\uFFFD\uFFFD"},
        {"a pair cut by the count", bold + u"b", 1, L"\uFFFD"},
        {"a zero unit between the halves ends the text", {0xD835, 0, 0xDC00}, 3, L"\uFFFD"},
        {"the BMP as it was", u"h\u00e9\uffef", 3, L"h\u00e9\uffef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = Bytes(c.units);
        CString out(L"old");
        EXPECT_EQ(Utf16UnitsToCString(bytes.data(), c.count, out), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Text(out), c.expected);
        // The message boxes' reader: the same count of units at an offset.
        std::vector<char> shifted(3, 'z');
        shifted.insert(shifted.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(CRCTask::BufferToCString(shifted.data(), 3, out, static_cast<int>(c.count)),
                  static_cast<int>(c.expected.size()));
        EXPECT_EQ(Text(out), c.expected);
    }
}

// A text whose stated bytes or whose packet end in the middle of a pair keeps the high
// half alone.
TEST(PacketText, APairCutByTheBytesOrThePacketsEnd)
{
    const std::vector<unsigned char> packet = Bytes(u"ab\U0001D400\U0001D400");  // 12 bytes
    const struct Case {
        const char* name;
        uint64_t total, start, bytes;
        std::wstring expected;
    } cases[] = {
        {"whole", 12, 0, 12, L"ab\U0001D400\U0001D400"},
        {"stated bytes end after the high half", 12, 0, 6, L"ab\uFFFD"},
        {"an odd byte count after the high half", 12, 0, 7, L"ab\uFFFD"},
        {"the packet ends after the high half", 10, 0, 12, L"ab\U0001D400\uFFFD"},
        {"starting at a low half", 12, 6, 6, L"\uFFFD\U0001D400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString out;
        EXPECT_EQ(ReadPacketUtf16(packet.data(), c.total, c.start, c.bytes, out), static_cast<int>(c.expected.size()));
        EXPECT_EQ(Text(out), c.expected);
    }
}

}  // namespace
