// Clipboard sync end to end: the local clipboard on the test's X server with xclip as
// the other program, and a session with the Python test host, which asks for the
// clipboard, sends its own texts and reports each clipboard the client sends. Also the
// clipboard as the session would send it (the host's maximum, 9x text, compression),
// and the host's malformed and oversized clipboard packets.
#include <glib.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/host_session_fixture.h"
#include "platform/support/test_files.h"
#include "session/clipboard/clipboard_packet.h"
#include "session/channels/vchannel.h"
#include "session/channels/wire_bytes.h"
#include "support/gui_loop.h"
#include "support/xclip.h"
#include "toolkit/clipboard.h"

namespace {

using namespace session_test;
using km_test::RunLoopFor;
using km_test::RunLoopUntil;
using km_test::XclipCopy;
using km_test::XclipPaste;

// Format 13 data of a text: UTF-16LE and a zero unit.
std::string Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text + u'\0') {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The host's report of a clipboard the client sent: format, plain or zlib, size, data.
std::string Reported(int format, const std::string& data, const char* how = "plain")
{
    return "1 " + std::to_string(format) + " " + how + " " + std::to_string(data.size()) + " " + Hex(data);
}

// Resident memory of this process in bytes.
long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

class ClipboardSyncTest : public HostSessionTest {
protected:
    void TearDown() override
    {
        HostSessionTest::TearDown();
        if (m_bObserving)
            CClipboard::RemoveClipboardObserver(&controller);
    }
    // The controller hears of the local clipboard's changes and tells its session, as
    // the plug-in's controller does.
    void ObserveClipboard()
    {
        CClipboard::AddClipboardObserver(&controller);
        m_bObserving = true;
    }
    // Another program copies the text; the loop runs until the controller has heard of
    // it (and the session has acted on it).
    void Copy(const std::string& text)
    {
        const size_t before = controller.Lines({"ClipboardChanged"}).size();
        m_copy = std::make_unique<XclipCopy>(text);
        ASSERT_TRUE(m_copy->ok()) << text;
        ASSERT_TRUE(RunLoopUntil([&] { return controller.Lines({"ClipboardChanged"}).size() > before; }))
            << text;
    }
    size_t Traced(const std::string& line)
    {
        const Strings seen = Trace();
        return static_cast<size_t>(std::count(seen.begin(), seen.end(), line));
    }
    // The host's wish as the session thread takes it from the channel.
    void HostWants(DWORD largest)
    {
        unsigned char packet[12];
        PutU32(packet, 304);
        PutU32(packet + 4, sizeof packet);
        PutU32(packet + 8, largest);
        task->ReceivedData(kVChannelTagCLIP, packet, sizeof packet);
    }
    // Ends the session and waits until the host has seen it end, so that every event
    // line of the host has been read.
    void EndSession()
    {
        DestroyTask();
        EXPECT_FALSE(WaitForHost("CLOSED").empty());
    }

    test_files::TempDir dir{"km-clipboard-sync"};

private:
    bool m_bObserving = false;
    std::unique_ptr<XclipCopy> m_copy;
};

TEST_F(ClipboardSyncTest, LocalCopiesGoOutOnceTheHostAsksAndNotTwiceTheSame)
{
    ObserveClipboard();
    const std::string capture = dir / "capture";
    // The host waits for the user's tick of clipboard sync before it asks.
    ASSERT_NO_FATAL_FAILURE(
        StartSession({transport_test::Waiting("EXPECT RCTL 315 u32:1,1"), "WANTCLIPBOARD"}, {"--capture", capture}));
    ASSERT_TRUE(RunUntilRecorded("SetState 2"));
    // Before the host's 304: nothing.
    ASSERT_NO_FATAL_FAILURE(Copy("abc"));
    task->OnTheFlyEvent(1, 1);
    task->SendWantAutoClipboard();
    ASSERT_TRUE(RunLoopUntil([&] { return Traced("packet 304 12/12") == 1; }));

    ASSERT_NO_FATAL_FAILURE(Copy("abc"));
    EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(13, Utf16(u"abc")));
    // The same text again: nothing; another, then the first again: both.
    ASSERT_NO_FATAL_FAILURE(Copy("abc"));
    ASSERT_NO_FATAL_FAILURE(Copy("def"));
    EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(13, Utf16(u"def")));
    ASSERT_NO_FATAL_FAILURE(Copy("abc"));
    EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(13, Utf16(u"abc")));
    // A Windows 9x host takes UTF-8 without a terminator, in format 1.
    controller.parameters.m_nIs9x = 1;
    ASSERT_NO_FATAL_FAILURE(Copy("abc"));
    EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(1, "abc"));
    ASSERT_NO_FATAL_FAILURE(Copy("\u20ac\u6f22"));
    EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(1, "\xe2\x82\xac\xe6\xbc\xa2"));
    EndSession();
    EXPECT_EQ(Seen("CLIPBOARD").size(), 5u);

    // The bytes on the wire.
    std::ifstream file(capture);
    Strings sent;
    const std::string prefix = "PACKET 1 CLIP 203 ";
    for (std::string line; std::getline(file, line);) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            sent.push_back(line.substr(prefix.size()));
    }
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], "32 cb000000200000000800000008000000000000000d0000006100620063000000");
    EXPECT_EQ(sent[3], "27 cb0000001b00000003000000030000000000000001000000616263");
}

