/*
 * Tests the layer that runs Windows-style printf formats on the C library. RewriteWinFormat turns
 * Windows size prefixes and the %s/%S and %c/%C text letters into C-library conversions, and the
 * win_* printf family formats with the rewritten text in narrow, wide, counted, array, secure,
 * measuring and stream forms. Results are compared with std::snprintf or literal text, and return
 * values and termination are checked at each buffer limit. The tests also check that text converts
 * as UTF-8 under the "C" locale, that the last error survives formatting, and that %n is refused
 * throughout.
 */
#include "platform/text/win_printf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/errors/last_error.h"
#include "platform/text/win_format.h"

namespace {

// One rewrite row: the Windows format and its two rewritten texts, which differ only where the
// wide family swaps the bare text letters.
struct RewriteCase {
    const char* windows;
    const char* narrow;  // as the narrow family passes it on
    const char* wide;    // as the wide family passes it on
};

// Widens byte by byte, so each char becomes one wchar_t; every format passed in is ASCII.
std::wstring Widen(const char* ascii)
{
    return std::wstring(ascii, ascii + std::strlen(ascii));
}

TEST(WinFormat, RewritesWindowsConversionsForTheCLibrary)
{
    const RewriteCase cases[] = {
        {"%I64d %I64u %I64x", "%lld %llu %llx", "%lld %llu %llx"},
        {"%I32u %I32d", "%u %d", "%u %d"},
        {"%Iu %Id", "%zu %zd", "%zu %zd"},
        {"%ld %lu %lx %lld %llu", "%d %u %x %lld %llu", "%d %u %x %lld %llu"},
        {"%s %S %c %C", "%s %S %c %C", "%S %s %C %c"},
        {"%hs %hS %hc %hC", "%s %s %c %c", "%s %s %c %c"},
        {"%ls %lS %ws %wS %lc %wc", "%ls %ls %ls %ls %lc %lc", "%ls %ls %ls %ls %lc %lc"},
        {"%hd %hhu %hx", "%hd %hhu %hx", "%hd %hhu %hx"},
        {"%-10.3s|%*.*S|%05.2f", "%-10.3s|%*.*S|%05.2f", "%-10.3S|%*.*s|%05.2f"},
        {"100%% s %%s %%%s", "100%% s %%s %%%s", "100%% s %%s %%%S"},
        {"%a %s %E %s %G %s", "%a %s %E %s %G %s", "%a %S %E %S %G %S"},
        {"%p %o %X s", "%p %o %X s", "%p %o %X s"},
        {"trailing %", "trailing %", "trailing %"},
    };
    for (const RewriteCase& c : cases) {
        char narrow[64];
        // Both overloads take the output capacity in characters; 64 fits every row, so each must
        // report Done.
        ASSERT_EQ(RewriteWinFormat(c.windows, narrow, sizeof narrow), WinFormatRewrite::Done);
        EXPECT_STREQ(narrow, c.narrow) << c.windows;
        wchar_t wide[64];
        ASSERT_EQ(RewriteWinFormat(Widen(c.windows).c_str(), wide, 64), WinFormatRewrite::Done);
        EXPECT_EQ(std::wstring(wide), Widen(c.wide)) << c.windows;
    }
}

TEST(WinFormat, ShortOutputIsReportedAndTerminated)
{
    // "%lld and more" needs 13 characters, but only 6 are given, so the rewrite reports TooLong
    // and still leaves 5 characters and a terminator.
    std::vector<char> out(6);
    EXPECT_EQ(RewriteWinFormat("%I64d and more", out.data(), out.size()), WinFormatRewrite::TooLong);
    EXPECT_EQ(std::strlen(out.data()), 5u);
}

TEST(WinPrintf, NarrowFamilyMatchesTheCLibraryForWindowsConversions)
{
    char ours[128];
    char reference[128];
    // A count of sizeof ours - 1 leaves room for the terminator. The reference uses the plain C
    // conversions with each wide argument written as a UTF-8 narrow string, so the buffers and
    // return values must agree.
    const int result = win__snprintf(ours, sizeof ours - 1, "%I64d|%I32u|%ws|%hs|%ls|%S|%C|%c|%ld|%Iu",
                                     -9000000000LL, 4000000000u, L"w\u00efde", "n\u00e0rrow", L"l", L"big",
                                     static_cast<wint_t>(L'\u00e9'), 'c', -5, static_cast<size_t>(1) << 40);
    const int expected = std::snprintf(reference, sizeof reference, "%lld|%u|%s|%s|%s|%s|%s|%c|%d|%zu",
                                       -9000000000LL, 4000000000u, "w\u00efde", "n\u00e0rrow", "l", "big",
                                       "\u00e9", 'c', -5, static_cast<size_t>(1) << 40);
    EXPECT_STREQ(ours, reference);
    EXPECT_EQ(result, expected);
}

TEST(WinPrintf, WideFamilySwapsOnlyTheBareTextLetters)
{
    wchar_t out[128];
    // In the wide family, bare %s and %c take wide arguments and %S and %C take narrow ones.
    // Explicit h, l and w prefixes keep their meaning. %5.1f of 2.25 prints "  2.2", and the
    // result counts wide characters.
    const int result = win_swprintf(out, L"%s|%S|%hs|%ls|%ws|%hS|%c|%C|%hc|%lc|%I64x|%5.1f", L"w\u00efde",
                                    "n\u00e0rrow", "h", L"l", L"w", "hS", static_cast<wint_t>(L'\u017e'), 'A', 'h',
                                    static_cast<wint_t>(L'\u00e9'), 255LL, 2.25);
    const std::wstring expected = L"w\u00efde|n\u00e0rrow|h|l|w|hS|\u017e|A|h|\u00e9|ff|  2.2";
    EXPECT_EQ(std::wstring(out), expected);
    EXPECT_EQ(result, static_cast<int>(expected.size()));
}

TEST(WinPrintf, FormatsInUtf8WhateverTheCallersLocale)
{
    // The process runs in the "C" locale, where the C library cannot convert these.
    ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
    // Records the thread's locale so the last check can show that formatting switched it only for
    // the duration of the call.
    const locale_t before = uselocale(static_cast<locale_t>(0));
    char narrow[32];
    // "Grüße" is 5 characters but 7 UTF-8 bytes, so the narrow form returns 7 and the wide form
    // returns 5.
    EXPECT_EQ(win__snprintf(narrow, 31, "%ws", L"Gr\u00fc\u00dfe"), 7);
    EXPECT_STREQ(narrow, "Gr\u00fc\u00dfe");
    wchar_t wide[32];
    EXPECT_EQ(win__snwprintf(wide, 31, L"%S", "Gr\u00fc\u00dfe"), 5);
    EXPECT_STREQ(wide, L"Gr\u00fc\u00dfe");
    EXPECT_EQ(uselocale(static_cast<locale_t>(0)), before) << "the thread's locale is restored";
}

// One row: buffer size, count argument, length of the formatted text, expected return value, and
// the string length left in the buffer.
struct BoundedCase {
    size_t size;
    size_t count;
    size_t outputLength;
    int result;
    size_t stored;
};

TEST(WinPrintf, SecureFormsStopAtTheirSizeAndCount)
{
    // Example: size 256, count 255 and 300 characters of output store 255 and return -1, while
    // output of exactly 255 fits and returns 255. With kWinTruncate the size minus one bounds the
    // store. Size 1 with kWinTruncate stores only the terminator.
    const BoundedCase cases[] = {
        {256, 255, 300, -1, 255},         {256, 255, 256, -1, 255},        {256, 255, 255, 255, 255},
        {256, kWinTruncate, 256, -1, 255}, {64, 3, 10, -1, 3},             {64, 3, 3, 3, 3},
        {1, kWinTruncate, 1, -1, 0},       {1, 0, 0, 0, 0},
    };
    for (const BoundedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " count " << c.count << " length " << c.outputLength);
        // Exact-size heap blocks, so the address sanitizer sees any write past them.
        std::vector<char> narrow(c.size, 'x');
        const std::string text(c.outputLength, 'a');
        EXPECT_EQ(win__snprintf_s(narrow.data(), c.size, c.count, "%s", text.c_str()), c.result);
        EXPECT_EQ(std::strlen(narrow.data()), c.stored);

        std::vector<wchar_t> wide(c.size, L'x');
        const std::wstring wideText(c.outputLength, L'a');
        EXPECT_EQ(win__snwprintf_s(wide.data(), c.size, c.count, L"%s", wideText.c_str()), c.result);
        EXPECT_EQ(std::wcslen(wide.data()), c.stored);
    }
}

