// Each of the 31 messages reaches its own handler with its payload in order, and a
// handler left at its default makes sendTo return true.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/messages/messages.h"

namespace {

// Converts each wide character to a char by plain narrowing, so only the ASCII payloads used below
// come through unchanged.
std::string Narrow(const wchar_t* text)
{
    return std::string(text, text + std::wcslen(text));
}

// Records "handler arguments" for each message handler.
class Recorder : public Toolkit::MessageListener {
public:
    // Name and arguments of the most recent handler call, space-separated; each call to note
    // overwrites it, so it only ever shows one call.
    std::string last;

    bool onSetCursor() override { return note("onSetCursor"); }
    bool onUpdateToolbar(int a, int b) override { return note("onUpdateToolbar", a, b); }
    bool onCreateToolbar() override { return note("onCreateToolbar"); }
    bool onToolbarCheckMonitor(DWORD index, bool checked) override
    {
        return note("onToolbarCheckMonitor", index, checked);
    }
    bool onToolbarRemoveMonitors() override { return note("onToolbarRemoveMonitors"); }
    bool onToolbarAddMonitor(const wchar_t* name, long long key) override
    {
        return note("onToolbarAddMonitor", Narrow(name), key);
    }
    bool onToolbarAddTerminalServer(const wchar_t* text, LONG id) override
    {
        return note("onToolbarAddTerminalServer", Narrow(text), id);
    }
    bool onToolbarRemoveAllTerminalServers() override { return note("onToolbarRemoveAllTerminalServers"); }
    bool onWriteStatus(const wchar_t* text) override { return note("onWriteStatus", Narrow(text)); }
    // Writes a fixed address through the out parameter, so the test at the end can see that the
    // handler's write reaches the sender's variable.
    bool onConnectingDialogCreate(CConnectDlg** dialog) override
    {
        *dialog = reinterpret_cast<CConnectDlg*>(0x10);
        return note("onConnectingDialogCreate");
    }
    bool onConnectingDialogStartup() override { return note("onConnectingDialogStartup"); }
    bool onConnectingDialogDestroyWindows() override { return note("onConnectingDialogDestroyWindows"); }
    bool onConnectingDialogDisconnected() override { return note("onConnectingDialogDisconnected"); }
    bool onConnectingDialogWriteLog(const wchar_t* text) override
    {
        return note("onConnectingDialogWriteLog", Narrow(text));
    }
    bool onConnectingDialogSetTitle(const wchar_t* text) override
    {
        return note("onConnectingDialogSetTitle", Narrow(text));
    }
    bool onConnectingDialogSetCaption(const wchar_t* text) override
    {
        return note("onConnectingDialogSetCaption", Narrow(text));
    }
    bool onConnectingDialogSetButtonText(const wchar_t* text) override
    {
        return note("onConnectingDialogSetButtonText", Narrow(text));
    }
    bool onConnectingDialogSetState(CConnectDlg::State state) override
    {
        return note("onConnectingDialogSetState", static_cast<int>(state));
    }
    bool onConnectingDialogHide() override { return note("onConnectingDialogHide"); }
    bool onWarnParent() override { return note("onWarnParent"); }
    bool onSwitchFullscreen(bool fullscreen) override { return note("onSwitchFullscreen", fullscreen); }
    bool onSendNotification(NotificationBase* record) override
    {
        // Pointers are recorded as integers, so the address 0x20 passed below shows up as "32" in
        // the expected text.
        return note("onSendNotification", reinterpret_cast<uintptr_t>(record));
    }
    bool onIddleImminent(DWORD seconds) override { return note("onIddleImminent", seconds); }
    bool onPermission(int permission) override { return note("onPermission", permission); }
    bool onOnTheFlyUpdateItem(CRCOnTheFlyItem* item) override
    {
        return note("onOnTheFlyUpdateItem", reinterpret_cast<uintptr_t>(item));
    }
    bool onOnTheFlyUpdateItems(CRCOnTheFlyItem* const* items, size_t count) override
    {
        // Records the count and the address of the last item only: with items 0x30 and 0x38 and a
        // count of 2 the text is "2 56".
        return note("onOnTheFlyUpdateItems", count, reinterpret_cast<uintptr_t>(items[count - 1]));
    }
    // The char text is copied byte for byte, so the UTF-8 payload in the cases must come back
    // identical.
    bool onSetClipboardText(const char* text) override { return note("onSetClipboardText", std::string(text)); }
    bool onDestroy(Toolkit::Window* window) override { return note("onDestroy", reinterpret_cast<uintptr_t>(window)); }
    bool onToolbarRemoveChat() override { return note("onToolbarRemoveChat"); }
    bool onMagnifierThin() override { return note("onMagnifierThin"); }
    bool onMagnifierNone() override { return note("onMagnifierNone"); }

private:
    // Builds last as the handler name followed by " " and the text of each argument in order,
    // using a fold over the argument pack; with no arguments it is the bare name.
    template <typename... Args>
    bool note(const char* handler, const Args&... args)
    {
        last = handler;
        ((last += " " + text(args)), ...);
        return false;  // distinguishable from the defaults' true
    }
    // The non-template overload is the better match for std::string arguments, so strings such as
    // the output of Narrow are appended as they are instead of going to std::to_string.
    static std::string text(const std::string& value) { return value; }
    template <typename T>
    static std::string text(const T& value)
    {
        // Numbers and bools go through std::to_string, which is why true and false appear as "1"
        // and "0" in the expected texts.
        return std::to_string(value);
    }
};

// One message to send, paired with the exact text the Recorder must hold after its handler runs.
struct RoutingCase {
    std::function<bool(Toolkit::MessageListener*)> send;
    const char* expected;
};

// The arguments are captured by value and a fresh message is built on each call, so one case can
// be sent twice, once to the recorder and once to the defaults.
template <typename M, typename... Args>
std::function<bool(Toolkit::MessageListener*)> Send(Args... args)
{
    return [=](Toolkit::MessageListener* listener) {
        M message(args...);
        return message.sendTo(listener);
    };
}

TEST(Messages, EachMessageCallsItsHandlerWithItsPayload)
{
    using namespace Toolkit;
    auto* notification = reinterpret_cast<NotificationBase*>(0x20);
    auto* item = reinterpret_cast<CRCOnTheFlyItem*>(0x30);
    auto* window = reinterpret_cast<Window*>(0x40);
    CRCOnTheFlyItem* const items[] = {item, reinterpret_cast<CRCOnTheFlyItem*>(0x38)};
    // Thirty messages that need no out parameter; the thirty-first, MessageConnectingDialogCreate,
    // is sent separately below. The SetState case expects STATE_READY to print as 2.
    const RoutingCase cases[] = {
        {Send<MessageSetCursor>(), "onSetCursor"},
        {Send<MessageUpdateToolbar>(3, 4), "onUpdateToolbar 3 4"},
        {Send<MessageCreateToolbar>(), "onCreateToolbar"},
        {Send<MessageToolbarCheckMonitor>(DWORD{2}, true), "onToolbarCheckMonitor 2 1"},
        {Send<MessageToolbarRemoveMonitors>(), "onToolbarRemoveMonitors"},
        {Send<MessageToolbarAddMonitor>(L"Monitor 1", -5LL), "onToolbarAddMonitor Monitor 1 -5"},
        {Send<MessageToolbarAddTerminalServer>(L"Console", LONG{6}), "onToolbarAddTerminalServer Console 6"},
        {Send<MessageToolbarRemoveAllTerminalServers>(), "onToolbarRemoveAllTerminalServers"},
        {Send<MessageToolbarRemoveChat>(), "onToolbarRemoveChat"},
        {Send<MessageWriteStatus>(L"status"), "onWriteStatus status"},
        {Send<MessageConnectingDialogStartup>(), "onConnectingDialogStartup"},
        {Send<MessageConnectingDialogDestroyWindows>(), "onConnectingDialogDestroyWindows"},
        {Send<MessageConnectingDialogDisconnected>(), "onConnectingDialogDisconnected"},
        {Send<MessageConnectingDialogWriteLog>(L"log"), "onConnectingDialogWriteLog log"},
        {Send<MessageConnectingDialogSetTitle>(L"title"), "onConnectingDialogSetTitle title"},
        {Send<MessageConnectingDialogSetCaption>(L"caption"), "onConnectingDialogSetCaption caption"},
        {Send<MessageConnectingDialogSetButtonText>(L"button"), "onConnectingDialogSetButtonText button"},
        {Send<MessageConnectingDialogSetState>(CConnectDlg::STATE_READY), "onConnectingDialogSetState 2"},
        {Send<MessageConnectingDialogHide>(), "onConnectingDialogHide"},
        {Send<MessageWarnParent>(), "onWarnParent"},
        {Send<MessageSwitchFullscreen>(false), "onSwitchFullscreen 0"},
        {Send<MessageSendNotification>(notification), "onSendNotification 32"},
        {Send<MessageIddleImminent>(DWORD{60}), "onIddleImminent 60"},
        {Send<MessagePermission>(5), "onPermission 5"},
        {Send<MessageOnTheFlyUpdateItem>(item), "onOnTheFlyUpdateItem 48"},
        {Send<MessageOnTheFlyUpdateItems>(&items[0], size_t{2}), "onOnTheFlyUpdateItems 2 56"},
        {Send<MessageSetClipboardText>("clip \xc3\xa9"), "onSetClipboardText clip \xc3\xa9"},
        {Send<MessageDestroy>(window), "onDestroy 64"},
        {Send<MessageMagnifierThin>(), "onMagnifierThin"},
        {Send<MessageMagnifierNone>(), "onMagnifierNone"},
    };
    // A fresh Recorder for each case means last cannot carry over from the previous case, so a
    // message that reached no handler shows up as a mismatch.
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.expected);
        Recorder recorder;
        // A plain MessageListener keeps every default handler, and each default must make sendTo
        // return true.
        MessageListener defaults;
        EXPECT_FALSE(c.send(&recorder));  // the recorder's handlers return false
        EXPECT_EQ(recorder.last, c.expected);
        EXPECT_TRUE(c.send(&defaults));
    }

    Recorder recorder;
    // dialog starts null, so the final check can only pass if the handler wrote through the
    // pointer it was given.
    CConnectDlg* dialog = nullptr;
    MessageConnectingDialogCreate create(&dialog);
    // The result is not checked here; the test only needs the handler's record and its write
    // through the out parameter.
    create.sendTo(&recorder);
    EXPECT_EQ(recorder.last, "onConnectingDialogCreate");
    EXPECT_EQ(dialog, reinterpret_cast<CConnectDlg*>(0x10));
}

}  // namespace
