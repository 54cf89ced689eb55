// The module's entry points as a browser meets them: the plug-in's table, the checks of
// the browser's table and capabilities, the platform base started once, the types that
// build an instance, and the forwarders without an instance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/support/run_command.h"
#include "platform/system/cfunctions.h"
#include "plugin/module_exports.h"
#include "plugin/module_identity.h"
#include "plugin/npapi/npn.h"
#include "plugin/platform_base.h"
#include "toolkit_test_support.h"

namespace {

using toolkit_test::LogHome;

// ---- A browser of the test's own, answering as each case asks ----

struct FakeAnswers {
    // What FakeGetValue tells the plug-in; the defaults answer as a GTK 2 browser that supports
    // XEmbed, and each refusal case changes only the fields it needs.
    NPError xembedResult = NPERR_NO_ERROR;
    // FakeGetValue copies this many leading bytes of xembedValue, so the cases show the plug-in
    // accepting the answer whether it is written as one byte or as a whole int.
    int xembedBytes = 1;  // how wide the browser writes its bool
    int xembedValue = 1;
    NPError toolkitResult = NPERR_NO_ERROR;
    int toolkitValue = NPNVGtk2;
};

// A global because the getvalue function pointer carries no context of its own; each case assigns
// it before calling NP_Initialize.
FakeAnswers s_answers;

// Answers only the two variables NP_Initialize asks about, and any other with the generic error;
// the value is written only on success, so a refused query leaves the caller's buffer as it was.
NPError FakeGetValue(NPP, NPNVariable variable, void* value)
{
    if (variable == NPNVSupportsXEmbedBool) {
        if (s_answers.xembedResult == NPERR_NO_ERROR)
            std::memcpy(value, &s_answers.xembedValue, static_cast<size_t>(s_answers.xembedBytes));
        return s_answers.xembedResult;
    }
    if (variable == NPNVToolkit) {
        if (s_answers.toolkitResult == NPERR_NO_ERROR)
            *static_cast<int*>(value) = s_answers.toolkitValue;
        return s_answers.toolkitResult;
    }
    return NPERR_GENERIC_ERROR;
}

// A zeroed table with only size, version and getvalue set; the defaults (full size, version 27)
// are the pair the refusal test expects to be kept.
NPNetscapeFuncs FakeBrowser(uint16 size = sizeof(NPNetscapeFuncs), uint16 version = 27)
{
    NPNetscapeFuncs table{};
    table.size = size;
    table.version = version;
    table.getvalue = FakeGetValue;
    return table;
}

// Filled with a non-zero byte pattern rather than zeros, so a slot the plug-in fills, or leaves
// alone, can be told apart, and memcmp can prove a table was not touched.
NPPluginFuncs EmptyPluginTable(uint16 size)
{
    NPPluginFuncs table;
    std::memset(&table, 0xA5, sizeof table);
    table.size = size;
    return table;
}

// ---- The plug-in's table ----

TEST(NpapiEntryPoints, FillsOnlyATableThatReachesSetValue)
{
    EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);

    // Sizes 119 and 120 lie on either side of the smallest table the entry point accepts; this one
    // is refused.
    NPPluginFuncs shortTable = EmptyPluginTable(119);
    const NPPluginFuncs before = shortTable;
    EXPECT_EQ(NP_GetEntryPoints(&shortTable), NPERR_INVALID_FUNCTABLE_ERROR);
    EXPECT_EQ(std::memcmp(&shortTable, &before, sizeof before), 0) << "a refused table is left untouched";

