// ZVRGtkClipboard: the clipboard on GTK's CLIPBOARD selection (never the primary one).
// It knows plain text only, exchanged with its callers as UTF-16 in format 13.
//
// A text set here makes GTK report a change of the selection's owner a moment later,
// as any program's copy does. m_owner counts those reports still to come, so that they
// reach no observer: a text set from the host is never read back as the user's copy.
// It counts only while the change signal is watched and only texts that really took the
// selection, so a missing report cannot hide a later copy of the user's.
//
// Each object is short-lived (one read or one write). Its listener part is active from
// construction, so the text reaches the GUI thread from a worker without any window.
// The constructor touches no GTK: worker threads make these objects too.
#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "toolkit/clipboard.h"
#include "toolkit/messages/message_listener.h"

class ZVRGtkClipboard : public CClipboard, public Toolkit::MessageListener {
public:
    // The text of the clipboard, read once on first use (GUI thread).
    class ZVRGtkClipboardData : public IClipboardData {
    public:
        explicit ZVRGtkClipboardData(GtkClipboard* clipboard) : m_pClipboard(clipboard) {}
        size_t GetSize() override;
        void CopyTo(void* destination, size_t size) override;

        // The clipboard's text as UTF-16 (free it with g_free) and its units without the
        // terminator, or null and 0 when there is no text or it cannot be converted.
        gunichar2* getClipboardText(glong* units);

    private:
        // The text with its zero unit, or empty when there is none.
        const std::vector<gunichar2>& snapshot();

        GtkClipboard* m_pClipboard;
        bool m_bRead = false;
        std::vector<gunichar2> m_text;
    };

    ZVRGtkClipboard();
    ~ZVRGtkClipboard() override;

    void EmptyClipboard() override;
    // Format 13 only: converts the text (up to its first zero unit, never past size
    // bytes) to UTF-8 and has the GUI thread set it. Other formats set nothing.
    bool PutData(DWORD format, size_t size, const void* data) override;
    DWORD GetPriorityClipboardFormat(const DWORD* formats, int count) override;
    IClipboardData* GetClipboardData(DWORD format) override;
    void CancelPut() override { closeToWorkers(); }
    // GUI thread: sets the text on the selection.
    bool onSetClipboardText(const char* utf8) override;

    // Whether GTK had a display when the toolkit started, so that a clipboard exists.
    // Any thread.
    static bool hasDisplay();
    // GUI thread: connects and disconnects the selection's "owner-change" signal
    // (nothing without a display).
    static void watchChanges();
    static void unwatchChanges();
    static bool isWatchingChanges() { return changedSignal != 0; }
    // The "owner-change" handler: swallows the reports of our own texts, hands the
    // others to the observers.
    static void clipboardChangedCallback(GtkClipboard* clipboard, GdkEvent* event, gpointer data);

private:
    // The CLIPBOARD selection's clipboard object of the default display (GUI thread).
    static GtkClipboard* selection();

    static int m_owner;
    static gulong changedSignal;
};
