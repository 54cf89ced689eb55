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

std::string Encode(const std::string& data, bool lines)
{
    char* text = UUEncode(data.data(), data.size(), lines);
    EXPECT_NE(text, nullptr);
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

std::string Decode(const char* text)
{
    auto [bytes, length] = UUDecode(text);
    EXPECT_NE(bytes, nullptr);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    std::free(bytes);
    return result;
}

std::string Repeat(const std::string& text, int times)
{
    std::string result;
    while (times-- > 0)
        result += text;
    return result;
}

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
        EXPECT_EQ(UUEncodedSize(c.data.size(), c.lines), c.text.size() + 1);
    }
}

TEST(Base64, BufferTooSmallForTheWholeTextFailsWithEmptyText)
{
    const std::string data = RandomBytes(100, 1);
    for (bool lines : {false, true}) {
        const size_t needed = UUEncodedSize(data.size(), lines);
        std::vector<char> buffer(needed, '?');
        EXPECT_TRUE(UUEncode(data.data(), data.size(), buffer.data(), needed, lines));
        EXPECT_EQ(std::string(buffer.data()), Encode(data, lines));
        for (size_t size : {needed - 1, needed / 2, size_t{1}}) {
            std::fill(buffer.begin(), buffer.end(), '?');
            EXPECT_FALSE(UUEncode(data.data(), data.size(), buffer.data(), size, lines)) << size;
            EXPECT_EQ(buffer[0], '\0');
            EXPECT_EQ(buffer[1], '?') << "wrote past the terminator";
        }
        std::fill(buffer.begin(), buffer.end(), '?');
        EXPECT_FALSE(UUEncode(data.data(), data.size(), buffer.data(), 0, lines));
        EXPECT_EQ(buffer[0], '?');
    }
}

TEST(Base64, DecodesUntilTheFirstUnreadableCharacter)
{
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
    for (size_t n = 0; n <= 400; ++n) {
        const std::string data = RandomBytes(n, static_cast<unsigned>(n));
        for (bool lines : {false, true})
            ASSERT_EQ(Decode(Encode(data, lines).c_str()), data) << n << " bytes, lines " << lines;
    }
}

// kmtool against the system's base64 for every length 0..300, both line modes, and
// kmtool's decoder on its own output.
TEST(Base64, KmtoolAgreesWithCoreutils)
{
    // One shell run over all lengths; it prints a line for each length and comparison
    // that differs. Its 1,200 kmtool runs skip the sanitizer's exit-time leak scan, which
    // is most of their cost in the sanitizer build (kmtool's leaks are checked elsewhere).
    const test_files::TempDir dir("km_base64");
    ASSERT_FALSE(dir.path().empty());
    constexpr size_t kLongest = 300;
    for (size_t n = 0; n <= kLongest; ++n)
        test_files::WriteBytes(dir / std::to_string(n), RandomBytes(n, static_cast<unsigned>(1000 + n)));

    const std::string script =
        "cd " + ShellQuote(dir.path()) + " && export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"" +
        " && k=" + ShellQuote(KMTOOL_PATH) + " && for n in $(seq 0 " +
        std::to_string(kLongest) +
        "); do"
        " \"$k\" base64 encode --lines < $n > a && base64 -w 64 < $n > b && cmp -s a b || echo \"$n lines\";"
        " \"$k\" base64 encode < $n > a && base64 -w 0 < $n > b && cmp -s a b || echo \"$n plain\";"
        " \"$k\" base64 encode --lines < $n | \"$k\" base64 decode > a && cmp -s a $n || echo \"$n round trip\";"
        " done";
    const CommandResult result = RunShell(script);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Base64, KmtoolRefusesTextItCannotDecodeWhole)
{
    for (const char* text : {"YW\\nJj", "YWJj*", "YR=="}) {
        const std::string command = std::string("printf '") + text + "' | " KMTOOL_PATH " base64 decode >/dev/null 2>&1";
        EXPECT_NE(std::system(command.c_str()), 0) << text;
    }
}

}  // namespace
