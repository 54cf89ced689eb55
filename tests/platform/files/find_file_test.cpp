/*
 * Checks FindFirstFileW, FindNextFileW and FindClose against a real directory that the fixture
 * fills with files, a subdirectory and a dangling symlink. Expected listings come from ls -a in
 * byte order, filtered with fnmatch ignoring case, so a search must return ".", ".." and every
 * match in byte order, then end with last error 18. Other tests check the fields of one record,
 * the error codes of bad patterns and handles, that the listing is taken once at FindFirstFileW,
 * and fillFindData on a single POSIX path.
 */
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/kernel/sync_objects.h"
#include "platform/files/win_directory.h"
#include "platform/support/run_command.h"

using file_test::TempDir;
using file_test::Wide;
using file_test::WinPath;
using file_test::WriteBytes;

namespace {

// One search result: the name, the attribute bits and the 64-bit size rebuilt from the record's
// two halves.
struct Found {
    std::wstring name;
    DWORD attributes;
    ULONGLONG size;
};

// Every result of a search, in order; the last error of the end in *endError.
std::vector<Found> Search(const std::wstring& pattern, DWORD* endError = nullptr)
{
    std::vector<Found> found;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
        if (endError)
            *endError = GetLastError();
        return found;
    }
    // Stops at the first false return of FindNextFileW, so a listing that hits a vanished entry
    // (error 2) ends there too, with 2 in *endError.
    do {
        // The high half is shifted into the top 32 bits: high 1 and low 7 give 4294967303.
        found.push_back({data.cFileName, data.dwFileAttributes,
                         (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
    } while (FindNextFileW(search, &data));
    if (endError)
        *endError = GetLastError();
    // The handle is closed whatever FindNextFileW ended with; a failed close fails the calling
    // test.
    EXPECT_TRUE(FindClose(search));
    return found;
}

std::vector<std::wstring> Names(const std::vector<Found>& found)
{
    std::vector<std::wstring> names;
    for (const Found& each : found)
        names.push_back(each.name);
    return names;
}

// ls -a in byte order, filtered by the pattern ignoring case.
std::vector<std::wstring> ListedByLs(const std::string& directory, const char* pattern)
{
    // LC_ALL=C makes ls sort by bytes, so uppercase names come first: for ?.txt the order is
    // B.TXT, a.txt, b.txt.
    const CommandResult ls = RunShell("LC_ALL=C ls -a -1 " + ShellQuote(directory));
    EXPECT_EQ(ls.exitCode, 0) << ls.err;
    std::vector<std::wstring> names;
    std::istringstream lines(ls.out);
    std::string line;
    while (std::getline(lines, line)) {
        // FNM_CASEFOLD gives the case rule the search is expected to follow; without FNM_PERIOD a
        // leading * also matches dot names, so * keeps . and ..
        if (fnmatch(pattern, line.c_str(), FNM_CASEFOLD) == 0)
            names.push_back(Wide(line));
    }
    return names;
}

class FindFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names that differ only in case, a leading dot, a space, non-ASCII characters and a
        // one-letter name; each file holds its own name as its content.
        for (const char* name : {"a.txt", "B.TXT", "b.txt", "Zeta", "alpha.dat", ".hidden", "with space.Txt",
                                 "\xc3\xa9t\xc3\xa9.txt", "x"})
            WriteBytes(m_dir / name, name);
        // A subdirectory and a symlink whose target never exists; the symlink call's result is
        // discarded.
        mkdir((m_dir / "sub").c_str(), 0755);
        (void)!symlink("missing-target", (m_dir / "dangling").c_str());
    }

    // The full Windows form of a pattern inside the scratch directory.
    std::wstring Pattern(const char* text) const { return WinPath(m_dir / text); }

    TempDir m_dir;
};

}  // namespace

TEST_F(FindFileTest, ResultsEqualLsFilteredAndSorted)
{
    for (const char* pattern : {"*", "*.txt", "?.txt", "b*", "*A*", "*.*", "x", "dangling"}) {
        DWORD endError = 0;
        const std::vector<Found> found = Search(Pattern(pattern), &endError);
        EXPECT_EQ(Names(found), ListedByLs(m_dir.path(), pattern)) << pattern;
        // Every listing ends with 18 once its entries run out, including a one-name pattern such
        // as x.
        EXPECT_EQ(endError, 18u) << pattern;
    }
}

