// The screen packets end to end: the Python test host's synthetic desktop, encoded by
// its own zlib, liblzf and operation-stream encoders, against a session with a screen
// renderer; after each desktop's last acknowledgement the client's screen image must
// equal the host's copy byte for byte, also with moves and with the deltas on the
// progressive channel. And one large delta fed in frames of 5,840 bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../../transport/testhost_fixture.h"
#include "../support/rc_task_fixture.h"
#include "../support/screen_fixture.h"
#include "session/render/rc_image_renderer.h"

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScreenHostTest : public RcTaskTest {
protected:
    void SetUp() override
    {
        RcTaskTest::SetUp();
        char pattern[] = "/tmp/km-screen-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        controller.canvas = &canvas;
    }
    void TearDown() override
    {
        RcTaskTest::TearDown();
        testHost.reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    // A session of that version whose host shows one desktop per entry of `desktops`
    // (a DESKTOP step without its dump=, which is added). Before each new screen format
    // arrives, and at the end, the client's image is kept.
    void RunDesktops(int version, const Strings& desktops)
    {
        Strings options = {"--plain"};
        for (size_t i = 0; i < desktops.size(); ++i) {
            options.push_back("--session-step");
            options.push_back(desktops[i] + " dump=" + Dump(i));
        }
        testHost = std::make_unique<transport_test::TestHost>(options);
        ASSERT_GT(testHost->port(), 0);
        controller.SetParameter(L"http.host", L"127.0.0.1");
        controller.SetParameter(L"http.port", std::to_wstring(testHost->port()).c_str());
        controller.SetParameter(L"sslok", L"0");
        controller.parameters.m_nCommV = version;
        controller.connect = [this] { return controller.CKMContext::ConnectSocket(); };
        MakeTask();
        task->SetPacketTrace([this](const PacketTraceEvent& e) {
            if (e.kind == PacketTraceEvent::Kind::Packet &&
                (e.type == kPacketSCREENINIT || e.type == kPacketLZFSCREENINIT))
                Keep();
        });
        task->Create();
        std::string done;
        km_test::RunLoopUntil(
            [&] {
                done = testHost->Event("SCRIPT-DONE", 5);
                return !done.empty();
            },
            120000);
        ASSERT_EQ(done, "1");
        for (const std::string& event : testHost->SeenEvents("DESKTOP"))
            EXPECT_EQ(event.substr(0, 4), "1 ok") << event;
        Keep();
        EXPECT_TRUE(task->IsSessionOk());
    }
    // The client's image now (session thread, or the test once the host is done), under
    // the bitmap lock that its writers hold.
    void Keep()
    {
        CRCImageRenderer* renderer = task->GetScreenRenderer();
        if (!renderer)
            return;
        RendererBitmapLock bitmap(*renderer);
        const ScreenImageState& s = ScreenTestAccess::Screen(*task);
        if (!s.bits)
            return;
        std::lock_guard<std::mutex> hold(lock);
        kept.emplace_back(reinterpret_cast<const char*>(s.bits), s.imageBytes);
    }
    std::string Dump(size_t i) { return dir + "/" + std::to_string(i) + ".raw"; }
    void ExpectEveryDesktopMatches(const Strings& desktops)
    {
        ASSERT_EQ(kept.size(), desktops.size());
        for (size_t i = 0; i < desktops.size(); ++i) {
            const Bytes host = ReadFile(Dump(i));
            ASSERT_FALSE(host.empty()) << desktops[i];
            EXPECT_TRUE(kept[i] == host) << desktops[i] << ": the client's image differs from the host's copy";
        }
    }

    RecordingCanvas canvas;
    std::unique_ptr<transport_test::TestHost> testHost;
    std::string dir;
    std::mutex lock;
    std::vector<Bytes> kept;
};

TEST_F(ScreenHostTest, EveryDepthAndCompressionOfTheZlibAndLzfInitsEndsAsTheHostsCopy)
{
    Strings desktops;
    for (int depth : {4, 8, 15, 16, 24, 32}) {
        for (const char* form : {"compression=none init=zlib", "compression=zlib init=zlib", "compression=lzf init=lzf",
                                 "compression=zlib init=lzf"})
            desktops.push_back("DESKTOP 51x37x" + std::to_string(depth) + " frames=4 " + form);
    }
    ASSERT_NO_FATAL_FAILURE(RunDesktops(3, desktops));
    ExpectEveryDesktopMatches(desktops);
}

TEST_F(ScreenHostTest, TheVersion4InitClearsAndDeltasOfEachCompressionFollow)
{
    Strings desktops;
    for (int depth : {4, 8, 15, 16, 24, 32}) {
        for (const char* compression : {"none", "zlib", "lzf"})
            desktops.push_back("DESKTOP 66x41x" + std::to_string(depth) + " frames=3 init=lzf4 compression=" +
                               compression + " split=5,100");
    }
    ASSERT_NO_FATAL_FAILURE(RunDesktops(4, desktops));
    ExpectEveryDesktopMatches(desktops);
}

TEST_F(ScreenHostTest, MovesAndDeltasOnTheProgressiveChannelEndAsTheHostsCopy)
{
    Strings desktops;
    for (int depth : {4, 8, 15, 16, 24, 32}) {
        for (const char* compression : {"none", "zlib", "lzf"})
            desktops.push_back("DESKTOP 66x41x" + std::to_string(depth) + " frames=4 init=lzf4 moves channel=PROG compression=" +
                               compression + " split=5,3,40,1,700");
    }
    desktops.push_back("DESKTOP 66x41x32 frames=3 init=lzf4 moves compression=lzf");
    ASSERT_NO_FATAL_FAILURE(RunDesktops(4, desktops));
    ExpectEveryDesktopMatches(desktops);
}

// A delta of literal pixels over a whole 32-bit image, zlib-compressed, fed in frames of
// 5,840 bytes while the partial checks run.
class LargeDeltaTest : public ScreenTaskTest {
protected:
    void Run(int width, int height)
    {
        MakeTask(4);
        Feed(LzfInit(HeaderBytes(FormatHeader(width, height, 32)), 1));
        ASSERT_NE(Screen().bits, nullptr);
        Bytes ops;
        Bytes expected;
        const size_t rowBytes = static_cast<size_t>(width) * 4;
        expected.reserve(rowBytes * height);
        uint32_t seed = 12345;
        for (int r = 0; r < height; ++r) {
            Bytes row(rowBytes, '\0');
            for (size_t i = 0; i < rowBytes; ++i) {
                seed = seed * 1103515245 + 12345;
                row[i] = static_cast<char>(seed >> 24);
            }
            for (size_t at = 0; at < rowBytes; at += 1020) {
                const size_t n = std::min<size_t>(1020, rowBytes - at);
                ops += Bytes(1, '\x0d') + Bytes(1, static_cast<char>(n / 4)) + row.substr(at, n);
            }
            // The stream's first row is the image's bottom row, the memory's first.
            expected += row;
        }
        const Bytes payload = Zlib(ops, 1);
        const Bytes packet = Delta(0, 0, width, height, 1, payload, static_cast<DWORD>(ops.size()));
        Feed(packet, 5840);
        EXPECT_EQ(ProtocolErrors(), 0u);
        EXPECT_TRUE(Image() == expected) << "the image differs from the delta's pixels";
        EXPECT_EQ(ScreenTestAccess::LastInflateInput(*task), payload.size()) << "each payload byte inflated once";
    }
};

// About 4 s under the sanitizers.
TEST_F(LargeDeltaTest, TwentyMegabytesInFramesGiveTheSameImage)
{
    Run(2560, 2048);
}

}  // namespace
