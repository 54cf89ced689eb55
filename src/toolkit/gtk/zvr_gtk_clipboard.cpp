// Clipboard text is the user's data: log lines carry its size, never the text.
#include "toolkit/gtk/zvr_gtk_clipboard.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "toolkit/gui_thread.h"
#include "toolkit/log.h"
#include "toolkit/messages/messages.h"
#include "toolkit/windows/main_window.h"

// Counts the owner-change reports still due for texts this process set; static, so shared by every
// clipboard object, and reset to 0 whenever watching starts or stops.
int ZVRGtkClipboard::m_owner = 0;
// Handler id of the owner-change connection, 0 while not watching; watchChanges sets it and
// unwatchChanges clears it.
gulong ZVRGtkClipboard::changedSignal = 0;

// ---- The data of one read ----

gunichar2* ZVRGtkClipboard::ZVRGtkClipboardData::getClipboardText(glong* units)
{
    KM_ASSERT_GUI_THREAD();
    *units = 0;
    // Waits for the selection's owner to answer, which is why this runs on the GUI thread; null
    // when the clipboard holds no text.
    gchar* text = gtk_clipboard_wait_for_text(m_pClipboard);
    if (!text)
        return nullptr;
    glong written = 0;
    GError* error = nullptr;
    // With length -1 the conversion stops at the NUL, and written gets the UTF-16 units without a
    // terminator: "é", two UTF-8 bytes, gives 1.
    gunichar2* utf16 = g_utf8_to_utf16(text, -1, nullptr, &written, &error);
    if (!utf16) {
        TK_LOG("Cannot convert %zu bytes to utf16 string\n", std::strlen(text));
        g_clear_error(&error);
        g_free(text);
        return nullptr;
    }
    g_free(text);
    *units = written;
    return utf16;
}

const std::vector<gunichar2>& ZVRGtkClipboard::ZVRGtkClipboardData::snapshot()
{
    // The flag is set before reading, so a failed read is not retried, and GetSize and CopyTo see
    // the same text even if the clipboard changes between them.
    if (!m_bRead) {
        m_bRead = true;
        glong units = 0;
        if (gunichar2* text = getClipboardText(&units)) {
            m_text.assign(text, text + units);
            // The zero unit counts in the size: "ab" becomes 3 units, so GetSize reports 6 bytes.
            m_text.push_back(0);
            g_free(text);
        }
    }
    return m_text;
}

size_t ZVRGtkClipboard::ZVRGtkClipboardData::GetSize()
{
    return snapshot().size() * sizeof(gunichar2);
}

void ZVRGtkClipboard::ZVRGtkClipboardData::CopyTo(void* destination, size_t size)
{
    const std::vector<gunichar2>& text = snapshot();
    // Copies at most size bytes: a 4-byte destination gets the first 2 units of "abc".
    const size_t bytes = std::min(size, text.size() * sizeof(gunichar2));
    if (bytes != 0)
        std::memcpy(destination, text.data(), bytes);
}

// ---- The clipboard ----

ZVRGtkClipboard::ZVRGtkClipboard()
{
    // Active without a window: the session thread's text is accepted.
    m_activeCount = 1;
}

ZVRGtkClipboard::~ZVRGtkClipboard()
{
    m_activeCount = 0;
}

GtkClipboard* ZVRGtkClipboard::selection()
{
    KM_ASSERT_GUI_THREAD();
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

void ZVRGtkClipboard::EmptyClipboard()
{
}

bool ZVRGtkClipboard::PutData(DWORD format, size_t size, const void* data)
{
    // Any other format, or null data, sets nothing.
    if (format != kFormatUnicodeText || !data)
        return false;
    // An aligned copy: the data may sit anywhere in a packet.
    const size_t count = std::min<size_t>(size / sizeof(gunichar2), LONG_MAX);
    // Size is cut down to whole units, so 7 bytes give 3 units; the cap keeps the count within
    // glong.
    std::vector<gunichar2> units(count);
    if (count != 0)
        std::memcpy(units.data(), data, count * sizeof(gunichar2));
    GError* error = nullptr;
    // Stops at the first zero unit.
    gchar* utf8 = g_utf16_to_utf8(units.data(), static_cast<glong>(count), nullptr, nullptr, &error);
    if (!utf8) {
        TK_LOG("cannot convert incoming utf16 string\n");
        g_clear_error(&error);
        return false;
    }
    Toolkit::MessageSetClipboardText message(utf8);
    g_free(utf8);
    return message.sendTo(this);
}

bool ZVRGtkClipboard::onSetClipboardText(const char* utf8)
{
    KM_ASSERT_GUI_THREAD();
    GtkClipboard* clipboard = selection();
    // Length -1 takes the text up to its NUL.
    gtk_clipboard_set_text(clipboard, utf8, -1);
    TK_LOG("%zu bytes\n", std::strlen(utf8));
    // Our text took the selection: its owner is a window of this process now, and the
    // report of the change follows.
    if (changedSignal != 0 && gdk_display_supports_selection_notification(gdk_display_get_default()) &&
        gdk_selection_owner_get(GDK_SELECTION_CLIPBOARD) != nullptr)
        ++m_owner;
    return true;
}

DWORD ZVRGtkClipboard::GetPriorityClipboardFormat(const DWORD* formats, int count)
{
    if (!formats)
        return 0;
    for (int i = 0; i < count; ++i) {
        // The wanted format may sit anywhere in the list; the text check asks the selection's
        // owner, so it runs on the GUI thread.
        if (formats[i] == kFormatUnicodeText && gtk_clipboard_wait_is_text_available(selection()))
            return kFormatUnicodeText;
    }
    return 0;
}

CClipboard::IClipboardData* ZVRGtkClipboard::GetClipboardData(DWORD)
{
    // Reads nothing yet: the text is fetched on the object's first GetSize or CopyTo; the format
    // argument is ignored.
    return new ZVRGtkClipboardData(selection());
}

// ---- Change notification ----

bool ZVRGtkClipboard::hasDisplay()
{
    return Toolkit::MainWindow::hasDisplay();
}

void ZVRGtkClipboard::watchChanges()
{
    // Prevents a second connection; without a display there is no clipboard to watch.
    if (changedSignal != 0 || !hasDisplay())
        return;
    // Starts from zero so that counts left from before cannot swallow a later copy of the user's.
    m_owner = 0;
    changedSignal =
        g_signal_connect(selection(), "owner-change", G_CALLBACK(&ZVRGtkClipboard::clipboardChangedCallback), nullptr);
}

void ZVRGtkClipboard::unwatchChanges()
{
    if (changedSignal == 0)
        return;
    g_signal_handler_disconnect(selection(), changedSignal);
    changedSignal = 0;
    m_owner = 0;
}

void ZVRGtkClipboard::clipboardChangedCallback(GtkClipboard*, GdkEvent*, gpointer)
{
    KM_ASSERT_GUI_THREAD();
    TK_TRACE_STATIC();
    // One report is consumed per text set: after two sets m_owner goes 2, 1, 0, and the third
    // report reaches the observers.
    if (m_owner > 0) {
        // The report of a text set here.
        --m_owner;
        return;
    }
    CClipboard::NotifyObservers();
}
