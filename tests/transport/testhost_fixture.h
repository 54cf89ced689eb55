// The Python test host (tools/testhost) started on loopback for one test: its port is
// read from its first line, its event lines ("TESTHOST <EVENT> <connection> ...") are
// read with a time limit, and it is stopped by its own process id afterwards. The test
// mediator (tools/mediator) likewise. A launcher prefix (`ip netns exec NAME`) runs
// either inside a network namespace; options given later override the defaults.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../xtcp/peer_process.h"
#include "base/kmc_exception.h"
#include "transport/kmc_context.h"
#include "transport/ssl_handler.h"

namespace transport_test {

// A context aimed at the loopback test host with SSL, the raw-SSL request and NAT
// traversal at takeover level `level`; the matchmaker's port (9) answers nothing until a
// test sets its own. Balanced by CSSLHandler::SSL_Cleanup.
inline void PrepareNatContext(CKMContext& context, const wchar_t* sessionId, DWORD cid, const wchar_t* mmsid,
                              int level)
{
    CKMCException::ClearException();
    CSSLHandler::SSL_Init();
    context.LoadMsgs();
    context.m_szHost = "127.0.0.1";
    context.m_bSSL = 1;
    context.m_bRawSSL = 1;
    context.m_strSessionID = sessionId;
    context.m_bNatUdp = 1;
    context.m_nTakeoverLevel = level;
    context.m_nMMCid = cid;
    context.m_strMMSid = mmsid;
    context.m_szMMHost = "127.0.0.1";
    context.m_nMMPort = 9;
    context.m_nMMTimeout = 2;
}

// launcher + program + options, one argument each.
inline std::vector<std::string> Command(const std::vector<std::string>& launcher,
                                        const std::vector<std::string>& program,
                                        const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = launcher;
    arguments.insert(arguments.end(), program.begin(), program.end());
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// "--step" options for the host: the first phase that every direct-path test needs
// (options, the method, "OK"), then the given second-phase steps.
inline std::vector<std::string> Script(std::initializer_list<std::string> steps)
{
    std::vector<std::string> arguments;
    for (const std::string& step : {std::string("OPTIONS"), std::string("METHOD XTCPv1"), std::string("OK")}) {
        arguments.push_back("--step");
        arguments.push_back(step);
    }
    for (const std::string& step : steps) {
        arguments.push_back("--step");
        arguments.push_back(step);
    }
    return arguments;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A host's step that waits for the client ("EXPECT ...", "BARRIER") with the bound of
// another process's doing.
inline std::string Waiting(const std::string& step)
{
    return step + " timeout=" + std::to_string(mmtest::kPeerLineWaitMs);
}

class TestHost {
public:
    explicit TestHost(const std::vector<std::string>& options, const std::vector<std::string>& launcher = {})
        : m_process(Arguments(options, launcher))
    {
        // Python's start-up alone can take seconds on a loaded machine.
        const std::string line = m_process.WaitForLine("TESTHOST LISTENING ", kStartMs);
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos)
            m_port = std::stoi(line.substr(blank + 1));
        if (!plain(options))
            m_cert = m_process.WaitForLine("TESTHOST CERT ", kStartMs).substr(14);
    }

    static constexpr int kStartMs = mmtest::kPeerLineWaitMs;

    int port() const { return m_port; }
    // The host's process (python itself when no launcher runs it).
    pid_t pid() const { return m_process.pid(); }
    // The host certificate (DER, upper-case hex) when TLS is on.
    const std::string& cert() const { return m_cert; }

    // The rest of the next event line "TESTHOST <event> ...", or "" when none came in time.
    std::string Event(const std::string& event, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        const std::string prefix = "TESTHOST " + event + " ";
        const std::string line = m_process.WaitForLine(prefix, timeoutMs);
        return line.empty() ? line : line.substr(prefix.size());
    }

    // The next event line ("<EVENT> <connection> ...") that begins with one of starts,
    // or "" when none comes within timeoutMs; the lines before it are gone past.
    std::string NextEventOf(const std::vector<std::string>& starts, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return "";
            const std::string line = m_process.WaitForLine("TESTHOST ", static_cast<int>(left.count()));
            if (line.empty())
                return "";
            for (const std::string& start : starts)
                if (line.compare(9, start.size(), start) == 0)
                    return line.substr(9);
        }
    }

    // The rest of every event line of that name that an Event call has gone past.
    std::vector<std::string> SeenEvents(const std::string& event) const
    {
        const std::string prefix = "TESTHOST " + event + " ";
        std::vector<std::string> texts;
        for (const std::string& line : m_process.SeenLines()) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                texts.push_back(line.substr(prefix.size()));
        }
        return texts;
    }

    // The event lines of those names ("<EVENT> <connection> ...") that an Event call has
    // gone past, in the host's order.
    std::vector<std::string> SeenEventLines(const std::vector<std::string>& events) const
    {
        std::vector<std::string> texts;
        for (const std::string& line : m_process.SeenLines()) {
            for (const std::string& event : events) {
                const std::string prefix = "TESTHOST " + event + " ";
                if (line.compare(0, prefix.size(), prefix) == 0)
                    texts.push_back(line.substr(9));
            }
        }
        return texts;
    }

