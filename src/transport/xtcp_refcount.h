// The process-wide reference count of the xtcp stack: the first socket that needs it
// starts it, the last one that lets go of its connection stops it.
#pragma once

// 1 when the stack runs (started now or already); 0 when it could not start, in which
// case no reference was taken.
int XTCPInit();
// Drops one reference; the last one stops the stack.
void XTCPCleanup();
// The references held now (for tests).
int XTCPReferences();