TEST_F(FindFileTest, RecordsOfEntries)
{
    // 5 GiB + 7 bytes: 5 << 30 is 2^32 + 0x40000000, so the high half is 1 and the low half
    // 0x40000007.
    ASSERT_EQ(truncate((m_dir / "x").c_str(), (5LL << 30) + 7), 0);
    struct stat info;
    ASSERT_EQ(stat((m_dir / "x").c_str(), &info), 0);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(Pattern("x").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"x");
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, 0x40000007u);
    EXPECT_EQ(data.cAlternateFileName[0], 0);
    // The record's times are whole seconds of st_mtime; the creation time is expected to equal it
    // as well.
    const timespec whole{info.st_mtime, 0};
    FILETIME expected;
    TimespecToFileTime(&whole, &expected);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &expected), 0);
    EXPECT_EQ(CompareFileTime(&data.ftCreationTime, &expected), 0);
    // A pattern naming one file gives one record; the next call ends with 18.
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), 18u);
    EXPECT_TRUE(FindClose(search));

    const std::vector<Found> found = Search(Pattern("*"));
    // 0xDEAD is returned for a name that is not listed, a value none of the checks expect, so a
    // missing entry fails its check.
    auto attributesOf = [&](const wchar_t* name) {
        for (const Found& each : found) {
            if (each.name == name)
                return each.attributes;
        }
        return 0xDEADu;
    };
    EXPECT_EQ(attributesOf(L"sub"), 0x90u);
    EXPECT_EQ(attributesOf(L".hidden"), 0x82u);
    // .. carries sub's bits plus the one bit .hidden has over a.txt: 0x92 = 0x90 | 0x02.
    EXPECT_EQ(attributesOf(L".."), 0x92u);
    EXPECT_EQ(attributesOf(L"a.txt"), 0x80u);
    // A dangling link is listed as itself (it cannot be written through).
    EXPECT_EQ(attributesOf(L"dangling"), 0x01u);
}

TEST_F(FindFileTest, Failures)
{
    struct Case {
        std::wstring pattern;
        DWORD error;
    } cases[] = {
        {Pattern("missing-dir/*"), 3},
        {Pattern("*.none"), 2},
        {WinPath(m_dir.path()) + L"\\", 2},  // an empty pattern matches nothing
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAW data;
        // Cleared first so each check sees the code set by this call.
        SetLastError(0);
        EXPECT_EQ(FindFirstFileW(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
    WIN32_FIND_DATAW data;
    // A null pattern or a null record fails with 87.
    EXPECT_EQ(FindFirstFileW(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_EQ(FindFirstFileW(Pattern("*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 87u);

    // An event is a real handle of the wrong kind: the find calls refuse it with 6 and leave it
    // open for CloseHandle.
    HANDLE event = CreateEventW(nullptr, 1, 0, nullptr);
    EXPECT_FALSE(FindNextFileW(event, &data));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_FALSE(FindClose(event));
    EXPECT_EQ(GetLastError(), 6u);
    EXPECT_TRUE(CloseHandle(event));

    HANDLE search = FindFirstFileW(Pattern("*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FindNextFileW(search, nullptr));
    EXPECT_EQ(GetLastError(), 87u);
    EXPECT_TRUE(FindClose(search));
    // A second FindClose on an already closed search fails with 6.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), 6u);
}

TEST_F(FindFileTest, ReadsTheDirectoryOnceAndVanishedEntriesAreUsedUp)
{
    WIN32_FIND_DATAW data;
    // In byte order ?.txt matches B.TXT, a.txt, b.txt, so the first record is B.TXT.
    HANDLE search = FindFirstFileW(Pattern("?.txt").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, L"B.TXT");
    WriteBytes(m_dir / "c.txt", "late");
    ASSERT_EQ(unlink((m_dir / "a.txt").c_str()), 0);
    SetLastError(0);
    // The false return here is not the end: the vanished entry is used up with 2 and the next call
    // carries on.
    EXPECT_FALSE(FindNextFileW(search, &data));  // a.txt has gone
    EXPECT_EQ(GetLastError(), 2u);
    ASSERT_TRUE(FindNextFileW(search, &data));
    EXPECT_STREQ(data.cFileName, L"b.txt");
    EXPECT_FALSE(FindNextFileW(search, &data));  // c.txt came too late
    EXPECT_EQ(GetLastError(), 18u);
    EXPECT_TRUE(FindClose(search));
}

TEST_F(FindFileTest, PatternWithoutDirectorySearchesTheCurrentOne)
{
    // The working directory is restored before any EXPECT so the following tests run where they
    // started.
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    const std::vector<std::wstring> names = Names(Search(L"*.TXT"));
    ASSERT_EQ(chdir(previous.c_str()), 0);
    // The uppercase pattern still finds the lowercase .txt names and with space.Txt, as fnmatch
    // with FNM_CASEFOLD does.
    EXPECT_EQ(names, ListedByLs(m_dir.path(), "*.TXT"));
}

TEST_F(FindFileTest, NamesWithoutAFaithfulWideFormAreLeftOut)
{
    // A name whose bytes have no faithful wide form; it is skipped rather than listed under a
    // changed name, and with no other match the result is empty.
    WriteBytes(m_dir / "bad\xff.txt", "x");
    const std::vector<std::wstring> names = Names(Search(Pattern("bad*")));
    EXPECT_TRUE(names.empty());
}

TEST(FillFindData, FromAPosixPath)
{
    TempDir dir;
    WriteBytes(dir / ".dot", "12345");
    WIN32_FIND_DATAW data{};
    // fillFindData takes a POSIX path directly and names the record after its last component.
    ASSERT_TRUE(fillFindData((dir / ".dot").c_str(), &data));
    EXPECT_STREQ(data.cFileName, L".dot");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.dwFileAttributes, 0x80u);  // no hidden bit here
    data.nFileSizeLow = 99;
    // On failure the record keeps its old contents, as the preset 99 shows.
    EXPECT_FALSE(fillFindData((dir / "missing").c_str(), &data));
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(data.nFileSizeLow, 99u);
    EXPECT_FALSE(fillFindData((dir / ".dot").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), 87u);
}