    // The connection that carried the session (its "SESSIONSTART"), reading the host's
    // lines for at most timeoutMs until it comes; "" when none did.
    std::string SessionConnection(int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        const std::string prefix = "TESTHOST SESSIONSTART ";
        std::string connection;
        SeenLine(
            [&](const std::string& line) {
                if (line.rfind(prefix, 0) != 0)
                    return false;
                connection = line.substr(prefix.size(), line.find(' ', prefix.size()) - prefix.size());
                return true;
            },
            timeoutMs);
        return connection;
    }

    // Whether the end of that connection (CLOSED, ERROR or FAULT) has been seen, reading
    // the host's lines for at most timeoutMs until it comes: every line the host printed
    // of that connection has then been gone past.
    bool SeenAnEnd(const std::string& connection, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        return !connection.empty() && SeenLine(
                                          [&](const std::string& line) {
                                              for (const char* end : {"TESTHOST CLOSED ", "TESTHOST ERROR ",
                                                                      "TESTHOST FAULT "}) {
                                                  const std::string head = end + connection;
                                                  if (line.rfind(head, 0) == 0 &&
                                                      (line.size() == head.size() || line[head.size()] == ' '))
                                                      return true;
                                              }
                                              return false;
                                          },
                                          timeoutMs);
    }

    // The same for the session's connection, both found within timeoutMs; false when no
    // session started.
    bool SeenTheSessionEnd(int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        const std::string connection = SessionConnection(timeoutMs);
        return SeenAnEnd(connection, LeftUntil(deadline));
    }

    // The host's last `count` lines but its reports of each packet, after reading for a
    // moment what it printed meanwhile: its steps and holds and, where a connection
    // ended, why (CLOSED, ERROR, FAULT). For a failure's message; later Event calls
    // still see every line.
    std::string LastEvents(size_t count = 20)
    {
        std::string text;
        const auto notAPacket = [](const std::string& line) {
            return line.rfind("TESTHOST PACKET ", 0) != 0 && line.rfind("TESTHOST CONTROL ", 0) != 0;
        };
        for (const std::string& line : m_process.LastLines(count, 200, notAPacket))
            text += line + "\n";
        return text;
    }

    // A connected TCP descriptor to the host, or -1.
    int Connect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

private:
    static int LeftUntil(std::chrono::steady_clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    // Whether a line the host printed is `wanted`, reading its lines for at most timeoutMs
    // until one is.
    bool SeenLine(const std::function<bool(const std::string&)>& wanted, int timeoutMs)
    {
        for (const std::string& line : m_process.SeenLines())
            if (wanted(line))
                return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (int left; (left = LeftUntil(deadline)) > 0;) {
            const std::string line = m_process.WaitForLine("TESTHOST ", left);
            if (line.empty())
                return false;
            if (wanted(line))
                return true;
        }
        return false;
    }
    static bool plain(const std::vector<std::string>& options)
    {
        for (const std::string& option : options)
            if (option == "--plain")
                return true;
        return false;
    }
    static std::vector<std::string> Arguments(const std::vector<std::string>& options,
                                              const std::vector<std::string>& launcher)
    {
        // The hosts share one RSA key (made by the first): making a key is most of a start.
        // A client sends a keep-alive after 10 s of silence, so the host's read time-out is
        // well above that (a slow step of a test on a loaded machine is no hang-up), and its
        // lifetime well above a test's.
        return Command(launcher, {KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/testhost/main.py", "--bind",
                                  "127.0.0.1", "--port", "0", "--lifetime", "600", "--io-timeout", "60",
                                  "--shared-key", std::string(KM_BINARY_DIR) + "/testhost-shared.key"},
                       options);
    }

    mmtest::PeerProcess m_process;
    int m_port = 0;
    std::string m_cert;
};

// The test mediator on loopback (its switches added); its port from its first line.
class Mediator {
public:
    explicit Mediator(const std::vector<std::string>& switches = {}, const std::vector<std::string>& launcher = {})
        : m_process(Arguments(switches, launcher))
    {
        // Python's start-up can take seconds on a loaded machine.
        const std::string line = m_process.WaitForLine("MEDIATOR LISTENING", TestHost::kStartMs);
        const size_t blank = line.rfind(' ');
        if (blank != std::string::npos)
            m_port = std::stoi(line.substr(blank + 1));
    }
    int port() const { return m_port; }
    std::string WaitForLine(const std::string& prefix, int timeoutMs = mmtest::kPeerLineWaitMs)
    {
        return m_process.WaitForLine(prefix, timeoutMs);
    }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& switches,
                                              const std::vector<std::string>& launcher)
    {
        return Command(launcher,
                       {KM_PYTHON, std::string(KM_SOURCE_DIR) + "/tools/mediator/main.py", "server", "--port", "0",
                        "--lifetime", "600"},
                       switches);
    }

    mmtest::PeerProcess m_process;
    int m_port = 0;
};

}  // namespace transport_test
