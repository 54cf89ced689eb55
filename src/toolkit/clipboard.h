// CClipboard: the local text clipboard in the style of the Windows clipboard API:
// numbered clipboard formats, a priority search over formats, and data handles with a
// size and a copy operation. TryAcquire makes the one implementation (ZVRGtkClipboard,
// the CLIPBOARD selection, text only, exchanged as UTF-16 in format 13).
//
// Observers hear of every change of the local clipboard that another program (or another
// part of this process) makes; a text set through this component is not reported.
//
// Threads: everything except PutData runs on the GUI thread (reading waits for the
// selection owner in a nested main loop there). PutData may be called from any thread:
// it hands the text to the GUI thread and waits until it is set.
#pragma once

#include <cstddef>
#include <set>

#include "platform/system/win_types.h"

class CClipboard {
public:
    // Unicode text: UTF-16 units in the machine's byte order and one zero unit, size
    // (units + 1) * 2 bytes.
    static constexpr DWORD kFormatUnicodeText = 13;

    // The data of one format, read once: its size and its copy describe the same text.
    class IClipboardData {
    public:
        virtual ~IClipboardData() = 0;
        // The size in bytes; 0 when there is no text.
        virtual size_t GetSize() = 0;
        // Copies min(GetSize(), size) bytes; nothing when there is no text.
        virtual void CopyTo(void* destination, size_t size) = 0;
    };

    class IClipboardChangeObserver {
    public:
        virtual ~IClipboardChangeObserver() = 0;
        // GUI thread: the local clipboard changed.
        virtual void ClipboardChanged() = 0;
    };

    virtual ~CClipboard();

    // Setting a text replaces the old one: nothing to do.
    virtual void EmptyClipboard() = 0;
    // Puts data of a format on the clipboard; true when it was set. Any thread.
    virtual bool PutData(DWORD format, size_t size, const void* data) = 0;
    // The first format of the list that the clipboard holds now, or 0.
    virtual DWORD GetPriorityClipboardFormat(const DWORD* formats, int count) = 0;
    // A new data handle for the format (the caller deletes it), or null.
    virtual IClipboardData* GetClipboardData(DWORD format) = 0;
    // Any thread: a PutData of a worker thread that waits for the GUI thread gives up
    // at once (false), and later ones of worker threads on this object fail at once.
    virtual void CancelPut() = 0;

    // A new clipboard object (the caller deletes it); the time-out is not used. Any
    // thread. Null without a display: the clipboard is then absent (logged once).
    static CClipboard* TryAcquire(double timeout);

    // GUI thread. The observers form a multiset ordered by address: an observer added
    // twice is called twice per change. The change signal is watched exactly while the
    // set is not empty.
    static void AddClipboardObserver(IClipboardChangeObserver* observer);
    // Removes every occurrence of the observer.
    static void RemoveClipboardObserver(IClipboardChangeObserver* observer);
    // Calls every observer in ascending address order; one removed by an earlier call
    // of the same round is not called. GUI thread (the change signal's handler).
    static void NotifyObservers();

private:
    using Observers = std::multiset<IClipboardChangeObserver*>;
    static Observers& GetObservers();
};
