// Large transfers and a soak, run by hand under the label "slow" (KM_SLOW_TESTS set):
// xtcp to xtcp in two processes (kmtool, the passive end through xtcpListen) with 50 MB
// each way and four concurrent connections of 20 MB, and a minute of connect, 1 MB,
// close in this process, after which descriptors and resident memory have not grown.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "xtcp_fixture.h"
#include "support/slow_tests.h"

using namespace stacktest;

namespace {

// Runs a command through popen and returns its standard output; the exit status is not looked at,
// and if popen fails the result is empty.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof(buffer), p)) > 0;)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string Sha256(const std::string& path)
{
    // sha256sum prints the hash, a space and the path, so the text before the first space is the
    // hash.
    const std::string line = Shell("sha256sum '" + path + "'");
    return line.substr(0, line.find(' '));
}

// The same seed always gives the same bytes. Blocks are 65536 words (512 KiB), and the last block
// is cut to fit: 50 MiB is exactly 100 blocks. A size of 0 still creates an empty file.
void WriteRandomFile(const std::string& path, size_t size, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::ofstream out(path, std::ios::binary);
    std::vector<uint64_t> block(1 << 16);
    for (size_t written = 0; written < size;) {
        for (uint64_t& word : block)
            word = random();
        const size_t n = std::min(size - written, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Binds a loopback UDP socket, reads the port it got, then closes the socket so the port can be
// passed on to kmtool.
uint16_t FreeUdpPort()
{
    sockaddr_in a{};
    const int fd = LoopbackUdp(&a);
    close(fd);
    return ntohs(a.sin_port);
}

// The "out of buffers" count kmtool reported on a standard-error file.
long OutOfBuffers(const std::string& path)
{
    std::ifstream in(path);
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        // The text searched for is 16 characters long, so the number starts right after it;
        // std::stol reads the leading digits and stops at whatever follows.
        const size_t at = line.find("out of buffers: ");
        if (at != std::string::npos)
            total += std::stol(line.substr(at + 16));
    }
    return total;
}

class XtcpTransferSlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!km_test::SlowTestsEnabled())
            GTEST_SKIP() << "large transfers: set KM_SLOW_TESTS (label slow)";
        // mkdtemp replaces the XXXXXX in place, so pattern then holds the created directory.
        char pattern[] = "/tmp/xtcp-transfer-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        // dir_ stays empty when SetUp skipped before creating the directory.
        if (!dir_.empty())
            Shell("rm -rf '" + dir_ + "'");
    }

    // n pairs of kmtool at once: pair i's connector sends c<i>, its listener l<i>; what
    // each received lands in the other's name with ".out". Both ends report their
    // out-of-buffers events.
    void RunPairs(int n)
    {
        // Each listener is started in the background, and its connector follows 0.3 s later so the
        // listener is waiting first. The closing bash wait with no arguments returns 0 whatever
        // the jobs returned, so the hash comparison is what shows a failed transfer.
        std::ostringstream script;
        for (int i = 0; i < n; ++i) {
            const std::string port = std::to_string(FreeUdpPort());
            const std::string p = dir_ + "/";
            const std::string tool = std::string(KMTOOL_PATH) + " xtcp ";
            script << tool << "listen --port " << port << " --bind 127.0.0.1 --timeout 60000 --stats <" << p << "l"
                   << i << " >" << p << "c" << i << ".out 2>" << p << "l" << i << ".err & ";
            script << "sleep 0.3; " << tool << "connect --host 127.0.0.1 --port " << port << " --stats <" << p << "c"
                   << i << " >" << p << "l" << i << ".out 2>" << p << "c" << i << ".err & ";
        }
        script << "wait";
        ASSERT_EQ(std::system(("bash -c '" + script.str() + "'").c_str()), 0);
        long outOfBuffers = 0;
        for (int i = 0; i < n; ++i) {
            for (const char* end : {"c", "l"}) {
                const std::string name = dir_ + "/" + end + std::to_string(i);
                // c<i> is what the connector read on its input, and c<i>.out is what the listener
                // wrote on its output; the same holds for l<i> in the other direction.
                EXPECT_EQ(Sha256(name), Sha256(name + ".out")) << name;
                outOfBuffers += OutOfBuffers(name + ".err");
            }
        }
        std::printf("out of buffers: %ld\n", outOfBuffers);
        RecordProperty("out_of_buffers", static_cast<int>(outOfBuffers));
    }

