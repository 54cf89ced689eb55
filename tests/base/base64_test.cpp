/*
 * Tests the base64 codec declared in base/base64.h. It checks fixed encodings with and without
 * 64-character lines, the sizes UUEncodedSize reports, how the buffer forms fail when out of room,
 * and decoding that stops at the first unreadable character. It then checks round trips of random
 * data and agreement with the system base64 tool and the kmtool command line. The Encode and
 * Decode helpers wrap the allocating forms and free their results, so the tests compare plain
 * strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/base64.h"
#include "platform/support/run_command.h"
#include "platform/support/test_files.h"

namespace {

// Copies the allocating UUEncode result into a string and releases it with std::free; a null
// result fails the test and yields the empty string.
std::string Encode(const std::string& data, bool lines)
{
    char* text = UUEncode(data.data(), data.size(), lines);
    EXPECT_NE(text, nullptr);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

// The returned length, not a terminator, sets the string's size, so decoded zero bytes are kept.
std::string Decode(const char* text)
{
    auto [bytes, length] = UUDecode(text);
    EXPECT_NE(bytes, nullptr);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    return result;
}

// Concatenates text times times; a count of zero or less gives the empty string.
std::string Repeat(const std::string& text, int times)
{
    std::string result;
    while (times-- > 0)
        result += text;
    return result;
}

// Each byte is the low 8 bits of one mt19937 draw, so the same n and seed always give the same
// data.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string data(n, '\0');
    for (char& c : data)
        c = static_cast<char>(random() & 0xFF);
    return data;
}

TEST(Base64, EncodesKnownTexts)
{
    // With lines, a newline follows each full line of 64 characters (48 input bytes), including
    // the last one when it is full, but not a short final line: 49 bytes give 64 characters, a
    // newline, then "eA==".
    struct Case {
        std::string data;
        bool lines;
        std::string text;
    } cases[] = {
        {"", false, ""},
        {"a", false, "YQ=="},
        {"ab", false, "YWI="},
        {"abc", false, "YWJj"},
        {"\xff\xfe\xfd", false, "//79"},
        {std::string(48, 'x'), true, Repeat("eHh4", 16) + "\n"},
        {std::string(48, 'x'), false, Repeat("eHh4", 16)},
        {std::string(49, 'x'), true, Repeat("eHh4", 16) + "\neA=="},
        {std::string(96, 'x'), true, Repeat("eHh4", 16) + "\n" + Repeat("eHh4", 16) + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.data, c.lines), c.text) << c.data.size() << " bytes";
        // The reported size counts the terminator, so it is one more than the text: 49 bytes with
        // lines give 64 + 1 + 4 characters, plus one, which is 70.
        EXPECT_EQ(UUEncodedSize(c.data.size(), c.lines), c.text.size() + 1);
    }
}

TEST(Base64, BufferTooSmallForTheWholeTextFailsWithEmptyText)
{
    const std::string data = RandomBytes(100, 1);
    for (bool lines : {false, true}) {
        const size_t needed = UUEncodedSize(data.size(), lines);
        std::vector<char> buffer(needed, '?');
        // With exactly the reported size the encode succeeds and matches the allocating form.
        EXPECT_TRUE(UUEncode(data.data(), data.size(), buffer.data(), needed, lines));
        EXPECT_EQ(std::string(buffer.data()), Encode(data, lines));
        // One byte short, half, and a single byte all fail, leaving only a terminator in byte 0;
        // refilling with '?' each time makes any stray write visible.
        for (size_t size : {needed - 1, needed / 2, size_t{1}}) {
            std::fill(buffer.begin(), buffer.end(), '?');
            EXPECT_FALSE(UUEncode(data.data(), data.size(), buffer.data(), size, lines)) << size;
            EXPECT_EQ(buffer[0], '\0');
            EXPECT_EQ(buffer[1], '?') << "wrote past the terminator";
        }
        std::fill(buffer.begin(), buffer.end(), '?');
        // With size 0 there is no room even for the terminator, so byte 0 must stay untouched.
        EXPECT_FALSE(UUEncode(data.data(), data.size(), buffer.data(), 0, lines));
        EXPECT_EQ(buffer[0], '?');
    }
}

TEST(Base64, DecodesUntilTheFirstUnreadableCharacter)
{
    // Blanks, tabs and line ends between 4-character groups are skipped, but any other unreadable
    // character stops decoding, even inside a group. A cut group gives only the whole bytes its
    // characters carry: two characters give one byte, and a single one gives none.
    struct Case {
        const char* text;
        std::string data;
    } cases[] = {
        {"", ""},
        {"YWJj", "abc"},
        {"YWI=", "ab"},
        {"YQ==", "a"},
        {"  \n\tYWJj\nYWJj\r\n", "abcabc"},  // blanks between groups
        {"YW\nJj", "a"},                     // but not inside one
        {"YWJj*YWJj", "abc"},
        {"YWJj\xc3\xa9YWJj", "abc"},  // bytes above 127 are outside the alphabet
        {"YWJjY", "abc"},
        {"Y", ""},
        {"//79", "\xff\xfe\xfd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.data) << c.text;
}

TEST(Base64, DecodingIntoABufferStopsWhenItIsFull)
{
    unsigned char out[4] = {0, 0, 0, 0xEE};
    // length carries the capacity in and the decoded count out, so it is reset each round; out[3]
    // holds a 0xEE sentinel that must never be overwritten.
    for (size_t capacity = 0; capacity <= 3; ++capacity) {
        size_t length = capacity;
        UUDecode("YWJjZGVm", out, &length);
        EXPECT_EQ(length, capacity);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), std::string("abc").substr(0, capacity));
        EXPECT_EQ(out[3], 0xEE);
    }
}

TEST(Base64, RoundTripsEveryLengthUpToAFewHundredBytes)
{
    // Lengths 0 to 400 cover every remainder modulo 3 and several line breaks in both modes;
    // ASSERT stops at the first failing length.
    for (size_t n = 0; n <= 400; ++n) {
        const std::string data = RandomBytes(n, static_cast<unsigned>(n));
        for (bool lines : {false, true})
            ASSERT_EQ(Decode(Encode(data, lines).c_str()), data) << n << " bytes, lines " << lines;
    }
}

// The encoder against the system's base64 for every length 0..300 in both line modes
// (one shell run of the system tool), then kmtool's command line on the lengths around
// the line and group boundaries, its decoder on its own output included.
TEST(Base64, AgreesWithCoreutils)
{
    const test_files::TempDir dir("km_base64");
    ASSERT_FALSE(dir.path().empty());
    constexpr size_t kLongest = 300;
    // Each length gets its own file named by its number, with seeds distinct from the round-trip
    // test's.
    for (size_t n = 0; n <= kLongest; ++n)
        test_files::WriteBytes(dir / std::to_string(n), RandomBytes(n, static_cast<unsigned>(1000 + n)));
    // One shell run writes n.lines, wrapped at 64 columns, and n.plain, unwrapped because of -w 0.
    const CommandResult system = RunShell("cd " + ShellQuote(dir.path()) + " && for n in $(seq 0 " +
                                          std::to_string(kLongest) +
                                          "); do base64 -w 64 < $n > $n.lines && base64 -w 0 < $n > $n.plain; done");
    ASSERT_EQ(system.exitCode, 0) << system.err;
    for (size_t n = 0; n <= kLongest; ++n) {
        const std::string data = test_files::ReadBytes(dir / std::to_string(n));
        // The system tool ends every line, the last one too.
        std::string lines = Encode(data, true);
        // An empty input has no line at all, so nothing is appended to it.
        if (!lines.empty() && lines.back() != '\n')
            lines += '\n';
        EXPECT_EQ(lines, test_files::ReadBytes(dir / (std::to_string(n) + ".lines"))) << n << " bytes";
        EXPECT_EQ(Encode(data, false), test_files::ReadBytes(dir / (std::to_string(n) + ".plain"))) << n << " bytes";
    }

    // Every failed cmp echoes a line naming the length and mode, so empty output means every
    // comparison held.
    const CommandResult kmtool = RunShell(
        "cd " + ShellQuote(dir.path()) + " && k=" + ShellQuote(KMTOOL_PATH) +
        " && for n in 0 1 2 3 47 48 49 50 51 300; do"
        " \"$k\" base64 encode --lines < $n | cmp -s - $n.lines || echo \"$n lines\";"
        " \"$k\" base64 encode < $n | cmp -s - $n.plain || echo \"$n plain\";"
        " \"$k\" base64 decode < $n.lines | cmp -s - $n || echo \"$n round trip\";"
        " done");
    EXPECT_EQ(kmtool.exitCode, 0) << kmtool.err;
    EXPECT_EQ(kmtool.out, "");
}

TEST(Base64, KmtoolRefusesTextItCannotDecodeWhole)
{
    // Unlike the library decoder, which quietly stops, the command line must exit nonzero on these
    // texts; printf turns the first case's backslash-n into a real newline inside a group.
    for (const char* text : {"YW\\nJj", "YWJj*", "YR=="}) {
        const std::string command = std::string("printf '") + text + "' | " KMTOOL_PATH " base64 decode >/dev/null 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << text;
    }
}

}  // namespace
