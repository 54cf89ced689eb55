// The page parameters the session keeps, with the page's conversions.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "session/handshake/session_parameters.h"

namespace {

// One row of the table: a parameter's name and value text, and the number Derived should read back
// once Apply has taken them.
struct ModeCase {
    const wchar_t* name;
    const wchar_t* value;
    int mode;  // the derived link or quality mode, or the flag
};

// Derived picks the field by the name, ignoring case. Any name other than the first three falls
// through to m_bFxferEnabled, so the FxferEnabled rows read that flag.
int Derived(const SessionParameters& parameters, const wchar_t* name)
{
    if (wcscasecmp(name, L"NETSPEED") == 0)
        return parameters.m_nLinkMode;
    if (wcscasecmp(name, L"QUALITYCTRL") == 0)
        return parameters.m_nQualityMode;
    if (wcscasecmp(name, L"FULLSCREENPOPUP") == 0)
        return parameters.m_bFullScreenPopup;
    return parameters.m_bFxferEnabled;
}

TEST(SessionParameters, DerivedModesAndFlags)
{
    // For NETSPEED, "3" gives link mode 1. "0", "1", "2" and the unreadable "fast" give 2. "4",
    // "-1" and the empty text give 0. For FULLSCREENPOPUP, the empty text and "5" both set the
    // flag, while "0" and "word" clear it.
    const ModeCase cases[] = {
        {L"NETSPEED", L"3", 1},        {L"NETSPEED", L"0", 2},        {L"NETSPEED", L"1", 2},
        {L"NETSPEED", L"2", 2},        {L"NETSPEED", L"4", 0},        {L"NETSPEED", L"-1", 0},
        {L"NETSPEED", L"", 0},         {L"NETSPEED", L"fast", 2},     {L"QUALITYCTRL", L"3", 3},
        {L"QUALITYCTRL", L"4", 0},     {L"QUALITYCTRL", L"", 0},      {L"qualityctrl", L"1", 1},
        {L"FULLSCREENPOPUP", L"", 1},  {L"FULLSCREENPOPUP", L"0", 0}, {L"FULLSCREENPOPUP", L"word", 0},
        {L"FULLSCREENPOPUP", L"5", 1}, {L"FxferEnabled", L"1", 1},    {L"FxferEnabled", L"2", 0},
    };
    for (const ModeCase& c : cases) {
        SessionParameters parameters;
        // Both modes start at 9, which no row expects. An expected 0 then proves that Apply wrote
        // the field rather than leaving a default.
        parameters.m_nLinkMode = parameters.m_nQualityMode = 9;
        // Every row, out-of-range and unreadable values included, counts as Applied. Only the
        // value it leaves behind differs.
        EXPECT_EQ(parameters.Apply(c.name, c.value), SessionParameters::Result::Applied);
        EXPECT_EQ(Derived(parameters, c.name), c.mode) << std::wstring(c.name) << "=" << std::wstring(c.value);
    }
}

TEST(SessionParameters, TextsAndNumbers)
{
    SessionParameters parameters;
    // The leading space and the trailing "x" still read as 4.
    EXPECT_EQ(parameters.Apply(L"COMMV", L" 4x"), SessionParameters::Result::Applied);
    EXPECT_EQ(parameters.m_nCommV, 4);
    parameters.Apply(L"msgversion", L"7.1");
    parameters.Apply(L"SCREENRES", L"1024x768");
    parameters.Apply(L"SCREENBITS", L"16 bits");
    parameters.Apply(L"machine", L"HOSTPC");
    // This name sets m_bInactiveGrey, which is checked below.
    parameters.Apply(L"TrackClientFocus", L"1");
    EXPECT_EQ(parameters.m_strMsgVersion, L"7.1");
    EXPECT_EQ(parameters.m_strScreenRes, L"1024x768");
    EXPECT_EQ(parameters.m_strScreenBits, L"16 bits");
    EXPECT_EQ(parameters.m_strMachine, L"HOSTPC");
    EXPECT_EQ(parameters.m_bInactiveGrey, 1);
    // Both a name outside the table and a null name report Unknown.
    EXPECT_EQ(parameters.Apply(L"SessionID", L"x"), SessionParameters::Result::Unknown);
    EXPECT_EQ(parameters.Apply(nullptr, L"x"), SessionParameters::Result::Unknown);
}

}  // namespace
