// The toolbar's owner for tests: it records every call of the 51 operations, in order,
// as text ("SyncClipboardTicked", "ChangeZoom 150", "ResolutionChanged 1024 768",
// "SaveQuickLinksToRegistry 0x10C00", "OnMonitorChange -3"; off the GUI thread with
// " OFF-GUI-THREAD"), answers the toolbar's questions from its public fields, and keeps
// the quick links as the controller's cookie does: SaveQuickLinksToRegistry stores the
// DWORD, and LoadQuickLinksFromRegistry hands a stored DWORD back to `toolbar`. A test
// answers a call through record.onCall.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/call_record.h"
#include "toolbar/toolbar_handler_output.h"

class IToolbarHandlerInputInterface;

namespace toolbar_test {

class RecordingToolbarOutput : public IToolbarHandlerOutputInterface {
public:
    void ConnectDrivesTicked() override;
    void ConnectDrivesCleared() override;
    void SyncClipboardTicked() override;
    void SyncClipboardCleared() override;
    void BlankScreenTicked() override;
    void BlankScreenCleared() override;
    void LockKeyboardTicked() override;
    void LockKeyboardCleared() override;
    void ConnectPrinterTicked() override;
    void ConnectPrinterCleared() override;
    void FullScreenON() override;
    void FullScreenOFF() override;
    void MagnifierON() override;
    void MagnifierOFF() override;
    void WhiteBoardON() override;
    void WhiteBoardOFF() override;
    void LaserPointerON() override;
    void LaserPointerOFF() override;
    void CloseRC() override;
    void ChangeZoom(DWORD percent) override;
    void AutoZoomON() override;
    void AutoZoomOFF() override;
    void ResolutionChanged(int width, int height) override;
    void MatchResolution() override;
    void ColorDepthChanged(int depth) override;
    void AutoColorQualityON() override;
    void AutoColorQualityOFF() override;
    void SetColorQuality(int quality) override;
    int GetInactiveGreyState() override;
    void SetInactiveGreyState(int on) override;
    void OnNetworkSlow() override;
    void OnNetworkFast() override;
    void OnNetworkAuto() override;
    void ChatClicked() override;
    void SharingClicked() override;
    void FileManagerClicked() override;
    void CtrlAltDelClicked() override;
    void OnSizeChanged() override;
    void OnSendChatMessage(CString text) override;
    void SaveQuickLinksToRegistry(DWORD dword) override;
    void LoadQuickLinksFromRegistry() override;
    void OnMonitorChange(long long key) override;
    void OnTerminalServerChange(DWORD id) override;
    void SetChatFocus(bool focused) override;
    void UIHelpRequested() override;
    int GetColorQuality() override;
    bool IsInConsole() override;
    bool IsInQuillfire() override;
    bool NeedFullscreenTip() override;
    void RestoreFocus() override;
    bool IsDisconnectedState() override;

    std::vector<std::string> Calls() { return record.Calls(); }

    km_test::CallRecord record;
    // The answers.
    int inactiveGrey = 0;
    int colorQuality = 0;
    bool inConsole = false;
    bool inQuillfire = false;
    bool needFullscreenTip = false;
    bool disconnected = false;
    // The "QuickLinks" cookie: unset until saved (or set by the test).
    std::optional<DWORD> storedQuickLinks;
    // Where LoadQuickLinksFromRegistry answers (null: nowhere).
    IToolbarHandlerInputInterface* toolbar = nullptr;
};

}  // namespace toolbar_test