TEST(WinPrintf, CountedFormsUseCountPlusOneAndAlwaysTerminate)
{
    // The buffer has 11 units and the count is 10. A length of 10 or less returns that length, and
    // a longer one returns -1 after storing exactly 10 characters, with the terminator in the
    // eleventh unit.
    for (size_t length : {9u, 10u, 11u, 40u}) {
        SCOPED_TRACE(length);
        const int expected = length <= 10 ? static_cast<int>(length) : -1;
        std::vector<char> narrow(11, 'x');
        EXPECT_EQ(win__snprintf(narrow.data(), 10, "%s", std::string(length, 'n').c_str()), expected);
        EXPECT_EQ(std::strlen(narrow.data()), std::min<size_t>(length, 10));

        std::vector<wchar_t> wide(11, L'x');
        EXPECT_EQ(win__snwprintf(wide.data(), 10, L"%s", std::wstring(length, L'w').c_str()), expected);
        EXPECT_EQ(std::wcslen(wide.data()), std::min<size_t>(length, 10));
    }
}

TEST(WinPrintf, ArrayFormsNeverWritePastTheArray)
{
    char narrow[8];
    // The array overload takes its size from the array type, so 8 chars hold "0123456" and a
    // terminator and the call returns -1. A 7-digit number fits exactly.
    EXPECT_EQ(win_sprintf(narrow, "%s", "0123456789"), -1);
    EXPECT_STREQ(narrow, "0123456");
    EXPECT_EQ(win_sprintf(narrow, "%I64d", 1234567LL), 7);
    EXPECT_STREQ(narrow, "1234567");

    wchar_t wide[8];
    EXPECT_EQ(win_swprintf(wide, L"%S", "0123456789"), -1);
    EXPECT_STREQ(wide, L"0123456");
    EXPECT_EQ(win_swprintf(wide, L"%s", L"abc"), 3);
    EXPECT_STREQ(wide, L"abc");

    std::vector<char> heapNarrow(4);
    // The pointer-and-size overloads keep the same rule: 4 units hold 3 characters and a
    // terminator.
    EXPECT_EQ(win_sprintf(heapNarrow.data(), heapNarrow.size(), "%d", 12345), -1);
    EXPECT_STREQ(heapNarrow.data(), "123");
    std::vector<wchar_t> heapWide(4);
    EXPECT_EQ(win_swprintf(heapWide.data(), heapWide.size(), L"%S", "abcdef"), -1);
    EXPECT_STREQ(heapWide.data(), L"abc");
    EXPECT_EQ(win_swprintf(heapWide.data(), heapWide.size(), L"%d", 7), 1);
}

