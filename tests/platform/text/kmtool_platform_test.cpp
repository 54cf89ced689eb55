// kmtool's codepage, printf and error subcommands, checked against iconv and the C library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/code_page.h"
#include "platform/support/run_command.h"

namespace {

// The tool path is quoted so that it stays one shell word, but args are appended as given, so
// callers quote format strings themselves, as the printf cases do with single quotes.
std::string Kmtool(const std::string& args)
{
    return ShellQuote(KMTOOL_PATH) + " " + args;
}

// Letters of many scripts: every code page of the table holds some of them.
const char kSample[] =
    "Plain ASCII: The quick brown fox, 0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\n"
    "Latin: caf\u00e9 na\u00efve \u00c5ngstr\u00f6m \u00df \u00a9\u00ae\u00b0 \u20ac "
    "\u0141\u00f3d\u017a \u010c\u0161 \u0151\u0171 \u011f\u0131\u015f \u0101\u0113 \u0103\u00e2 \u1ea1\u01b0\u01a1\n"
    "Greek: \u03b1\u03b2\u03b3 \u0391\u03a9 Cyrillic: \u041f\u0440\u0438\u0432\u0435\u0442 \u0451\u0401\n"
    "Hebrew: \u05e9\u05dc\u05d5\u05dd Arabic: \u0645\u0631\u062d\u0628\u0627 Thai: \u0e2a\n"
    "CJK: \u65e5\u672c\u8a9e \u3072\u3089\u304c\u306a \u30ab\u30bf\u30ab\u30ca \u4e2d\u6587 \u7e41\u9ad4 "
    "\ud55c\uad6d\uc5b4 \uff21\n"
    "Beyond the BMP: \U0001F600\n";

class KmtoolCodePage : public testing::TestWithParam<CodePageName> {};

// iconv supplies both sides of the comparison in three steps. It cuts the sample to what the page
// can hold, turns that back into UTF-8 as the text, and encodes that text strictly to get the
// reference bytes. The tool must then turn text into exactly the reference bytes and back.
TEST_P(KmtoolCodePage, MatchesIconvInBothDirections)
{
    const CodePageName page = GetParam();
    const std::string name = ShellQuote(page.iconvName);
    // What the code page can hold of the sample, as iconv sees it (-c drops the rest).
    const CommandResult subset = RunShell("iconv -c -f UTF-8 -t " + name, kSample);
    // An empty subset would make both comparisons pass on empty input, so the case stops here and
    // shows iconv's error output.
    ASSERT_FALSE(subset.out.empty()) << subset.err;
    const CommandResult text = RunShell("iconv -f " + name + " -t UTF-8", subset.out);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const CommandResult reference = RunShell("iconv -f UTF-8 -t " + name, text.out);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;

    // The tool takes the numeric code page, while iconv was given the page's iconv name.
    const CommandResult encoded = RunShell(Kmtool("codepage encode " + std::to_string(page.codePage)), text.out);
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    EXPECT_TRUE(encoded.out == reference.out) << "encoding differs from iconv";

    const CommandResult decoded = RunShell(Kmtool("codepage decode " + std::to_string(page.codePage)), reference.out);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    EXPECT_TRUE(decoded.out == text.out) << "decoding differs from iconv";
}

// One test runs per row of kCodePageTable, named after its page number (1252 gives "cp1252"), so a
// failing row can be told apart.
INSTANTIATE_TEST_SUITE_P(EveryTableRow, KmtoolCodePage, testing::ValuesIn(kCodePageTable),
                         [](const testing::TestParamInfo<CodePageName>& info) {
                             return "cp" + std::to_string(info.param.codePage);
                         });

// Every failure must exit 1, print the error text with its code on stderr and write nothing to
// stdout. --size limits the output buffer, so "abc" needing more than 2 units must report 122,
// while the other cases expect 87.
TEST(KmtoolCodePageErrors, ReportTheLastError)
{
    struct Case {
        const char* args;
        const char* input;
        const char* error;
    };
    const Case cases[] = {
        {"codepage encode 437", "abc", "The parameter is incorrect. (87)"},
        {"codepage decode 437", "abc", "The parameter is incorrect. (87)"},
        {"codepage decode 65001", "a\xff", "The parameter is incorrect. (87)"},
        {"codepage encode 1252", "\xe6\x97\xa5", "The parameter is incorrect. (87)"},
        {"codepage encode 65001 --size 1", "", "The parameter is incorrect. (87)"},
        {"codepage encode 65001 --size 2", "abc", "The data area passed to a system call is too small. (122)"},
        {"codepage decode 1252 --size 2", "abc", "The data area passed to a system call is too small. (122)"},
        {"codepage encode 50221 --size 4", "\xe6\x97\xa5", "The data area passed to a system call is too small. (122)"},
    };
    for (const Case& c : cases) {
        const CommandResult result = RunShell(Kmtool(c.args), c.input);
        EXPECT_EQ(result.exitCode, 1) << c.args;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.args << ": " << result.err;
        EXPECT_TRUE(result.out.empty()) << c.args;
    }
    // Usage errors exit 2, apart from conversion failures: missing arguments, an unknown verb, a
    // non-numeric page, and a size of zero or a size with no value.
    for (const char* usage : {"codepage", "codepage encode", "codepage swap 1252", "codepage encode x",
                              "codepage encode 1252 --size 0", "codepage encode 1252 --size"}) {
        EXPECT_EQ(RunShell(Kmtool(usage)).exitCode, 2) << usage;
    }
}

struct PrintfCase {
    const char* args;
    const char* output;
};

// The narrow printf form is expected to print the byte size of its output on stderr, followed by a
// newline; "no conversions" gives "14\n".
std::string Count(const std::string& output)
{
    return std::to_string(output.size()) + "\n";
}

TEST(KmtoolPrintf, WindowsConversionsInBothFamilies)
{
    // The expected texts are what the C library prints for the equivalent conversions.
    char big[64];
    // The expected text comes from the C library's own %lld and %u:
    // "-9000000000|4294967295|1099511627776", since 1 << 40 is 1099511627776.
    std::snprintf(big, sizeof big, "%lld|%u|%lld", -9000000000LL, 4294967295u, 1LL << 40);
    // Each argument is typed by its prefix (I64:, i:, u:, s:, S:, c:, C:, f:, p:). In the narrow
    // form %S takes the wide string and %s the narrow one. With --wide the two swap, while %hs,
    // %ls and %ws keep their width.
    const PrintfCase cases[] = {
        {"'%I64d|%I32u|%I64d' I64:-9000000000 u:4294967295 I64:1099511627776", big},
        {"'%ws|%hs|%ls|%S|%s' S:w\u00efde s:n\u00e0rrow S:l S:big s:small", "w\u00efde|n\u00e0rrow|l|big|small"},
        {"'%C|%c|%hc|%lc' C:\u017e c:A c:h C:\u00e9", "\u017e|A|h|\u00e9"},
        {"--wide '%s|%S|%hs|%ls|%ws|%hS' S:w\u00efde s:n\u00e0rrow s:h S:l S:w s:hS",
         "w\u00efde|n\u00e0rrow|h|l|w|hS"},
        {"--wide '%c|%C|%hc|%lc|%wc' C:\u017e c:A c:h C:\u00e9 C:w", "\u017e|A|h|\u00e9|w"},
        {"--wide '%I64x|%I32d|%-*d|%5.2f|%%' I64:255 i:-7 i:4 i:7 f:3.14159", "ff|-7|7   | 3.14|%"},
        {"'%ld|%lu|%x|%p' i:-5 u:4000000000 u:255 p:0x1234", "-5|4000000000|ff|0x1234"},
        {"'no conversions'", "no conversions"},
    };
    for (const PrintfCase& c : cases) {
        const CommandResult result = RunShell(Kmtool(std::string("printf ") + c.args));
        EXPECT_EQ(result.exitCode, 0) << c.args << ": " << result.err;
        EXPECT_EQ(result.out, c.output) << c.args;
        // The byte count is checked only for narrow cases.
        if (std::strstr(c.args, "--wide") == nullptr) {
            EXPECT_EQ(result.err, Count(c.output)) << c.args;
        }
    }
}

TEST(KmtoolPrintf, RefusesArgumentsThatDoNotSuitTheFormat)
{
    // Each case pairs a format with a missing, extra, mistyped or out-of-range argument, or with
    // an unsupported conversion such as %n or %Lf, and must exit 2.
    for (const char* args : {"'%s'", "'%s' i:5", "'%d' s:x", "'%I64d' i:5", "'%d' i:1 i:2", "'%n' i:1",
                             "'%d' x:1", "'%d' i:99999999999", "'%C' C:ab", "--wide '%s' s:narrow", "'%Lf' f:1"}) {
        const CommandResult result = RunShell(Kmtool(std::string("printf ") + args));
        EXPECT_EQ(result.exitCode, 2) << args << ": " << result.out;
    }
}

TEST(KmtoolError, PrintsTextAndCode)
{
    char buffer[256];
    // This uses the GNU strerror_r, which returns the text pointer. The expected text for
    // 0xcfff0002 is therefore the C library's ENOENT message at run time, not a fixed string.
    const std::string enoent = strerror_r(ENOENT, buffer, sizeof buffer);
    const PrintfCase cases[] = {
        {"6", "The handle is invalid. (6)\n"},
        {"0x80070005", "General access denied error (0x80070005)\n"},
        {"12345", "[no error description found] (12345)\n"},
        {"11001", "No such host is known. (11001)\n"},
        {"0xcfff0002", nullptr},
    };
    for (const PrintfCase& c : cases) {
        const CommandResult result = RunShell(Kmtool(std::string("error ") + c.args));
        EXPECT_EQ(result.exitCode, 0) << c.args;
        // A null expected output selects that computed ENOENT text.
        EXPECT_EQ(result.out, c.output ? std::string(c.output) : enoent + " (0xcfff0002)\n") << c.args;
    }
    // These must be refused with exit 2: no code, a negative value, more than 32 bits, trailing
    // characters, a bare 0x, and an extra argument.
    for (const char* bad : {"error", "error -1", "error 0x100000000", "error 12x", "error 0x", "error 1 2"})
        EXPECT_EQ(RunShell(Kmtool(bad)).exitCode, 2) << bad;
}

}  // namespace
