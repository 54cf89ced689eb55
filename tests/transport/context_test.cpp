// The connection context: catalogue texts, the certificate digest, page parameters and
// the connecting dialog's stage icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/shown_text.h"
#include "transport/kmc_context.h"

namespace {

std::wstring Text(const CString& s)
{
    return std::wstring(s.GetString());
}

// Each case pairs a certificate text with the digest expected from it. The text is stored
// unchanged, and SetKMCert must return 30 in every case, the empty text included.
TEST(CertificateDigest, KeepsTheStoredKeyNameRule)
{
    struct Case {
        const wchar_t* certificate;
        const wchar_t* digest;
    } const cases[] = {
        {L"abc", L"05C2D85585D36E935BC6BE6D82F087"},
        {L"abcd", L"577577FB72210724C0D23DBCD60877"},
        {L"", L"D41D8CD98F00B204E9800998ECF842"},
    };
    // A fresh context for each case, so a digest from an earlier case cannot carry over.
    for (const Case& c : cases) {
        CKMContext context;
        EXPECT_EQ(context.SetKMCert(c.certificate), 30);
        EXPECT_EQ(Text(context.m_strKMCert), c.certificate);
        EXPECT_EQ(Text(context.m_strKMCertDigest), c.digest) << Text(c.certificate);
    }
}

// LoadMsgs writes the product name into the catalogue texts (message 38 shows it), so the name is
// set before loading.
class LoadedContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.m_strProductName = L"Kestrelmoorworks";
        context.LoadMsgs();
    }
    CKMContext context;
};

TEST_F(LoadedContext, GetMsgFillsNumberedPlaceholders)
{
    // The count says how many arguments follow. $1 to $n are replaced by them in order.
    EXPECT_EQ(Text(context.GetMsg(481, 2, L"RSA", L"1024")), L"Key exchange: RSA, 1024 bits");
    EXPECT_EQ(Text(context.GetMsg(398, 1, L"12")), L"Handoff connection active (12).");
    // With no count, the placeholders stay as written.
    EXPECT_EQ(Text(context.GetMsg(481)), L"Key exchange: $1, $2 bits");
    // A null argument becomes empty text. $2 stays because the count is 1.
    EXPECT_EQ(Text(context.GetMsg(481, 1, nullptr)), L"Key exchange: , $2 bits");
    // A negative id gives empty text, and so does id 498.
    EXPECT_EQ(Text(context.GetMsg(-1, 2, L"a", L"b")), L"");
    EXPECT_EQ(Text(context.GetMsg(498)), L"");
}

TEST(GetMsg, ReplacesEveryOccurrenceAndLeavesHigherNumbers)
{
    // A hand-made text through the public path: message 380 is "%PRODUCTNAME" alone.
    CKMContext context;
    // Message 380 holds the product name alone, so this name serves as a hand-made template that
    // passes through LoadMsgs.
    context.m_strProductName = L"$1 and $1, not $3 but $2";
    context.LoadMsgs();
    // $1 becomes "x$2" everywhere. The $2 that brings in is then replaced by "y" as well, giving
    // "xy". $3 stays, since only two arguments are given.
    EXPECT_EQ(Text(context.GetMsg(380, 2, L"x$2", L"y")), L"xy and xy, not $3 but y");
}

TEST_F(LoadedContext, LoadMsgsRewritesEscapesAndTheProductName)
{
    // The quotes appear in the result, and message 44 keeps its leading space.
    EXPECT_EQ(Text(context.GetMsg(21, 1, L"f.txt")), L"Cannot read \"f.txt\".");
    EXPECT_EQ(Text(context.GetMsg(44)), L" bytes");
    EXPECT_EQ(Text(context.GetMsg(38)), L"The Kestrelmoorworks service is shutting down.");
}

// The page's product name goes into texts that widgets show (the end-of-session
// question's caption is message 380): one short line of it.
TEST(GetMsg, AHugeProductNameIsCutInTheTexts)
{
    CKMContext context;
    // 100000 characters, far beyond one shown line.
    context.m_strProductName = CString(std::wstring(100000, L'W').c_str());
    context.LoadMsgs();
    // The cut keeps km::kMaxShownLineCharacters characters and adds an ellipsis. The same cut name
    // appears inside message 38.
    const std::wstring cut = std::wstring(km::kMaxShownLineCharacters, L'W') + L"\u2026";
    EXPECT_EQ(Text(context.GetMsg(380)), cut);
    EXPECT_EQ(Text(context.GetMsg(38)), L"The " + cut + L" service is shutting down.");
}

