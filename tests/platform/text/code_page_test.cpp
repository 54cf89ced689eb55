/*
 * Tests WideCharToMultiByte and MultiByteToWideChar from code_page.h: terminator handling for
 * length -1, round trips in several code pages including stateful ones, failures that return 0 and
 * set error 87 or 122, a last error left alone on success, long outputs, use from many threads and
 * from a thread that ends at process exit. The fixed language and locale IDs are checked at the
 * end. Encode and Decode measure first and then write, and check that both calls give the same
 * count.
 */
#include "platform/text/code_page.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors/last_error.h"

namespace {

constexpr DWORD kInvalidParameter = 87;
constexpr DWORD kInsufficientBuffer = 122;

// Converts with no flags and no default-character arguments.
int ToBytes(UINT codePage, const wchar_t* text, int length, char* out, int outSize)
{
    return WideCharToMultiByte(codePage, 0, text, length, out, outSize, nullptr, nullptr);
}

// Measures with a null buffer and size 0, then writes into exactly that many bytes; a failed
// measure (0) gives an empty string, and the check reports any code page whose written count
// differs from its measured count.
std::string Encode(UINT codePage, const std::wstring& text)
{
    const int length = static_cast<int>(text.size());
    const int needed = ToBytes(codePage, text.c_str(), length, nullptr, 0);
    std::string out(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
    const int written = needed > 0 ? ToBytes(codePage, text.c_str(), length, out.data(), needed) : 0;
    EXPECT_EQ(written, needed) << "measured and written sizes differ for code page " << codePage;
    return out;
}

std::wstring Decode(UINT codePage, const std::string& bytes)
{
    const int length = static_cast<int>(bytes.size());
    const int needed = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
    const int written = needed > 0 ? MultiByteToWideChar(codePage, 0, bytes.data(), length, out.data(), needed) : 0;
    EXPECT_EQ(written, needed) << "measured and written sizes differ for code page " << codePage;
    return out;
}

TEST(CodePage, NegativeLengthCountsAndWritesTheTerminator)
{
    char out[8];
    std::memset(out, 'x', sizeof out);
    // With length -1 the terminator is converted and counted: "abc" gives 4.
    EXPECT_EQ(ToBytes(CP_UTF8, L"abc", -1, out, sizeof out), 4);
    EXPECT_STREQ(out, "abc");

    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(ToBytes(CP_UTF8, L"abc", 3, out, sizeof out), 3);
    EXPECT_EQ(out[3], 'x') << "an explicit length adds no terminator";

    wchar_t wide[8];
    // 'h', one two-byte sequence and the terminator give 3 wide characters; measuring with a null
    // buffer must give the same count.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", -1, wide, 8), 3);
    EXPECT_STREQ(wide, L"h\u00e9");
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xc3\xa9", -1, nullptr, 0), 3);
}

struct RoundTrip {
    UINT codePage;
    const wchar_t* text;
    const char* bytes;
};

TEST(CodePage, ConvertsBothWaysAndMeasuresWhatItWrites)
{
    const RoundTrip cases[] = {
        {CP_UTF8, L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"},
        {1252, L"\u20ac5 caf\u00e9", "\x80" "5 caf\xe9"},
        {28605, L"\u20ac", "\xa4"},
        {1251, L"\u041f\u0440\u0438", "\xcf\xf0\xe8"},
        {1200, L"A\u00e9", "A\0\xe9\0"},
        {932, L"\u65e5\u672c", "\x93\xfa\x96\x7b"},
        // Stateful encodings end back in their initial state.
        {50221, L"a\u65e5", "a\x1b$BF|\x1b(B"},
        {65000, L"a\u00e9", "a+AOk-"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.codePage);
        // The length stops at the first zero byte, so for 1200, whose bytes contain zeros, it
        // counts 1, and 3 is added to take all four bytes.
        const std::string expected(c.bytes, std::char_traits<char>::length(c.bytes) +
                                                (c.codePage == 1200 ? 3 : 0));
        EXPECT_EQ(Encode(c.codePage, c.text), expected);
        EXPECT_EQ(Encode(c.codePage, c.text), expected) << "a reused descriptor starts from its initial state";
        // Decoding the expected bytes must give back the original text.
        EXPECT_EQ(Decode(c.codePage, expected), c.text);
    }
}

TEST(CodePage, BadArgumentsAndUnknownCodePagesGiveError87)
{
    // Each case names the failure and wraps its call, so every case goes through the same two
    // checks.
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    char out[16];
    wchar_t wide[16];
    // Covers null source or output with a nonzero size, zero length, negative size, unknown code
    // pages, text the code page cannot hold, and bad or cut UTF-8, both when measuring and when
    // writing; each must return 0 and set 87.
    const Case cases[] = {
        {"unknown code page", [&] { return ToBytes(437, L"abc", -1, out, 16); }},
        {"null source", [&] { return ToBytes(CP_UTF8, nullptr, -1, out, 16); }},
        {"zero length", [&] { return ToBytes(CP_UTF8, L"abc", 0, out, 16); }},
        {"negative size", [&] { return ToBytes(CP_UTF8, L"abc", -1, out, -1); }},
        {"null output", [&] { return ToBytes(CP_UTF8, L"abc", -1, nullptr, 16); }},
        {"unpaired surrogate", [&] { return ToBytes(CP_UTF8, L"a\xd800", 2, out, 16); }},
        {"beyond Unicode", [&] { return ToBytes(CP_UTF8, L"a\x110000", 2, out, 16); }},
        {"not in the code page", [&] { return ToBytes(1252, L"\u65e5", 1, out, 16); }},
        {"measuring text not in the code page", [&] { return ToBytes(1252, L"\u65e5", 1, nullptr, 0); }},
        {"wide: unknown code page", [&] { return MultiByteToWideChar(437, 0, "abc", -1, wide, 16); }},
        {"wide: null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, wide, 16); }},
        {"wide: zero length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 16); }},
        {"wide: negative size", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, -2); }},
        {"wide: null output", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 16); }},
        {"wide: invalid UTF-8", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a\xff", 2, wide, 16); }},
        {"wide: UTF-8 past U+10FFFF", [&] { return MultiByteToWideChar(CP_UTF8, 0, "\xf4\x90\x80\x80", 4, wide, 16); }},
        {"wide: measuring a five-byte form", [&] { return MultiByteToWideChar(CP_UTF8, 0, "\xf8\x88\x80\x80\x80", 5, nullptr, 0); }},
        {"wide: cut UTF-8 sequence", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a\xc3", 2, wide, 16); }},
    };
    for (const Case& c : cases) {
        // The last error is cleared before each call, so a value left by an earlier case cannot
        // let a case pass.
        SetLastError(0);
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(GetLastError(), kInvalidParameter) << c.what;
    }
}

TEST(CodePage, ShortOutputGivesError122AndNeverWritesPastIt)
{
    // Exact-size heap blocks, so the address sanitizer sees any write past them.
    std::vector<char> out(3);
    SetLastError(0);
    // "abc" with -1 needs 4 bytes, terminator included; with room for 3 the call fails with 122,
    // but the three characters already written stay.
    EXPECT_EQ(ToBytes(CP_UTF8, L"abc", -1, out.data(), 3), 0);
    EXPECT_EQ(GetLastError(), kInsufficientBuffer);
    EXPECT_EQ(std::string(out.data(), 3), "abc") << "output before the failure stays";

    std::vector<wchar_t> wide(2);
    SetLastError(0);
    // Three characters into room for two.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide.data(), 2), 0);
    EXPECT_EQ(GetLastError(), kInsufficientBuffer);

    // The closing escape of a stateful encoding needs room too.
    const int needed = ToBytes(50221, L"\u65e5", 1, nullptr, 0);
    // A buffer one byte short of the measured size has no room for the closing escape, so the call
    // must fail.
    std::vector<char> tight(static_cast<size_t>(needed - 1));
    SetLastError(0);
    EXPECT_EQ(ToBytes(50221, L"\u65e5", 1, tight.data(), needed - 1), 0);
    EXPECT_EQ(GetLastError(), kInsufficientBuffer);
}

TEST(CodePage, SuccessLeavesTheLastErrorAlone)
{
    // A nonzero last error is set before two successful calls and must still be there after them.
    SetLastError(183);
    char out[64];
    // Each of the 40 characters takes two UTF-8 bytes, so the measure is 80.
    EXPECT_EQ(ToBytes(CP_UTF8, std::wstring(40, L'\u00e9').c_str(), 40, nullptr, 0), 80);
    EXPECT_EQ(ToBytes(CP_UTF8, L"abc", -1, out, sizeof out), 4);
    EXPECT_EQ(GetLastError(), 183u);
}

TEST(CodePage, MeasuresOutputLongerThanAnyScratchArea)
{
    const std::wstring text(100000, L'\u65e5');
    // 100000 characters of three UTF-8 bytes each measure 300000; the full round trip must then
    // give the text back.
    EXPECT_EQ(ToBytes(CP_UTF8, text.c_str(), static_cast<int>(text.size()), nullptr, 0), 300000);
    const std::string bytes = Encode(CP_UTF8, text);
    EXPECT_EQ(Decode(CP_UTF8, bytes), text);
}

TEST(CodePage, ThreadsConvertWithTheirOwnDescriptors)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    // Each thread switches code page on every pass and counts failures in its own slot of
    // failures, so no two threads write the same element.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            const std::wstring text = L"\u041f\u0440\u0438 " + std::to_wstring(t);
            for (int i = 0; i < 200; ++i) {
                const UINT codePage = i % 2 ? 1251 : CP_UTF8;
                const int length = static_cast<int>(text.size());
                char out[64];
                const int written = ToBytes(codePage, text.c_str(), length, out, sizeof out);
                wchar_t back[64];
                // Only the bytes written are decoded; read is clamped at 0, so a failed call
                // compares as an empty string.
                const int read = MultiByteToWideChar(codePage, 0, out, written, back, 64);
                if (written <= 0 || std::wstring(back, static_cast<size_t>(read > 0 ? read : 0)) != text)
                    ++failures[static_cast<size_t>(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
}

// A thread that ends while the process exits (a detached worker at browser exit) still
// hands its descriptors back to the per-thread cache: the cache must outlive the exit.
// Nothing orders the thread's end before the exit, so ThreadSanitizer sees a race with
// the cache's destruction if there is one.
TEST(CodePage, AThreadEndingAtProcessExitFindsTheDescriptorCache)
{
    // The exit with static destructors runs in a forked child, so the test process itself goes on.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The conversion gives the detached thread something to hand back to the cache when it
        // ends; the 100 ms sleep lets the conversion run before the exit.
        std::thread([] {
            char out[8];
            WideCharToMultiByte(CP_UTF8, 0, L"x", -1, out, sizeof out, nullptr, nullptr);
        }).detach();
        usleep(100 * 1000);
        std::exit(0);  // runs the static destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash during exit would end the child by a signal, and WIFEXITED would then be false.
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CodePage, LanguageQueriesAnswerUsEnglish)
{
    EXPECT_EQ(GetSystemDefaultLangID(), 1033);
    EXPECT_EQ(GetUserDefaultLangID(), 1033);
    EXPECT_EQ(GetSystemDefaultLCID(), 1033u);
    EXPECT_EQ(GetUserDefaultLCID(), 1033u);
}

}  // namespace
