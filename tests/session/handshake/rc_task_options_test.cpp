// The client options and cookies in the user's registry (a temporary HOME), read back
// with kmtool from the written file: the per-host key of machine and certificate, the
// product word of the brand, the remember tick, values partly present, cookies per host
// and global, and the stored choices applied when the next session's task is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "../support/fake_controller.h"
#include "registry_home.h"
#include "session/task/rc_task.h"

namespace {

using namespace session_test;
using Lines = std::vector<std::string>;

// This is the prefix of every key line that home.Dump() prints; HostKey() and the literal key
// paths below build on it.
const char kHkcu[] = "HKEY_CURRENT_USER\\";

// Each test gets a fresh RegistryHome, so stored options and cookies start empty. The controller's
// machine name and certificate decide the per-host key.
class RcTaskOptionsTest : public ::testing::Test {
protected:
    RcTaskOptionsTest()
    {
        controller.parameters.m_strMachine = L"desk";
        controller.parameters.m_nPrinting = 1;
        // The digest that HostKey() appends comes from this certificate, and the next test expects
        // it as 30 uppercase hex digits.
        controller.SetKMCert(L"308201A2");
    }
    // Destroys the task inside the destructor body, before any member, so it never outlives the
    // controller it points to.
    ~RcTaskOptionsTest() override { task.reset(); }

    // A new task over the controller, as at the start of the next session.
    CRCTask& NewTask()
    {
        // Ending the old task first means two tasks over the same controller never exist at once.
        task.reset();
        task = std::make_unique<CRCTask>(&controller, CString());
        return *task;
    }
    std::string Digest() { return Utf8(controller.m_strKMCertDigest); }
    // With the defaults this gives "...\\Client\\Options\\desk_<digest>" under the default product
    // word; machine "a_b_c" gives "...\\Options\\a_b_c_<digest>".
    std::string HostKey(const std::string& product = "Kestrelmoorworks", const std::string& machine = "desk")
    {
        return std::string(kHkcu) + "Software\\" + product + "\\Client\\Options\\" + machine + "_" + Digest();
    }
    // Stores a value the way another version of the program, or a damaged file, might.
    static void PutValue(const std::wstring& path, const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        // An ASSERT_* inside this void helper returns only from the helper. RegCreateKeyExW
        // creates missing key levels and opens existing ones.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr), 0);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), 0);
        RegCloseKey(key);
    }
    // The same key as HostKey() without the hive prefix, fixed to the default product word and
    // machine "desk", for use with PutValue.
    std::wstring HostPath()
    {
        return L"Software\\Kestrelmoorworks\\Client\\Options\\desk_" + std::wstring(controller.m_strKMCertDigest);
    }

