/*
 * Creates the GTK clipboard only when a display exists, and keeps one process-wide multiset of
 * change observers. Adding the first observer starts watching the change signal, and removing the
 * last one stops it. NotifyObservers, called from that signal's handler, works on a snapshot of
 * the set.
 */
#include "toolkit/clipboard.h"

#include <atomic>
#include <vector>

#include "toolkit/gtk/zvr_gtk_clipboard.h"
#include "toolkit/log.h"

CClipboard::IClipboardData::~IClipboardData() = default;

CClipboard::IClipboardChangeObserver::~IClipboardChangeObserver() = default;

CClipboard::~CClipboard() = default;

CClipboard* CClipboard::TryAcquire(double)
{
    if (!ZVRGtkClipboard::hasDisplay()) {
        // The atomic exchange lets exactly one caller, on any thread, write the log line.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            TK_LOG_STATIC("no display: the clipboard is absent\n");
        return nullptr;
    }
    return new ZVRGtkClipboard();
}

CClipboard::Observers& CClipboard::GetObservers()
{
    // Emptied when the library is unloaded.
    static Observers observers;
    return observers;
}

void CClipboard::AddClipboardObserver(IClipboardChangeObserver* observer)
{
    Observers& observers = GetObservers();
    if (observers.empty())
        ZVRGtkClipboard::watchChanges();
    observers.insert(observer);
}

void CClipboard::RemoveClipboardObserver(IClipboardChangeObserver* observer)
{
    Observers& observers = GetObservers();
    observers.erase(observer);
    TK_LOG_STATIC("%d\n", static_cast<int>(observers.size()));
    if (observers.empty())
        ZVRGtkClipboard::unwatchChanges();
}

void CClipboard::NotifyObservers()
{
    // An observer may remove itself, or others, while it is called.
    const std::vector<IClipboardChangeObserver*> round(GetObservers().begin(), GetObservers().end());
    for (IClipboardChangeObserver* observer : round) {
        if (GetObservers().count(observer) != 0)
            observer->ClipboardChanged();
    }
}
