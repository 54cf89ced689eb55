// What one GUI test leaves on the suite's X server for the next: the pointer where the
// test moved it, the focus where it set it, keys and buttons it left held, a keyboard or
// pointer grab. A window mapped under the pointer takes the keyboard while the focus is
// PointerRoot, so a test run after one that moved the pointer saw a focus that, alone in
// its process, it never had; a key, a button or a grab left is the user's input held
// (a grab left by the plug-in is the keyboard or the pointer locked for the user). Each
// test starts with the server as the first one found it, and a test that left input
// held fails.
#pragma once

namespace testing {
class TestEventListener;
}

namespace km_test {

// Fails the running test (one non-fatal failure) naming what it leaves held on the X
// server: keys and buttons down, an active keyboard or pointer grab of any client. Lets go
// of the keys and buttons and ends this process's own grabs, so that what runs next
// starts clean; another client's grab lasts while that client is connected. GUI thread
// (it ends GDK's grabs).
void ExpectNothingHeldOnTheXServer();

// While it lives, a GoogleTest listener records the server's state before the first test,
// fails each test that leaves input held (ExpectNothingHeldOnTheXServer, as the test
// ends) and puts the rest back before every test after it (the pointer and the focus
// where they were, one line naming what differed). Made once the display is up; gone
// before the server stops, as its connection must close while the server is there.
class XServerStateKeeping {
public:
    XServerStateKeeping();
    ~XServerStateKeeping();
    XServerStateKeeping(const XServerStateKeeping&) = delete;
    XServerStateKeeping& operator=(const XServerStateKeeping&) = delete;

private:
    testing::TestEventListener* m_listener = nullptr;
};

}  // namespace km_test
