// Cursor shapes (packets 103, 114, 115) fed to a task with a display: the bitmap a shape
// becomes, the 32 cache slots, the canvas's cursor message, hostile shapes, and the
// shared lifetime of shapes replaced while the GUI thread shows the current one.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../support/screen_fixture.h"
#include "session/render/rc_overlays.h"
#include "support/gui_loop.h"
#include "toolkit/bitmap.h"
#include "toolkit/cursor.h"

namespace session_test {
namespace {

const Bytes kTransparent = "\xEA\xEF\xBE";

// A 103 (slot < 0) or 114 packet; usize and the stream as given.
Bytes Shape(DWORD w, DWORD h, DWORD hotX, DWORD hotY, const Bytes& image, int slot = -1, DWORD usize = 0)
{
    const Bytes stream = Zlib(image);
    Bytes body = U32(w) + U32(h) + U32(hotX) + U32(hotY) + U32(static_cast<DWORD>(stream.size())) +
                 U32(usize ? usize : static_cast<DWORD>(image.size()));
    if (slot >= 0)
        body += U32(static_cast<DWORD>(slot));
    return PacketOf(slot >= 0 ? kPacketCURSORSHAPE_CACHE : kPacketCURSORSHAPE, body + stream);
}

Bytes UseCache(DWORD slot)
{
    return PacketOf(kPacketCURSORSHAPE_USE_CACHE, U32(slot));
}

// A w x h image of one opaque colour.
Bytes Solid(int w, int h, char value)
{
    return Bytes(static_cast<size_t>(w) * h * 3, value);
}

class CursorShapeTest : public ScreenTaskTest {
protected:
    void SetUp() override
    {
        ScreenTaskTest::SetUp();
        canvas.listener = &controller;
        MakeTask(3, false, true);
        controller.task = task.get();
    }
    Toolkit::Cursor* Current() { return task->GetCurrentCursor().get(); }
    size_t CursorMessages() { return controller.Lines({"SetCursor"}).size(); }
};

TEST_F(CursorShapeTest, TheTwoByTwoShapeBecomesRgbaRowsTopDown)
{
    Feed(Shape(2, 2, 1, 0, kTransparent + Bytes(3, '\0') + Bytes(3, '\xFF') + kTransparent));
    const RCCursor slot = task->GetCursorSlot(0);
    ASSERT_TRUE(slot.bitmap);
    ASSERT_EQ(slot.cursor.get(), Current());
    EXPECT_EQ((std::vector<int>{slot.width, slot.height, slot.hotX, slot.hotY}), (std::vector<int>{2, 2, 1, 0}));
    EXPECT_EQ(slot.mask, nullptr);
    auto rgba = [&](int x, int y) {
        const unsigned char* p = slot.bitmap->getPointer() + y * slot.bitmap->getBytesPerLine() + 4 * x;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(rgba(0, 0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(rgba(1, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(rgba(0, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(rgba(1, 1), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(controller.Lines({"SetCursor"}), (std::vector<std::string>{"SetCursor 2x2"}));
    // The remote-cursor overlay takes the same bitmap and stays hidden.
    CRCRemoteCursor* overlay = task->GetRemoteCursor();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetShape(), slot.bitmap);
    EXPECT_FALSE(overlay->IsVisible());
}

TEST_F(CursorShapeTest, SlotsSelectEarlierShapesAndAnEmptySlotClearsTheCursor)
{
    Feed(Shape(4, 4, 0, 0, Solid(4, 4, 1), 5));
    Toolkit::Cursor* first = Current();
    ASSERT_NE(first, nullptr);
    Feed(Shape(3, 3, 0, 0, Solid(3, 3, 2)));
    EXPECT_EQ(Current(), task->GetCursorSlot(0).cursor.get());
    EXPECT_NE(Current(), first);
    Feed(UseCache(5));
    EXPECT_EQ(Current(), first);
    Feed(UseCache(0));
    EXPECT_EQ(Current(), task->GetCursorSlot(0).cursor.get());
    EXPECT_EQ(controller.Lines({"SetCursor"}),
              (std::vector<std::string>{"SetCursor 4x4", "SetCursor 3x3", "SetCursor 4x4", "SetCursor 3x3"}));

    // Slot 32 is no slot: both packets are taken and ignored.
    Feed(Shape(2, 2, 0, 0, Solid(2, 2, 3), 32));
    Feed(UseCache(32));
    EXPECT_EQ(Current(), task->GetCursorSlot(0).cursor.get());

    // A slot that never had a shape: no cursor, and the canvas is not told.
    Feed(UseCache(7));
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(task->GetRemoteCursor()->GetShape(), nullptr);
    EXPECT_EQ(CursorMessages(), 4u);
    EXPECT_EQ(ProtocolErrors(), 0u);
}

TEST_F(CursorShapeTest, HostileShapesAreSkippedOrClampedAndShortImagesEndTheSession)
{
    Feed(Shape(8, 8, 0, 0, Solid(8, 8, 1), 1));
    Toolkit::Cursor* kept = Current();
    // Sides of 0 or above 256: skipped, the current cursor stays (the image is not read).
    for (const auto& [w, h] : {std::pair<DWORD, DWORD>{65536, 65536}, {0, 4}, {4, 0}, {257, 1}, {0x80000000u, 2}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Feed(Shape(w, h, 0, 0, Solid(1, 1, 1), 1));
        EXPECT_EQ(Current(), kept);
        EXPECT_EQ(task->GetCursorSlot(1).cursor.get(), kept);
    }
    // An announced image size of 2^31 changes nothing: exactly w x h x 3 bytes are read.
    Feed(Shape(256, 256, 0, 0, Solid(256, 256, 9), 2, 0x80000000u));
    EXPECT_EQ(task->GetCursorSlot(2).width, 256);
    // A hot spot outside the shape is clamped into it.
    Feed(Shape(32, 32, 100, 100, Solid(32, 32, 4), 3));
    EXPECT_EQ(task->GetCursorSlot(3).hotX, 31);
    EXPECT_EQ(task->GetCursorSlot(3).hotY, 31);
    Feed(Shape(32, 32, 0xFFFFFFFF, 7, Solid(32, 32, 4), 3));
    EXPECT_EQ(task->GetCursorSlot(3).hotX, 0);
    EXPECT_EQ(task->GetCursorSlot(3).hotY, 7);
    EXPECT_EQ(ProtocolErrors(), 0u);
    EXPECT_TRUE(task->IsSessionOk());

    // One byte short: "Protocol error", and nothing of the shape stays.
    Feed(Shape(4, 4, 0, 0, Solid(4, 4, 1).substr(1), 4));
    EXPECT_EQ(ProtocolErrors(), 1u);
    EXPECT_FALSE(task->GetCursorSlot(4).cursor);
}

TEST_F(CursorShapeTest, BrokenPacketsEndTheSession)
{
    struct Case {
        const char* name;
        Bytes packet;
    };
    Bytes csizePast = Shape(2, 2, 0, 0, Solid(2, 2, 1), 0);
    csizePast.replace(24, 4, U32(static_cast<DWORD>(csizePast.size() - 35)));
    // The stream cut after its two-byte header: it inflates to nothing.
    const Bytes header = Zlib(Solid(2, 2, 1)).substr(0, 2);
    const Bytes cut = PacketOf(kPacketCURSORSHAPE, U32(2) + U32(2) + U32(0) + U32(0) + U32(2) + U32(12) + header);
    const Case cases[] = {
        {"a 103 of 24 bytes", PacketOf(kPacketCURSORSHAPE, Bytes(16, '\0'))},
        {"a 114 without its slot", PacketOf(kPacketCURSORSHAPE_CACHE, Bytes(24, '\0'))},
        {"csize past the packet", csizePast},
        {"a stream cut short", cut},
        {"a 115 of 8 bytes", PacketOf(kPacketCURSORSHAPE_USE_CACHE, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTask(3, false, true);
        controller.task = task.get();
        controller.ClearLines();
        Feed(c.packet);
        EXPECT_EQ(ProtocolErrors(), 1u);
    }
}

// 10,000 shapes cycle through the slots on a session thread while the GUI thread (this
// one) shows the current cursor for each: every cursor it meets is whole, and nothing
// leaks (LSan) or races (TSan).
TEST_F(CursorShapeTest, ShapesCyclingTheSlotsWhileTheGuiThreadShowsThem)
{
    std::atomic<long> pixels{0};
    controller.onCursor = [&](Toolkit::Cursor* cursor) {
        if (cursor && cursor->get()->getBitmap())
            pixels += gdk_pixbuf_get_width(cursor->get()->getBitmap());
    };
    constexpr int kShapes = 10000;
    std::vector<Bytes> packets;
    for (int i = 0; i < 64; ++i) {
        const int side = 1 + i % 32;
        packets.push_back(Shape(side, side, 0, 0, Solid(side, side, static_cast<char>(i)), i % 33));
        packets.push_back(UseCache(static_cast<DWORD>((i * 7) % 32)));
    }
    std::atomic<bool> done{false};
    std::thread session([&] {
        for (int i = 0; i < kShapes; ++i)
            Feed(packets[static_cast<size_t>(i) % packets.size()]);
        done = true;
    });
    std::thread reader([&] {
        // Another GUI-side holder: takes and drops shares of the current cursor.
        while (!done) {
            std::shared_ptr<Toolkit::Cursor> cursor = task->GetCurrentCursor();
            if (cursor && cursor->get()->getBitmap())
                pixels += cursor->get()->getWidth() > 0;
        }
    });
    EXPECT_TRUE(km_test::RunLoopUntil([&] { return done.load(); }, 120000));
    session.join();
    reader.join();
    EXPECT_EQ(ProtocolErrors(), 0u);
    EXPECT_GT(pixels.load(), 0);
    EXPECT_GT(CursorMessages(), 0u);
}

}  // namespace
}  // namespace session_test