    // home is constructed first, so HOME points at the temporary directory before the controller
    // and any task exist.
    RegistryHome home;
    FakeController controller;
    std::unique_ptr<CRCTask> task;
};

TEST_F(RcTaskOptionsTest, AFirstSessionFindsNoOptionsAndKeepsEveryTick)
{
    CRCTask& first = NewTask();
    // With nothing stored, client options read 0. The printer, clipboard, remember and
    // printer-enabled ticks default to 1 and the advanced toolbar to 0. Building the task writes
    // nothing.
    EXPECT_EQ(first.GetClientOptions(), 0);
    EXPECT_EQ(first.GetSendPrinter(), 1);
    EXPECT_EQ(first.GetSendClipboard(), 1);
    EXPECT_EQ(first.GetRemember(), 1);
    EXPECT_EQ(first.GetPrinterEnabled(), 1);
    EXPECT_EQ(first.GetAdvancedToolbar(), 0);
    EXPECT_EQ(home.Dump(), Lines());
}

TEST_F(RcTaskOptionsTest, RememberedTicksAreStoredUnderTheHostsKeyAndReadNextTime)
{
    ASSERT_TRUE(std::regex_match(Digest(), std::regex("[0-9A-F]{30}")));
    controller.connectSettings = 1 | 4;  // printer, no clipboard, remember
    // ProcessSelectedOptions returns the remember tick. With it set, the three host values are
    // written, and the unticked clipboard is stored as dword:0.
    EXPECT_EQ(NewTask().ProcessSelectedOptions(), 1);
    EXPECT_TRUE(controller.Has("GetSettings"));
    EXPECT_EQ(home.Dump(), Lines({HostKey() + "\\SendPrinter = dword:1", HostKey() + "\\SendClipboard = dword:0",
                                  HostKey() + "\\PrinterEnabled = dword:1"}));

    CRCTask& next = NewTask();
    // The next task reads the three values back; GetClientOptions becomes 1 only when all of them
    // are found.
    EXPECT_EQ(next.GetClientOptions(), 1);
    EXPECT_EQ(next.GetSendPrinter(), 1);
    EXPECT_EQ(next.GetSendClipboard(), 0);
    EXPECT_EQ(next.GetPrinterEnabled(), 1);

    // Unticked, nothing is written and what was stored stays.
    controller.connectSettings = 2;
    // connectSettings 2 sets only the clipboard bit, so remember reads 0 and clipboard 1, and the
    // earlier stored values are left as they were.
    EXPECT_EQ(next.ProcessSelectedOptions(), 0);
    EXPECT_EQ(next.GetRemember(), 0);
    EXPECT_EQ(next.GetSendClipboard(), 1);
    EXPECT_EQ(home.Dump(), Lines({HostKey() + "\\SendPrinter = dword:1", HostKey() + "\\SendClipboard = dword:0",
                                  HostKey() + "\\PrinterEnabled = dword:1"}));
}

TEST_F(RcTaskOptionsTest, ValuesPartlyPresentGiveResultZeroAndStillApply)
{
    const DWORD off = 0;
    const unsigned long long wide = 0;
    // Only SendClipboard is a valid DWORD here and PrinterEnabled is absent. Client options
    // therefore read 0, yet the stored clipboard 0 still applies while the others keep their
    // default 1.
    PutValue(HostPath(), L"SendClipboard", REG_DWORD, &off, sizeof off);
    // Data that does not fit 4 bytes reads like a missing value.
    PutValue(HostPath(), L"SendPrinter", REG_QWORD, &wide, sizeof wide);
    CRCTask& session = NewTask();
    EXPECT_EQ(session.GetClientOptions(), 0);
    EXPECT_EQ(session.GetSendClipboard(), 0);
    EXPECT_EQ(session.GetSendPrinter(), 1);
    EXPECT_EQ(session.GetPrinterEnabled(), 1);

    PutValue(HostPath(), L"SendPrinter", REG_DWORD, &off, sizeof off);
    PutValue(HostPath(), L"PrinterEnabled", REG_DWORD, &off, sizeof off);
    // The same task sees values written after it was built. Once all three are valid DWORDs, the
    // result turns 1 and the stored zeros apply.
    EXPECT_EQ(session.GetClientOptions(), 1);
    EXPECT_EQ(session.GetSendPrinter(), 0);
    EXPECT_EQ(session.GetPrinterEnabled(), 0);
}

TEST_F(RcTaskOptionsTest, TheBrandChoosesTheProductWordCaseSensitively)
{
    struct Case {
        const wchar_t* brand;
        const char* cookie;
        const char* product;
    };
    // "ZVR" selects its own product word, while "zvr" and the empty brand fall back to the
    // default, which shows the match is case-sensitive. Each case writes one host cookie "1" and
    // one global cookie "2".
    const Case cases[] = {{L"ZVR", "Upper", "Zelvaro"}, {L"zvr", "Lower", "Kestrelmoorworks"},
                          {L"", "None", "Kestrelmoorworks"}};
    for (const Case& c : cases) {
        controller.m_strBrand = c.brand;
        NewTask().SetCookie(CString(c.cookie), L"1");
        task->SetGlobalCookie(CString(c.cookie), L"2");
    }
    const Lines lines = home.Dump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        const std::string options = std::string(kHkcu) + "Software\\" + c.product + "\\Client\\Options\\";
        // Global cookies sit directly under Client\\Options and host cookies under the per-host
        // key. Three cases times two cookies give the six lines checked below.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), options + c.cookie + " = sz:2"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), HostKey(c.product) + "\\" + c.cookie + " = sz:1"), 1);
    }
    EXPECT_EQ(lines.size(), 6u);
}

