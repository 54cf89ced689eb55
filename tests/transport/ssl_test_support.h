// Helpers of the SSL handler tests: certificates made with `openssl req`, peers started
// on free loopback ports (openssl s_server, the Python re-handshake peer), and a plain
// loopback TCP transport for the handler.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "transport/ssl_transport.h"

namespace ssl_test {

// Made once per test process in a temporary folder: a CA, a host certificate issued by
// it (subject C, O, CN=localhost, emailAddress; names localhost and 127.0.0.1), an
// unrelated self-signed certificate, and an expired self-signed one for localhost
// (valid only in January 2020).
struct Certificates {
    std::filesystem::path dir;
    std::filesystem::path caCert, hostCert, hostKey, hostChain, otherCert, otherKey, expiredCert, expiredKey;
    std::wstring hostHex;     // DER of the host certificate in hex
    std::wstring otherHex;    // DER of the other certificate in hex
    std::wstring expiredHex;  // DER of the expired certificate in hex
    bool ok = false;

    static const Certificates& Get();
};

// Made once per test process: a root, an intermediate issued by it, and two host
// certificates issued by the intermediate: one that names the host only by the DNS name
// localhost, one that names kmhost.invalid and the address 127.0.0.1.
struct ChainCertificates {
    std::filesystem::path dir;
    std::filesystem::path rootCert, intermediateCert;
    std::filesystem::path dnsHostCert, dnsHostKey;  // DNS:localhost
    std::filesystem::path ipHostCert, ipHostKey;    // DNS:kmhost.invalid, IP:127.0.0.1
    bool ok = false;

    static const ChainCertificates& Get();
};

// A child process stopped (SIGTERM, then SIGKILL) and reaped at destruction.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] (looked up in PATH) with stdin from /dev/null and stderr to logPath;
    // stdout to logPath too, or to a pipe read by ReadLine when pipeStdout is set.
    bool Start(const std::vector<std::string>& argv, const std::filesystem::path& logPath, bool pipeStdout = false);
    // One line of the child's stdout (without the line end), waiting up to timeoutMs.
    bool ReadLine(std::string& line, int timeoutMs);
    void Stop();

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_pending;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();
// Polls until something accepts connections on 127.0.0.1:port (each probe connects and
// closes at once).
bool WaitForListener(int port, int timeoutMs);

// openssl s_server in its echo-reversed mode on a free loopback port.
class OpenSslServer {
public:
    // extra: further s_server options ("-cert" and "-key" there replace the host
    // certificate). withCertificate false serves anonymous suites.
    bool Start(const std::vector<std::string>& extra, bool withCertificate = true);
    int Port() const { return m_port; }
    // What the server has written so far (its handshake errors among it).
    std::string Log() const;

private:
    ChildProcess m_process;
    int m_port = 0;
    std::filesystem::path m_logPath;
};

// tools/ssl_rehandshake_peer.py: answers a line, closes SSL and handshakes again on
// the same TCP connection ("resume": same server context; "fresh": a new one, so no
// session resumes; "mute": never answers the close alert).
class RehandshakePeer {
public:
    bool Start(const std::string& mode);
    int Port() const { return m_port; }

private:
    ChildProcess m_process;
    int m_port = 0;
};

// A plain TCP connection to 127.0.0.1 as the handler's transport.
class LoopbackTransport : public ISSLTransport {
public:
    explicit LoopbackTransport(std::string requestedHost = "localhost") : m_requestedHost(std::move(requestedHost)) {}
    ~LoopbackTransport() override;

    bool Connect(int port);
    void Shutdown();  // both directions, releasing a thread blocked in RecvRaw

    int RecvRaw(void* buffer, DWORD size, DWORD timeoutMs) override;
    int SendRaw(const void* data, DWORD length, DWORD timeoutMs) override;
    void SetErrorText(const CString& text, const wchar_t* place) override;
    CString GetErrorText() const override;
    void LogVA(const wchar_t* format, va_list args) override;
    int SetSockOpt(int level, int option, const char* value, int length) override;
    std::string GetRequestedHostName() const override { return m_requestedHost; }

    std::string ErrorText() const;  // the stored text in UTF-8
    std::string ErrorPlace() const;
    std::vector<std::string> LogLines() const;
    int NoDelayRequests() const;

private:
    int m_fd = -1;
    std::string m_requestedHost;
    mutable std::mutex m_lock;  // guards the texts below
    CString m_error;
    std::string m_place;
    std::vector<std::string> m_log;
    int m_noDelay = 0;
};

// UTF-8 of a wide text.
std::string Utf8(const CString& text);

// Output of a shell command (stdout), empty on failure.
std::string Shell(const std::string& command);

}  // namespace ssl_test
