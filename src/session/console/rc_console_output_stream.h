// CRCConsoleOutputStream: the client's console bytes as CONSOLEDATA packets (type 204)
// on channel RCTL, one packet per write. Only the byte and block writes send; the typed
// writes send nothing and return -1. Any thread (the session's channel send is).
#pragma once

#include "transport/kmc_streams.h"

class CRCTask;

class CRCConsoleOutputStream : public CKMCOutputStream {
public:
    // Sends through the task's channels (not owned; it outlives the stream).
    explicit CRCConsoleOutputStream(CRCTask* task) : m_pTask(task) {}

    void Clear() override {}
    // One packet {204, 9, b}; 9.
    int Write(unsigned char b) override;
    int WriteShort(short) override { return -1; }
    int WriteInt(int) override { return -1; }
    int WriteLong(LONGLONG) override { return -1; }
    // One packet {204, n + 8} and the n bytes; n + 8 (-1 for a negative n or a null
    // block with bytes).
    int Write(unsigned char* data, int n) override;
    int WriteOS(CString) override { return -1; }

private:
    CRCTask* m_pTask;
};