TEST_F(RcTaskOptionsTest, ANewCertificateStartsAfreshWhileTheMachinesToolbarSettingStays)
{
    const DWORD on = 1;
    // AdvancedToolbar sits under the machine's key without the certificate digest, so it survives
    // a certificate change.
    PutValue(L"Software\\Kestrelmoorworks\\Client\\Options\\desk", L"AdvancedToolbar", REG_DWORD, &on, sizeof on);
    // 7 sets the printer, clipboard and remember bits, so the host values are stored and
    // GetClientOptions turns 1.
    controller.connectSettings = 7;
    CRCTask& before = NewTask();
    EXPECT_EQ(before.GetAdvancedToolbar(), 1);
    before.ProcessSelectedOptions();
    EXPECT_EQ(before.GetClientOptions(), 1);

    // A new certificate gives a new digest and therefore an empty per-host key, so client options
    // fall back to 0.
    controller.SetKMCert(L"40820AA2");
    CRCTask& after = NewTask();
    EXPECT_EQ(after.GetClientOptions(), 0);
    EXPECT_EQ(after.GetAdvancedToolbar(), 1);
    // Saving writes to the same machine key again, so the dump holds exactly one AdvancedToolbar
    // line there.
    after.SaveClientOptionAdvancedToolbar();
    const Lines lines = home.Dump();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string(kHkcu) + "Software\\Kestrelmoorworks\\Client\\Options\\desk\\AdvancedToolbar = dword:1"),
              1);
}

TEST_F(RcTaskOptionsTest, CookiesPerHostAndGlobal)
{
    CRCTask& session = NewTask();
    // The preset text shows that a miss returns 0 and leaves the output untouched for both
    // getters.
    CString value = L"untouched";
    EXPECT_EQ(session.GetCookie(L"Missing", value), 0);
    EXPECT_EQ(session.GetGlobalCookie(L"Missing", value), 0);
    EXPECT_EQ(value, L"untouched");

    // The empty text is stored as its zero character and found.
    session.SetCookie(L"Empty", L"");
    // The result 1 is what tells the stored empty text apart from the miss above.
    EXPECT_EQ(session.GetCookie(L"Empty", value), 1);
    EXPECT_EQ(value, L"");

    // A global read falls back to the host's cookie; a global one of the name wins.
    session.SetCookie(L"QuickLinks", L"host \u00E9\U0001F600");
    EXPECT_EQ(session.GetGlobalCookie(L"QuickLinks", value), 1);
    EXPECT_EQ(value, L"host \u00E9\U0001F600");
    session.SetGlobalCookie(L"QuickLinks", L"global");
    EXPECT_EQ(session.GetGlobalCookie(L"QuickLinks", value), 1);
    EXPECT_EQ(value, L"global");
    // The global write leaves the host cookie of the same name unchanged; the two are separate
    // values.
    EXPECT_EQ(session.GetCookie(L"QuickLinks", value), 1);
    EXPECT_EQ(value, L"host \u00E9\U0001F600");

    // Reads take any type: data without a terminator, or cut inside a character, ends
    // with the data; no data at all is no cookie.
    const char unterminated[] = {'a', 0, 0, 0, 'b', 0, 0, 0, 'c'};
    // Read as 4-byte wide characters, 'a' and 'b' are complete and the lone trailing 'c' byte is a
    // cut character that is dropped, giving "ab".
    PutValue(HostPath(), L"Raw", REG_BINARY, unterminated, sizeof unterminated);
    EXPECT_EQ(session.GetCookie(L"Raw", value), 1);
    EXPECT_EQ(value, L"ab");
    // A value of zero bytes reads as no cookie: the result is 0.
    PutValue(HostPath(), L"Nothing", REG_BINARY, "", 0);
    EXPECT_EQ(session.GetCookie(L"Nothing", value), 0);
}

TEST_F(RcTaskOptionsTest, SlashesInTheMachineNameStayOneKeyLevel)
{
    // Both the backslash and the slash become underscores, so "a\\b/c" names the single key level
    // "a_b_c_<digest>".
    controller.parameters.m_strMachine = L"a\\b/c";
    NewTask().SetCookie(L"DorAvivNetSpeed", L"3");
    EXPECT_EQ(home.Dump(), Lines({HostKey("Kestrelmoorworks", "a_b_c") + "\\DorAvivNetSpeed = sz:3"}));
    CString value;
    EXPECT_EQ(NewTask().GetCookie(L"DorAvivNetSpeed", value), 1);
    EXPECT_EQ(value, L"3");
    // The stored "3" sets link mode 1 on the next task, as the table in the next test shows.
    EXPECT_EQ(task->GetLinkMode(), 1);
}

