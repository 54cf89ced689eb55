/*
 * Drives XMLParser with a recording handler and checks the logged events against a table of
 * inputs; when an input fails, it also checks the exception's message, line and column. The
 * handler sorts attributes before logging, so the log does not depend on the map's order. It can
 * also throw at a chosen element, which checks that handler faults get a position too. Two further
 * tests cover counted input containing a NUL, and white space that must not depend on the thread's
 * locale.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/xml_parser.h"

namespace {

// Writes every event as one line: "<name a=v ...>", "</name>", "text:...", "begin", "end".
class Recorder : public XMLDocHandler {
public:
    std::wstring log;
    std::wstring throwAtStartOf;  // a handler fault to provoke

    // Throwing before anything is logged keeps the refused element out of the log.
    void startElement(const wchar_t* name, const CMapStrStr& attributes) override
    {
        if (throwAtStartOf == name)
            throw XMLException(L"handler refused");
        std::vector<std::pair<std::wstring, std::wstring>> pairs;
        // Next(nullptr) gives the first entry, and each later call takes the previous entry, until
        // it returns null.
        for (CMapEnum* e = attributes.Next(nullptr); e; e = attributes.Next(e))
            pairs.emplace_back(attributes.GetKey(e), attributes.GetValue(e));
        std::sort(pairs.begin(), pairs.end());
        log += L"<" + std::wstring(name);
        for (auto& [key, value] : pairs)
            log += L" " + key + L"=" + value;
        log += L">\n";
    }
    void endElement(const wchar_t* name) override { log += L"</" + std::wstring(name) + L">\n"; }
    void startDocument() override { log += L"begin\n"; }
    void endDocument() override { log += L"end\n"; }
    void text(const wchar_t* text) override { log += L"text:" + std::wstring(text) + L"\n"; }
};

// line and column are checked only when error is set; successful cases give 0, 0.
struct Case {
    const char* title;
    const wchar_t* xml;
    const wchar_t* events;   // what the handler saw (up to the error)
    const wchar_t* error;    // null when the parse succeeds
    int line;
    int column;
    const wchar_t* refuseStartOf = L"";  // an element whose start the handler refuses
};

// A column is the 1-based position of the character where the parser stops. For example, the
// semicolon of &foo; is column 8 and the > of <a/> is column 4; the column is 0 before any
// character is read. LF, CR LF and a lone CR each end one line, as the three line cases show.
const Case kCases[] = {
    {"empty text", L"", L"begin\n", L"Missing end tag", 1, 0},
    {"attributes, text and references", L"<a x='1' y = \"2\">t&lt;&#65;&#x42;&nbsp;</a>",
     L"begin\n<a x=1 y=2>\ntext:t<AB\u00A0\n</a>\nend\n", nullptr, 0, 0},
    {"empty-element root ends the document, then misses its end tag", L"<a/>", L"begin\n<a>\n</a>\nend\n",
     L"Missing end tag", 1, 4},
    {"white space in attribute values becomes blanks", L"<a v='x\ty\nz\r\nw'></a>",
     L"begin\n<a v=x y z w>\n</a>\nend\n", nullptr, 0, 0},
    {"second attribute name where = belongs", L"<a b c='1'></a>", L"begin\n", L"Error in attribte processing", 1, 6},
    {"attribute value without quotes", L"<a b=1></a>", L"begin\n", L"Error in attribute processing", 1, 6},
    {"unknown entity at its semicolon", L"<a>&foo;</a>", L"begin\n<a>\n", L"Unkown entity: &foo;", 1, 8},
    {"blank between slash and bracket", L"<a / >", L"begin\n", L"Expected > for tag: <a/>", 1, 5},
    {"LF lines", L"<a>\n<b>\n&x;", L"begin\n<a>\ntext:\n\n<b>\n", L"Unkown entity: &x;", 3, 3},
    {"CR LF lines", L"<a>\r\n<b>\r\n&x;", L"begin\n<a>\ntext:\n\n<b>\n", L"Unkown entity: &x;", 3, 3},
    {"CR lines", L"<a>\r<b>\r&x;", L"begin\n<a>\ntext:\n\n<b>\n", L"Unkown entity: &x;", 3, 3},
    {"cut in a start tag", L"<a>\n<b na", L"begin\n<a>\ntext:\n\n", L"Missing end tag", 2, 5},
    {"end tags are not matched", L"<a>x</b>", L"begin\n<a>\ntext:x\n</b>\nend\n", nullptr, 0, 0},
    {"comment skipped, CDATA reported", L"<a><!-- c --><![CDATA[<x>]]></a>", L"begin\n<a>\ntext:<x>\n</a>\nend\n",
     nullptr, 0, 0},
    {"declaration, doctype and prolog text skipped", L"<?xml version=\"1.0\"?>junk<!DOCTYPE a><a/ >",
     L"begin\n", L"Expected > for tag: </>", 1, 41},  // the name is not taken before the slash
    {"text after the root is ignored", L"<r><k/></r>&bad; <<", L"begin\n<r>\n<k>\n</k>\n</r>\nend\n", nullptr, 0, 0},
    {"handler fault gets the position", L"<a>\n  <b>", L"begin\n<a>\ntext:\n  \n", L"handler refused", 2, 5, L"b"},
    {"repeated attribute replaces the earlier", L"<a n='1' n='2'/>", L"begin\n<a n=2>\n</a>\nend\n",
     L"Missing end tag", 1, 16},
    {"numeric references without digits give NUL", L"<a v='&#x;'></a>", L"begin\n<a v=>\n</a>\nend\n", nullptr, 0, 0},
};

class XmlParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(XmlParserCases, EventsAndErrorPosition)
{
    // The log is compared on failure too, so it records how far the parser got before throwing.
    const Case& c = GetParam();
    Recorder recorder;
    recorder.throwAtStartOf = c.refuseStartOf;
    XMLParser parser(&recorder);
    if (!c.error) {
        EXPECT_NO_THROW(parser.parse(c.xml));
        EXPECT_EQ(recorder.log, c.events);
        return;
    }
    try {
        parser.parse(c.xml);
        FAIL() << "no error";
    } catch (const XMLException& e) {
        EXPECT_STREQ(e.getMessage(), c.error);
        EXPECT_EQ(e.getLine(), c.line);
        EXPECT_EQ(e.getColumn(), c.column);
    }
    EXPECT_EQ(recorder.log, c.events);
}

// Instances are named case0, case1 and so on by table index, because the titles contain blanks and
// punctuation, which test names cannot.
INSTANTIATE_TEST_SUITE_P(Table, XmlParserCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

// A NUL inside the counted text is a character like any other; the text piece is cut
// at it when reported as a C string.
TEST(XmlParser, CountedTextWithNul)
{
    const wchar_t xml[] = L"<a>x\0y</a>";
    Recorder recorder;
    // The length leaves out only the array's final terminator, so the NUL between x and y lies
    // inside the counted text.
    XMLParser(&recorder).parse(xml, sizeof xml / sizeof xml[0] - 1);
    EXPECT_EQ(recorder.log, L"begin\n<a>\ntext:x\n</a>\nend\n");
}

// White space is the emulation's own (its UTF-8 classification), whatever locale
// the calling thread runs in: an ideographic space separates names like a blank, and
// the error after it is reported at the same column.
TEST(XmlParser, WhiteSpaceDoesNotDependOnTheHostLocale)
{
    // Each locale is used only if the host provides it, and the previous locale is restored before
    // the checks. In the broken input, c takes the place of =; counting < a U+3000 b U+3000 c puts
    // it at column 6.
    for (const char* name : {"C", "C.UTF-8"}) {
        locale_t host = newlocale(LC_ALL_MASK, name, nullptr);
        if (!host)
            continue;
        locale_t previous = uselocale(host);
        Recorder good;
        const std::wstring xml = L"<a\u3000x='1'\u3000></a>";
        XMLParser(&good).parse(xml.data(), xml.size());
        Recorder bad;
        int column = 0;
        try {
            const std::wstring broken = L"<a\u3000b\u3000c='1'></a>";
            XMLParser(&bad).parse(broken.data(), broken.size());
        } catch (const XMLException& e) {
            column = e.getColumn();
        }
        uselocale(previous);
        freelocale(host);
        EXPECT_EQ(good.log, L"begin\n<a x=1>\n</a>\nend\n") << name;
        EXPECT_EQ(column, 6) << name;
    }
}

}  // namespace