// Reading the local clipboard runs the GUI loop while its owner (another program)
// answers; the browser can end the session there, as a page that goes does. The read
// then touches nothing of the deleted session.
TEST_F(ClipboardSyncTest, ASessionEndedWhileItReadsTheClipboardIsLeftAlone)
{
    ASSERT_NO_FATAL_FAILURE(StartSession({"WANTCLIPBOARD"}));
    ASSERT_TRUE(RunUntilRecorded("SetState 2"));
    // The host's wish, as the session thread took it (a wish handed in from this thread
    // would race with that thread's receive buffer).
    ASSERT_TRUE(RunLoopUntil([&] { return Traced("packet 304 12/12") == 1; }));
    task->OnTheFlyEvent(1, 1);
    const XclipCopy copy("abc");
    ASSERT_TRUE(copy.ok());
    bool ended = false;
    std::function<void()> endTheSession = [&] {
        DestroyTask();
        ended = true;
    };
    // The browser's call, pending as the read starts, ahead of the X server's answer.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer end) -> gboolean {
            (*static_cast<std::function<void()>*>(end))();
            return G_SOURCE_REMOVE;
        },
        &endTheSession, nullptr);
    CRCTask* reading = task.get();
    reading->AutoSendClipboard();
    EXPECT_TRUE(ended) << "the read ran no GUI loop";
    EXPECT_FALSE(WaitForHost("CLOSED").empty());
    EXPECT_TRUE(Seen("CLIPBOARD").empty());
}

TEST_F(ClipboardSyncTest, HostTextsAreAppliedWithoutAnEchoAndTheNextCopyIsSent)
{
    ObserveClipboard();
    const std::string text = "h\\u00e9llo\\x20\\u20ac";
    ASSERT_NO_FATAL_FAILURE(StartSession({"WANTCLIPBOARD", "CLIPBOARD utf16:" + text, "BARRIER",
                                          transport_test::Waiting("EXPECT CLIP 203"),
                                          "CLIPBOARD utf16:" + text + " zlib split=20", "BARRIER"}));
    for (const char* copy : {"next", "after"}) {
        SCOPED_TRACE(copy);
        EXPECT_EQ(WaitForHost("BARRIER"), "1 ok");
        EXPECT_EQ(XclipPaste(), "h\u00e9llo \u20ac");
        // Time for an echo, which must not come.
        RunLoopFor(300);
        ASSERT_NO_FATAL_FAILURE(Copy(copy));
        const std::string data = Utf16(std::u16string(copy, copy + std::string(copy).size()));
        EXPECT_EQ(WaitForHost("CLIPBOARD"), Reported(13, data));
    }
    EXPECT_EQ(Traced("packet 203 40/40"), 1u);
    EXPECT_TRUE(task->IsSessionOk());
    EndSession();
    EXPECT_EQ(Seen("CLIPBOARD").size(), 2u);
}

