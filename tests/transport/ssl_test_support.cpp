/*
 * Makes the certificate sets the SSL tests use, starts the peer processes they talk to, and
 * provides the loopback transport the handler runs over. Each certificate set is made once per
 * process by a shell script that runs the openssl tool, and its folder is removed when the process
 * ends; a pin is a certificate's DER bytes written as hex. OpenSslServer and RehandshakePeer run
 * as ChildProcess children on loopback: the server gets a port found free and is probed by
 * connecting to it, while the peer prints its own port on stdout. LoopbackTransport wraps one TCP
 * socket and bounds each receive and send with poll. Under one mutex it records the first error
 * and its place, the log lines, and the TCP_NODELAY requests.
 */
#include "transport/ssl_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/utf8_text.h"
#include "platform/support/run_command.h"
#include "support/waits.h"

// It is passed to posix_spawnp so children inherit this process's environment, including
// SSL_CERT_FILE while a test has it set.
extern char** environ;

namespace ssl_test {

namespace {

std::string HexOfDer(const std::filesystem::path& pem)
{
    // od prints each DER byte as two hex digits, and -v keeps repeated lines instead of folding
    // them into '*'. tr then removes the spaces and newlines, leaving one continuous hex string.
    std::string hex = Shell("openssl x509 -in " + ShellQuote(pem.string()) + " -outform DER | od -An -v -tx1 | tr -d ' \\n'");
    return hex;
}

std::wstring Widen(const std::string& ascii)
{
    // Each byte becomes one wide character, which is right only for ASCII text such as the hex
    // pins.
    return std::wstring(ascii.begin(), ascii.end());
}

// A new folder under the temporary directory, or an empty path.
std::filesystem::path NewTempDir(const std::string& prefix)
{
    // mkdtemp replaces the XXXXXX in pattern in place, so on success pattern holds the folder it
    // created.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    return mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::path();
}

// A set of certificates made once by make, removed with its folder when the test
// process ends.
template <class Set>
struct CertificateSetHolder {
    Set certificates;
    // ok records what make returned. The holders are function-local statics, so make runs once, on
    // the first Get, and the destructor runs when the process exits.
    explicit CertificateSetHolder(bool (*make)(Set&)) { certificates.ok = make(certificates); }
    ~CertificateSetHolder()
    {
        std::error_code ignored;
        // Nothing is removed if the folder was never made, and errors from the removal are
        // ignored.
        if (!certificates.dir.empty())
            std::filesystem::remove_all(certificates.dir, ignored);
    }
};

bool MakeCertificates(Certificates& c)
{
    c.dir = NewTempDir("km-ssl");
    if (c.dir.empty())
        return false;
    c.caCert = c.dir / "ca.pem";
    c.hostCert = c.dir / "host.pem";
    c.hostKey = c.dir / "host.key";
    c.hostChain = c.dir / "host-chain.pem";
    c.otherCert = c.dir / "other.pem";
    c.otherKey = c.dir / "other.key";
    c.expiredCert = c.dir / "expired.pem";
    c.expiredKey = c.dir / "expired.key";
    const std::string d = ShellQuote(c.dir.string());
    std::ofstream(c.dir / "host.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                                         "basicConstraints=CA:FALSE\n";
    // openssl ca is the one command that sets both dates of a certificate.
    std::ofstream(c.dir / "expired.cnf") << "[ca]\ndefault_ca = d\n[d]\ndatabase = index.txt\n"
                                            "new_certs_dir = .\nserial = serial\ndefault_md = sha256\n"
                                            "policy = p\n[p]\ncommonName = supplied\n";
    // The script makes a CA, a host certificate signed by it, a host-then-CA chain file, a
    // self-signed "other" certificate, and an EC certificate with fixed past dates made by openssl
    // ca. The steps are joined with &&, so the first failure stops the script with a non-zero
    // exit.
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "  -subj '/C=CZ/O=Vornhex Test/CN=KM Test CA' && "
        "openssl req -newkey rsa:2048 -nodes -keyout host.key -out host.csr "
        "  -subj '/C=CZ/O=Vornhex Test/CN=localhost/emailAddress=host@example.test' && "
        "openssl x509 -req -in host.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "  -extfile host.ext -out host.pem && "
        "cat host.pem ca.pem > host-chain.pem && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 "
        "  -subj '/CN=localhost' -addext subjectAltName=DNS:localhost,IP:127.0.0.1 && "
        "touch index.txt && echo 01 > serial && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout expired.key -out expired.csr "
        "  -subj /CN=localhost && "
        "openssl ca -batch -config expired.cnf -selfsign -keyfile expired.key -in expired.csr "
        "  -out expired.pem -startdate 20200101000000Z -enddate 20200201000000Z";
    if (RunShell(script).exitCode != 0)
        return false;
    c.hostHex = Widen(HexOfDer(c.hostCert));
    c.otherHex = Widen(HexOfDer(c.otherCert));
    c.expiredHex = Widen(HexOfDer(c.expiredCert));
    // A failed conversion yields empty text. Requiring more than 100 hex digits for each pin rules
    // that out.
    return c.hostHex.size() > 100 && c.otherHex.size() > 100 && c.expiredHex.size() > 100;
}

bool MakeChainCertificates(ChainCertificates& c)
{
    c.dir = NewTempDir("km-chain");
    if (c.dir.empty())
        return false;
    c.rootCert = c.dir / "root.pem";
    c.intermediateCert = c.dir / "intermediate.pem";
    c.dnsHostCert = c.dir / "dns-host.pem";
    c.dnsHostKey = c.dir / "dns-host.key";
    c.ipHostCert = c.dir / "ip-host.pem";
    c.ipHostKey = c.dir / "ip-host.key";
    // pathlen:0 lets the intermediate sign end certificates but no further CA.
    std::ofstream(c.dir / "intermediate.ext") << "basicConstraints=critical,CA:TRUE,pathlen:0\n"
                                                 "keyUsage=critical,keyCertSign,cRLSign\n";
    std::ofstream(c.dir / "dns-host.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:localhost\n";
    // The DNS name lies under the reserved .invalid domain, so this host can match only by its IP
    // address.
    std::ofstream(c.dir / "ip-host.ext") << "basicConstraints=CA:FALSE\n"
                                            "subjectAltName=DNS:kmhost.invalid,IP:127.0.0.1\n";
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    const std::string script =
        "cd " + ShellQuote(c.dir.string()) + " && "
        "openssl req -x509 " + key + " -keyout root.key -out root.pem -days 2 "
        "  -subj '/O=Vornhex Test/CN=KM Test Root' && "
        "openssl req " + key + " -keyout intermediate.key -out intermediate.csr "
        "  -subj '/O=Vornhex Test/CN=KM Test Intermediate' && "
        "openssl x509 -req -in intermediate.csr -CA root.pem -CAkey root.key -set_serial 2 -days 2 "
        "  -extfile intermediate.ext -out intermediate.pem && "
        "for host in dns-host ip-host; do "
        "  openssl req " + key + " -keyout $host.key -out $host.csr -subj \"/O=Vornhex Test/CN=$host\" && "
        "  openssl x509 -req -in $host.csr -CA intermediate.pem -CAkey intermediate.key -CAcreateserial "
        "    -days 2 -extfile $host.ext -out $host.pem || exit 1; "
        "done";
    return RunShell(script).exitCode == 0;
}

}  // namespace

const Certificates& Certificates::Get()
{
    // Made on the first call; every later call returns the same set, whether or not it was made.
    static CertificateSetHolder<Certificates> holder(MakeCertificates);
    return holder.certificates;
}

const ChainCertificates& ChainCertificates::Get()
{
    static CertificateSetHolder<ChainCertificates> holder(MakeChainCertificates);
    return holder.certificates;
}

std::string Shell(const std::string& command)
{
    // The output is returned only for exit code 0; any other exit gives empty text.
    const CommandResult result = RunShell(command);
    return result.exitCode == 0 ? result.out : std::string();
}

std::string Utf8(const CString& text)
{
    // The length comes from the CString, so the conversion does not depend on a terminating null.
    return km::EncodeUtf8(std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())));
}

// ---- child processes ----

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::filesystem::path& logPath, bool pipeStdout)
{
    // Stop comes first so that reusing a ChildProcess ends and reaps any earlier child and closes
    // its pipe.
    Stop();
    int pipeFds[2] = {-1, -1};
    if (pipeStdout && pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdin is /dev/null, and its stderr is appended to the log file.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (pipeStdout) {
        // With a pipe, the child's stdout is the pipe's write end, and both original pipe
        // descriptors are closed in the child after the dup2.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    } else {
        // File actions run in order, so fd 2 is already the log file when it is copied onto
        // stdout.
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so read sees end of file once the child's copy
    // closes.
    if (pipeStdout) {
        close(pipeFds[1]);
        m_stdout = pipeFds[0];
    }
    if (rc != 0) {
        m_pid = -1;
        return false;
    }
    return true;
}

bool ChildProcess::ReadLine(std::string& line, int timeoutMs)
{
    // The deadline is fixed once, and each poll waits only for what is left of it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Buffered text is checked first, so several lines from one read are returned one per call
        // without polling.
        const size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_stdout < 0 || left.count() <= 0)
            return false;
        pollfd p{m_stdout, POLLIN, 0};
        // When poll times out or fails, the loop goes back and ends at the deadline check.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = read(m_stdout, buffer, sizeof buffer);
        // End of file or a read error ends the search, and a partial line stays in m_pending.
        if (n <= 0)
            return false;
        m_pending.append(buffer, static_cast<size_t>(n));
    }
}