TEST(PageParameters, ConvertsAndRefusesUnsafeValues)
{
    CKMContext context;
    // 255 characters is the longest host accepted; one more is refused.
    const std::wstring longest(255, L'a'), tooLong(256, L'a');
    using R = CKMContext::ParamResult;
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        R result;
    } const cases[] = {
        {L"sslok", L"7", R::Applied},
        {L"RAWSSL", L"x", R::Applied},
        {L"lang", L"en", R::Applied},
        {L"Brand", L"KM", R::Applied},
        {L"http.host", L"\\\\relay-1.example.com", R::Applied},
        {L"http.port", L"443", R::Applied},
        {L"MMCid", L"4294967295", R::Applied},
        {L"SessionID", L"abc\r\nRAWSSLREQ x", R::Refused},
        {L"SessionID", L"s3cr3t", R::Applied},
        {L"bughost", L"evil.com\r\nX", R::Refused},
        {L"MMHost", L"host name", R::Refused},
        {L"MMHost", tooLong.c_str(), R::Refused},
        {L"MMHost", longest.c_str(), R::Applied},
        {L"MMHost", L"under_score", R::Refused},
        {L"MMHost", L"h\u00f4te", R::Refused},
        {L"http.host", L"relay:443", R::Refused},
        {L"SessionID", L"tab\there", R::Refused},
        {L"SessionID", L"del\x7f", R::Refused},
        {L"MMCid", L"-1", R::Refused},
        {L"MMHost", L"10.0.0.1", R::Applied},
        {L"http.port", L"65536", R::Refused},
        {L"MMCid", L"12\nX", R::Refused},
        {L"MMSid", L"00112233\t", R::Refused},
        {L"nosuch", L"1", R::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.SetParameter(c.name, c.value), c.result) << Text(c.name);

    // "7" counts as on for sslok, but "x" leaves RAWSSL off.
    EXPECT_EQ(context.m_bSSL, 1);
    EXPECT_EQ(context.m_bRawSSL, 0);
    EXPECT_TRUE(context.m_strLang.IsEmpty());
    EXPECT_TRUE(context.m_strBrand.IsEmpty());
    EXPECT_EQ(context.m_bBrandZVR, 0);
    // The host is kept as given, leading backslashes included.
    EXPECT_STREQ(context.GetHost(), "\\\\relay-1.example.com");
    EXPECT_EQ(context.m_nPort, 443u);
    EXPECT_EQ(context.m_nMMCid, 4294967295u);
    // The refused SessionID with CR LF did not overwrite anything. Only the later clean value is
    // stored.
    EXPECT_EQ(Text(context.m_strSessionID), L"s3cr3t");
    // The last accepted MMHost replaces the 255-character one applied earlier.
    EXPECT_STREQ(context.GetMMHost(), "10.0.0.1");

    // Only the brand "ZVR" both stores the brand and sets m_bBrandZVR.
    EXPECT_EQ(context.SetParameter(L"Brand", L"ZVR"), R::Applied);
    EXPECT_EQ(context.m_bBrandZVR, 1);
    EXPECT_EQ(Text(context.m_strBrand), L"ZVR");
}

// The matchmaker's ports and the counts: ports stay ports, an empty range unsets both
// ends, and numbers beyond an int hold at its limits.
TEST(PageParameters, PortsAndCountsStayInRange)
{
    using R = CKMContext::ParamResult;
    CKMContext context;
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        R result;
        // A pointer to member picks the int field that each row checks after its call.
        int CKMContext::*field;
        int expected;
    } const cases[] = {
        {L"MMPort", L"5000", R::Applied, &CKMContext::m_nMMPort, 5000},
        {L"MMPort", L"65536", R::Refused, &CKMContext::m_nMMPort, 5000},
        {L"MMPort", L"-1", R::Refused, &CKMContext::m_nMMPort, 5000},
        {L"MMPort", L"80x", R::Refused, &CKMContext::m_nMMPort, 5000},
        {L"MMPort", L"", R::Applied, &CKMContext::m_nMMPort, 0},
        {L"MMPortMax", L"4000", R::Applied, &CKMContext::m_nMMPortMax, 4000},
        {L"MMPortMin", L"3000", R::Applied, &CKMContext::m_nMMPortMin, 3000},
        {L"MMPortMin", L"5000", R::Refused, &CKMContext::m_nMMPortMax, 0},
        {L"MMPortMin", L"70000", R::Refused, &CKMContext::m_nMMPortMin, 0},
        {L"MMTimeo", L"99999999999", R::Applied, &CKMContext::m_nMMTimeout, 2147483647},
        {L"MMTimeo", L"-99999999999", R::Applied, &CKMContext::m_nMMTimeout, -2147483647 - 1},
        {L"MMTimeo", L" 30s", R::Applied, &CKMContext::m_nMMTimeout, 30},
        {L"NATUDPTAKEOVER", L"4294967298", R::Applied, &CKMContext::m_nTakeoverLevel, 2147483647},
        {L"NATUDPTAKEOVER", L"2", R::Applied, &CKMContext::m_nTakeoverLevel, 2},
        {L"BrandSubType", L"4294967297", R::Applied, &CKMContext::m_nBrandSubType, 2147483647},
    };
    // Rows share one context, so a refused row must leave the earlier value. For example, 5000
    // survives "65536", "-1" and "80x".
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.name) + L" " + c.value);
        // An empty MMPort is applied and sets the port to 0. MMPortMin 5000 above the max of 4000
        // is refused, and the refusal clears the max.
        EXPECT_EQ(context.SetParameter(c.name, c.value), c.result);
        // MMTimeo clamps to the int limits instead of wrapping. " 30s" reads as 30. 4294967298
        // clamps to INT_MAX rather than wrapping to 2.
        EXPECT_EQ(context.*c.field, c.expected);
    }
    EXPECT_EQ(context.m_nMMPortMin, 0) << "an empty range unsets both ends";
}