TEST_F(RcTaskOptionsTest, StoredCookiesApplyWhenTheNextTaskIsBuilt)
{
    struct NetSpeed {
        const wchar_t* cookie;
        int linkMode;
    };
    // The page asks for "3", but the stored cookie wins. "3" gives link mode 1, "0"/"1"/"2" give
    // 2, and "4" or "" give 0. m_strNetSpeed takes the cookie's text, even when it is empty.
    for (const NetSpeed& c : {NetSpeed{L"3", 1}, NetSpeed{L"0", 2}, NetSpeed{L"1", 2}, NetSpeed{L"2", 2},
                              NetSpeed{L"4", 0}, NetSpeed{L"", 0}}) {
        SCOPED_TRACE(Utf8(c.cookie));
        controller.parameters.SetNetSpeed(L"3");  // the page asks for the fast link
        NewTask().SetCookie(L"DorAvivNetSpeed", c.cookie);
        // Restart writes the file and loads it as a new process would, so these values must
        // survive on disk, not just in memory.
        home.Restart();
        EXPECT_EQ(NewTask().GetLinkMode(), c.linkMode);
        EXPECT_EQ(controller.parameters.m_strNetSpeed, c.cookie);
    }

    struct Quality {
        const wchar_t* cookie;
        int mode;
    };
    // Despite m_nQualityMode 3, the cookie decides: "4" gives 4, "2" gives 2, and "5" or "" give
    // 0.
    for (const Quality& c : {Quality{L"5", 0}, Quality{L"4", 4}, Quality{L"2", 2}, Quality{L"", 0}}) {
        SCOPED_TRACE(Utf8(c.cookie));
        controller.parameters.m_nQualityMode = 3;
        NewTask().SetCookie(L"QualityCtrl", c.cookie);
        home.Restart();
        EXPECT_EQ(NewTask().GetQualityMode(), c.mode);
    }

    controller.parameters.m_strScreenRes = L"1024x768";
    NewTask().SetCookie(L"DorAvivScreenRes", L"800x600");
    task->SetCookie(L"DorAvivScreenBits", L"16 bits");
    task->SetCookie(L"FullScreenPopup", L"0");
    task->SetGlobalCookie(L"DorAvivConnDlgAutoClose", L"1");
    task->SetGlobalCookie(L"InactiveGrey", L"1");
    controller.parameters.m_bFullScreenPopup = 1;
    // After the restart, "800x600" and "16 bits" override the page's 1024x768 and parse into 800,
    // 600 and 16. The host cookie "0" clears the popup flag set at 358, and the two global cookies
    // set auto-close and inactive grey.
    home.Restart();
    CRCTask& next = NewTask();
    EXPECT_EQ(next.GetRequestedWidth(), 800);
    EXPECT_EQ(next.GetRequestedHeight(), 600);
    EXPECT_EQ(next.GetRequestedBits(), 16);
    EXPECT_EQ(controller.parameters.m_bFullScreenPopup, 0);
    EXPECT_EQ(controller.parameters.m_nConnDlgAutoClose, 1);
    EXPECT_EQ(controller.parameters.m_bInactiveGrey, 1);
}

}  // namespace

namespace session_test {
namespace {

// The settings commands store their choices as this host's cookies (nothing is sent
// without a session, which the stand-in tests cover).
TEST_F(RcTaskOptionsTest, SettingsStoreTheirCookiesByMode)
{
    CRCTask& session = NewTask();
    // Each lookup starts from "none", so a cookie that is not stored reads as "none".
    auto cookie = [&](const wchar_t* name) {
        CString value = L"none";
        session.GetCookie(name, value);
        return Utf8(value);
    };
    // Each link mode stores the cookie that maps back to it in the table above: 1 stores "3", 2
    // stores "2" and 0 stores "4".
    const std::pair<int, const char*> speeds[] = {{1, "3"}, {2, "2"}, {0, "4"}};
    for (const auto& [mode, stored] : speeds) {
        session.SetLinkMode(mode);
        EXPECT_EQ(cookie(L"DorAvivNetSpeed"), stored);
        EXPECT_EQ(session.GetLinkMode(), mode);
    }
    // Mode 9 is stored as given, even though SendQualityReq finds nothing to send for it.
    session.SetQualityMode(9);
    EXPECT_EQ(cookie(L"QualityCtrl"), "9");
    EXPECT_EQ(session.SendQualityReq(), 0) << "mode 9 has no event";

    // The last argument decides what is kept. 2 stores nothing. The call with 0 stored the
    // 1024x768 size, and the later call with 1 replaced only the bits, with 24.
    session.SetResolution(640, 480, 8, 2);
    EXPECT_EQ(cookie(L"DorAvivScreenRes"), "none");
    EXPECT_EQ(cookie(L"DorAvivScreenBits"), "none");
    session.SetResolution(1024, 768, 16, 0);
    session.SetResolution(800, 600, 24, 1);
    EXPECT_EQ(cookie(L"DorAvivScreenRes"), "1024x768");
    EXPECT_EQ(cookie(L"DorAvivScreenBits"), "24 bits");
}

}  // namespace
}  // namespace session_test
