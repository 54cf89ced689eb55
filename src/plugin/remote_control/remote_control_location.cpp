// Navigation for the controller and the session: every address passes the navigation
// check, and the browser is called on the GUI thread only.
#include <cwchar>
#include <string>

#include "base/utf8_text.h"
#include "plugin/browser_interface.h"
#include "plugin/navigation_check.h"
#include "plugin/npapi/npn.h"
#include "plugin/remote_control/km_remote_control_moz.h"
#include "plugin/script_literal.h"
#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/gui_call.h"

namespace {

bool IsAsciiLetterOrDigit(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool AllOf(const std::wstring& text, const wchar_t* others)
{
    // An empty text passes. The explicit NUL test is needed because wcschr finds the terminator of
    // others when it is asked for 0, so a NUL would otherwise pass.
    for (wchar_t c : text) {
        if (c == 0 || (!IsAsciiLetterOrDigit(c) && std::wcschr(others, c) == nullptr))
            return false;
    }
    return true;
}

std::wstring Copy(const wchar_t* text)
{
    // A null pointer becomes empty text, which the checks below treat as no target or no features.
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

void KMRemoteControlMoz::SetLocation(const wchar_t* url, const wchar_t* target, const wchar_t* features)
{
    if (Toolkit::isGUIThread()) {
        NavigateOnGuiThread(Copy(url), Copy(target), Copy(features));
        return;
    }
    // The session's thread (a host's redirect): the browser is called on the GUI thread,
    // and only while the instance lives.
    std::shared_ptr<bool> alive = m_pAlive;
    // The texts are copied into the call because the caller's pointers need not outlive it. The
    // shared flag is copied too, so it can still be read after the instance is gone, and this is
    // only used while the flag reads true.
    Toolkit::queueGUICall([this, alive, url = Copy(url), target = Copy(target), features = Copy(features)] {
        if (*alive)
            NavigateOnGuiThread(url, target, features);
    });
}

void KMRemoteControlMoz::NavigateOnGuiThread(const std::wstring& url, const std::wstring& target,
                                             const std::wstring& features)
{
    TK_TRACE();
    // The address that is navigated is the one the check returns, not the raw text.
    const NavigationCheck check = CheckNavigationAddress(url.c_str());
    if (!check.accepted()) {
        TK_LOG("navigation refused: %s\n", check.refusal);
        return;
    }
    // Example: "_top" and "main-frame" pass, while "a b" or "x'y" is refused.
    if (!AllOf(target, L"_-")) {
        TK_LOG("navigation refused: the target is not a frame name\n");
        return;
    }
    if (!AllOf(features, L"=,")) {
        TK_LOG("navigation refused: the window features hold other characters than letters, digits, = and ,\n");
        return;
    }
    if (features.empty()) {
        // A plain navigation needs a frame to go to; with features, an empty target is allowed and
        // reaches window.open as empty text.
        if (target.empty()) {
            TK_LOG("navigation refused: no target frame\n");
            return;
        }
        NPN_GetURL(GetInstance(), km::EncodeUtf8(check.address).c_str(), km::EncodeUtf8(target).c_str());
    } else {
        NPN_GetURL(GetInstance(), WindowOpenScript(check.address, target, features).c_str(), nullptr);
    }
}

void KMRemoteControlMoz::OpenUrlInNewBrowser(const wchar_t* url)
{
    BrowserInterface::OpenUrlInNewWindow(GetInstance(), url);
}