TEST(WinPrintf, MeasuringFormsCountWithoutTheTerminator)
{
    // "123-" is 4 bytes and the accented letter is 2 UTF-8 bytes, so the narrow count is 6; the
    // wide count for "ab|cd" is 5 characters.
    EXPECT_EQ(win_scprintf("%I64d-%ws", 123LL, L"\u00e9"), 6);
    const std::wstring long3000(3000, L'q');
    EXPECT_EQ(win_scwprintf(L"%s", long3000.c_str()), 3000);
    EXPECT_EQ(win_scwprintf(L"%s|%S", L"ab", "cd"), 5);
}

TEST(WinPrintf, WideMeasuringGivesUpOnTextItCannotConvert)
{
    // Both used to make the count buffer grow without end.
    EXPECT_EQ(win_scwprintf(L"%S", "bad \xff byte"), -1);
    EXPECT_EQ(win_scwprintf(L"%2000000d", 1), -1) << "more than 1 Mi characters";
    // A width of 1000000 stays under the limit, so measuring still succeeds and counts every
    // padding character.
    EXPECT_EQ(win_scwprintf(L"%1000000d", 1), 1000000);
}

TEST(WinPrintf, ConversionFailuresLeaveAnEmptyTerminatedBuffer)
{
    std::vector<wchar_t> wide(16, L'x');
    // The argument text cannot be converted, so the whole call returns -1 and empties the buffer
    // rather than leaving the "ab" already formatted.
    EXPECT_EQ(win__snwprintf(wide.data(), 15, L"ab%Scd", "\xff"), -1);
    EXPECT_EQ(wide[0], L'\0');
    std::vector<char> narrow(16, 'x');
    EXPECT_EQ(win__snprintf(narrow.data(), 15, "ab%wscd", L"\xd800"), -1);
    EXPECT_EQ(narrow[0], '\0');
}

TEST(WinPrintf, FormattingKeepsTheLastError)
{
    // Sets a known last error, then runs a truncating call, a failing conversion and a successful
    // call; none of them may change it.
    SetLastError(183);
    wchar_t wide[4];
    win__snwprintf(wide, 3, L"%s", L"too long");
    win_scwprintf(L"%S", "\xff");
    char narrow[64];
    win__snprintf(narrow, 63, "%d", 5);
    EXPECT_EQ(GetLastError(), 183u);
}

TEST(WinPrintf, LongFormatsAreRewrittenWhole)
{
    // 5000 dots before the conversion make the rewritten format long; the result is 5000 + 2 =
    // 5002 characters, with "42" at offset 5000.
    std::string format(5000, '.');
    format += "%I64d";
    std::vector<char> out(6000);
    EXPECT_EQ(win__snprintf(out.data(), out.size() - 1, format.c_str(), 42LL), 5002);
    EXPECT_EQ(std::string(out.data() + 5000), "42");
}

