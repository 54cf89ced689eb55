// What one GUI test leaves on the suite's X server for the next: the pointer where the
// test moved it, the focus where it set it, keys and buttons it left held. A window
// mapped under the pointer takes the keyboard while the focus is PointerRoot, so a test
// run after one that moved the pointer saw a focus that, alone in its process, it never
// had. Each test starts with the server as the first one found it.
#pragma once

namespace testing {
class TestEventListener;
}

namespace km_test {

// While it lives, a GoogleTest listener records the server's state before the first test
// and puts it back before every test after it (keys and buttons up, the pointer and the
// focus where they were). Made once the display is up; gone before the server stops, as
// its connection must close while the server is there.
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
