// A CRCTask in a session with the Python test host (plain TCP on loopback), whose
// session script sends the packets and checks what the client answers; the task's
// dispatcher is traced, and the host's event lines are waited for with the GUI loop
// running.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "rc_task_fixture.h"
#include "support/gui_loop.h"

namespace session_test {

using Strings = std::vector<std::string>;

// Bytes as the lower-case hex digits that session scripts and the host's events use.
inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

class HostSessionTest : public RcTaskTest {
protected:
    // A version-3 session with the test host, which runs the script steps once it has
    // accepted the session (hostOptions come first); over TLS with its certificate
    // pinned, or plain TCP.
    void StartSession(const Strings& steps, const Strings& hostOptions = {}, bool tls = false)
    {
        Strings options;
        if (!tls)
            options.push_back("--plain");
        options.insert(options.end(), hostOptions.begin(), hostOptions.end());
        for (const std::string& step : steps) {
            options.push_back("--session-step");
            options.push_back(step);
        }
        testHost = std::make_unique<transport_test::TestHost>(options);
        ASSERT_GT(testHost->port(), 0);
        controller.SetParameter(L"http.host", L"127.0.0.1");
        controller.SetParameter(L"http.port", std::to_wstring(testHost->port()).c_str());
        controller.SetParameter(L"sslok", tls ? L"1" : L"0");
        if (tls) {
            const std::wstring cert(testHost->cert().begin(), testHost->cert().end());
            controller.SetParameter(L"kmcert", cert.c_str());
        }
        controller.parameters.m_nCommV = 3;
        controller.connect = [this] { return controller.CKMContext::ConnectSocket(); };
        MakeTask();
        task->SetPacketTrace([this](const PacketTraceEvent& e) {
            static const char* const kinds[] = {"packet", "partial", "progress"};
            std::lock_guard<std::mutex> hold(traceLock);
            trace.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + std::to_string(e.type) + " " +
                            std::to_string(e.held) + "/" + std::to_string(e.length));
        });
        if (beforeCreate)
            beforeCreate(*task);
        task->Create();
    }
    // Runs the GUI loop until the host reports the event; its text, or "" when it did
    // not come in time.
    std::string WaitForHost(const std::string& event, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        std::string text;
        km_test::RunLoopUntil(
            [&] {
                text = testHost->Event(event, 5);
                return !text.empty();
            },
            timeoutMs);
        return text;
    }
    Strings Trace()
    {
        std::lock_guard<std::mutex> hold(traceLock);
        return trace;
    }
    // The host's events of that name seen so far.
    Strings Seen(const std::string& event) { return testHost->SeenEvents(event); }

    // Runs on the new task just before its Create (the controller's part before the
    // session starts).
    std::function<void(CRCTask&)> beforeCreate;
    std::unique_ptr<transport_test::TestHost> testHost;
    std::mutex traceLock;
    Strings trace;
};

}  // namespace session_test
