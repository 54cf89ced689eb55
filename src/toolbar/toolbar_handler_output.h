// IToolbarHandlerOutputInterface: what the session toolbar asks of its owner, the
// controller, when the user acts on it. GUI thread. The comments say when the toolbar
// calls; operations marked "never" have no caller in this system's toolbar.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class IToolbarHandlerOutputInterface {
public:
    virtual ~IToolbarHandlerOutputInterface();

    virtual void ConnectDrivesTicked() = 0;   // never
    virtual void ConnectDrivesCleared() = 0;  // never
    // The on-the-fly boxes 18, 19 and 20 after they were ticked or cleared.
    virtual void SyncClipboardTicked() = 0;
    virtual void SyncClipboardCleared() = 0;
    virtual void BlankScreenTicked() = 0;
    virtual void BlankScreenCleared() = 0;
    virtual void LockKeyboardTicked() = 0;
    virtual void LockKeyboardCleared() = 0;
    virtual void ConnectPrinterTicked() = 0;   // element 21, which no toolbar builds
    virtual void ConnectPrinterCleared() = 0;  // element 21
    // Full screen asked for (unless blocked) or left.
    virtual void FullScreenON() = 0;
    virtual void FullScreenOFF() = 0;
    virtual void MagnifierON() = 0;
    virtual void MagnifierOFF() = 0;
    virtual void WhiteBoardON() = 0;
    virtual void WhiteBoardOFF() = 0;
    virtual void LaserPointerON() = 0;
    virtual void LaserPointerOFF() = 0;
    // The user confirmed the end of the session.
    virtual void CloseRC() = 0;
    virtual void ChangeZoom(DWORD percent) = 0;
    virtual void AutoZoomON() = 0;
    virtual void AutoZoomOFF() = 0;
    virtual void ResolutionChanged(int width, int height) = 0;
    virtual void MatchResolution() = 0;
    virtual void ColorDepthChanged(int depth) = 0;  // never
    virtual void AutoColorQualityON() = 0;
    virtual void AutoColorQualityOFF() = 0;
    // quality: 1 to 4, as the colour quick buttons give it.
    virtual void SetColorQuality(int quality) = 0;
    // Non-zero ticks the greyscale-when-inactive box (132) while the colour panel is built.
    virtual int GetInactiveGreyState() = 0;
    virtual void SetInactiveGreyState(int on) = 0;
    virtual void OnNetworkSlow() = 0;
    virtual void OnNetworkFast() = 0;
    virtual void OnNetworkAuto() = 0;
    virtual void ChatClicked() = 0;         // element 24, which no toolbar builds
    virtual void SharingClicked() = 0;      // element 26, which no toolbar builds
    virtual void FileManagerClicked() = 0;  // element 27, which no toolbar builds
    virtual void CtrlAltDelClicked() = 0;
    // At the end of RemoveChat.
    virtual void OnSizeChanged() = 0;
    virtual void OnSendChatMessage(CString text) = 0;  // never
    // After every rebuild of the quick-link icons, with the DWORD of the flags.
    virtual void SaveQuickLinksToRegistry(DWORD dword) = 0;
    // From SetOutputTarget; the owner answers with AddQuickLinksIconsFromDWORD when it
    // has stored quick links.
    virtual void LoadQuickLinksFromRegistry() = 0;
    virtual void OnMonitorChange(long long key) = 0;
    virtual void OnTerminalServerChange(DWORD id) = 0;
    virtual void SetChatFocus(bool focused) = 0;  // never
    // Help was clicked (after leaving full screen).
    virtual void UIHelpRequested() = 0;
    // 1 to 4 pushes the matching colour quick button while the colour panel is built.
    virtual int GetColorQuality() = 0;
    // Asked once by Create.
    virtual bool IsInConsole() = 0;
    virtual bool IsInQuillfire() = 0;
    virtual bool NeedFullscreenTip() = 0;  // never
    // After the nubbin has reopened the full-screen toolbar.
    virtual void RestoreFocus() = 0;
    // After the user declined to end the session: true keeps the toolbar disabled.
    virtual bool IsDisconnectedState() = 0;
};
