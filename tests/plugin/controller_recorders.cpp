/*
 * Implements the recording dialog and toolbar handler declared in the header. Each override
 * formats its own name and arguments into one line and appends it to the shared call record,
 * turning wide text into UTF-8 with null treated as empty. A few calls also keep what the getters
 * and tests read back: SetState stores the state, Create stores its arguments and the built and
 * full-screen flags, and SetGlobalEventHandler keeps the handler. AddQuickLinksIconsFromDWORD and
 * SetOutputTarget record first and then pass the call on to UnbuiltToolbarHandler.
 */
#include "controller_recorders.h"

#include <cstdio>

#include "base/utf8_text.h"

namespace plugin_test {

namespace {

// A CString with no buffer becomes "", so EncodeUtf8 never gets a null pointer.
std::string Text(const CString& text)
{
    return km::EncodeUtf8(text.GetString() ? text.GetString() : L"");
}

// Same rule for a raw pointer: a null name is recorded as empty text.
std::string Text(const wchar_t* text)
{
    return km::EncodeUtf8(text ? text : L"");
}

// Puts a space before each value, so the result follows a call name directly: {1024, 300} gives "
// 1024 300", and a count of 0 gives "".
std::string Numbers(const DWORD* values, DWORD count)
{
    std::string text;
    for (DWORD i = 0; i < count; ++i)
        text += " " + std::to_string(values[i]);
    return text;
}

}  // namespace

// ---- RecordingDialog ----

RecordingDialog::~RecordingDialog()
{
    // The record is shared, so this line can still be read after the dialog is gone, which shows
    // when it was deleted.
    Add("dialog deleted");
}

void RecordingDialog::Write(CString line)
{
    Add("Write " + Text(line));
}

void RecordingDialog::SetIconState(DWORD type, int flag, int flag2)
{
    Add("SetIconState " + std::to_string(type) + " " + std::to_string(flag) + " " + std::to_string(flag2));
}

void RecordingDialog::GrayAllIcons()
{
    Add("GrayAllIcons");
}

void RecordingDialog::UpdateIcons()
{
    Add("UpdateIcons");
}

void RecordingDialog::SetCaption(CString caption)
{
    Add("SetCaption " + Text(caption));
}

void RecordingDialog::SetTitle(CString title)
{
    Add("SetTitle " + Text(title));
}

void RecordingDialog::SetSubtitle(CString subtitle)
{
    Add("SetSubtitle " + Text(subtitle));
}

void RecordingDialog::Show(int show)
{
    Add("Show " + std::to_string(show));
}

void RecordingDialog::DestroyWindows()
{
    Add("DestroyWindows");
}

void RecordingDialog::ResizeParent()
{
    Add("ResizeParent");
}

void RecordingDialog::SetButtonText(CString text)
{
    Add("SetButtonText " + Text(text));
}

void RecordingDialog::SetShowDetailsText(CString showText, CString hideText)
{
    // Both texts go on one line, joined by " / ".
    Add("SetShowDetailsText " + Text(showText) + " / " + Text(hideText));
}

void RecordingDialog::SetAutoCloseText(CString text)
{
    Add("SetAutoCloseText " + Text(text));
}

void RecordingDialog::SetAutoClose(int on)
{
    Add("SetAutoClose " + std::to_string(on));
}

void RecordingDialog::SetMode(int mode)
{
    Add("SetMode " + std::to_string(mode));
}

void RecordingDialog::SetPrinterText(CString text)
{
    Add("SetPrinterText " + Text(text));
}

void RecordingDialog::SetClipboardText(CString text)
{
    Add("SetClipboardText " + Text(text));
}

void RecordingDialog::SetClipboard(int on)
{
    Add("SetClipboard " + std::to_string(on));
}

void RecordingDialog::SetRememberText(CString text)
{
    Add("SetRememberText " + Text(text));
}

void RecordingDialog::SetRemember(int on)
{
    Add("SetRemember " + std::to_string(on));
}

void RecordingDialog::SetPrinter(int on)
{
    Add("SetPrinter " + std::to_string(on));
}

void RecordingDialog::EnablePrinter(int on)
{
    Add("EnablePrinter " + std::to_string(on));
}

void RecordingDialog::SetState(State newState)
{
    // The enum is recorded as its integer, before it is stored.
    Add("SetState " + std::to_string(static_cast<int>(newState)));
    // GetState then answers with the last state that was set.
    state = newState;
}

void RecordingDialog::SetMachineName(CString name)
{
    Add("SetMachineName " + Text(name));
}

// ---- RecordingToolbarHandler ----

void RecordingToolbarHandler::SetPermission(int permission)
{
    m_calls->Add("SetPermission " + std::to_string(permission));
}

void RecordingToolbarHandler::RCOnTheFlyOnUpdateItem(CRCOnTheFlyItem*)
{
    m_calls->Add("RCOnTheFlyOnUpdateItem");
}

void RecordingToolbarHandler::Create(void*, GtkWidget* parentWidget, const _tagRCDORAVIVOPTIONS* sessionOptions,
                                     const CString* computerName, DisplayMode mode)
{
    // Records the requested mode, which may differ from the effective mode that sets the flags
    // below.
    m_calls->Add("Create " + std::to_string(static_cast<int>(mode)));
    parent = parentWidget;
    options = sessionOptions;
    // A null name is recorded as "(null)", so it can be told apart from an empty name.
    machine = computerName ? Text(*computerName) : "(null)";
    // Built for any effective mode except DISPLAY_NONE; full screen only for DISPLAY_FULLSCREEN.
    created = EffectiveDisplayMode(mode) != DISPLAY_NONE;
    fullscreen = EffectiveDisplayMode(mode) == DISPLAY_FULLSCREEN;
}

void RecordingToolbarHandler::AddQuickLinksIconsFromDWORD(DWORD dword)
{
    char text[64];
    // Uppercase hex with no leading zeros, so 0x10C00 is recorded as "0x10C00"; the 64-byte buffer
    // holds the prefix and all eight digits.
    std::snprintf(text, sizeof text, "AddQuickLinksIconsFromDWORD 0x%X", static_cast<unsigned>(dword));
    m_calls->Add(text);
    UnbuiltToolbarHandler::AddQuickLinksIconsFromDWORD(dword);
}

V2OR::Rect RecordingToolbarHandler::ParentBoundsChanged(V2OR::Rect bounds)
{
    m_calls->Add("ParentBoundsChanged " + std::to_string(bounds.left) + " " + std::to_string(bounds.top) + " " +
                 std::to_string(bounds.right) + " " + std::to_string(bounds.bottom));
    // Only the bottom changes, to top plus the band. With bounds 0 0 320 200 and band 30, the
    // result is 0 0 320 30.
    bounds.bottom = bounds.top + band.load();
    return bounds;
}

void RecordingToolbarHandler::UpdateResolutions(DWORD* widths, DWORD* heights, DWORD count, DWORD selected)
{
    // All the widths come first, then " x", then all the heights: "UpdateResolutions 1024 300 x
    // 768 200 selected 1".
    m_calls->Add("UpdateResolutions" + Numbers(widths, count) + " x" + Numbers(heights, count) + " selected " +
                 std::to_string(selected));
}

void RecordingToolbarHandler::UpdateBits(DWORD* bits, DWORD count, DWORD selected)
{
    m_calls->Add("UpdateBits" + Numbers(bits, count) + " selected " + std::to_string(selected));
}

void RecordingToolbarHandler::UpdateZoom(double percent)
{
    // The cast drops the fraction, so 99.9 is recorded as 99.
    m_calls->Add("UpdateZoom " + std::to_string(static_cast<int>(percent)));
}

void RecordingToolbarHandler::AddTerminalServer(const wchar_t* name, DWORD id)
{
    m_calls->Add("AddTerminalServer " + Text(name) + " " + std::to_string(id));
}

void RecordingToolbarHandler::AddMonitor(const wchar_t* name, long long key)
{
    m_calls->Add("AddMonitor " + Text(name) + " " + std::to_string(key));
}

void RecordingToolbarHandler::CheckMonitor(int index, bool check)
{
    // to_string on the bool writes 1 or 0.
    m_calls->Add("CheckMonitor " + std::to_string(index) + " " + std::to_string(check));
}

void RecordingToolbarHandler::CloseAllPopups(V2ORLayoutWindow* except)
{
    // Only whether a window was excepted is recorded, not which one.
    m_calls->Add(except ? "CloseAllPopups window" : "CloseAllPopups");
}

void RecordingToolbarHandler::SetOutputTarget(IToolbarHandlerOutputInterface* target)
{
    m_calls->Add(target ? "SetOutputTarget" : "SetOutputTarget null");
    UnbuiltToolbarHandler::SetOutputTarget(target);
}

int RecordingToolbarHandler::OnFullscreenPushed(unsigned long a, unsigned long b)
{
    m_calls->Add("OnFullscreenPushed " + std::to_string(a) + " " + std::to_string(b));
    // Always answers 0 and does nothing else.
    return 0;
}

int RecordingToolbarHandler::OnFullscreenReleased(unsigned long a, unsigned long b)
{
    m_calls->Add("OnFullscreenReleased " + std::to_string(a) + " " + std::to_string(b));
    return 0;
}

void RecordingToolbarHandler::SetGlobalEventHandler(V2ORGlobalEventHandler* handler)
{
    m_calls->Add(handler ? "SetGlobalEventHandler" : "SetGlobalEventHandler null");
    // Kept only so tests can compare it; the handler does not own it.
    eventHandler = handler;
}

}  // namespace plugin_test