    NPPluginFuncs table = EmptyPluginTable(120);
    // javaClass keeps its fill pattern: the entry point writes the version and the function slots
    // but not this field.
    void* const sentinel = table.javaClass;
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    EXPECT_EQ(table.version, 14);
    EXPECT_EQ(table.javaClass, sentinel);
    EXPECT_EQ(table.newp, &NPP_New);
    EXPECT_EQ(table.destroy, &NPP_Destroy);
    EXPECT_EQ(table.setwindow, &NPP_SetWindow);
    EXPECT_EQ(table.newstream, &NPP_NewStream);
    EXPECT_EQ(table.destroystream, &NPP_DestroyStream);
    EXPECT_EQ(table.asfile, &NPP_StreamAsFile);
    EXPECT_EQ(table.writeready, &NPP_WriteReady);
    EXPECT_EQ(table.write, &NPP_Write);
    EXPECT_EQ(table.print, &NPP_Print);
    EXPECT_EQ(table.event, &NPP_HandleEvent);
    EXPECT_EQ(table.urlnotify, &NPP_URLNotify);
    EXPECT_EQ(table.getvalue, &NPP_GetValue);
    EXPECT_EQ(table.setvalue, &NPP_SetValue);
}

TEST(NpapiEntryPoints, NameDescriptionAndMimeTypes)
{
    EXPECT_STREQ(NP_GetMIMEDescription(),
                 "application/x-vornhex-kmperfview::Performance Viewer;application/x-vornhex-kmfiletransfer::File "
                 "Transfer;application/x-vornhex-kmremotecontrol::Remote Control;application/x-vornhex-kmchat::Chat;"
                 "application/x-vornhex-kmversion::Version;");
    const char* name = nullptr;
    const char* description = nullptr;
    // With a null instance these are module-level answers; both strings come back under
    // NPERR_NO_ERROR.
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNameString, &name), NPERR_NO_ERROR);
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginDescriptionString, &description), NPERR_NO_ERROR);
    EXPECT_STREQ(name, "Zelvaro, Inc. Remote Access Components 1.0.0.387");
    // Name and description are the same pointer, not two equal copies.
    EXPECT_EQ(name, description);
    const char* untouched = "untouched";
    // Any other variable answers the generic error and leaves the output pointer as it was.
    EXPECT_EQ(NP_GetValue(nullptr, NPPVpluginNeedsXEmbed, &untouched), NPERR_GENERIC_ERROR);
    EXPECT_STREQ(untouched, "untouched");
}

// ---- The browser's table and capabilities ----

