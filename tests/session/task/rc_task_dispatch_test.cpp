// The packet dispatcher of a CRCTask without a connection, fed frames directly on the
// GUI thread: how frames become packets (joined, split, interleaved by channel), the
// delta handled while it arrives, clipboard receive progress, and the lengths that end
// the session before anything large is allocated.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/channel_wire.h"
#include "../support/fake_controller.h"
#include "session/channels/chan_recv_buffer.h"
#include "session/task/rc_packet.h"
#include "session/task/rc_task.h"

namespace {

using namespace session_test;
using Strings = std::vector<std::string>;

// A packet of the type with n body bytes and a true length field (or the given one).
std::string Packet(DWORD type, size_t body, DWORD length = 0)
{
    return U32(type) + U32(length ? length : static_cast<DWORD>(8 + body)) + Pattern(body, type);
}

// A well-formed host clipboard of n plain bytes in format 1, which the client accepts
// and does not apply.
std::string ClipboardPacket(size_t n)
{
    const DWORD size = static_cast<DWORD>(n);
    return U32(kPacketAUTOCLIPBOARD) + U32(24 + size) + U32(size) + U32(size) + U32(0) + U32(1) + Pattern(n);
}

std::string TagName(DWORD tag)
{
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i)
        name[3 - i] = static_cast<char>(tag >> (8 * i));
    return name;
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.parameters.m_nCommV = 3;
        task = std::make_unique<CRCTask>(&controller, CString());
        task->SetPacketTrace([this](const PacketTraceEvent& e) {
            static const char* kinds[] = {"packet", "partial", "progress"};
            trace.push_back(std::string(kinds[static_cast<int>(e.kind)]) + " " + TagName(e.tag) + " " +
                            std::to_string(e.type) + " " + std::to_string(e.held) + "/" + std::to_string(e.length));
        });
    }
    // The frames, one after the other, on the channel.
    void Feed(DWORD tag, const std::vector<std::string>& frames)
    {
        for (std::string frame : frames)
            task->ReceivedData(tag, frame.data(), static_cast<DWORD>(frame.size()));
    }
    // The bytes cut into frames of the given sizes (the rest in a last frame).
    static std::vector<std::string> Split(const std::string& bytes, const std::vector<size_t>& sizes)
    {
        std::vector<std::string> frames;
        size_t at = 0;
        for (size_t size : sizes) {
            frames.push_back(bytes.substr(at, size));
            at += size;
        }
        if (at < bytes.size())
            frames.push_back(bytes.substr(at));
        return frames;
    }
    size_t ProtocolErrors() { return controller.Lines({"WriteLog Protocol error"}).size(); }

    FakeController controller;
    std::unique_ptr<CRCTask> task;
    Strings trace;
};

