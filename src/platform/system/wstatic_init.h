// WStaticInit: starts the Win32 emulation in its fixed order and shuts it down. The
// plug-in builds exactly one per process, on the browser's main thread, before any
// emulated thread exists; its destruction at process exit ends the emulation.
#pragma once

class WStaticInit {
public:
    // mainPath and backupPath name the registry file and its backup.
    WStaticInit(const wchar_t* mainPath, const wchar_t* backupPath);
    // Stops the registry writer after a last write, then retires the handle table
    // (later calls fail cleanly; the memory stays, for calls still under way). Objects
    // still open are not closed.
    ~WStaticInit();
    WStaticInit(const WStaticInit&) = delete;
    WStaticInit& operator=(const WStaticInit&) = delete;
};
