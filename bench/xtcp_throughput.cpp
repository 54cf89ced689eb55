// The xtcp stack as its users meet it: bulk throughput between two processes (the
// passive end through xtcpListen) with the CPU each end spends per MB, beside what the
// kernel does on the same machine in the same run: UDP datagrams of the size xtcp sends
// (the ceiling for one segment per datagram) and kernel TCP with xtcp's buffer sizes and
// segment size. Then the latency of an xtcp connect, and of an xtcp connect with a TLS
// handshake over it.
//
// The UDP sockets are bound to the wildcard address, so the stack finds no interface
// MTU and uses the fallback that a real path gets: an MSS of 1148, datagrams of 1188
// bytes. Under loss (the argument, in per mille) xtcp's datagrams go through the spoiling
// relay (tools/udprelay, seeded, both directions) and kernel TCP runs in a network
// namespace of its own whose loopback drops as many packets (nftables; root only).
// xtcp_paths.py beside this file runs the whole table of paths (loss, a long round
// trip, reordering) against the kernel's TCP.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "xtcp/mm_test_support.h"
#include "xtcp/stack/api/xtcp.h"
#include "xtcp/stack/tcp/tcp_stat.h"

namespace {

using mmtest::Loopback;

constexpr long kTransferBytes = 32L << 20;
constexpr long kLossyTransferBytes = 50L << 20;
constexpr int kChunk = 64 * 1024;
constexpr int kDatagramBytes = 1188;
constexpr int kSendBuffer = 65536;
constexpr int kReceiveBuffer = 131072;
constexpr int kMss = 1148;

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds(const rusage& r)
{
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return CpuSeconds(r);
}

// A socket of the type bound to 0.0.0.0 on a free port; the port in *port (host order).
int BoundSocket(int type, uint16_t* port)
{
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t length = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return fd;
}

// The sending and the receiving UDP socket of a run.
struct UdpPair {
    int sendFd, receiveFd;
    uint16_t sendPort, receivePort;
};

UdpPair MakeUdpPair()
{
    UdpPair p{};
    p.sendFd = BoundSocket(SOCK_DGRAM, &p.sendPort);
    p.receiveFd = BoundSocket(SOCK_DGRAM, &p.receivePort);
    return p;
}

long TransferBytes(int lossPerMille)
{
    return lossPerMille ? kLossyTransferBytes : kTransferBytes;
}

// The spoiling relay toward 127.0.0.1:to, dropping lossPerMille of the datagrams each way.
struct Relay {
    pid_t pid = -1;
    uint16_t port = 0;
    FILE* output = nullptr;  // open to the end, so that its closing statistics line has a reader
};

Relay StartRelay(uint16_t to, int lossPerMille)
{
    Relay relay;
    int out[2];
    if (pipe(out) != 0)
        return relay;
    relay.pid = fork();
    if (relay.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string script = std::string(KM_SOURCE_DIR) + "/tools/udprelay/main.py";
        const std::string target = "127.0.0.1:" + std::to_string(to);
        const std::string loss = std::to_string(lossPerMille / 1000.0);
        execlp("python3", "python3", script.c_str(), "--to", target.c_str(), "--loss", loss.c_str(), "--seed", "1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    relay.output = fdopen(out[0], "r");
    char line[128];
    unsigned port = 0;
    if (relay.output && std::fgets(line, sizeof(line), relay.output) &&
        std::sscanf(line, "RELAY LISTENING %*s %u", &port) == 1)
        relay.port = static_cast<uint16_t>(port);
    return relay;
}

void StopRelay(const Relay& relay)
{
    if (relay.pid <= 0)
        return;
    kill(relay.pid, SIGTERM);
    if (relay.output) {
        char line[256];
        while (std::fgets(line, sizeof(line), relay.output)) {
        }
        std::fclose(relay.output);
    }
    waitpid(relay.pid, nullptr, 0);
}

// The listening end's two ends from the first datagram (left for the stack): the peer is
// its UDP source, the local end the TCP destination it names.
int ListenForFirstDatagram(int fd)
{
    pollfd p{fd, POLLIN, 0};
    unsigned char header[40];
    sockaddr_in source{};
    socklen_t length = sizeof(source);
    if (poll(&p, 1, 30000) != 1 ||
        recvfrom(fd, header, sizeof(header), MSG_PEEK, reinterpret_cast<sockaddr*>(&source), &length) !=
            static_cast<ssize_t>(sizeof(header)))
        return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    std::memcpy(&local.sin_addr.s_addr, header + 16, 4);
    std::memcpy(&local.sin_port, header + 22, 2);
    return xtcpListen(static_cast<unsigned>(fd), &local, &source, 30000);
}

// The other end, in a child process: fn runs there and its result (bytes taken) comes
// back through a pipe; the child's CPU time in *childCpu.
template <typename Fn>
pid_t Spawn(int* resultPipe, Fn fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const long taken = fn();
        const ssize_t written = write(fds[1], &taken, sizeof(taken));
        _exit(written == sizeof(taken) ? 0 : 1);
    }
    close(fds[1]);
    *resultPipe = fds[0];
    return child;
}

// Spawn for the receiving end of a UDP pair: each process keeps its own socket.
template <typename Fn>
pid_t SpawnReceiver(const UdpPair& udp, int* resultPipe, Fn fn)
{
    const pid_t child = Spawn(resultPipe, [&]() -> long {
        close(udp.sendFd);
        return fn();
    });
    close(udp.receiveFd);
    return child;
}

long Collect(pid_t child, int resultPipe, double* childCpu)
{
    long taken = -1;
    if (read(resultPipe, &taken, sizeof(taken)) != sizeof(taken))
        taken = -1;
    close(resultPipe);
    int status = 0;
    rusage r{};
    wait4(child, &status, 0, &r);
    *childCpu = CpuSeconds(r);
    return taken;
}

void Report(benchmark::State& state, double seconds, long bytes, double sendCpu, double receiveCpu)
{
    const double mb = static_cast<double>(bytes) / (1 << 20);
    state.SetIterationTime(seconds);
    state.counters["MB/s"] = mb / seconds;
    state.counters["send_cpu_ms/MB"] = sendCpu * 1000 / mb;
    state.counters["recv_cpu_ms/MB"] = receiveCpu * 1000 / mb;
}

void BM_XtcpTransfer(benchmark::State& state)
{
    const int lossPerMille = static_cast<int>(state.range(0));
    const long bytes = TransferBytes(lossPerMille);
    for (auto _ : state) {
        const UdpPair udp = MakeUdpPair();
        const Relay relay = lossPerMille ? StartRelay(udp.receivePort, lossPerMille) : Relay{};
        if (lossPerMille && !relay.port) {
            StopRelay(relay);
            state.SkipWithError("the spoiling relay did not start");
            break;
        }
        int resultPipe = -1;
        const pid_t child = SpawnReceiver(udp, &resultPipe, [&]() -> long {
            xtcpInit();
            sockaddr_in local = Loopback(udp.receivePort);
            sockaddr_in remote = Loopback(udp.sendPort);
            const int h = lossPerMille ? ListenForFirstDatagram(udp.receiveFd)
                                       : xtcpListen(static_cast<unsigned>(udp.receiveFd), &local, &remote, 30000);
            long taken = 0;
            std::vector<char> buffer(kChunk);
            for (int n; h > 0 && (n = xtcpRecv(h, buffer.data(), kChunk, 60000, 0)) > 0;)
                taken += n;
            xtcpClose(h, 1000);
            xtcpCleanup();
            return taken;
        });
        xtcpInit();
        const uint32_t timeoutsBefore = xtcp::tcpstat.tcps_rexmttimeo.load();
        const uint32_t recoveriesBefore = xtcp::tcpstat.tcps_sack_recovery_episode.load();
        const double cpuBefore = SelfCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        sockaddr_in local = Loopback(udp.sendPort);
        sockaddr_in remote = Loopback(lossPerMille ? relay.port : udp.receivePort);
        const int h = xtcpConnect(static_cast<unsigned>(udp.sendFd), &local, &remote, 30000);
        std::vector<char> chunk(kChunk, 'x');
        for (long sent = 0; h > 0 && sent < bytes; sent += kChunk) {
            if (xtcpSend(h, chunk.data(), kChunk, 60000) != 0)
                break;
        }
        if (h > 0)
            xtcpClose(h, 60000);  // returns once the peer has everything and has closed
        double childCpu = 0;
        const long taken = Collect(child, resultPipe, &childCpu);
        const double seconds = Seconds(start);
        const double sendCpu = SelfCpuSeconds() - cpuBefore;
        xtcpCleanup();
        StopRelay(relay);
        if (taken != bytes) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        Report(state, seconds, taken, sendCpu, childCpu);
        // The sender's recoveries: by SACK, and by retransmission time-out.
        state.counters["sack_recoveries"] = xtcp::tcpstat.tcps_sack_recovery_episode.load() - recoveriesBefore;
        state.counters["timeouts"] = xtcp::tcpstat.tcps_rexmttimeo.load() - timeoutsBefore;
    }
}
BENCHMARK(BM_XtcpTransfer)->Arg(0)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The kernel's UDP rate for datagrams of xtcp's size: what arrives per second at a
// receiver that reads as fast as it can.
void BM_KernelUdpCeiling(benchmark::State& state)
{
    for (auto _ : state) {
        const UdpPair udp = MakeUdpPair();
        int resultPipe = -1;
        const pid_t child = SpawnReceiver(udp, &resultPipe, [&]() -> long {
            timeval wait{0, 200000};
            setsockopt(udp.receiveFd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
            std::vector<char> buffer(2048);
            long taken = 0;
            for (ssize_t n; (n = recv(udp.receiveFd, buffer.data(), buffer.size(), 0)) > 0;)
                taken += n;
            return taken;
        });
        const sockaddr_in to = Loopback(udp.receivePort);
        std::vector<char> datagram(kDatagramBytes, 'u');
        const double cpuBefore = SelfCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (long sent = 0; sent < kTransferBytes; sent += kDatagramBytes)
            sendto(udp.sendFd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        const double seconds = Seconds(start);
        const double sendCpu = SelfCpuSeconds() - cpuBefore;
        double childCpu = 0;
        const long taken = Collect(child, resultPipe, &childCpu);
        close(udp.sendFd);
        // Only what arrived counts; the receiver's idle wait at the end is not its work.
        Report(state, seconds, taken, sendCpu, childCpu);
    }
}
BENCHMARK(BM_KernelUdpCeiling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One kernel TCP transfer with xtcp's buffer sizes and segment size, over loopback.
struct KernelTcpResult {
    double seconds = 0, sendCpu = 0, receiveCpu = 0;
    long taken = -1;
};

KernelTcpResult KernelTcpRun(long bytes)
{
    KernelTcpResult result;
    uint16_t port = 0;
    const int listener = BoundSocket(SOCK_STREAM, &port);
    const int mss = kMss;
    setsockopt(listener, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof(mss));
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof(kReceiveBuffer));
    listen(listener, 1);
    int resultPipe = -1;
    const pid_t child = Spawn(&resultPipe, [&]() -> long {
        const int fd = accept(listener, nullptr, nullptr);
        std::vector<char> buffer(kChunk);
        long taken = 0;
        for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
            taken += n;
        close(fd);
        return taken;
    });
    close(listener);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &mss, sizeof(mss));
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof(kSendBuffer));
    const double cpuBefore = SelfCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const sockaddr_in to = Loopback(port);
    connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    std::vector<char> chunk(kChunk, 't');
    for (long sent = 0; sent < bytes;) {
        const ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    shutdown(fd, SHUT_WR);
    result.taken = Collect(child, resultPipe, &result.receiveCpu);
    result.seconds = Seconds(start);
    result.sendCpu = SelfCpuSeconds() - cpuBefore;
    close(fd);
    return result;
}

// The run under loss, in a child in a network namespace of its own whose loopback drops
// lossPerMille of its packets. A reason in *skip when that cannot be made here.
KernelTcpResult KernelTcpRunUnderLoss(long bytes, int lossPerMille, std::string* skip)
{
    KernelTcpResult result;
    if (geteuid() != 0) {
        *skip = "kernel TCP under loss needs root (a network namespace with an nftables drop)";
        return result;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *skip = "no pipe";
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        // A random drop of incoming TCP packets by nftables (the kernel may lack netem).
        if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0)
            _exit(2);
        FILE* nft = popen("nft -f - 2>/dev/null", "w");
        if (!nft)
            _exit(2);
        std::fprintf(nft,
                     "table inet kmbench {\n chain incoming {\n  type filter hook input priority 0; policy accept;\n"
                     "  meta l4proto tcp numgen random mod 1000 < %d drop\n }\n}\n",
                     lossPerMille);
        if (pclose(nft) != 0)
            _exit(2);
        const KernelTcpResult run = KernelTcpRun(bytes);
        _exit(write(fds[1], &run, sizeof(run)) == sizeof(run) ? 0 : 1);
    }
    close(fds[1]);
    const bool got = read(fds[0], &result, sizeof(result)) == sizeof(result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got)
        *skip = WIFEXITED(status) && WEXITSTATUS(status) == 2
                    ? "kernel TCP under loss: no network namespace with an nftables drop here"
                    : "kernel TCP under loss: the run failed";
    return result;
}

void BM_KernelTcpTransfer(benchmark::State& state)
{
    const int lossPerMille = static_cast<int>(state.range(0));
    const long bytes = TransferBytes(lossPerMille);
    for (auto _ : state) {
        std::string skip;
        const KernelTcpResult run = lossPerMille ? KernelTcpRunUnderLoss(bytes, lossPerMille, &skip) : KernelTcpRun(bytes);
        if (!skip.empty()) {
            std::fprintf(stderr, "%s: skipped\n", skip.c_str());
            state.SkipWithError(skip.c_str());
            break;
        }
        Report(state, run.seconds, run.taken, run.sendCpu, run.receiveCpu);
    }
}
BENCHMARK(BM_KernelTcpTransfer)->Arg(0)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One connection over two fresh loopback UDP sockets, the passive end through
// xtcpListen in a thread of this process: `passive` runs there with its handle and
// `active` here with the connected one (each true when its part succeeded). The
// iteration's time runs from xtcpConnect's call to the end of `active`. False when
// either side failed.
template <typename Passive, typename Active>
bool TimedConnection(benchmark::State& state, Passive passive, Active active)
{
    uint16_t aPort = 0, bPort = 0;
    const int a = BoundSocket(SOCK_DGRAM, &aPort);
    const int b = BoundSocket(SOCK_DGRAM, &bPort);
    sockaddr_in aAddress = Loopback(aPort), bAddress = Loopback(bPort);
    int listened = 0;
    bool passiveDone = false;
    std::thread listener([&] {
        listened = xtcpListen(static_cast<unsigned>(b), &bAddress, &aAddress, 10000);
        passiveDone = listened > 0 && passive(listened);
    });
    const auto start = std::chrono::steady_clock::now();
    const int h = xtcpConnect(static_cast<unsigned>(a), &aAddress, &bAddress, 10000);
    const bool activeDone = h > 0 && active(h);
    state.SetIterationTime(Seconds(start));
    listener.join();
    if (h > 0)
        xtcpClose(h, 0);
    if (listened > 0)
        xtcpClose(listened, 0);
    return activeDone && passiveDone;
}

// From xtcpConnect's call to its return, against a listener in the same process.
void BM_XtcpConnectLatency(benchmark::State& state)
{
    xtcpInit();
    for (auto _ : state) {
        if (!TimedConnection(state, [](int) { return true; }, [](int) { return true; })) {
            state.SkipWithError("the connection did not come up");
            break;
        }
    }
    xtcpCleanup();
}
BENCHMARK(BM_XtcpConnectLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

// TLS over an xtcp connection: a BIO whose reads and writes are the handle's.
int XtcpBioWrite(BIO* bio, const char* data, int length)
{
    const int h = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    return xtcpSend(h, const_cast<char*>(data), length, 10000) == 0 ? length : -1;
}

int XtcpBioRead(BIO* bio, char* buffer, int length)
{
    const int h = static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
    const int n = xtcpRecv(h, buffer, length, 10000, 0);
    return n > 0 ? n : -1;
}

long XtcpBioControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

BIO_METHOD* XtcpBioMethod()
{
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "xtcp");
        BIO_meth_set_write(m, XtcpBioWrite);
        BIO_meth_set_read(m, XtcpBioRead);
        BIO_meth_set_ctrl(m, XtcpBioControl);
        return m;
    }();
    return method;
}

SSL* TlsOverXtcp(SSL_CTX* context, int handle)
{
    SSL* ssl = SSL_new(context);
    BIO* bio = BIO_new(XtcpBioMethod());
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    return ssl;
}

using SslContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

// The host's side: a self-signed RSA 2048 certificate for localhost, made in memory.
SslContext HostContext()
{
    SslContext context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    const bool ok = key && X509_sign(certificate, key, EVP_sha256()) > 0 &&
                    SSL_CTX_use_certificate(context.get(), certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context.get(), key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    if (!ok)
        context.reset();
    return context;
}

// From xtcpConnect's call to the end of the TLS handshake over the connection, against
// a listener in the same process. The client asks for TLS 1.2 at least, as the
// product's does, and takes the host's certificate unchecked (checking it is not
// the transport's cost).
void BM_XtcpTlsConnectLatency(benchmark::State& state)
{
    const SslContext host = HostContext();
    const SslContext client(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
    if (!host || !client || SSL_CTX_set_min_proto_version(client.get(), TLS1_2_VERSION) != 1) {
        state.SkipWithError("no TLS contexts");
        return;
    }
    SSL_CTX_set_verify(client.get(), SSL_VERIFY_NONE, nullptr);
    xtcpInit();
    for (auto _ : state) {
        SSL* connected = nullptr;
        const bool up = TimedConnection(
            state,
            [&](int h) {
                SSL* ssl = TlsOverXtcp(host.get(), h);
                const bool accepted = SSL_accept(ssl) == 1;
                SSL_free(ssl);
                return accepted;
            },
            [&](int h) {
                connected = TlsOverXtcp(client.get(), h);
                return SSL_connect(connected) == 1;
            });
        const bool tls13 = up && SSL_version(connected) == TLS1_3_VERSION;
        SSL_free(connected);
        if (!up) {
            state.SkipWithError("the TLS connection did not come up");
            break;
        }
        state.counters["TLS1.3"] = tls13;
    }
    xtcpCleanup();
}
BENCHMARK(BM_XtcpTlsConnectLatency)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
