// CRCInputThread: the session thread of a CRCTask (thread name "Runnable"). It runs the
// session from the connection to the end of the receive loop, then EndRun. The task
// starts it once and deletes it.
#pragma once

#include "base/kmc_runnable.h"

class CRCTask;

class CRCInputThread : public CKMCRunnable {
public:
    explicit CRCInputThread(CRCTask* task) : CKMCRunnable(0, 0), m_pTask(task) {}

    void OnThreadExit() override;
    void Run() override;

private:
    CRCTask* m_pTask;
};
