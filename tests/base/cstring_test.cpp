/*
 * Tests the copy-on-write wide string. All empty forms point at one static empty block. Copies
 * share a reference-counted block until one of them is written, and each edit either reuses a
 * private block in place or moves into a new one. Narrow input is decoded as UTF-8, parts and
 * searches clamp their indexes, Tokenize and Replace follow the traces below, and Format takes
 * Windows-style conversions. The helpers read text by pointer and length and compare block
 * pointers to detect sharing. The last test copies one string on many threads and checks that its
 * count ends at one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/cstring.h"

namespace {

// Builds from the pointer and GetLength rather than stopping at a terminator, so the comparison
// covers exactly the counted characters.
std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString(), static_cast<size_t>(s.GetLength()));
}

// Two strings share a block exactly when their text pointers are equal, because the text lives
// inside the block.
bool SharesBlock(const CString& a, const CString& b)
{
    return a.GetString() == b.GetString();
}

TEST(CString, EmptyFormsAllUseTheSharedEmptyText)
{
    // Even a pointer made from a small integer gives the shared empty text, not a new block.
    const wchar_t* resourceNumber = reinterpret_cast<const wchar_t*>(static_cast<uintptr_t>(0xFFFF));
    const CString forms[] = {CString(), CString(static_cast<const wchar_t*>(nullptr)), CString(L""),
                             CString(resourceNumber), CString(static_cast<const char*>(nullptr)), CString(""),
                             CString(L"abc", 0)};
    for (const CString& s : forms) {
        EXPECT_EQ(s.GetString(), _atltmpPchNil);
        EXPECT_TRUE(s.IsEmpty());
        EXPECT_EQ(s.GetString()[0], L'\0');
    }
    // A count of -1 marks the static empty block. Later tests check it is still -1 after writes
    // through GetBuffer, so that block is never counted or written.
    EXPECT_EQ(_atltmpDataNil->nRefs, -1);
    // The header sits directly before the characters, so stepping back one header from the text
    // reaches the data block.
    EXPECT_EQ(reinterpret_cast<const CStringData*>(_atltmpPchNil) - 1, _atltmpDataNil);
}

TEST(CString, NarrowTextIsDecodedAsUtf8IntoABlockOfTheByteLength)
{
    // The three input bytes decode to two characters. The block keeps room for the byte count, 3,
    // while the length is 2.
    const CString s("a\xC3\xA9");
    EXPECT_EQ(Text(s), L"a\u00E9");
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s.GetAllocLength(), 3);

    // Undecodable bytes never leak into the text.
    EXPECT_TRUE(CString("bad \xFF\xFE text").IsEmpty());
}

TEST(CString, CopiesShareUntilOneIsModified)
{
    CString a(L"host.example");
    CString b(a);
    // Both the copy constructor and assignment only add a reference to a's block.
    EXPECT_TRUE(SharesBlock(a, b));
    CString c;
    c = b;
    EXPECT_TRUE(SharesBlock(a, c));

    // Writing to b gives b its own block; a and c keep sharing the original.
    b.MakeUpper();
    EXPECT_EQ(Text(a), L"host.example");
    EXPECT_EQ(Text(b), L"HOST.EXAMPLE");
    EXPECT_FALSE(SharesBlock(a, b));
    EXPECT_TRUE(SharesBlock(a, c));

    c += L"!";
    EXPECT_EQ(Text(a), L"host.example");
    EXPECT_EQ(Text(c), L"host.example!");

    // The move leaves the source as the empty text.
    CString moved(std::move(c));
    EXPECT_EQ(Text(moved), L"host.example!");
    EXPECT_TRUE(c.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from is empty
}

TEST(CString, AssignmentReusesOnlyAPrivateBlock)
{
    CString s(L"abcdef");
    const wchar_t* block = s.GetString();
    const CString& self = s;  // through a reference, as real self-assignment happens
    // Assigning a string to itself keeps its block unchanged.
    s = self;
    EXPECT_EQ(s.GetString(), block);

    s = L"xyz";  // private and large enough: written in place
    EXPECT_EQ(s.GetString(), block);
    EXPECT_EQ(Text(s), L"xyz");

    s = L"";  // private: keeps the block with length 0
    EXPECT_EQ(s.GetString(), block);
    EXPECT_TRUE(s.IsEmpty());

    CString shared(L"shared text");
    CString copy(shared);
    shared = L"";  // shared: goes back to the empty text, the copy keeps its own
    EXPECT_EQ(shared.GetString(), _atltmpPchNil);
    EXPECT_EQ(Text(copy), L"shared text");

    CString tail(L"0123456789");
    // The source lies inside the target's own block. The "456789" result shows it is read before
    // the old text is released or overwritten.
    tail = tail.GetString() + 4;  // source inside the own block
    EXPECT_EQ(Text(tail), L"456789");
}

TEST(CString, AppendAndConcatenate)
{
    CString s(L"abc");
    s += L"";
    // Empty and null appends leave both the text and the block alone.
    s += static_cast<const wchar_t*>(nullptr);
    EXPECT_EQ(Text(s), L"abc");
    s += L"def";
    // The append grows the block to exactly 3 + 3 = 6 characters, with no spare room.
    EXPECT_EQ(s.GetAllocLength(), 6);  // exactly the combined length
    // Appending a string to itself doubles it. This works because the source is read before the
    // block is replaced.
    s += s;
    EXPECT_EQ(Text(s), L"abcdefabcdef");
    s += L'!';
    EXPECT_EQ(Text(s), L"abcdefabcdef!");

    const CString left(L"left");
    const CString joined = left + L"/" + CString(L"right");
    EXPECT_EQ(Text(joined), L"left/right");
    EXPECT_EQ(Text(L">" + left), L">left");
    EXPECT_EQ(Text(left), L"left");

    // An append to a shared block leaves the other copy alone.
    CString copy(left);
    copy += L"-more";
    EXPECT_EQ(Text(left), L"left");
    EXPECT_EQ(Text(copy), L"left-more");

    // Room made with GetBuffer is used in place.
    CString roomy;
    // GetBuffer(16) followed by ReleaseBuffer(0) leaves an empty text with room for 16. The two
    // appends total 10 + 6 = 16, so they fit and the block pointer stays.
    roomy.GetBuffer(16);
    roomy.ReleaseBuffer(0);
    const wchar_t* block = roomy.GetString();
    roomy += L"0123456789";
    roomy += L"abcdef";
    EXPECT_EQ(roomy.GetString(), block);
    EXPECT_EQ(Text(roomy), L"0123456789abcdef");
}

TEST(CString, PartsAreClampedToTheText)
{
    // Negative counts give empty text, a negative Mid start counts from 0, and a count past the
    // end is cut. For example, Mid(6, 10) on 8 characters leaves 2, "68".
    const CString s(L"1024x768");
    struct Case {
        CString part;
        const wchar_t* expected;
    } cases[] = {
        {s.Right(-1), L""},       {s.Right(3), L"768"},     {s.Right(100), L"1024x768"},
        {s.Left(4), L"1024"},     {s.Left(-2), L""},        {s.Left(99), L"1024x768"},
        {s.Mid(5), L"768"},       {s.Mid(-3), L"1024x768"}, {s.Mid(50), L""},
        {s.Mid(2, 3), L"24x"},    {s.Mid(6, 10), L"68"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.part), c.expected);
    // Even the whole text comes back in a new block.
    EXPECT_FALSE(SharesBlock(s, s.Right(100)));
}

TEST(CString, Search)
{
    const CString s(L"a:b::c");
    EXPECT_EQ(s.Find(L':'), 1);
    EXPECT_EQ(s.Find(L':', 2), 3);
    EXPECT_EQ(s.Find(L'z'), -1);
    // A start past the end gives -1. An empty needle is found at the start index itself, and a
    // null needle gives -1.
    EXPECT_EQ(s.Find(L'a', 99), -1);
    EXPECT_EQ(s.Find(L"::"), 3);
    EXPECT_EQ(s.Find(L"c", 4), 5);
    EXPECT_EQ(s.Find(L"c:"), -1);
    EXPECT_EQ(s.Find(L"", 2), 2);
    EXPECT_EQ(s.Find(static_cast<const wchar_t*>(nullptr)), -1);
    EXPECT_EQ(s.ReverseFind(L':'), 4);
    EXPECT_EQ(s.ReverseFind(L'q'), -1);
    EXPECT_EQ(s.GetAt(2), L'b');
    // Reading at index 6, the length, returns the terminator.
    EXPECT_EQ(s.GetAt(6), L'\0');
}

TEST(CString, TokenizeSkipsDelimiterRuns)
{
    // Trace: from 0, the leading ',' is skipped and "a" is returned, with position moving past the
    // ',' at index 2 to 3. Then "b" at 4 is returned and position becomes 6, one past the end.
    // Once nothing is left, the result is empty and position becomes -1.
    const CString s(L",a,,b");
    int position = 0;
    EXPECT_EQ(Text(s.Tokenize(L",", position)), L"a");
    EXPECT_EQ(position, 3);
    EXPECT_EQ(Text(s.Tokenize(L",", position)), L"b");
    EXPECT_EQ(position, 6);
    EXPECT_TRUE(s.Tokenize(L",", position).IsEmpty());
    EXPECT_EQ(position, -1);
    EXPECT_TRUE(s.Tokenize(L",", position).IsEmpty());  // stays at the end
    EXPECT_EQ(position, -1);

    const CString proxy(L"proxy.example:8080");
    position = 0;
    EXPECT_EQ(Text(proxy.Tokenize(L":", position)), L"proxy.example");
    EXPECT_EQ(Text(proxy.Tokenize(L":", position)), L"8080");

    position = 0;  // no delimiters: the rest is one token
    // With an empty delimiter set, the whole remainder is one token.
    EXPECT_EQ(Text(proxy.Tokenize(L"", position)), L"proxy.example:8080");
    EXPECT_TRUE(proxy.Tokenize(L"", position).IsEmpty());

    position = 0;
    // A text made only of delimiters gives no token and ends at -1 at once.
    EXPECT_TRUE(CString(L";;;").Tokenize(L";", position).IsEmpty());
    EXPECT_EQ(position, -1);
    // A negative start position gives an empty token and sets the position to -1.
    position = -5;
    EXPECT_TRUE(proxy.Tokenize(L":", position).IsEmpty());
    EXPECT_EQ(position, -1);
}

TEST(CString, ReplaceEveryOccurrence)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* oldText;
        const wchar_t* newText;
        int count;
        const wchar_t* expected;
    } cases[] = {
        {L"a$1b$1", L"$1", L"", 2, L"ab"},
        {L"a$1b$1", L"$1", L"host", 2, L"ahostbhost"},
        {L"aaaa", L"aa", L"b", 2, L"bb"},
        {L"aaa", L"aa", L"xyz", 1, L"xyza"},
        {L"abc", L"x", L"y", 0, L"abc"},
        {L"abc", L"", L"y", 0, L"abc"},
        {L"abc", L"b", nullptr, 1, L"ac"},
        {L"%PRODUCTNAME tool", L"%PRODUCTNAME", L"Zelvaro", 1, L"Zelvaro tool"},
    };
    for (const Case& c : cases) {
        CString s(c.text);
        const CString original(s);
        EXPECT_EQ(s.Replace(c.oldText, c.newText), c.count) << c.text;
        EXPECT_EQ(Text(s), c.expected) << c.text;
        // Replace gives s its own block first, so the copy that shared it keeps the old text.
        EXPECT_EQ(Text(original), c.text) << "a shared copy is never changed";
    }

    CString self(L"ab");
    // The new text is s's own buffer, "ab". It is read before the edit, so replacing "a" yields
    // "abb".
    EXPECT_EQ(self.Replace(L"a", self.GetString()), 1);  // the new text lies in the string itself
    EXPECT_EQ(Text(self), L"abb");

    CString none(L"abc");
    const wchar_t* block = none.GetString();
    EXPECT_EQ(none.Replace(L"z", L"y"), 0);
    // With no match, the block is not reallocated.
    EXPECT_EQ(none.GetString(), block);

    CString chars(L"a.b.c");
    EXPECT_EQ(chars.Replace(L'.', L'/'), 2);
    EXPECT_EQ(Text(chars), L"a/b/c");
}

TEST(CString, CaseMappingCoversNonAsciiLetters)
{
    CString s(L"Stra\u00DFe \u00E9t\u00C9");
    s.MakeUpper();
    // MakeUpper maps accented letters too. The sharp s stays unchanged because it has no
    // one-letter upper-case form.
    EXPECT_EQ(Text(s), L"STRA\u00DFE \u00C9T\u00C9");  // sharp s has no single upper-case letter
    s.MakeLower();
    EXPECT_EQ(Text(s), L"stra\u00DFe \u00E9t\u00E9");
}

TEST(CString, Comparisons)
{
    const CString a(L"Connect");
    EXPECT_TRUE(a == L"Connect");
    EXPECT_TRUE(a != L"connect");
    EXPECT_TRUE(L"Connect" == a);
    EXPECT_TRUE(a == CString(L"Connect"));
    EXPECT_TRUE(a != CString(L"Connected"));
    EXPECT_EQ(a.CompareNoCase(L"CONNECT"), 0);
    EXPECT_LT(a.CompareNoCase(L"connected"), 0);
    // Compare is case-sensitive, and a longer text sorts after its own prefix.
    EXPECT_GT(a.Compare(L"Conn"), 0);
    // An empty string compares equal to a null pointer.
    EXPECT_TRUE(CString() == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
}

TEST(CString, WritableBuffer)
{
    CString s(L"abc");
    const CString copy(s);
    // GetBuffer on a shared block detaches first, so the copy keeps "abc". ReleaseBuffer with no
    // argument then measures the length up to the first terminator.
    wchar_t* buffer = s.GetBuffer(10);
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_GE(s.GetAllocLength(), 10);
    wcscpy(buffer, L"abcdefghij");
    s.ReleaseBuffer();
    EXPECT_EQ(Text(s), L"abcdefghij");
    EXPECT_EQ(Text(copy), L"abc");

    // A terminator written at index 2 makes the measured length 2.
    s.GetBuffer(4)[2] = 0;
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 2);

    CString empty;
    // GetBuffer(0) on the empty text still returns a private block. The static empty text's count
    // stays -1, which shows it was never written.
    empty.GetBuffer(0)[0] = 0;  // even an empty request gets a writable block
    empty.ReleaseBuffer();
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(_atltmpDataNil->nRefs, -1);
}

TEST(CString, FormatWindowsConventions)
{
    struct Case {
        const wchar_t* expected;
        CString text;
    };
    // Formats into a fresh string so each case below can be built in one expression.
    auto format = [](const wchar_t* fmt, auto... args) {
        CString out;
        out.Format(fmt, args...);
        return out;
    };
    const Case cases[] = {
        {L"50%", format(L"%d%%", 50)},
        {L"h\u00F6st.example, port: 443", format(L"%S, port: %u", "h\xC3\xB6st.example", 443u)},
        {L"NATUDPTAKEOVER\nsid\n7\n", format(L"NATUDPTAKEOVER\n%s\n%u\n", L"sid", 7u)},
        {L"Software\\Zelvaro\\Client\\Options\\m_D", format(L"Software\\%s\\Client\\Options\\%s_%s", L"Zelvaro", L"m", L"D")},
        {L"-9223372036854775807 18446744073709551615", format(L"%I64d %I64u", INT64_MIN + 1, UINT64_MAX)},
        {L"7 ff", format(L"%I32d %x", 7, 255)},
        {L"-5 4294967295 12", format(L"%ld %lu %Iu", static_cast<LONG>(-5), static_cast<ULONG>(0xFFFFFFFF), size_t{12})},
        {L"\u00E9|\u20AC|x", format(L"%c|%c|%C", static_cast<wchar_t>(0xE9), static_cast<wchar_t>(0x20AC), 'x')},
        {L"wide|narrow|wide", format(L"%ls|%hs|%ws", L"wide", "narrow", L"wide")},
        {L"[  abc][abc  ][ab]", format(L"[%5s][%-5s][%.2s]", L"abc", L"abc", L"abc")},
        {L"[    42][-0042][0x1f]", format(L"[%*d][%05d][%#x]", 6, 42, -42, 31)},
        {L"[ab    ][    \u00E9]", format(L"[%-*.*s][%5c]", 6, 2, L"abcdef", static_cast<wchar_t>(0xE9))},
        {L"(null)", format(L"%s", static_cast<const wchar_t*>(nullptr))},
        {L"1.50", format(L"%.2f", 1.5)},
        {L"", format(L"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.text), c.expected);
}

TEST(CString, FormatReplacesTheTextAndDetachesFromCopies)
{
    CString s(L"old text that is rather long");
    const CString copy(s);
    s.Format(L"%d", 1);
    EXPECT_EQ(Text(s), L"1");
    EXPECT_EQ(Text(copy), L"old text that is rather long");

    // An argument taken from the string itself is read before it is overwritten.
    s = L"abc";
    // Both arguments point into s. The result "<abc|abc>" shows they are read before s is
    // overwritten.
    s.Format(L"<%s|%s>", s.GetString(), s.GetString());
    EXPECT_EQ(Text(s), L"<abc|abc>");

    // A long result grows the block as needed; a long format works as well as a short one.
    const std::wstring big(5000, L'x');
    // A 5000-character argument forces the result block to grow. The second call shows a format
    // string that long is handled too.
    s.Format(L"%s-%d", big.c_str(), 5);
    EXPECT_EQ(Text(s), big + L"-5");
    s.Format((big + L"%I64u").c_str(), 12ull);
    EXPECT_EQ(Text(s), big + L"12");
}

TEST(CString, FormatFailureLeavesTheTextEmpty)
{
    CString s(L"previous");
    // Invalid UTF-8 for %S, a positional argument or a null format each leave the string empty
    // instead of keeping the old text or a partial result.
    s.Format(L"%S", "bad \xFF utf-8");
    EXPECT_TRUE(s.IsEmpty());

    s = L"previous";
    s.Format(L"%1$d", 5);  // positional arguments are not a Windows convention
    EXPECT_TRUE(s.IsEmpty());

    s = L"previous";
    s.Format(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CString, CopiesLiveAndDieOnManyThreads)
{
    // Eight threads each take 20000 copies and assignments of one shared block, and every 64th
    // round detaches. A count of exactly 1 at the end means every increment was matched by a
    // decrement.
    const CString shared(L"shared between threads");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                CString copy(shared);
                CString other;
                other = copy;
                if (i % 64 == 0)
                    other += L"!";  // detaches
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ((reinterpret_cast<const CStringData*>(shared.GetString()) - 1)->nRefs, 1);
}

}  // namespace
