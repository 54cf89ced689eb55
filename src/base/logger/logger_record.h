// One queued record of CLogger: the local time of its queuing, the level and its
// texts, wide or 8-bit as the caller gave them (heap copies).
#pragma once

#include <cstdlib>

#include "platform/text/str_lib.h"
#include "platform/time/win_time.h"

struct LoggerText {
    char* narrow = nullptr;
    wchar_t* wide = nullptr;
};

struct LoggerRecord {
    SYSTEMTIME time{};
    int level = 0;
    int wide = 0;
    LoggerText message;
    LoggerText source;
    LoggerText category;
};

inline LoggerRecord* NewLoggerRecord(int level, bool wide)
{
    LoggerRecord* record = new LoggerRecord();
    GetLocalTime(&record->time);
    record->level = level;
    record->wide = wide ? 1 : 0;
    return record;
}

inline void FreeLoggerText(LoggerText& text)
{
    StrFree(text.narrow);
    StrFree(text.wide);
    text.narrow = nullptr;
    text.wide = nullptr;
}

inline void FreeLoggerRecord(LoggerRecord* record)
{
    if (!record)
        return;
    FreeLoggerText(record->message);
    FreeLoggerText(record->source);
    FreeLoggerText(record->category);
    delete record;
}
