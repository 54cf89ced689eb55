// Actions for driving CSessionHandshake without a session: every request is recorded
// as one UTF-8 text ("log <text>", "error <text>", "TryP2P", "timeout 20000",
// "IconsAuth", "title <text>", "redirect <address>"), catalogue texts read "#<id>".
// Shared by the unit tests and the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "base/utf8_text.h"
#include "session/handshake/session_handshake.h"

namespace session_test {

inline std::string Text(const wchar_t* text)
{
    return km::EncodeUtf8(text ? text : L"");
}

class RecordingHandshakeActions : public IHandshakeActions {
public:
    std::vector<std::string> calls;
    // IsCancelled answers true from its (cancelAfterQueries + 1)-th query on (-1: never).
    int cancelAfterQueries = -1;
    int cancelQueries = 0;
    ULONGLONG readDeadline = 0;

    bool IsCancelled() override { return cancelAfterQueries >= 0 && cancelQueries++ >= cancelAfterQueries; }
    void ConnLog(const wchar_t* text) override { calls.push_back("log " + Text(text)); }
    void ConnErrorLog(const wchar_t* text) override { calls.push_back("error " + Text(text)); }
    CString GetMsg(int id) override { return CString(("#" + std::to_string(id)).c_str()); }
    void LimitReads(ULONGLONG deadlineMs) override { readDeadline = deadlineMs; }
    void TryP2P() override { calls.push_back("TryP2P"); }
    void SetReceiveTimeout(DWORD milliseconds) override { calls.push_back("timeout " + std::to_string(milliseconds)); }
    void IconsAuth() override { calls.push_back("IconsAuth"); }
    void SetConnectTitle(const CString& title) override { calls.push_back("title " + Text(title)); }
    void OpenRedirect(const CString& address) override { calls.push_back("redirect " + Text(address)); }

    // The calls that start with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> chosen;
        for (const std::string& call : calls) {
            if (call.compare(0, prefix.size(), prefix) == 0)
                chosen.push_back(call);
        }
        return chosen;
    }
};

}  // namespace session_test