void ChildProcess::Stop()
{
    if (m_pid > 0) {
        // SIGTERM is sent first, then waitpid is polled every 10 ms up to 200 times (about two
        // seconds). After that comes SIGKILL and a blocking wait, so the child is always reaped.
        kill(m_pid, SIGTERM);
        int status = 0;
        bool reaped = false;
        for (int i = 0; i < 200 && !reaped; ++i) {
            reaped = waitpid(m_pid, &status, WNOHANG) == m_pid;
            if (!reaped)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }
    if (m_stdout >= 0) {
        close(m_stdout);
        m_stdout = -1;
    }
    m_pending.clear();
}

// ---- ports and peers ----

int FreeLoopbackPort()
{
    // Binding to port 0 makes the kernel choose a free port, which getsockname reads back. The
    // socket is closed before returning, and 0 means no port was found.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool WaitForListener(int port, int timeoutMs)
{
    // The probe is retried every 20 ms. waited counts only the sleeps, so a timeout of 5000 allows
    // up to 250 tries, and the real time can be longer.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A successful connect proves something is listening, and the probe's connection is closed
        // at once.
        const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool OpenSslServer::Start(const std::vector<std::string>& extra, bool withCertificate)
{
    const Certificates& c = Certificates::Get();
    if (!c.ok)
        return false;
    // A port found free can be taken before the server binds it, so up to three ports are tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreeLoopbackPort();
        std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(m_port),
                                         "-quiet", "-rev"};
        // When the extra options bring their own -cert, they also bring its key. Otherwise the
        // host certificate and key are added, with the CA as the chain sent to the client.
        const bool ownCertificate = std::find(extra.begin(), extra.end(), "-cert") != extra.end();
        if (withCertificate && !ownCertificate) {
            argv.insert(argv.end(), {"-cert", c.hostCert.string(), "-key", c.hostKey.string(), "-cert_chain",
                                     c.caCert.string()});
        } else if (!withCertificate) {
            // Used for the anonymous suites, which need no certificate.
            argv.push_back("-nocert");
        }
        // The extra options come last, after the defaults.
        argv.insert(argv.end(), extra.begin(), extra.end());
        // One log per port, so the attempts do not mix their output.
        m_logPath = c.dir / ("s_server-" + std::to_string(m_port) + ".log");
        if (m_process.Start(argv, m_logPath) && WaitForListener(m_port, km_test::kProcessWaitMs))
            return true;
        m_process.Stop();
    }
    return false;
}

std::string OpenSslServer::Log() const
{
    std::ifstream in(m_logPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool RehandshakePeer::Start(const std::string& mode)
{
    const Certificates& c = Certificates::Get();
    if (!c.ok)
        return false;
    // The peer is given its mode and the host certificate and key. Its stdout goes to the pipe
    // that ReadLine reads.
    const std::string script = std::string(KM_SOURCE_DIR) + "/tools/ssl_rehandshake_peer.py";
    if (!m_process.Start({KM_PYTHON, script, mode, c.hostCert.string(), c.hostKey.string()},
                         c.dir / ("peer-" + mode + ".log"), true))
        return false;
    std::string line;
    // Python's start-up can take seconds on a loaded machine.
    if (!m_process.ReadLine(line, km_test::kProcessWaitMs))
        return false;
    // The peer's first line is its port. atoi gives 0 for text that is not a number, which makes
    // Start fail.
    m_port = std::atoi(line.c_str());
    return m_port > 0;
}

// ---- the loopback transport ----

LoopbackTransport::~LoopbackTransport()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool LoopbackTransport::Connect(int port)
{
    // SOCK_CLOEXEC keeps children spawned later by posix_spawnp from inheriting this connection.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

void LoopbackTransport::Shutdown()
{
    // This only shuts the connection down, which releases a thread waiting in poll. The descriptor
    // is closed by the destructor.
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
}

namespace {

int PollTimeout(DWORD timeoutMs)
{
    // kSslWaitForever becomes -1, which makes poll wait without limit. Other values are capped at
    // the largest int because poll takes an int.
    return timeoutMs == kSslWaitForever ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
}

}  // namespace

int LoopbackTransport::RecvRaw(void* buffer, DWORD size, DWORD timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    const int ready = poll(&p, 1, PollTimeout(timeoutMs));
    // A poll time-out (0) and a poll failure (negative) both return -1 with the same text. A recv
    // of 0 at the peer's close is passed on as 0, not as an error.
    if (ready <= 0) {
        SetErrorText(CString(L"receive timed out"), L"recv");
        return -1;
    }
    const ssize_t n = recv(m_fd, buffer, size, 0);
    if (n < 0) {
        SetErrorText(CString(L"receive failed"), L"recv");
        return -1;
    }
    return static_cast<int>(n);
}

int LoopbackTransport::SendRaw(const void* data, DWORD length, DWORD timeoutMs)
{
    const char* rest = static_cast<const char*>(data);
    DWORD left = length;
    // The loop sends until every byte is out, and each pass gets the full time-out again, so a
    // send may take longer than timeoutMs in all. MSG_NOSIGNAL turns a closed peer into a send
    // error instead of a SIGPIPE to the test process.
    while (left > 0) {
        pollfd p{m_fd, POLLOUT, 0};
        if (poll(&p, 1, PollTimeout(timeoutMs)) <= 0) {
            SetErrorText(CString(L"send timed out"), L"send");
            return -1;
        }
        const ssize_t n = send(m_fd, rest, left, MSG_NOSIGNAL);
        if (n <= 0) {
            SetErrorText(CString(L"send failed"), L"send");
            return -1;
        }
        rest += n;
        left -= static_cast<DWORD>(n);
    }
    return static_cast<int>(length);
}

void LoopbackTransport::SetErrorText(const CString& text, const wchar_t* place)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The first non-empty text wins, and its place is stored with it as UTF-8. Later errors are
    // ignored, so the tests see the cause rather than its effects.
    if (text.IsEmpty() || !m_error.IsEmpty())
        return;
    m_error = text;
    m_place = Utf8(CString(place));
}

CString LoopbackTransport::GetErrorText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_error;
}

void LoopbackTransport::LogVA(const wchar_t* format, va_list args)
{
    CString line;
    // The line is formatted before the lock is taken, so the lock is held only for the append.
    line.FormatV(format, args);
    std::lock_guard<std::mutex> hold(m_lock);
    m_log.push_back(Utf8(line));
}

int LoopbackTransport::SetSockOpt(int level, int option, const char* value, int length)
{
    // The request is counted before it is applied, whether or not setsockopt succeeds.
    if (level == IPPROTO_TCP && option == TCP_NODELAY) {
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_noDelay;
    }
    return setsockopt(m_fd, level, option, value, static_cast<socklen_t>(length));
}

std::string LoopbackTransport::ErrorText() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return Utf8(m_error);
}

std::string LoopbackTransport::ErrorPlace() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_place;
}

std::vector<std::string> LoopbackTransport::LogLines() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_log;
}

int LoopbackTransport::NoDelayRequests() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_noDelay;
}

}  // namespace ssl_test