TEST(NpapiInitialize, RefusesWhatTheBrowserCannotDo)
{
    struct Case {
        const char* what;
        bool nullTable;
        uint16 version;
        uint16 size;
        FakeAnswers answers;
        NPError expected;
        const char* logLine;  // expected in the log, or null for none of the two
    };
    const uint16 full = sizeof(NPNetscapeFuncs);
    // One less than what NP_TABLE_END gives for releasevariantvalue; the case expects a table of
    // that size to be refused.
    const uint16 shortOfRelease = NP_TABLE_END(NPNetscapeFuncs, releasevariantvalue) - 1;
    // Each case gets past the checks before it and fails one, in the order table, major version,
    // size, XEmbed, toolkit. For example 0x0100 has a high byte of 1 and is refused, while 27 has
    // a high byte of 0.
    const Case cases[] = {
        {"no table", true, 27, full, {}, NPERR_INVALID_FUNCTABLE_ERROR, nullptr},
        {"major version 1", false, 0x0100, full, {}, NPERR_INCOMPATIBLE_VERSION_ERROR, nullptr},
        {"table short of releasevariantvalue", false, 27, shortOfRelease, {}, NPERR_INVALID_FUNCTABLE_ERROR, nullptr},
        {"XEmbed false", false, 27, full, {NPERR_NO_ERROR, 1, 0}, NPERR_INCOMPATIBLE_VERSION_ERROR,
         "The browser does not support XEmbed\n"},
        {"XEmbed unanswered", false, 27, full, {NPERR_GENERIC_ERROR}, NPERR_INCOMPATIBLE_VERSION_ERROR,
         "The browser does not support XEmbed\n"},
        {"GTK 1.2", false, 27, full, {NPERR_NO_ERROR, 1, 1, NPERR_NO_ERROR, NPNVGtk12},
         NPERR_INCOMPATIBLE_VERSION_ERROR, "The browser is not GTK2 based\n"},
        {"toolkit unanswered", false, 27, full, {NPERR_NO_ERROR, 1, 1, NPERR_GENERIC_ERROR},
         NPERR_INCOMPATIBLE_VERSION_ERROR, "The browser is not GTK2 based\n"},
        {"a four-byte bool", false, 27, full, {NPERR_NO_ERROR, 4, 1}, NPERR_NO_ERROR, nullptr},
        {"a GTK 2 browser", false, 27, full, {}, NPERR_NO_ERROR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh log home per case, so lines logged by one case are not counted for the next.
        LogHome home;
        s_answers = c.answers;
        NPNetscapeFuncs browser = FakeBrowser(c.size, c.version);
        NPPluginFuncs plugin = EmptyPluginTable(sizeof(NPPluginFuncs));
        EXPECT_EQ(NP_Initialize(c.nullTable ? nullptr : &browser, &plugin), c.expected);
        // The plug-in's table is filled only when initialisation succeeds; a refusal leaves newp
        // holding the fill pattern.
        EXPECT_EQ(plugin.newp == &NPP_New, c.expected == NPERR_NO_ERROR);
        // Both reasons are checked in every case, so a refusal logs only its own reason and a
        // success logs neither.
        for (const char* line : {"The browser does not support XEmbed\n", "The browser is not GTK2 based\n"}) {
            const bool expected = c.logLine && std::strcmp(line, c.logLine) == 0;
            EXPECT_EQ(home.logContains(std::string("(n/a) - ") + line), expected) << line << home.logText();
        }
        if (c.logLine) {
            EXPECT_TRUE(home.logContains("NP_Initialize(NPNetscapeFuncs*, NPPluginFuncs*) (n/a) - ")) << home.logText();
        }
        // A table is kept only once its version and size passed.
        const bool kept = !c.nullTable && c.version == 27 && c.size == full;
        EXPECT_EQ(g_pNavigatorFuncs == &browser, kept);
        // The table lives on this loop's stack, so the global is cleared before the next case or
        // test sees it.
        g_pNavigatorFuncs = nullptr;
    }
}

// A refused initialisation leaves the platform base running with the registry loaded,
// and a second initialisation does not start it again.
TEST(NpapiInitialize, StartsThePlatformBaseOnceAndKeepsItAfterARefusal)
{
    // The start count is per process; once another test has started the base, this test cannot
    // show a first start.
    if (PlatformBaseStarts() != 0)
        GTEST_SKIP() << "needs a process of its own (ctest runs each test alone)";
    LogHome home;
    // The value is written through the tool before the first NP_Initialize, so reading it back
    // afterwards shows the platform base loaded the registry from the file.
    const CommandResult stored = RunShell(ShellQuote(KMTOOL_PATH) + " reg --home " + ShellQuote(home.path()) +
                                          " set 'HKEY_CURRENT_USER\\Software\\NpapiTest' Kept sz 'from the file'");
    ASSERT_EQ(stored.exitCode, 0) << stored.err;

    s_answers = FakeAnswers{NPERR_NO_ERROR, 1, 0};  // no XEmbed: refused
    NPNetscapeFuncs browser = FakeBrowser();
    NPPluginFuncs plugin = EmptyPluginTable(sizeof(NPPluginFuncs));
    EXPECT_EQ(NP_Initialize(&browser, &plugin), NPERR_INCOMPATIBLE_VERSION_ERROR);
    // The base is started even though XEmbed was refused.
    EXPECT_EQ(PlatformBaseStarts(), 1);
    HKEY key = nullptr;
    ASSERT_EQ(cf.RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\NpapiTest", 0, 0, &key), ERROR_SUCCESS);
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(cf.RegQueryValueExW(key, L"Kept", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"from the file");
    cf.RegCloseKey(key);

    // Default answers pass every check; the start count stays at one and shutdown follows.
    s_answers = FakeAnswers{};
    EXPECT_EQ(NP_Initialize(&browser, &plugin), NPERR_NO_ERROR);
    EXPECT_EQ(PlatformBaseStarts(), 1);
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
    g_pNavigatorFuncs = nullptr;
}

// ---- Instances ----

TEST(NpapiNew, OnlyTheTwoServedTypesBuildAnInstance)
{
    // Types from the description that are not served, plus near-misses: other case, an extra
    // character, a trailing space, empty.
    const char* refused[] = {
        "application/x-vornhex-kmchat",          "application/x-vornhex-kmperfview",
        "application/x-vornhex-kmfiletransfer",  "APPLICATION/X-VORNHEX-KMVERSION",
        "application/x-vornhex-kmremotecontrolx", "application/x-vornhex-kmremotecontrol ",
        "",
    };
    for (const char* type : refused) {
        NPP_t instance{};
        std::string copy = type;
        EXPECT_EQ(NPP_New(copy.data(), &instance, NP_EMBED, 0, nullptr, nullptr, nullptr),
                  NPERR_INVALID_PLUGIN_ERROR)
            << type;
        // A refused type leaves no instance data behind.
        EXPECT_EQ(instance.pdata, nullptr);
    }
    std::string version = kVersionMimeType;
    // A served type with a null instance fails on the instance, not on the type.
    EXPECT_EQ(NPP_New(version.data(), nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);

    for (const char* type : {kRemoteControlMimeType, kVersionMimeType}) {
        NPP_t instance{};
        std::string copy = type;
        ASSERT_EQ(NPP_New(copy.data(), &instance, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR) << type;
        EXPECT_NE(instance.pdata, nullptr);
        EXPECT_EQ(NPP_Destroy(&instance, nullptr), NPERR_NO_ERROR);
        EXPECT_EQ(instance.pdata, nullptr) << "a destroyed instance leaves no pointer behind";
        // A second destroy finds pdata null and answers invalid instance rather than freeing
        // twice.
        EXPECT_EQ(NPP_Destroy(&instance, nullptr), NPERR_INVALID_INSTANCE_ERROR);
    }
}

TEST(NpapiForwarders, AnswerTheirFailureWithoutAnInstance)
{
    // Covers both a null NPP and an instance whose pdata is null.
    NPP_t empty{};
    for (NPP instance : {static_cast<NPP>(nullptr), &empty}) {
        NPWindow window{};
        NPStream stream{};
        uint16 streamType = 0;
        char buffer[4] = {};
        EXPECT_EQ(NPP_Destroy(instance, nullptr), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(NPP_SetWindow(instance, &window), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(NPP_NewStream(instance, nullptr, &stream, 0, &streamType), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(NPP_DestroyStream(instance, &stream, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
        // The stream and event calls that return counts or handled flags answer 0, not an error
        // code.
        EXPECT_EQ(NPP_WriteReady(instance, &stream), 0);
        EXPECT_EQ(NPP_Write(instance, &stream, 0, 4, buffer), 0);
        EXPECT_EQ(NPP_HandleEvent(instance, nullptr), 0);
        EXPECT_EQ(NPP_GetValue(instance, NPPVpluginNeedsXEmbed, buffer), NPERR_INVALID_INSTANCE_ERROR);
        EXPECT_EQ(NPP_SetValue(instance, NPNVSupportsXEmbedBool, buffer), NPERR_INVALID_INSTANCE_ERROR);
        // The void forwarders must simply return when there is no instance.
        NPP_StreamAsFile(instance, &stream, "/nonexistent");
        NPP_Print(instance, nullptr);
        NPP_URLNotify(instance, "about:blank", NPRES_DONE, nullptr);
        // Neither GetValue nor SetValue wrote into the buffer.
        EXPECT_EQ(buffer[0], 0) << "nothing written";
    }
}

}  // namespace