TEST_F(ClipboardSyncTest, TheClipboardAsSentKeepsToTheHostsMaximumAndCompressesAbove1024Bytes)
{
    struct Case {
        const char* name;
        std::string text;
        int is9x;
        DWORD largest;
        bool sent;
        DWORD format;
        int compressed;
        std::string data;  // the plain data sent
    };
    const std::string units512(512, 'a');
    const std::string units511(511, 'a');
    const Case cases[] = {
        {"abc", "abc", 0, 0x10000, true, 13, 0, Utf16(u"abc")},
        {"exactly the maximum", "abc", 0, 8, true, 13, 0, Utf16(u"abc")},
        {"a byte above it", "abc", 0, 7, false, 0, 0, ""},
        {"512 units", units512, 0, 0x10000, true, 13, 1, Utf16(std::u16string(512, u'a'))},
        {"511 units", units511, 0, 0x10000, true, 13, 0, Utf16(std::u16string(511, u'a'))},
        {"9x", "abc", 1, 0x10000, true, 1, 0, "abc"},
        {"9x, three bytes a unit", "\u20ac\u6f22", 1, 0x10000, true, 1, 0, "\xe2\x82\xac\xe6\xbc\xa2"},
        // The maximum holds for the UTF-16 size, before the conversion.
        {"9x above the maximum", "abc", 1, 7, false, 0, 0, ""},
    };
    MakeTask();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.parameters.m_nIs9x = c.is9x;
        HostWants(c.largest);
        XclipCopy copy(c.text);
        ASSERT_TRUE(copy.ok());
        ClipboardData data;
        ASSERT_EQ(task->GetClipboard(data), c.sent);
        if (!c.sent)
            continue;
        EXPECT_EQ(data.format, c.format);
        EXPECT_EQ(data.compressed, c.compressed);
        EXPECT_EQ(data.uncompressedSize, c.data.size());
        std::string plain(data.uncompressedSize, '\0');
        if (c.compressed) {
            EXPECT_LT(data.bytes.size(), c.data.size());
            uLongf size = static_cast<uLongf>(plain.size());
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, data.bytes.data(),
                                 static_cast<uLong>(data.bytes.size())),
                      Z_OK);
        } else {
            plain.assign(data.bytes.begin(), data.bytes.end());
        }
        EXPECT_EQ(Hex(plain), Hex(c.data));
    }
}

TEST_F(ClipboardSyncTest, TheHostsClipboardPacketsAtTheirBounds)
{
    struct Case {
        const char* name;
        Strings steps;
        bool protocolError;
        bool syncOff = false;
    };
    const Case cases[] = {
        {"a 203 of 23 bytes", {"PACKET CLIP 203 zeros:15"}, true},
        {"plain data shorter than announced", {"CLIPBOARD utf16:abc usize=100"}, true},
        {"zlib data that inflates to less than announced", {"CLIPBOARD utf16:abc zlib usize=10"}, true},
        {"zlib data that inflates to more than announced", {"CLIPBOARD utf16:abc zlib usize=6"}, true},
        {"a 304 of 11 bytes", {"PACKET CLIP 304 zeros:3"}, true},
        {"a 203 of 24 bytes", {"PACKET CLIP 203 zeros:16"}, false},
        {"a 203 announcing 1 GiB", {"CLIPBOARD utf16:abc zlib usize=0x40000000"}, false},
        {"a plain 203 above the 65536 bytes offered", {"CLIPBOARD pattern:65538"}, false},
        {"a 203 while sync is off", {"CLIPBOARD utf16:host"}, false, true},
    };
    // The clipboard stays the user's through all of them.
    XclipCopy kept("kept");
    ASSERT_TRUE(kept.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextSession();
        // Sync off: the connect options leave the clipboard out; neither is remembered.
        controller.connectSettings = c.syncOff ? 1 : 3;
        beforeCreate = [](CRCTask& session) { session.ProcessSelectedOptions(); };
        const long before = ResidentBytes();
        // A protocol error ends the session with the closing event 20.
        Strings steps = c.steps;
        steps.push_back(c.protocolError ? "EXPECT RCTL 305 u32:20" : "BARRIER");
        ASSERT_NO_FATAL_FAILURE(StartSession(steps));
        if (c.protocolError) {
            EXPECT_EQ(WaitForHost("EXPECT"), "1 ok RCTL 305 14000000 count=1");
            ASSERT_TRUE(RunUntilRecorded("WarnParent"));
            EXPECT_EQ(controller.Lines({"WriteLog Protocol error"}), Strings({"WriteLog Protocol error"}));
        } else {
            EXPECT_EQ(WaitForHost("BARRIER"), "1 ok");
            EXPECT_TRUE(task->IsSessionOk());
            EXPECT_EQ(XclipPaste(), "kept");
            EXPECT_LT(ResidentBytes() - before, 64L << 20);
        }
        EndSession();
        // The client's own wish goes out only when the clipboard is to be sent.
        const Strings packets = Seen("PACKET");
        EXPECT_EQ(std::count(packets.begin(), packets.end(), "1 CLIP 304 12"), c.syncOff ? 0 : 1);
    }
}

}  // namespace
