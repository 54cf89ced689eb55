// The clipboard on the test's X server against xclip as the other program: reading its
// text as format 13, the empty and unasked cases, setting text from the GUI thread and
// from a worker, and the observers (our own sets are not reported, other programs'
// changes are, an observer held twice is called twice).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/gui_loop.h"
#include "support/xclip.h"
#include "toolkit/clipboard.h"
#include "toolkit/gtk/zvr_gtk_clipboard.h"

namespace {

using km_test::RunLoopFor;
using km_test::RunLoopUntil;
using km_test::XclipCopy;
using km_test::XclipPaste;

const DWORD kSessionFormats[] = {13, 12, 11, 8, 6, 1};

std::unique_ptr<CClipboard> Acquire()
{
    return std::unique_ptr<CClipboard>(CClipboard::TryAcquire(1.0));
}

// The clipboard's data as the session reads it: the format found, then the data.
std::vector<unsigned char> ReadAsSession(size_t* size = nullptr)
{
    auto clipboard = Acquire();
    const DWORD format = clipboard->GetPriorityClipboardFormat(kSessionFormats, 6);
    if (format == 0)
        return {};
    std::unique_ptr<CClipboard::IClipboardData> data(clipboard->GetClipboardData(format));
    std::vector<unsigned char> bytes(data->GetSize());
    if (size)
        *size = bytes.size();
    data->CopyTo(bytes.data(), bytes.size());
    return bytes;
}

std::vector<unsigned char> Utf16Bytes(const std::u16string& text)
{
    std::vector<unsigned char> bytes((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
    return bytes;
}

class CountingObserver : public CClipboard::IClipboardChangeObserver {
public:
    void ClipboardChanged() override { ++calls; }
    int calls = 0;
};

class ClipboardTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (auto* observer : m_added)
            CClipboard::RemoveClipboardObserver(observer);
    }
    void Observe(CClipboard::IClipboardChangeObserver* observer)
    {
        CClipboard::AddClipboardObserver(observer);
        m_added.push_back(observer);
    }
    // Puts the text on the clipboard as the session does, on the GUI thread.
    static bool Put(const std::u16string& text)
    {
        const std::vector<unsigned char> bytes = Utf16Bytes(text);
        return Acquire()->PutData(CClipboard::kFormatUnicodeText, bytes.size(), bytes.data());
    }

private:
    std::vector<CClipboard::IClipboardChangeObserver*> m_added;
};

TEST_F(ClipboardTest, AnotherProgramsTextReadsAsUnicodeText)
{
    struct Case {
        const char* utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"h\xC3\xA9llo \xE2\x82\xAC", u"h\u00E9llo \u20AC"},
        {"\xF0\x9F\x98\x80 two units", u"\U0001F600 two units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        XclipCopy copy(c.utf8);
        ASSERT_TRUE(copy.ok());
        size_t size = 0;
        EXPECT_EQ(ReadAsSession(&size), Utf16Bytes(c.utf16));
        EXPECT_EQ(size, (c.utf16.size() + 1) * 2);
    }
}

TEST_F(ClipboardTest, ACopyIntoLessRoomTakesExactlyThatManyBytesOfOneSnapshot)
{
    XclipCopy copy("abc");
    ASSERT_TRUE(copy.ok());
    auto clipboard = Acquire();
    std::unique_ptr<CClipboard::IClipboardData> data(clipboard->GetClipboardData(13));
    ASSERT_EQ(data->GetSize(), 8u);
    // The text changes after the size was taken: the handle still serves what it read.
    XclipCopy later("a much longer text than before");
    ASSERT_TRUE(later.ok());
    unsigned char bytes[10];
    std::memset(bytes, 0xEE, sizeof bytes);
    data->CopyTo(bytes, 5);
    const unsigned char expected[10] = {'a', 0, 'b', 0, 'c', 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
    data->CopyTo(bytes, sizeof bytes);
    const unsigned char whole[10] = {'a', 0, 'b', 0, 'c', 0, 0, 0, 0xEE, 0xEE};
    EXPECT_EQ(0, std::memcmp(bytes, whole, sizeof bytes));
}

TEST_F(ClipboardTest, NoTextOrNoTextFormatAskedGivesNothing)
{
    {
        XclipCopy copy("gone soon");
        ASSERT_TRUE(copy.ok());
    }
    ASSERT_EQ(km_test::ClipboardOwnerWindow(), 0u);
    auto clipboard = Acquire();
    EXPECT_EQ(clipboard->GetPriorityClipboardFormat(kSessionFormats, 6), 0u);
    std::unique_ptr<CClipboard::IClipboardData> data(clipboard->GetClipboardData(13));
    EXPECT_EQ(data->GetSize(), 0u);
    unsigned char untouched = 0xEE;
    data->CopyTo(&untouched, 1);
    EXPECT_EQ(untouched, 0xEE);

    XclipCopy copy("abc");
    ASSERT_TRUE(copy.ok());
    const DWORD withoutUnicode[] = {12, 11, 8, 6, 1};
    EXPECT_EQ(clipboard->GetPriorityClipboardFormat(withoutUnicode, 5), 0u);
    EXPECT_EQ(clipboard->GetPriorityClipboardFormat(kSessionFormats, 0), 0u);
    EXPECT_EQ(clipboard->GetPriorityClipboardFormat(kSessionFormats + 1, 5), 0u);
    EXPECT_EQ(clipboard->GetPriorityClipboardFormat(kSessionFormats, 6), 13u);
}

TEST_F(ClipboardTest, PutDataSetsUnicodeTextOnlyAndStopsAtTheZeroUnit)
{
    XclipCopy copy("before");
    ASSERT_TRUE(copy.ok());
    auto clipboard = Acquire();
    const std::vector<unsigned char> plain = {'a', 'b', 'c', 0};
    EXPECT_FALSE(clipboard->PutData(1, plain.size(), plain.data()));
    // A lone surrogate does not convert: nothing is set.
    const char16_t broken[] = {u'x', 0xD800, u'y', 0};
    EXPECT_FALSE(clipboard->PutData(13, sizeof broken, broken));
    EXPECT_EQ(XclipPaste(), "before");

    // The text ends at its zero unit, or at the end of the data when it has none.
    const char16_t early[] = {u'h', u'i', 0, u'x', u'y', 0};
    EXPECT_TRUE(clipboard->PutData(13, sizeof early, early));
    EXPECT_EQ(XclipPaste(), "hi");
    const char16_t unterminated[] = {u'a', u'b', u'c', u'd'};
    EXPECT_TRUE(clipboard->PutData(13, 6, unterminated));
    EXPECT_EQ(XclipPaste(), "abc");
    EXPECT_TRUE(Put(u"h\u00E9llo \u20AC"));
    EXPECT_EQ(XclipPaste(), "h\xC3\xA9llo \xE2\x82\xAC");
}

TEST_F(ClipboardTest, AWorkerThreadSetsTheTextThroughTheGuiThread)
{
    std::atomic<bool> done{false};
    bool result = false;
    std::thread worker([&] {
        // Made on the worker, as the session thread does.
        std::unique_ptr<CClipboard> clipboard(CClipboard::TryAcquire(1.0));
        const std::vector<unsigned char> bytes = Utf16Bytes(u"from the session \u6F22");
        result = clipboard->PutData(13, bytes.size(), bytes.data());
        done = true;
    });
    EXPECT_TRUE(RunLoopUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(XclipPaste(), "from the session \xE6\xBC\xA2");
}

TEST_F(ClipboardTest, OwnTextsAreNotReportedOtherProgramsChangesAre)
{
    CountingObserver first, twice;
    Observe(&first);
    Observe(&twice);
    Observe(&twice);
    EXPECT_TRUE(ZVRGtkClipboard::isWatchingChanges());

    XclipCopy copy("someone else's");
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(RunLoopUntil([&] { return first.calls == 1 && twice.calls == 2; }));

    // Two texts of ours in a row, then another program's: only that one is reported.
    ASSERT_TRUE(Put(u"ours"));
    ASSERT_TRUE(Put(u"ours again"));
    XclipCopy other("theirs");
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(RunLoopUntil([&] { return first.calls == 2; }));
    RunLoopFor(200);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(twice.calls, 4);

    // One removal takes both entries; the last one stops the watching.
    CClipboard::RemoveClipboardObserver(&twice);
    XclipCopy third("third");
    ASSERT_TRUE(third.ok());
    ASSERT_TRUE(RunLoopUntil([&] { return first.calls == 3; }));
    EXPECT_EQ(twice.calls, 4);
    CClipboard::RemoveClipboardObserver(&first);
    EXPECT_FALSE(ZVRGtkClipboard::isWatchingChanges());
    XclipCopy fourth("fourth");
    ASSERT_TRUE(fourth.ok());
    RunLoopFor(200);
    EXPECT_EQ(first.calls, 3);
}

TEST_F(ClipboardTest, AnObserverMayRemoveItselfAndOthersWhileCalled)
{
    struct Remover : CClipboard::IClipboardChangeObserver {
        std::vector<CClipboard::IClipboardChangeObserver*> victims;
        int calls = 0;
        void ClipboardChanged() override
        {
            ++calls;
            for (auto* victim : victims)
                CClipboard::RemoveClipboardObserver(victim);
        }
    };
    // Whichever comes first by address, neither is called once removed.
    auto a = std::make_unique<Remover>();
    auto b = std::make_unique<Remover>();
    a->victims = {a.get(), b.get()};
    b->victims = {a.get(), b.get()};
    Observe(a.get());
    Observe(b.get());
    XclipCopy copy("change");
    ASSERT_TRUE(copy.ok());
    ASSERT_TRUE(RunLoopUntil([&] { return a->calls + b->calls == 1; }));
    RunLoopFor(100);
    EXPECT_EQ(a->calls + b->calls, 1);
    EXPECT_FALSE(ZVRGtkClipboard::isWatchingChanges());
}

}  // namespace
