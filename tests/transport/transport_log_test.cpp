// The transport log: lines reach the installed sink only, formatted the Windows way and
// cut at 1023 characters.
#include <gtest/gtest.h>

#include <string>

#include "recording_log.h"
#include "transport/transport_log.h"

namespace {

TEST(TransportLog, FormatsIntoTheInstalledSinkOnly)
{
    TransportLog("F", "C", L"dropped %d", 1);  // no sink: nothing happens
    transport_test::RecordingLog log;
    const std::wstring longText(2000, L'x');
    TransportLog("Fn", "Cls", L"%s and %S", L"wide", "narrow");
    TransportLog(nullptr, nullptr, L"%s", longText.c_str());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].function, "Fn");
    EXPECT_EQ(lines[0].className, "Cls");
    EXPECT_EQ(lines[0].text, L"wide and narrow");
    EXPECT_EQ(lines[1].function, "");
    EXPECT_EQ(lines[1].text, std::wstring(1023, L'x'));
}

}  // namespace
