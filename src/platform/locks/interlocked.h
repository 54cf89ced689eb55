// Win32 interlocked operations. All of them run under one process-wide plain mutex,
// so they are atomic with respect to each other; arithmetic wraps in the operand's
// width. They are on the path of every string copy: no allocation, one short lock.
#pragma once

#include "platform/system/win_types.h"

extern "C" {
SHORT _InterlockedIncrement16(SHORT volatile* addend);
SHORT _InterlockedDecrement16(SHORT volatile* addend);
SHORT _InterlockedCompareExchange16(SHORT volatile* destination, SHORT exchange, SHORT comparand);

LONG _InterlockedIncrement(LONG volatile* addend);
LONG _InterlockedDecrement(LONG volatile* addend);
LONG _InterlockedExchange(LONG volatile* target, LONG value);
LONG _InterlockedExchangeAdd(LONG volatile* addend, LONG value);
LONG _InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);

LONGLONG _InterlockedIncrement64(LONGLONG volatile* addend);
LONGLONG _InterlockedDecrement64(LONGLONG volatile* addend);
LONGLONG _InterlockedExchange64(LONGLONG volatile* target, LONGLONG value);
LONGLONG _InterlockedExchangeAdd64(LONGLONG volatile* addend, LONGLONG value);
LONGLONG _InterlockedCompareExchange64(LONGLONG volatile* destination, LONGLONG exchange, LONGLONG comparand);

void* _InterlockedCompareExchangePointer(void* volatile* destination, void* exchange, void* comparand);
void* _InterlockedExchangePointer(void* volatile* target, void* value);

// Start-up hook. The lock is statically initialised when the library loads and is
// never initialised again (string copies may already be using it), so this does nothing.
void interlocked_staticInit(void);
}
