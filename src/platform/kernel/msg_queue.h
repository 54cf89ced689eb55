// The Win32-style message queue each emulated thread owns.
#pragma once

#include <pthread.h>

#include "platform/kernel/linked_value_list.h"
#include "platform/system/win_types.h"

typedef void* HWND;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    DWORD wParam;
    LONG lParam;
    DWORD time;
    POINT pt;
} MSG;

#define WM_QUIT 0x0012
#define PM_REMOVE 0x0001

class MsgQueue {
public:
    MsgQueue();
    ~MsgQueue();
    MsgQueue(const MsgQueue&) = delete;
    MsgQueue& operator=(const MsgQueue&) = delete;

    void push(const MSG& message);
    // 1 with the oldest matching message copied out (removed when flags has PM_REMOVE),
    // 0 when none matches, -1 with last error 87 for a null out.
    int peek(MSG* out, HWND window, UINT first, UINT last, UINT flags);
    // Waits for the oldest matching message and removes it: 0 for WM_QUIT, 1 for any
    // other, -1 with last error 87 for a null out, -1 with last error 258 when the
    // optional time-out in milliseconds passes first.
    int get(MSG* out, HWND window, UINT first, UINT last, DWORD timeout = INFINITE);

private:
    int findLocked(HWND window, UINT first, UINT last, bool peeking) const;

    pthread_cond_t m_condition;
    pthread_mutex_t m_mutex;
    LinkedValueList<MSG> m_messages;
};
