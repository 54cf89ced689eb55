// xclip on the test's X server as another program's use of the clipboard (the CLIPBOARD
// selection): a copy that holds the selection until it is lost or the copy is ended, and
// a paste that reads it while the test's GLib loop runs, so that this process can serve
// a selection it owns itself.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/waits.h"

namespace km_test {

class XclipCopy {
public:
    // Starts xclip in the foreground with the text and runs the GLib loop until xclip
    // owns the selection (ok() false when it did not within the time).
    explicit XclipCopy(const std::string& text, int timeoutMs = kProcessWaitMs);
    // Ends xclip (by its process id): the clipboard is then empty.
    ~XclipCopy();
    XclipCopy(const XclipCopy&) = delete;
    XclipCopy& operator=(const XclipCopy&) = delete;

    bool ok() const { return m_bOwns; }
    void end();

private:
    pid_t m_pid = -1;
    bool m_bOwns = false;
    unsigned long m_window = 0;  // xclip's window that owns the selection
};

// The clipboard's text as UTF-8 (`xclip -o`), or nothing when xclip finds no text or
// does not finish within the time.
std::optional<std::string> XclipPaste(int timeoutMs = kProcessWaitMs);

// The X window that owns the CLIPBOARD selection now (0: none).
unsigned long ClipboardOwnerWindow();

}  // namespace km_test