    std::string dir_;
};

long ResidentKb()
{
    // VmRSS is given in kB after the label; std::stol skips the spaces and stops at " kB". It
    // returns 0 if the line is missing.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

}  // namespace

TEST_F(XtcpTransferSlow, FiftyMegabytesEachWayBetweenTwoProcesses)
{
    WriteRandomFile(dir_ + "/c0", 50u << 20, 1);
    // Different seeds make the two directions carry different data, so data sent back the wrong
    // way would not match.
    WriteRandomFile(dir_ + "/l0", 50u << 20, 2);
    RunPairs(1);
}

TEST_F(XtcpTransferSlow, FourConcurrentConnectionsOfTwentyMegabytes)
{
    for (int i = 0; i < 4; ++i) {
        WriteRandomFile(dir_ + "/c" + std::to_string(i), 20u << 20, 10 + i);
        // Empty listener files make each connection one-way, with the listener sending nothing.
        WriteRandomFile(dir_ + "/l" + std::to_string(i), 0, 0);
    }
    RunPairs(4);
}

TEST_F(XtcpTransferSlow, AMinuteOfConnectOneMegabyteCloseLeavesNothingBehind)
{
    ASSERT_EQ(xtcpInit(), 1);
    const std::vector<char> megabyte(1 << 20, 'm');
    const auto round = [&] {
        sockaddr_in a{}, b{};
        const int fa = LoopbackUdp(&a);
        const int fb = LoopbackUdp(&b);
        std::atomic<int> listened{0};
        // xtcpListen blocks until the handshake is done, so it runs on its own thread while the
        // connect on this thread completes the handshake.
        std::thread listener([&] { listened = xtcpListen(static_cast<unsigned>(fb), &b, &a, 10000); });
        const int h = xtcpConnect(static_cast<unsigned>(fa), &a, &b, 10000);
        listener.join();
        ASSERT_GT(h, 0);
        ASSERT_GT(listened.load(), 0);
        std::thread reader([&] {
            std::vector<char> buffer(65536);
            long taken = 0;
            // The loop ends when the receive returns 0, at the FIN sent by the shutdown below, or
            // on a negative error.
            for (int n; (n = xtcpRecv(listened, buffer.data(), 65536, 10000, 0)) > 0;)
                taken += n;
            EXPECT_EQ(taken, 1 << 20);
        });
        ASSERT_EQ(xtcpSend(h, const_cast<char*>(megabyte.data()), 1 << 20, 10000), 0);
        xtcpShutdown(h);
        reader.join();
        xtcpClose(listened, 2000);
        xtcpClose(h, 2000);
    };
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
    // Pools, thread arenas and the sanitizer's quarantine fill during the first rounds.
    while (elapsed() < std::chrono::seconds(20))
        round();
    // The baseline is taken only after 20 s of rounds, and the next 40 s must not move it.
    const int descriptors = OpenDescriptors();
    const long resident = ResidentKb();
    int rounds = 0;
    while (elapsed() < std::chrono::seconds(60)) {
        round();
        ++rounds;
    }
    std::printf("%d rounds; resident %ld kB -> %ld kB\n", rounds, resident, ResidentKb());
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // The allowance is 16 * 1024 kB, that is 16 MiB.
    EXPECT_LT(ResidentKb() - resident, 16 * 1024) << "resident memory grew";
    xtcpCleanup();
}
