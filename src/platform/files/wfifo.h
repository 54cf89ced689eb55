// WFifo: the kernel object behind a named pipe's server handle, a FIFO in the private
// pipe directory. A FIFO is one-way: the server keeps the reading end that it opened
// at the rendezvous, so a read after the client has gone gives end of data.
#pragma once

#include "platform/files/descriptor_object.h"
#include "platform/system/win_types.h"

class WFifo : public DescriptorObject {
public:
    // Copies the POSIX path; not connected. Call create() next.
    explicit WFifo(const char* path);
    ~WFifo() override;

    int isFifo() const override { return 1; }

    // Makes the FIFO with mode 0600, or takes an existing node when it is a FIFO of the
    // effective user (else 5). 0 with the error, also when connected (12).
    BOOL create();
    // Waits for a writer, then keeps the reading end. 0 with 535 when connected, with
    // the open's error when it fails, with 5 when the node is not the user's FIFO.
    BOOL open();
    // One read; 1 with the count (0 once the client has gone), or 0 with the error and
    // a count of 0. The descriptor is duplicated for the call, so a blocking read does
    // not hold the object's lock and a disconnect cannot close it underneath.
    BOOL read(void* buffer, DWORD size, DWORD* bytesRead) override;
    // The server's end only reads: 0 with 5 and a count of 0.
    BOOL write(const void* data, DWORD length, DWORD* bytesWritten) override;
    // 1 when connected and a zero-time-out poll finds data (or the writer's end).
    BOOL isDataAvailable();
    // Closes the reading end; the object and its handles stay.
    void disconnect();

    const char* path() const { return m_pszPath; }

private:
    // A duplicate of the descriptor, or -1 with error 6 when not connected.
    int duplicateDescriptor();

    char* m_pszPath;
};

// The FIFO behind a handle with one reference added (release it when done), or null
// with error 6.
WFifo* getWFifo(HANDLE handle);