TEST(WinPrintf, NullArgumentsFail)
{
    char narrow[8];
    wchar_t wide[8];
    // A null buffer, a null format or a zero size each make the call return -1.
    EXPECT_EQ(win__snprintf(nullptr, 7, "x"), -1);
    EXPECT_EQ(win__snprintf(narrow, 7, nullptr), -1);
    EXPECT_EQ(win__snwprintf(nullptr, 7, L"x"), -1);
    EXPECT_EQ(win__snprintf_s(narrow, 0, 0, "x"), -1);
    EXPECT_EQ(win__snwprintf_s(wide, 8, 7, nullptr), -1);
    EXPECT_EQ(win_scprintf(nullptr), -1);
    EXPECT_EQ(win_scwprintf(nullptr), -1);
}

// %n would make the C library store through its argument: every member of the family
// refuses the call, whatever size prefix or position, and stores nothing.
TEST(WinPrintf, PercentNIsRefusedAndStoresNothing)
{
    const std::string longFormat = std::string(5000, '.') + "%n";  // rewritten on the heap
    const char* const narrowFormats[] = {"ab%ncd", "%d%n", "%5n", "%hn", "%ln", "%lln", "%I64n", "%%%n",
                                         longFormat.c_str()};
    for (const char* format : narrowFormats) {
        SCOPED_TRACE(std::string(format).substr(0, 20));
        // Every call also receives 7 and &target, so a %n conversion that actually ran would
        // overwrite 12345.
        int target = 12345;
        char narrow[16];
        std::memset(narrow, 'x', sizeof narrow);
        EXPECT_EQ(win_sprintf(narrow, format, 7, &target), -1);
        EXPECT_EQ(narrow[0], '\0');
        std::memset(narrow, 'x', sizeof narrow);
        EXPECT_EQ(win__snprintf(narrow, 15, format, 7, &target), -1);
        EXPECT_EQ(narrow[0], '\0');
        EXPECT_EQ(win__snprintf_s(narrow, sizeof narrow, 15, format, 7, &target), -1);
        EXPECT_EQ(win_scprintf(format, 7, &target), -1);
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        // The stream form must refuse before writing anything, so the file position stays at 0.
        EXPECT_EQ(win_fprintf(file, format, 7, &target), -1);
        EXPECT_EQ(std::ftell(file), 0L) << "nothing written";
        std::fclose(file);

        const std::string ascii = format;
        const std::wstring wideFormat(ascii.begin(), ascii.end());
        wchar_t wide[16];
        std::wmemset(wide, L'x', 16);
        EXPECT_EQ(win_swprintf(wide, wideFormat.c_str(), 7, &target), -1);
        EXPECT_EQ(wide[0], L'\0');
        EXPECT_EQ(win__snwprintf(wide, 15, wideFormat.c_str(), 7, &target), -1);
        EXPECT_EQ(win__snwprintf_s(wide, 16, 15, wideFormat.c_str(), 7, &target), -1);
        EXPECT_EQ(win_scwprintf(wideFormat.c_str(), 7, &target), -1);
        EXPECT_EQ(target, 12345);
    }
    // A literal "%%n" is text, not a conversion.
    char text[8];
    // "%%n" prints the two characters "%n" and returns 2.
    EXPECT_EQ(win_sprintf(text, "%%n"), 2);
    EXPECT_STREQ(text, "%n");
    char cut[8];
    // The refusal leaves the output empty, not holding the "%d " already rewritten before the %hn.
    EXPECT_EQ(RewriteWinFormat("%d %hn", cut, sizeof cut), WinFormatRewrite::Refused);
    EXPECT_STREQ(cut, "");
}

TEST(WinPrintf, StreamFormsWriteTheRewrittenFormat)
{
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // "7:" is 2 bytes and the accented letter is 2 UTF-8 bytes, so the narrow stream form returns
    // 4 bytes written.
    EXPECT_EQ(win_fprintf(file, "%I64u:%ws", 7ULL, L"\u00e9"), 4);
    std::rewind(file);
    char read[16] = {};
    ASSERT_NE(std::fgets(read, sizeof read, file), nullptr);
    EXPECT_STREQ(read, "7:\u00e9");

    // The wide form writes UTF-8 and leaves the stream byte-oriented.
    EXPECT_EQ(win_fwprintf(file, L"|%s|%S|%I64d", L"\u65e5", "\u00e9", 9LL), 6);
    // fwide with 0 only queries the orientation; a negative value means byte-oriented, which lets
    // the narrow call below append to the same stream.
    EXPECT_LT(fwide(file, 0), 0);
    EXPECT_EQ(win_fprintf(file, "|end"), 4);
    std::rewind(file);
    char all[64] = {};
    ASSERT_NE(std::fgets(all, sizeof all, file), nullptr);
    // Both writes appended to the first line, so one fgets reads the whole stream.
    EXPECT_STREQ(all, "7:\u00e9|\u65e5|\u00e9|9|end");
    std::fclose(file);
}

}  // namespace