// Records every call of the context into the dialog.
class RecordingDialog : public CConnectDlg {
public:
    // Holds a reference to a vector owned elsewhere, so that vector must outlive the dialog.
    explicit RecordingDialog(std::vector<std::wstring>& calls) : m_calls(calls) {}
    // Five stage icons, with indices 0 to 4.
    int GetIconNum() override { return 5; }
    void SetIconState(DWORD index, int shown, int lit) override
    {
        m_calls.push_back(L"icon " + std::to_wstring(index) + L" " + std::to_wstring(shown) + L" " +
                          std::to_wstring(lit));
    }
    void GrayAllIcons() override { m_calls.push_back(L"gray"); }
    void UpdateIcons() override { m_calls.push_back(L"update"); }
    void SetCaption(CString caption) override { m_calls.push_back(L"caption " + Text(caption)); }
    void SetTitle(CString title) override { m_calls.push_back(L"title " + Text(title)); }

private:
    std::vector<std::wstring>& m_calls;
};

class StageIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        context.LoadMsgs();
        // The context reaches the dialog only through m_pConnectDlg. Every Icons call below
        // records what it did.
        context.m_pConnectDlg = new RecordingDialog(calls);
    }
    // Declared before the context, so it is built first and destroyed after it. The dialog's
    // reference stays valid while the context is torn down.
    std::vector<std::wstring> calls;
    CKMContext context;
};

TEST_F(StageIcons, EncryptedSuccess)
{
    context.m_bSSL = 1;
    context.IconsReset();
    context.IconsSocketConn();
    context.IconsEncrypt();
    context.IconsAuth();
    context.IconsOK();
    // IconsReset grays all icons, shows 0, 1 and 3 (3 twice) and hides 2 and 4. Each stage then
    // lights one icon and updates: the socket lights 0, encryption lights 1, and authentication
    // and OK both light 3.
    const std::vector<std::wstring> expected = {
        L"gray",         L"icon 0 1 0", L"icon 1 1 0", L"icon 2 0 0", L"icon 3 1 0", L"icon 3 1 0",
        L"icon 4 0 0",   L"update",     L"icon 0 1 1", L"update",     L"icon 1 1 1", L"update",
        L"icon 3 1 1",   L"update",     L"icon 3 1 1", L"update",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(StageIcons, Failure)
{
    context.m_bSSL = 1;
    // With no IconsReset first, the socket stage still lights icon 0 on its own.
    context.IconsSocketConn();
    // The argument 1 adds the disconnected title. Both calls set the caption, gray everything,
    // hide icon 3 and light icon 4.
    context.IconsError(1);
    context.IconsError(0);
    const std::vector<std::wstring> expected = {
        L"icon 0 1 1",
        L"update",
        L"caption Disconnected",
        L"title You have been disconnected.",
        L"gray",
        L"icon 3 0 0",
        L"icon 4 1 1",
        L"update",
        L"caption Disconnected",
        L"gray",
        L"icon 3 0 0",
        L"icon 4 1 1",
        L"update",
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(StageIcons, Unencrypted)
{
    context.m_bSSL = 0;
    context.IconsReset();
    // Without SSL, icon 2 stands in for icon 1. The socket stage lights 0 and 2 in one update,
    // since no encryption stage follows.
    context.IconsSocketConn();
    const std::vector<std::wstring> expected = {
        L"gray",       L"icon 0 1 0", L"icon 1 0 0", L"icon 2 1 0", L"icon 3 1 0", L"icon 3 1 0", L"icon 4 0 0",
        L"update",     L"icon 0 1 1", L"icon 2 1 1", L"update",
    };
    EXPECT_EQ(calls, expected);
}

TEST(StageIconsWithoutDialog, DoNothing)
{
    // No dialog is attached, so each Icons call must return without touching one.
    CKMContext context;
    context.IconsReset();
    context.IconsSocketConn();
    context.IconsEncrypt();
    context.IconsAuth();
    context.IconsOK();
    context.IconsError(1);
    // With m_bConnecting unset, DropConnection returns 0.
    EXPECT_EQ(context.DropConnection(0), 0);  // nothing connecting: no thread either
}

}  // namespace
