// Descriptor helpers of the file layer: POSIX calls retried on EINTR, and a write that
// cannot end the process when a FIFO's reader is gone.
#pragma once

#include <sys/types.h>

#include <cstddef>

ssize_t ReadRetrying(int fd, void* buffer, size_t size);
// One write. SIGPIPE is blocked in the calling thread for its duration and one that
// this write raised is taken off the thread's pending set before the mask is restored:
// the signal's default action would end the browser, and the process's disposition is
// not ours to change. A write to a FIFO without a reader fails with EPIPE.
ssize_t WriteWithoutSigpipe(int fd, const void* data, size_t size);
// Writes everything (a loop over partial writes); false with errno on failure.
bool WriteAll(int fd, const void* data, size_t size);
// close() that keeps errno as it was.
void CloseKeepingErrno(int fd);
