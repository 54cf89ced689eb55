// CTCOutput: the client's console commands, each the body of one CONSOLEDATA packet
// (big-endian operands): key {command, u32 virtual key with left and right Shift, Ctrl
// and Alt folded into 16, 17, 18, u16 character}, mouse {command, u16 x, u16 y,
// buttons 1 left | 2 right | 4 middle}, copy {6, u16 left, top, right - 1,
// bottom - 1}, paste {7}, clipboard request {8}, clipboard text {9, u32 n} followed by
// a packet of the n UTF-8 bytes, update acknowledged {11}.
// Nothing in the session routes input here yet; the acknowledgement is sent.
#pragma once

#include "base/cstring.h"
#include "toolkit/rect.h"

class CKMCOutputStream;
class CRCTask;

class CTCOutput {
public:
    CTCOutput(CRCTask* task, CKMCOutputStream* stream) : m_pTask(task), m_pStream(stream) {}

    void SendKeyEvent(unsigned char command, unsigned flags, unsigned virtualKey, wchar_t character);
    void SendMouseEvent(int command, int x, int y);
    void ClipboardCopy(Toolkit::Rect cells);
    void ClipboardPaste();
    void ClipboardDlgSend(CString& text);
    void RequestClipboard();
    // Protocol versions 3 and 4 only.
    void SendUpdateAck();
    void Reset();

    // The mouse buttons the next mouse command reports.
    int m_nLeftButton = 0;
    int m_nMiddleButton = 0;
    int m_nRightButton = 0;

private:
    CRCTask* m_pTask;
    CKMCOutputStream* m_pStream;
};
