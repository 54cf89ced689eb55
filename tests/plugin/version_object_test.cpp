// The version instance: the comparison of the page's required version with the
// plug-in's own, its scriptable object as the page drives it (in this process and in the
// test browser), and the object outliving its instance.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "in_process_browser.h"
#include "platform/support/test_files.h"
#include "platform/system/debug_output.h"
#include "plugin/npapi/npn.h"
#include "plugin/version/km_version_moz.h"
#include "plugin/version/version_number.h"
#include "support/embed_host.h"

namespace {

using plugin_test::InProcessBrowser;

// Starts from "unread" so that a failed get shows as that text instead of the empty text, which
// would look like a cleared flag.
std::wstring UpdateNeeded(KMVersionData& data)
{
    std::wstring value = L"unread";
    EXPECT_TRUE(data.get(L"updateNeeded", value));
    return value;
}

TEST(VersionCompare, RequiredVersionsAgainstTheBuiltInOne)
{
    struct Case {
        const wchar_t* before;  // a required version set first (null: none)
        const wchar_t* required;
        const wchar_t* updateNeeded;
    };
    const Case cases[] = {
        {nullptr, L"1.0.0.388", L"1"},
        {nullptr, L"1.0.0.387", L""},
        {nullptr, L"1.0.0.386", L""},
        {nullptr, L"2.0.0.0", L"1"},
        {nullptr, L"1.30.0.0", L"1"},
        {nullptr, L"0.9.9.9", L""},
        {nullptr, L"2147483647.0.0.0", L"1"},
        {nullptr, L" +1.0.0.388 and more", L"1"},
        {L"9.9.9.9", L"1.0", L"1"},
        // Malformed: the flag stays as it was, whichever it was.
        {L"9.9.9.9", L"2147483648.0.0.0", L"1"},
        {L"0.0.0.1", L"2147483648.0.0.0", L""},
        {L"9.9.9.9", L"-1.0.0.0", L"1"},
        {L"0.0.0.1", L"a.b.c.d", L""},
        {L"9.9.9.9", L"1.0.0.-5", L"1"},
        {L"9.9.9.9", L"", L"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before ? "after a version, " : "") + km::EncodeUtf8(c.required));
        // A fresh instance per case, so only `before` can leave a flag behind for the case to keep
        // or change.
        KMVersionMoz instance;
        KMVersionData& data = instance.GetVersionData();
        std::wstring text;
        if (c.before) {
            text = c.before;
            // The three spellings of the name across the set, set and get show that names match
            // whatever their letter case.
            EXPECT_TRUE(data.set(L"reqVersion", text));
        }
        text = c.required;
        EXPECT_TRUE(data.set(L"ReqVersion", text));
        EXPECT_EQ(UpdateNeeded(data), c.updateNeeded);
        std::wstring readBack;
        EXPECT_TRUE(data.get(L"REQVERSION", readBack));
        EXPECT_EQ(readBack, c.required) << "the text is stored, well-formed or not";
    }
    // Components compare one by one: no carry from one into the next.
    EXPECT_LT(*ParseVersionNumber(L"1.0.0.10000"), *ParseVersionNumber(L"1.0.1.0"));
    // The pair around the built-in version, the boundary the table above relies on.
    EXPECT_LT(*ParseVersionNumber(L"1.0.0.387"), *ParseVersionNumber(L"1.0.0.388"));
}

// Any non-empty text sets updateNeeded to "1" and the empty text clears it. browserRestartRequired
// reads as empty but refuses writes, and an unknown name is refused both ways.
TEST(VersionData, FlagsAndNames)
{
    KMVersionMoz instance;
    KMVersionData& data = instance.GetVersionData();
    std::wstring value = L"x";
    EXPECT_TRUE(data.set(L"UPDATENEEDED", value));
    EXPECT_EQ(UpdateNeeded(data), L"1");
    value.clear();
    EXPECT_TRUE(data.set(L"updateneeded", value));
    EXPECT_EQ(UpdateNeeded(data), L"");
    value = L"1";
    EXPECT_FALSE(data.set(L"browserRestartRequired", value));
    EXPECT_FALSE(data.set(L"other", value));
    // The get overwrites the "1" left in `value` with the empty text.
    EXPECT_TRUE(data.get(L"BrowserRestartRequired", value));
    EXPECT_EQ(value, L"");
    EXPECT_FALSE(data.get(L"other", value));
}

// The four debug lines: the page's text without control characters, at most 64 of them.
TEST(VersionData, TheDebugLinesHoldACleanedShortText)
{
    // Static because the sink is a lambda without captures, converted to a plain function pointer,
    // so it can reach only storage of this kind.
    static std::vector<std::string> s_lines;
    // The static vector outlives one run of the test, so a repeated run would otherwise find the
    // earlier lines.
    s_lines.clear();
    SetDebugOutputSink([](void*, const char* text) { s_lines.emplace_back(text); }, nullptr);
    KMVersionMoz instance;
    // 108 characters: "1.0", a newline, an escape, "[2J" and 100 nines. Dropping the newline and
    // the escape leaves "1.0[2J" and 100 nines. The cap of 64 keeps those 6 characters and 58
    // nines.
    std::wstring text = L"1.0\n\x1B[2J" + std::wstring(100, L'9');
    instance.GetVersionData().SetReqVersion(text);
    // Removing the sink before `s_lines` is compared keeps later debug output out of it.
    SetDebugOutputSink(nullptr, nullptr);
    const std::vector<std::string> expected = {"Required Version", "1.0[2J" + std::string(58, '9'), "Current Version",
                                               "1.0.0.387"};
    EXPECT_EQ(s_lines, expected);
}

// ---- The scriptable object in this process ----

class VersionObject : public testing::Test {
protected:
    VersionObject() : m_browser("url https://server/page.html\n")
    {
        m_browser.browser().openInstance(reinterpret_cast<tb::Instance*>(&m_instance));
    }
    // The instance goes first and gives up its reference; the release then drops the caller's one.
    // The two counts show that every object and allocation made during the test was freed.
    ~VersionObject() override
    {
        delete m_plugin;
        if (m_object)
            NPN_ReleaseObject(m_object);
        m_browser.browser().closeInstance(reinterpret_cast<tb::Instance*>(&m_instance));
        EXPECT_EQ(m_browser.browser().liveObjects(), 0u);
        EXPECT_EQ(m_browser.browser().liveAllocations(), 0u);
    }

    // The instance with these embed parameters and the object the browser asks for.
    void Start(std::vector<const char*> names, std::vector<const char*> values)
    {
        m_plugin = new KMVersionMoz();
        // The names and values vectors must be the same size; their count is narrowed to int16 for
        // Init.
        m_plugin->Init(&m_instance, NP_EMBED, static_cast<int16>(names.size()), const_cast<char**>(names.data()),
                       const_cast<char**>(values.data()));
        // The object comes back with a reference for the caller, which the destructor releases.
        ASSERT_EQ(m_plugin->NPP_GetValue(&m_instance, NPPVpluginScriptableNPObject, &m_object), NPERR_NO_ERROR);
        ASSERT_NE(m_object, nullptr);
        EXPECT_EQ(m_object->referenceCount, 2u) << "the instance's and the caller's";
    }

    NPIdentifier Id(const char* name) { return m_browser.browser().identifier(name); }

    // The property's text, or "(false)".
    std::string Get(const char* name)
    {
        NPVariant result;
        // A failed read gives "(false)" only when the object left the result void, so tests
        // comparing with "(false)" also check that.
        if (!m_object->_class->getProperty(m_object, Id(name), &result))
            return result.type == NPVariantType_Void ? "(false)" : "(false, not void)";
        EXPECT_EQ(result.type, NPVariantType_String);
        const NPString& text = result.value.stringValue;
        EXPECT_EQ(text.UTF8Characters[text.UTF8Length], '\0') << "handed out with its terminator";
        std::string value(text.UTF8Characters, text.UTF8Length);
        // Frees the string the object allocated, which the destructor's allocation count needs.
        NPN_ReleaseVariantValue(&result);
        return value;
    }

    bool Set(const char* name, const std::string& text)
    {
        NPVariant value;
        value.type = NPVariantType_String;
        // The length is given explicitly, so an embedded NUL reaches the object.
        value.value.stringValue = {text.data(), static_cast<uint32>(text.size())};
        return m_object->_class->setProperty(m_object, Id(name), &value);
    }

    InProcessBrowser m_browser;
    // The zeroed instance record whose address the browser and the plug-in share as the instance's
    // identity.
    NPP_t m_instance{};
    // Owned here; deleted by the destructor unless a test deleted it and set it to null first.
    KMVersionMoz* m_plugin = nullptr;
    NPObject* m_object = nullptr;
};

TEST_F(VersionObject, EmbedParametersApplyThenTheFlagIsCleared)
{
    Start({"reqVersion", "updateNeeded"}, {"9.0.0.0", "1"});
    EXPECT_EQ(Get("reqVersion"), "9.0.0.0");
    EXPECT_EQ(Get("updateNeeded"), "");
    EXPECT_EQ(Get("browserRestartRequired"), "");
    // An unknown property fails with a void result.
    EXPECT_EQ(Get("other"), "(false)");
}

TEST_F(VersionObject, ThePageWritesStringsOnly)
{
    Start({}, {});
    EXPECT_TRUE(Set("reqVersion", "1.0.0.388"));
    EXPECT_EQ(Get("updateNeeded"), "1");
    EXPECT_TRUE(Set("updateNeeded", ""));
    EXPECT_EQ(Get("updateNeeded"), "");
    EXPECT_TRUE(Set("updateNeeded", "x"));
    EXPECT_EQ(Get("updateNeeded"), "1");
    EXPECT_FALSE(Set("browserRestartRequired", "1"));
    EXPECT_FALSE(Set("other", "1"));

    // Refused, nothing changed: a non-string, a NUL, a text above 256 bytes.
    NPVariant number;
    number.type = NPVariantType_Int32;
    number.value.intValue = 2;
    EXPECT_FALSE(m_object->_class->setProperty(m_object, Id("reqVersion"), &number));
    // 9 bytes, the NUL among them.
    EXPECT_FALSE(Set("reqVersion", std::string("2.0.0.0\0x", 9)));
    // 7 + 250 = 257 bytes is one over the limit, while 7 + 249 = 256 below is accepted.
    EXPECT_FALSE(Set("reqVersion", "3.0.0.0" + std::string(250, ' ')));
    EXPECT_TRUE(Set("reqVersion", "0.0.0.1" + std::string(249, ' ')));
    EXPECT_EQ(Get("reqVersion"), "0.0.0.1" + std::string(249, ' '));
    EXPECT_EQ(Get("updateNeeded"), "");
}

TEST_F(VersionObject, NamesMethodsAndTheObjectAfterItsInstance)
{
    Start({}, {});
    const NPClass* objectClass = m_object->_class;
    EXPECT_TRUE(objectClass->hasProperty(m_object, Id("reqVersion")));
    EXPECT_FALSE(objectClass->hasProperty(m_object, Id("dummy")));
    // "dummy" is a method and not a property; reqVersion is the opposite.
    EXPECT_TRUE(objectClass->hasMethod(m_object, Id("dummy")));
    EXPECT_FALSE(objectClass->hasMethod(m_object, Id("reqVersion")));
    NPVariant result;
    EXPECT_TRUE(objectClass->invoke(m_object, Id("dummy"), nullptr, 0, &result));
    EXPECT_EQ(result.type, NPVariantType_Null);
    // An unknown method still succeeds, with a void result, while "dummy" gives null.
    EXPECT_TRUE(objectClass->invoke(m_object, Id("other"), nullptr, 0, &result));
    EXPECT_EQ(result.type, NPVariantType_Void);
    EXPECT_TRUE(objectClass->invokeDefault(m_object, nullptr, 0, &result));
    EXPECT_FALSE(objectClass->removeProperty(m_object, Id("reqVersion")));

    // The instance goes; the page still holds the object, which answers false.
    delete m_plugin;
    // Null keeps the destructor from deleting the instance a second time.
    m_plugin = nullptr;
    EXPECT_EQ(m_object->referenceCount, 1u) << "the instance gave its reference up";
    EXPECT_FALSE(objectClass->hasProperty(m_object, Id("reqVersion")));
    EXPECT_FALSE(objectClass->hasMethod(m_object, Id("dummy")));
    EXPECT_FALSE(objectClass->invoke(m_object, Id("dummy"), nullptr, 0, &result));
    EXPECT_FALSE(objectClass->invokeDefault(m_object, nullptr, 0, &result));
    EXPECT_EQ(Get("reqVersion"), "(false)");
    EXPECT_FALSE(Set("reqVersion", "1.0.0.388"));
    EXPECT_FALSE(objectClass->removeProperty(m_object, Id("reqVersion")));
}

// ---- In the test browser ----

TEST(VersionPage, ThePageReadsWritesAndCallsThroughTheObject)
{
    test_files::TempDir dir("km-version");
    // The page embeds the version type with a reqVersion parameter; the script then drives the
    // object through the test browser.
    std::ofstream(dir / "page") << "mime application/x-vornhex-kmversion\nurl https://server/page.html\n"
                                   "param reqVersion 9.0.0.0\n";
    // "set -i" writes an integer. "destroy" ends the instance while the script keeps the object,
    // so the last get and call reach an object without an instance.
    std::ofstream(dir / "script") << "get reqVersion\nget updateNeeded\nset reqVersion 1.0.0.388\nget updateNeeded\n"
                                     "set updateNeeded x\nset browserRestartRequired 1\nset -i reqVersion 2\n"
                                     "get reqVersion\ncall dummy\ndestroy\nget reqVersion\ncall dummy\n";
    km_test::EmbedHost browser(KMCTRL_LIBRARY, dir / "page", {"--script", dir / "script"});
    // The host reports its own exit code on this line before the process exits.
    EXPECT_EQ(browser.waitFor("EMBEDHOST EXIT"), "EMBEDHOST EXIT 0") << browser.seen();
    EXPECT_EQ(browser.waitForExit(), 0);
    const std::string& seen = browser.seen();
    size_t position = 0;
    for (const char* line : {"EMBEDHOST GET reqVersion -> 1 string \"9.0.0.0\"",
                             "EMBEDHOST GET updateNeeded -> 1 string \"\"",
                             "EMBEDHOST SET reqVersion string \"1.0.0.388\" -> 1",
                             "EMBEDHOST GET updateNeeded -> 1 string \"1\"",
                             "EMBEDHOST SET updateNeeded string \"x\" -> 1",
                             "EMBEDHOST SET browserRestartRequired string \"1\" -> 0",
                             "EMBEDHOST SET reqVersion int 2 -> 0",
                             "EMBEDHOST GET reqVersion -> 1 string \"1.0.0.388\"",
                             "EMBEDHOST CALL dummy -> 1 null",
                             "EMBEDHOST NPP_Destroy -> 0",
                             "EMBEDHOST GET reqVersion -> 0 void",
                             "EMBEDHOST CALL dummy -> 0 void",
                             "EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0"}) {
        // Each search starts where the previous line was found, so the lines must appear in this
        // order. The last line requires that nothing the page or plug-in allocated is left.
        position = seen.find(line, position);
        ASSERT_NE(position, std::string::npos) << line << "\n" << seen;
    }
}

}  // namespace
