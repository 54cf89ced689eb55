// NotificationBase: a host message box (packet 126) as the notification handler shows
// it. Kind 3 (close) uses only the kind and the id, kind 1 (text only) also the title
// and the text; kind 2 (a message box with buttons) everything, with the buttons above
// the count empty and of value 0.
//
// Ownership: the session builds the record and sends it with
// Toolkit::MessageSendNotification; once the listener's handler has run, the record is
// the receiver's, which deletes it with delete. A record whose message is refused is
// deleted with the message.
#pragma once

#include "base/cstring.h"
#include "platform/system/win_types.h"

class NotificationBase {
public:
    static constexpr int kKindText = 1;
    static constexpr int kKindButtons = 2;
    static constexpr int kKindClose = 3;
    static constexpr int kMaxButtons = 4;

    int m_nKind = 0;
    DWORD m_dwId = 0;
    CString m_strTitle;
    CString m_strText;
    int m_nButtons = 0;
    CString m_strLabel[kMaxButtons];
    int m_nValue[kMaxButtons] = {};
};