TEST_F(DispatchTest, FramesBecomePacketsWhateverTheirBoundaries)
{
    struct Case {
        const char* name;
        DWORD tag;
        std::vector<std::string> frames;
        Strings expected;
    };
    // A delta whose 160-byte payload fits it (no screen image yet: it is checked and dropped).
    const std::string delta = U32(kPacketSCREENDELTA) + U32(200) + U32(160) + U32(160) + std::string(24, '\0') +
                              Pattern(160, 7);
    const std::string clipboard = ClipboardPacket(9976);
    const Case cases[] = {
        {"two packets in one frame", kVChannelTagRCTL, {Packet(kPacketACK, 0) + Packet(109, 8)},
         {"packet RCTL 201 8/8", "packet RCTL 109 16/16"}},
        {"a 7 and a 9 byte frame", kVChannelTagRCTL, Split(Packet(109, 8), {7}), {"packet RCTL 109 16/16"}},
        {"the header itself split", kVChannelTagCRSR, Split(Packet(109, 30), {3, 2, 3}), {"packet CRSR 109 38/38"}},
        {"a frame ending in the next packet's header", kVChannelTagPRNT,
         Split(Packet(109, 4) + Packet(118, 4), {15}), {"packet PRNT 109 12/12", "packet PRNT 118 12/12"}},
        {"a delta over five frames", kVChannelTagRCTL, Split(delta, {40, 40, 40, 40}),
         {"partial RCTL 104 40/200", "partial RCTL 104 80/200", "partial RCTL 104 120/200", "partial RCTL 104 160/200",
          "packet RCTL 104 200/200"}},
        {"a delta's first frame without a whole header", kVChannelTagRCTL, Split(delta, {6, 194}),
         {"packet RCTL 104 200/200"}},
        {"clipboard data in two frames", kVChannelTagCLIP, Split(clipboard, {5000}),
         {"progress CLIP 203 5000/10000", "progress CLIP 203 10000/10000", "packet CLIP 203 10000/10000"}},
        {"types without a handler are consumed", kVChannelTagRCTL,
         {Packet(109, 0) + Packet(999, 3) + Packet(0, 0) + Packet(0xFFFFFFFF, 1) + Packet(kPacketACK, 0)},
         {"packet RCTL 109 8/8", "packet RCTL 999 11/11", "packet RCTL 0 8/8", "packet RCTL 4294967295 9/9",
          "packet RCTL 201 8/8"}},
        {"packets other than deltas on the progressive channel are dispatched as on RCTL", kVChannelTagPROG,
         Split(Packet(109, 4) + Packet(118, 0), {5, 9}), {"packet RCTL 109 12/12", "packet RCTL 118 8/8"}},
        {"unknown tags are not dispatched", 0x41414141, {Packet(109, 0)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        Feed(c.tag, c.frames);
        EXPECT_EQ(trace, c.expected);
        EXPECT_TRUE(task->IsSessionOk());
    }
    EXPECT_EQ(ProtocolErrors(), 0u);
}

// The session's end stops the dispatch between two packets of one frame, and nothing that
// comes afterwards is decoded (nor taken for a broken stream): the end waits for no
// backlog the host sent.
TEST_F(DispatchTest, NothingIsDecodedOnceTheSessionEnds)
{
    task->SetPacketTrace([this](const PacketTraceEvent& e) {
        trace.push_back(std::to_string(e.type));
        if (e.type == 109)
            task->StopDecoding();
    });
    Feed(kVChannelTagRCTL, {Packet(118, 0) + Packet(109, 4) + Packet(kPacketCONSOLEON, 0) + Packet(kPacketACK, 0)});
    Feed(kVChannelTagRCTL, {Packet(kPacketCONSOLEON, 0)});
    Feed(kVChannelTagPROG, {Packet(118, 0)});
    EXPECT_EQ(trace, Strings({"118", "109"}));
    EXPECT_TRUE(task->IsDecodingStopped());
    EXPECT_FALSE(task->IsConsoleOn());
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(DispatchTest, EachChannelReassemblesItsOwnPackets)
{
    const std::string control = Packet(105, 4);
    const std::string clip = ClipboardPacket(4);
    Feed(kVChannelTagRCTL, {control.substr(0, 5)});
    Feed(kVChannelTagCLIP, {clip.substr(0, 9)});
    Feed(kVChannelTagRCTL, {control.substr(5)});
    Feed(kVChannelTagCLIP, {clip.substr(9)});
    EXPECT_EQ(trace, Strings({"progress CLIP 203 9/28", "packet RCTL 105 12/12", "progress CLIP 203 28/28",
                              "packet CLIP 203 28/28"}));
    EXPECT_TRUE(task->IsSessionOk());
    // Packet 105 tells the user why the host will close.
    EXPECT_TRUE(controller.Has("WriteLog " + controller.Msg(104)));
}

TEST_F(DispatchTest, LengthsOutsideTheBoundsEndTheSessionOnceWithoutGrowingTheBuffer)
{
    for (DWORD length : {0u, 7u, kMaxPacketBytes + 1, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        FakeController fresh;
        CRCTask session(&fresh, CString());
        CChanRecvBuffer buffer;
        std::string frame = Packet(109, 0, length) + std::string(5000, 'x');
        session.HandleChannels(&buffer, frame.data(), static_cast<DWORD>(frame.size()), kVChannelTagRCTL);
        EXPECT_FALSE(session.IsSessionOk());
        EXPECT_LT(buffer.capacity(), 64u * 1024);
        // Later frames change nothing, and the error is told once.
        frame = Packet(kPacketACK, 0);
        session.HandleChannels(&buffer, frame.data(), static_cast<DWORD>(frame.size()), kVChannelTagRCTL);
        EXPECT_EQ(fresh.Lines({"WriteLog Protocol error"}), Strings({"WriteLog Protocol error"}));
        EXPECT_EQ(session.GetState(), CRCTask::kStateEnded);
    }
}

TEST_F(DispatchTest, APacketOfTheLargestLengthIsAwaited)
{
    CChanRecvBuffer buffer;
    std::string frame = Packet(kPacketSCREENINIT, 0, kMaxPacketBytes) + std::string(kVChannelMaxFrameData - 8, 'p');
    task->HandleChannels(&buffer, frame.data(), static_cast<DWORD>(frame.size()), kVChannelTagRCTL);
    EXPECT_TRUE(task->IsSessionOk());
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(buffer.size(), kVChannelMaxFrameData);
}

}  // namespace
