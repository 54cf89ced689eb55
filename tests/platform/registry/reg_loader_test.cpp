/*
 * Tests a registry XML loader by feeding it wide-character text and checking either the
 * XMLException it throws or the key tree it builds, and tests the XML writer by writing that tree
 * out and loading it again. Load runs a RegLoader built with empty arguments and takes ownership
 * of the root it returns, while Write renders a tree to text with RegWriteXml. The cases cover
 * refused input, how each value type is parsed, binary parsing under different host locales, empty
 * multi-strings, and random damage, after which anything that loads must write out to text that
 * reloads to the same text.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/registry/reg_loader.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/reg_xml_writer.h"
#include "platform/registry/registry.h"

namespace {

std::unique_ptr<RegKey> Load(const std::wstring& text)
{
    RegLoader loader(L"", L"");
    // The raw root pointer is adopted so each test frees the tree; a null result passes through
    // unchanged, and SurvivesRandomDamage skips it.
    return std::unique_ptr<RegKey>(loader.loadText(text.data(), text.size()));
}

std::wstring Write(const RegKey* root)
{
    std::wstring text;
    RegWriteXml(root, text);
    return text;
}

// A null message means the text must load without throwing; otherwise it is the exact text
// getMessage must return.
struct ErrorCase {
    const wchar_t* xml;
    const wchar_t* message;
};

TEST(RegLoader, RefusesWhatIsNoRegistry)
{
    // Each malformed document is paired with the message of the first error it hits, such as an
    // unterminated root, a tag not allowed inside its parent, or a missing name attribute.
    const ErrorCase cases[] = {
        {L"<key name='/'/>", L"Missing end tag"},
        {L"<dword name='x'>1</dword>", L"Illegal tag type"},
        {L"<key name='/'><value name='x'/></key>", L"Illegal tag type"},
        {L"<key name='/'><string name='s'><key name='k'></key></string></key>", L"Illegal tag type"},
        {L"<key name='/'><multi_string name='m'><dword>1</dword></multi_string></key>", L"Illegal tag type"},
        {L"<key tstamp='1'></key>", L"Attribute 'name' is missing"},
        {L"<key name='/'><dword>1</dword></key>", L"Attribute 'name' is missing"},
        {L"<key name='/'><binary name='b'>01 1g</binary></key>", L"Illegal hex character"},
        {L"<key name='/'><dword name='d'></dword></key>", L"No value"},
        {L"<key name='/'><qword name='q'/></key>", L"No value"},
        {L"<key name='/'><multi_string name='m'><string></string></multi_string></key>", L"No value"},
        {L"<key name='/'><dword name='d'>1</qword></key>", L"Illegal end tag"},
        {L"<key name='/'></key></key>", nullptr},  // text after the root is ignored
        {L"<?xml version='1.0'?>\n<!-- nothing -->\n", L"Missing end tag"},
    };
    for (const ErrorCase& c : cases) {
        try {
            std::unique_ptr<RegKey> root = Load(c.xml);
            // Getting here without an exception is correct only for cases whose message is null.
            EXPECT_EQ(c.message, nullptr) << "loaded: " << testing::PrintToString(std::wstring(c.xml));
        } catch (const XMLException& e) {
            ASSERT_NE(c.message, nullptr) << testing::PrintToString(std::wstring(e.getMessage()));
            EXPECT_STREQ(e.getMessage(), c.message) << testing::PrintToString(std::wstring(c.xml));
            // Every error must carry a positive line number, including errors found only at the
            // end of input.
            EXPECT_GT(e.getLine(), 0);
        }
    }
}

TEST(RegLoader, ReadsValuesAsStored)
{
    // The tstamp holds sixteen hex digits split into high and low 32-bit halves, and "zz" is not
    // hex. Hex values may be written with or without 0x. The later "k" and "S" repeat earlier
    // names, compared without case.
    std::unique_ptr<RegKey> root = Load(
        L"<key name='/' tstamp='01d0000000000001'>"
        L"<key name='K' tstamp='zz'>"
        L"<dword name='plain'>1f</dword><dword name='prefixed'>0x1f</dword><dword name='junk'> x</dword>"
        L"<qword name='q'>0x1122334455667788</qword>"
        L"<binary name='b'>1 2\n ff</binary><binary name='none'></binary>"
        L"<string name='s'>a&nbsp;b&#160;c&#x41;</string><string name='empty'></string>"
        L"<multi_string name='m'><string>x</string><string>y</string></multi_string>"
        L"<multi_string name='none'>\n</multi_string>"
        L"<string name='S'>duplicate dropped</string>"
        L"</key>"
        L"<key name='k'><dword name='lost'>1</dword></key>"
        L"</key>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getStamp().dwHighDateTime, 0x01d00000u);
    EXPECT_EQ(root->getStamp().dwLowDateTime, 1u);
    // Looking up "k" returns the key written as "K", and its unreadable "zz" stamp reads as zero.
    RegKey* key = root->findKey(L"k");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->getStamp().dwLowDateTime, 0u);
    EXPECT_EQ(root->liveKeyAt(1), nullptr);  // the second "k" is dropped with its content
    EXPECT_EQ(key->findValue(L"lost"), nullptr);

    auto dword = [&](const wchar_t* name) {
        DWORD v = 0;
        // Values keep raw bytes, so the DWORD is copied out of the data rather than cast.
        std::memcpy(&v, key->findValue(name)->getData(), 4);
        return v;
    };
    // Both "1f" and "0x1f" read as hex 31, and text starting with a space then "x" gives 0.
    EXPECT_EQ(dword(L"plain"), 31u);
    EXPECT_EQ(dword(L"prefixed"), 31u);
    EXPECT_EQ(dword(L"junk"), 0u);
    ULONGLONG q = 0;
    std::memcpy(&q, key->findValue(L"q")->getData(), 8);
    EXPECT_EQ(q, 0x1122334455667788ULL);

    const RegValue* binary = key->findValue(L"b");
    // White space splits the text into groups of one byte each, so "1 2\n ff" gives the three
    // bytes 01 02 ff.
    ASSERT_EQ(binary->getLength(), 3u);
    EXPECT_EQ(std::memcmp(binary->getData(), "\x01\x02\xff", 3), 0);
    EXPECT_EQ(key->findValue(L"none")->getType(), DWORD(REG_BINARY));  // the first "none"

    auto text = [&](const wchar_t* name) {
        const RegValue* v = key->findValue(name);
        // String data is a wchar_t array whose length is counted in bytes, so the character count
        // is length divided by sizeof(wchar_t).
        std::vector<wchar_t> chars(v->getLength() / sizeof(wchar_t));
        std::memcpy(chars.data(), v->getData(), v->getLength());
        return std::wstring(chars.begin(), chars.end());
    };
    // Both &nbsp; and &#160; become U+00A0 and &#x41; becomes 'A'; with the stored terminating
    // null this makes seven characters.
    EXPECT_EQ(text(L"s"), std::wstring(L"a\u00A0b\u00A0cA\0", 7));
    EXPECT_EQ(text(L"empty"), std::wstring(L"\0", 1));
    // Each string keeps its own null and one more null ends the list, giving five characters for
    // "x" and "y".
    EXPECT_EQ(text(L"m"), std::wstring(L"x\0y\0\0", 5));
    // Eleven value tags minus the second "none" and "S" leave nine values at indexes 0 to 8.
    EXPECT_EQ(key->valueAt(9), nullptr);  // "none" twice and "S" were duplicates
}

// Binary groups are split at the same white space whatever locale the host runs in.
TEST(RegLoader, BinaryWhiteSpaceDoesNotDependOnTheHostLocale)
{
    // A locale the host does not provide is skipped rather than failed.
    for (const char* name : {"C", "C.UTF-8"}) {
        locale_t host = newlocale(LC_ALL_MASK, name, nullptr);
        if (!host)
            continue;
        // The thread's locale is restored before any assertion, so a failing ASSERT cannot return
        // and leave it switched.
        locale_t previous = uselocale(host);
        // The ideographic space U+3000 between the groups must split them into two bytes in every
        // locale.
        std::unique_ptr<RegKey> root = Load(L"<key name='/'><binary name='b'>01\u300002</binary></key>");
        uselocale(previous);
        freelocale(host);
        ASSERT_TRUE(root) << name;
        const RegValue* binary = root->findValue(L"b");
        ASSERT_TRUE(binary) << name;
        ASSERT_EQ(binary->getLength(), 2u) << name;
        EXPECT_EQ(std::memcmp(binary->getData(), "\x01\x02", 2), 0) << name;
    }
}

TEST(RegLoader, EmptyMultiStringStaysAnEmptyMultiString)
{
    std::unique_ptr<RegKey> root = Load(L"<key name='/'><multi_string name='m'>\n</multi_string></key>");
    ASSERT_TRUE(root);
    const RegValue* value = root->findValue(L"m");
    EXPECT_EQ(value->getType(), DWORD(REG_MULTI_SZ));
    // The empty list is stored as eight bytes, not as zero length, and keeps the type
    // REG_MULTI_SZ.
    EXPECT_EQ(value->getLength(), 8u);
    std::wstring once = Write(root.get());
    // The writer puts the open and close tags on separate lines, each indented one tab under the
    // root.
    EXPECT_NE(once.find(L"\t<multi_string name=\"m\">\n\t</multi_string>\n"), std::wstring::npos);
    std::unique_ptr<RegKey> again = Load(once);
    EXPECT_EQ(Write(again.get()), once);
}

// Random damage to a valid file: the loader either refuses it with an XMLException or
// yields a tree whose text reads back to the same text.
TEST(RegLoader, SurvivesRandomDamage)
{
    // A valid document that uses entities, character references, a comment and a CDATA section, so
    // damage can land inside each of them.
    const std::wstring valid =
        L"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        L"<key name=\"/\" tstamp=\"01d9a1b2c3d4e5f6\">\n"
        L"\t<key name=\"HKEY_CURRENT_USER\" tstamp=\"0000000000000001\">\n"
        L"\t\t<key name=\"Software &amp; &#9;more\" tstamp=\"01d9a1b2c3d4e5f6\">\n"
        L"\t\t\t<string name=\"s\">a &lt; b &#160; &nbsp;</string>\n"
        L"\t\t\t<dword name=\"d\">0x1f</dword>\n"
        L"\t\t\t<qword name=\"q\">0xffffffffffffffff</qword>\n"
        L"\t\t\t<binary name=\"b\">00 01 7f ff </binary>\n"
        L"\t\t\t<multi_string name=\"m\">\n\t\t\t\t<string>x</string>\n\t\t\t\t<string>y</string>\n"
        L"\t\t\t</multi_string>\n"
        L"\t\t</key>\n\t</key>\n<!-- c --><![CDATA[z]]>\n</key>\n";
    // The characters used for replacing and inserting are markup, entity and white-space
    // characters plus an embedded null. Taking size minus one leaves out only the array's final
    // terminator.
    const wchar_t pieces[] = L"<>/&;#x=\"' \t\n\r!-[]?kKeyzstring\0\u00A0\xD800\x110000";
    // A fixed seed makes every round reproducible from the round number printed on failure.
    std::mt19937 random(20240611);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::wstring text = valid;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = random() % text.size();
            // The four kinds of edit are: replace one character, delete 1 to 20 characters, insert
            // one piece, or copy a substring of up to 39 characters to another place.
            switch (random() % 4) {
            case 0: text[at] = pieces[random() % (std::size(pieces) - 1)]; break;
            case 1: text.erase(at, 1 + random() % 20); break;
            case 2: text.insert(at, 1, pieces[random() % (std::size(pieces) - 1)]); break;
            default: text.insert(at, text.substr(random() % text.size(), random() % 40)); break;
            }
        }
        try {
            std::unique_ptr<RegKey> root = Load(text);
            // A null root without an exception is tolerated but not counted as loaded.
            if (!root)
                continue;
            ++loaded;
            // The check compares the writer's output from two loads, not the damaged input, since
            // damaged text need not come back unchanged.
            std::wstring once = Write(root.get());
            std::unique_ptr<RegKey> again = Load(once);
            ASSERT_TRUE(again);
            EXPECT_EQ(Write(again.get()), once) << round;
        } catch (const XMLException&) {
        }
    }
    // At least one damaged text must still load, so the round-trip check actually ran.
    EXPECT_GT(loaded, 0);
}

}  // namespace
