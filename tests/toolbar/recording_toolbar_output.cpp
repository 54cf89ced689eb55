/*
 * Stands in for the toolbar's owner: each callback appends its name and any arguments, as text, to
 * record, so a test can assert on the exact sequence of calls. Queries are recorded too and answer
 * from fields the test sets. Saving quick links keeps the value in storedQuickLinks, and loading
 * passes it back to the attached toolbar, which imitates a round trip through storage.
 */
#include "recording_toolbar_output.h"

#include <cstdio>

#include "base/utf8_text.h"
#include "toolbar/toolbar_handler_input.h"

namespace toolbar_test {

namespace {

// Formats in upper-case hex after "0x", so 255 becomes "0xFF"; a 32-bit value needs at most ten
// characters plus the terminator, which fits in the buffer of 16.
std::string Hex(DWORD value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

void RecordingToolbarOutput::ConnectDrivesTicked() { record.Add("ConnectDrivesTicked"); }
void RecordingToolbarOutput::ConnectDrivesCleared() { record.Add("ConnectDrivesCleared"); }
void RecordingToolbarOutput::SyncClipboardTicked() { record.Add("SyncClipboardTicked"); }
void RecordingToolbarOutput::SyncClipboardCleared() { record.Add("SyncClipboardCleared"); }
void RecordingToolbarOutput::BlankScreenTicked() { record.Add("BlankScreenTicked"); }
void RecordingToolbarOutput::BlankScreenCleared() { record.Add("BlankScreenCleared"); }
void RecordingToolbarOutput::LockKeyboardTicked() { record.Add("LockKeyboardTicked"); }
void RecordingToolbarOutput::LockKeyboardCleared() { record.Add("LockKeyboardCleared"); }
void RecordingToolbarOutput::ConnectPrinterTicked() { record.Add("ConnectPrinterTicked"); }
void RecordingToolbarOutput::ConnectPrinterCleared() { record.Add("ConnectPrinterCleared"); }
void RecordingToolbarOutput::FullScreenON() { record.Add("FullScreenON"); }
void RecordingToolbarOutput::FullScreenOFF() { record.Add("FullScreenOFF"); }
void RecordingToolbarOutput::MagnifierON() { record.Add("MagnifierON"); }
void RecordingToolbarOutput::MagnifierOFF() { record.Add("MagnifierOFF"); }
void RecordingToolbarOutput::WhiteBoardON() { record.Add("WhiteBoardON"); }
void RecordingToolbarOutput::WhiteBoardOFF() { record.Add("WhiteBoardOFF"); }
void RecordingToolbarOutput::LaserPointerON() { record.Add("LaserPointerON"); }
void RecordingToolbarOutput::LaserPointerOFF() { record.Add("LaserPointerOFF"); }
void RecordingToolbarOutput::CloseRC() { record.Add("CloseRC"); }
// Numbers are written in decimal, so a zoom of 150 is recorded as "ChangeZoom 150".
void RecordingToolbarOutput::ChangeZoom(DWORD percent) { record.Add("ChangeZoom " + std::to_string(percent)); }
void RecordingToolbarOutput::AutoZoomON() { record.Add("AutoZoomON"); }
void RecordingToolbarOutput::AutoZoomOFF() { record.Add("AutoZoomOFF"); }

void RecordingToolbarOutput::ResolutionChanged(int width, int height)
{
    record.Add("ResolutionChanged " + std::to_string(width) + " " + std::to_string(height));
}

void RecordingToolbarOutput::MatchResolution() { record.Add("MatchResolution"); }
void RecordingToolbarOutput::ColorDepthChanged(int depth) { record.Add("ColorDepthChanged " + std::to_string(depth)); }
void RecordingToolbarOutput::AutoColorQualityON() { record.Add("AutoColorQualityON"); }
void RecordingToolbarOutput::AutoColorQualityOFF() { record.Add("AutoColorQualityOFF"); }
void RecordingToolbarOutput::SetColorQuality(int quality) { record.Add("SetColorQuality " + std::to_string(quality)); }

// A getter records that it was asked before it returns the test's value, so a test can check
// whether the toolbar queried its owner as well as what it did with the answer.
int RecordingToolbarOutput::GetInactiveGreyState()
{
    record.Add("GetInactiveGreyState");
    return inactiveGrey;
}

void RecordingToolbarOutput::SetInactiveGreyState(int on) { record.Add("SetInactiveGreyState " + std::to_string(on)); }
void RecordingToolbarOutput::OnNetworkSlow() { record.Add("OnNetworkSlow"); }
void RecordingToolbarOutput::OnNetworkFast() { record.Add("OnNetworkFast"); }
void RecordingToolbarOutput::OnNetworkAuto() { record.Add("OnNetworkAuto"); }
void RecordingToolbarOutput::ChatClicked() { record.Add("ChatClicked"); }
void RecordingToolbarOutput::SharingClicked() { record.Add("SharingClicked"); }
void RecordingToolbarOutput::FileManagerClicked() { record.Add("FileManagerClicked"); }
void RecordingToolbarOutput::CtrlAltDelClicked() { record.Add("CtrlAltDelClicked"); }
void RecordingToolbarOutput::OnSizeChanged() { record.Add("OnSizeChanged"); }

void RecordingToolbarOutput::OnSendChatMessage(CString text)
{
    // The CString is converted to UTF-8 so that the recorded line compares equal to an ordinary
    // std::string literal, whatever characters the message holds.
    record.Add("OnSendChatMessage " + km::EncodeUtf8(text.GetString()));
}

void RecordingToolbarOutput::SaveQuickLinksToRegistry(DWORD dword)
{
    // The value is both recorded in hex, as "SaveQuickLinksToRegistry 0x5" for 5, and kept for a
    // later LoadQuickLinksFromRegistry.
    record.Add("SaveQuickLinksToRegistry " + Hex(dword));
    storedQuickLinks = dword;
}

void RecordingToolbarOutput::LoadQuickLinksFromRegistry()
{
    record.Add("LoadQuickLinksFromRegistry");
    // Nothing is replayed until a toolbar is attached and a value has been saved; a saved 0 still
    // counts, because the test is whether a value was stored, not what it is.
    if (toolbar && storedQuickLinks)
        toolbar->AddQuickLinksIconsFromDWORD(*storedQuickLinks);
}

// The monitor key is recorded in decimal as a long long, so values beyond 32 bits appear in full.
void RecordingToolbarOutput::OnMonitorChange(long long key) { record.Add("OnMonitorChange " + std::to_string(key)); }

void RecordingToolbarOutput::OnTerminalServerChange(DWORD id)
{
    record.Add("OnTerminalServerChange " + std::to_string(id));
}

// The flag is written as 1 or 0 rather than as true or false, in the same form as the numeric
// arguments.
void RecordingToolbarOutput::SetChatFocus(bool focused) { record.Add(focused ? "SetChatFocus 1" : "SetChatFocus 0"); }
void RecordingToolbarOutput::UIHelpRequested() { record.Add("UIHelpRequested"); }

int RecordingToolbarOutput::GetColorQuality()
{
    record.Add("GetColorQuality");
    return colorQuality;
}

bool RecordingToolbarOutput::IsInConsole()
{
    record.Add("IsInConsole");
    return inConsole;
}

bool RecordingToolbarOutput::IsInQuillfire()
{
    record.Add("IsInQuillfire");
    return inQuillfire;
}

bool RecordingToolbarOutput::NeedFullscreenTip()
{
    record.Add("NeedFullscreenTip");
    return needFullscreenTip;
}

void RecordingToolbarOutput::RestoreFocus() { record.Add("RestoreFocus"); }

bool RecordingToolbarOutput::IsDisconnectedState()
{
    record.Add("IsDisconnectedState");
    return disconnected;
}

}  // namespace toolbar_test
