/*
 * Tests the INI reader: a table of file contents and lookups for GetPrivateProfileStringW, its
 * failures and its single-file cache, and GetPrivateProfileIntW. Each table case writes its own
 * file, reads one value or a list of section or key names into a buffer prefilled with '#', and
 * compares the result and the buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_test_support.h"
#include "platform/errors/last_error.h"
#include "platform/files/private_profile.h"

using file_test::TempDir;
using file_test::Wide;
using file_test::WriteBytes;

namespace {

// A string of wide characters that may hold NULs (the list forms).
std::wstring Chars(const wchar_t* text, size_t length)
{
    // Takes an explicit length so embedded NULs are kept.
    return std::wstring(text, length);
}

// The bytes of a literal that may hold NULs.
template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    // N - 1 drops only the literal's closing NUL; inner NULs stay, as the UTF-16 case needs.
    return std::string(literal, N - 1);
}

}  // namespace

TEST(GetPrivateProfileStringW, ReadingRules)
{
    // Long enough to check that a long line neither spoils the next line nor is cut when the
    // buffer is big enough.
    const std::string longValue(1500, 'v');
    // Section and key names match ignoring case, the first of duplicate keys wins, one matching
    // pair of quotes is stripped while unmatched quotes stay, and a size of 4 keeps 3 characters.
    struct Case {
        std::string file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* defaultValue;
        // Size of the buffer in characters, including the NUL.
        DWORD size;
        std::wstring expected;  // the buffer up to the result (lists: with their NULs)
        // Characters written without the NUL: the default's length when the default is used, 0 for
        // a null default.
        DWORD result;
    } cases[] = {
        {"[Main]\nName = 'Value'\n; Name=comment\n", L"main", L"NAME", L"d", 64, L"Value", 5},
        {"[S]\nk=first\nK=second\n", L"S", L"k", nullptr, 64, L"first", 5},
        {"[S]\nk=v\n", L"S", L"other", L"x", 64, L"x", 1},
        {"[S]\nk=v\n", L"S", L"other", nullptr, 64, L"", 0},
        {"[S]\nk=v\n", L"T", L"k", L"dflt", 64, L"dflt", 4},
        {"[S]\nk=abcdefgh\n", L"S", L"k", nullptr, 4, L"abc", 3},
        {"[S]\nk=\"quoted\"\n", L"s", L"k", nullptr, 64, L"quoted", 6},
        {"[S]\nk=''\n", L"s", L"k", L"d", 64, L"", 0},
        {"[S]\nk=\"mixed'\n", L"s", L"k", nullptr, 64, L"\"mixed'", 7},
        {"[S]\nk=\"\n", L"s", L"k", nullptr, 64, L"\"", 1},
        {"[S]\nk = a = b \n", L"s", L"k", nullptr, 64, L"a = b", 5},
        {"[  Spaced Name ]  trailing\nk=v\n", L"spaced name", L"k", nullptr, 64, L"v", 1},
        {"[Broken\nk=v\n[Ok]\nk=w\n", L"Broken", L"k", L"none", 64, L"none", 4},
        {"[Broken\nk=v\n[Ok]\nk=w\n", L"ok", L"k", nullptr, 64, L"w", 1},
        {"k=before\n[S]\nk=after\n", L"S", L"k", nullptr, 64, L"after", 5},
        {"  \t[S]\r\n\t k \t=\t v \r\nnot an entry\r\n  ;k=comment\r\n", L"S", L"k", nullptr, 64, L"v", 1},
        {"[S]\rk=cr only\r", L"S", L"k", nullptr, 64, L"cr only", 7},
        {"[S]\nk=" + longValue + "\nnext=1\n", L"S", L"next", nullptr, 64, L"1", 1},
        {"[S]\nk=" + longValue + "\n", L"S", L"k", nullptr, 2000, Wide(longValue), 1500},
        {"[S]\nk=\xc3\xa9t\xc3\xa9\n", L"S", L"k", nullptr, 64, L"\u00e9t\u00e9", 3},
        {Bytes("\xff\xfe[\0S\0]\0\n\0k\0=\0u\0\n\0"), L"S", L"k", nullptr, 64, L"u", 1},  // UTF-16 with its mark
        {"\xef\xbb\xbf[S]\nk=8\n", L"S", L"k", nullptr, 64, L"8", 1},                     // UTF-8 with a mark
        // Lists: names each followed by NUL, one more NUL; the result is one less than the
        // characters before that last NUL.
        {"[A]\nx=1\n[b]\ny=2\nz=3\n", nullptr, nullptr, nullptr, 64, Chars(L"A\0b\0\0", 5), 3},
        {"[A]\nx=1\n[b]\ny=2\nz=3\n", L"B", nullptr, nullptr, 64, Chars(L"y\0z\0\0", 5), 3},
        {"[A]\nx=1\n", L"none", nullptr, nullptr, 64, Chars(L"\0\0", 2), 0},
        {"[abcdef]\n[g]\n", nullptr, nullptr, nullptr, 5, Chars(L"abc\0\0", 5), 3},
    };
    TempDir dir;
    int index = 0;
    for (const Case& c : cases) {
        // A file of its own per case: the cache holds the last file read.
        const std::string path = dir / ("case" + std::to_string(index++) + ".ini");
        WriteBytes(path, c.file);
        wchar_t buffer[2048];
        // '#' marks every character the call did not write.
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const DWORD result =
            GetPrivateProfileStringW(c.section, c.key, c.defaultValue, buffer, c.size, Wide(path).c_str());
        EXPECT_EQ(result, c.result) << path;
        // A null section asks for the section names, a null key for the key names of one section.
        const bool list = !c.section || !c.key;
        if (list) {
            // Lists are compared by length because they hold NULs. In the last case a size of 5
            // fits abc and two NULs: four characters stand before the last NUL, so the result is
            // 3.
            EXPECT_EQ(std::wstring(buffer, c.expected.size()), c.expected) << path;
        } else {
            EXPECT_EQ(std::wstring(buffer), c.expected) << path;
            // The fill leaves '#' in the last slot, so this requires a NUL at buffer[size - 1]
            // even when the value is short.
            EXPECT_EQ(buffer[c.size - 1], 0) << path;
        }
    }
}

TEST(GetPrivateProfileStringW, FailuresAndTheCache)
{
    TempDir dir;
    wchar_t buffer[32] = L"untouched";
    // A missing file gives 0 and leaves the buffer alone; even the default "d" is not copied.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"d", buffer, 32, Wide(dir / "missing.ini").c_str()), 0u);
    EXPECT_STREQ(buffer, L"untouched");
    SetLastError(0);
    // A null buffer or a null file name fails with 87.
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"d", nullptr, 32, Wide(dir / "missing.ini").c_str()), 0u);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"d", buffer, 32, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 87u);

    const std::wstring first = Wide(dir / "first.ini");
    const std::wstring other = Wide(dir / "other.ini");
    WriteBytes(dir / "first.ini", "[S]\nk=old\n");
    WriteBytes(dir / "other.ini", "[S]\nk=other\n");
    ASSERT_EQ(GetPrivateProfileStringW(L"S", L"k", nullptr, buffer, 32, first.c_str()), 3u);
    // The file changes on disk after being read once.
    WriteBytes(dir / "first.ini", "[S]\nk=edited\n");
    // Still the cached text until another file has been read.
    GetPrivateProfileStringW(L"S", L"k", nullptr, buffer, 32, first.c_str());
    EXPECT_STREQ(buffer, L"old");
    // Reading another file replaces the cache, so the next read of first sees the edit.
    GetPrivateProfileStringW(L"S", L"k", nullptr, buffer, 32, other.c_str());
    EXPECT_STREQ(buffer, L"other");
    GetPrivateProfileStringW(L"S", L"k", nullptr, buffer, 32, first.c_str());
    EXPECT_STREQ(buffer, L"edited");

    // Names that differ only in case are different files here.
    WriteBytes(dir / "FIRST.ini", "[S]\nk=capital\n");
    GetPrivateProfileStringW(L"S", L"k", nullptr, buffer, 32, Wide(dir / "FIRST.ini").c_str());
    EXPECT_STREQ(buffer, L"capital");
}

TEST(GetPrivateProfileIntW, LeadingNumberOrDefault)
{
    TempDir dir;
    WriteBytes(dir / "n.ini", "[N]\nanswer=42abc\nnegative= -7\nletters=abc\nempty=\n");
    const std::wstring file = Wide(dir / "n.ini");
    // The leading number is used and the rest ignored; a leading space and a minus sign are
    // allowed.
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"answer", 5, file.c_str()), 42u);
    // The result is unsigned, so -7 is checked through a cast to INT.
    EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntW(L"n", L"NEGATIVE", 5, file.c_str())), -7);
    // No digits at all gives 0, not the default; an empty value, a missing key or a missing file
    // give the default.
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"letters", 5, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"empty", 5, file.c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"missing", 5, file.c_str()), 5u);
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"answer", 9, Wide(dir / "none.ini").c_str()), 9u);
}
