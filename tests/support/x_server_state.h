// What one GUI test leaves on the suite's X server for the next: the pointer where the
// test moved it, the focus where it set it, keys and buttons it left held. A window
// mapped under the pointer takes the keyboard while the focus is PointerRoot, so a test
// run after one that moved the pointer saw a focus that, alone in its process, it never
// had. Each test starts with the server as the first one found it.
#pragma once

namespace km_test {

// Registers a GoogleTest listener that records the server's state before the first test
// and puts it back before every test after it (keys and buttons up, the pointer and the
// focus where they were). Call it once the display is up.
void KeepTheXServerStateBetweenTests();

}  // namespace km_test
