// The Win32 file functions over WFile (and WFifo for reads on a pipe's server handle).
#include "platform/files/win_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/kernel/cancel_guard.h"
#include "platform/files/file_errors.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_stat.h"
#include "platform/kernel/handle_table.h"
#include "platform/errors/last_error.h"
#include "platform/text/str_encode.h"
#include "platform/files/wfifo.h"
#include "platform/files/wfile.h"

namespace {

constexpr ULONGLONG kLowPartMask = 0xFFFFFFFFULL;

// The file behind a handle with one reference (released by the holder), or null with 6.
class FileRef : public ObjectRef<WFile> {
public:
    // The isFile test selects the object, so size, seek, time and end-of-file calls refuse a
    // pipe-server handle with 6.
    explicit FileRef(HANDLE handle)
        : ObjectRef(static_cast<WFile*>(referenceHandleObjectOfKind(handle, &WObject::isFile)))
    {
    }
};

// The file or pipe-server object behind a handle with one reference, or null with 6.
DescriptorObject* ReferenceDescriptor(HANDLE handle)
{
    // A reference is taken first. If the object is neither a file nor a pipe server, it is
    // released again before 6 is set, so no count is left raised.
    WObject* object = referenceHandleObject(handle);
    if (object && (object->isFile() || object->isFifo()))
        return static_cast<DescriptorObject*>(object);
    if (object)
        object->release();
    SetLastError(file_errors::kInvalidHandle);
    return nullptr;
}

HANDLE HandleForNewObject(WObject* object)
{
    // The object passes to the table here. If no handle can be allocated, the object, which never
    // had one, is deleted in this function.
    HANDLE handle = allocateObjectHandle(object);
    if (!handle) {
        delete object;
        SetLastError(file_errors::kTooManyOpenFiles);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

// Deletes an object that never got a handle, keeping the last error of its failure.
void DiscardKeepingError(WObject* object)
{
    // The destructor may change errno, so the error set by the failed create is restored
    // afterwards.
    const int saved = errno;
    delete object;
    errno = saved;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    if (!path) {
        SetLastError(file_errors::kInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    if (!EnsureHandleTable()) {
        SetLastError(file_errors::kInvalidHandle);
        return INVALID_HANDLE_VALUE;
    }
    WFile* file = new (std::nothrow) WFile(path, access, shareMode, disposition, flagsAndAttributes);
    if (!file) {
        SetLastError(file_errors::kNotEnoughMemory);
        return INVALID_HANDLE_VALUE;
    }
    // create sets its own last error on failure, and DiscardKeepingError preserves it through the
    // delete.
    if (!file->create()) {
        DiscardKeepingError(file);
        return INVALID_HANDLE_VALUE;
    }
    CancelGuard noCancel;
    return HandleForNewObject(file);
}

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile)
{
    if (!path) {
        SetLastError(file_errors::kInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    // The buffer has one more place than a valid path needs, so an over-long decoded length can be
    // seen and refused as too long.
    wchar_t widePath[kWindowsPathChars + 1];
    size_t length = 0;
    // A failed decoding is reported as an invalid parameter.
    if (!StrDecodeUTF8(path, widePath, kWindowsPathChars + 1, &length)) {
        SetLastError(file_errors::kInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    if (length > kWindowsPathChars) {
        SetLastError(file_errors::kFileNameTooLong);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(widePath, access, shareMode, security, disposition, flagsAndAttributes, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD countRead, LPOVERLAPPED)
{
    // The count is zeroed before any check, so a caller sees 0 read on every failure path.
    if (countRead)
        *countRead = 0;
    if (!buffer) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    CancelGuard noCancel;
    // Reads accept pipe-server objects as well as files. Any other handle fails with 6 through
    // ReferenceDescriptor.
    ObjectRef<DescriptorObject> object(ReferenceDescriptor(file));
    return object ? object->read(buffer, count, countRead) : 0;
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD countWritten, LPOVERLAPPED)
{
    if (countWritten)
        *countWritten = 0;
    if (!data) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    CancelGuard noCancel;
    ObjectRef<DescriptorObject> object(ReferenceDescriptor(file));
    return object ? object->write(data, count, countWritten) : 0;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh)
{
    CancelGuard noCancel;
    FileRef ref(file);
    LONGLONG size = 0;
    // On failure, INVALID_FILE_SIZE is returned with the error from the handle lookup or from the
    // size seek.
    if (!ref || !ref->size(&size))
        return INVALID_FILE_SIZE;
    const ULONGLONG value = static_cast<ULONGLONG>(size);
    if (sizeHigh)
        *sizeHigh = static_cast<DWORD>(value >> 32);
    const DWORD low = static_cast<DWORD>(value & kLowPartMask);
    // A real size whose low half is 0xFFFFFFFF looks like failure, e.g. 0x1FFFFFFFF, which gives
    // sizeHigh 1. Clearing the last error to 0 lets the caller tell a real size from failure.
    if (low == INVALID_FILE_SIZE)
        SetLastError(0);
    return low;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size)
{
    if (!size) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    CancelGuard noCancel;
    FileRef ref(file);
    LONGLONG value = 0;
    if (!ref || !ref->size(&value))
        return 0;
    size->QuadPart = value;
    return 1;
}

DWORD SetFilePointer(HANDLE file, LONG distanceLow, PLONG distanceHigh, DWORD method)
{
    CancelGuard noCancel;
    FileRef ref(file);
    if (!ref)
        return INVALID_SET_FILE_POINTER;
    // Without distanceHigh, the low part is a signed 32-bit distance, so -1 moves back one byte.
    // With it, the halves form one 64-bit value: high 0, low 0xFFFFFFFF is +4294967295, while high
    // -1, low 0xFFFFFFFF is -1.
    LONGLONG distance = distanceLow;
    if (distanceHigh) {
        const ULONGLONG bits =
            (static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) | static_cast<DWORD>(distanceLow);
        distance = static_cast<LONGLONG>(bits);
    }
    LONGLONG position = 0;
    // The 4 GiB limit applies only without distanceHigh, since the low half alone could not show a
    // larger position.
    if (!ref->seek(distance, method, distanceHigh == nullptr, &position))
        return INVALID_SET_FILE_POINTER;
    const ULONGLONG value = static_cast<ULONGLONG>(position);
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<DWORD>(value >> 32));
    const DWORD low = static_cast<DWORD>(value & kLowPartMask);
    // This is the same ambiguity as in GetFileSize: a position whose low half is 0xFFFFFFFF clears
    // the last error to 0.
    if (low == INVALID_SET_FILE_POINTER)
        SetLastError(0);
    return low;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method)
{
    CancelGuard noCancel;
    FileRef ref(file);
    LONGLONG position = 0;
    // No 4 GiB limit applies here: the full 64-bit position is returned.
    if (!ref || !ref->seek(distance.QuadPart, method, false, &position))
        return 0;
    if (newPosition)
        newPosition->QuadPart = position;
    return 1;
}

BOOL SetEndOfFile(HANDLE file)
{
    CancelGuard noCancel;
    FileRef ref(file);
    return ref ? ref->setEndOfFile() : 0;
}

BOOL FlushFileBuffers(HANDLE file)
{
    CancelGuard noCancel;
    ObjectRef<DescriptorObject> object(ReferenceDescriptor(file));
    // Flushing, like reading, accepts either a file or a pipe-server object.
    return object ? object->flush() : 0;
}

BOOL GetFileTime(HANDLE file, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite)
{
    CancelGuard noCancel;
    FileRef ref(file);
    return ref ? ref->getTimes(creation, lastAccess, lastWrite) : 0;
}

// The creation time is ignored; only the access and write times reach setTimes.
BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite)
{
    CancelGuard noCancel;
    FileRef ref(file);
    return ref ? ref->setTimes(lastAccess, lastWrite) : 0;
}

DWORD GetFileAttributesW(LPCWSTR path)
{
    const char* mapped = UnixFileName(path);
    if (!mapped)
        return INVALID_FILE_ATTRIBUTES;
    struct stat info;
    // stat follows links, so a link reports its target's attributes and a dangling link fails.
    if (stat(mapped, &info) != 0) {
        file_errno2LastError();
        return INVALID_FILE_ATTRIBUTES;
    }
    return FileAttributesFromStat(mapped, info);
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD)
{
    // No attribute is changed. Success only means the path exists, and a failure carries
    // GetFileAttributesW's error.
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to)
{
    if (!from || !to) {
        SetLastError(file_errors::kInvalidParameter);
        return 0;
    }
    std::string source;
    // The source is held in a string of its own. The target stays the pointer UnixFileName
    // returned and is used at once by rename.
    if (!CopyUnixFileName(from, &source))
        return 0;
    const char* target = UnixFileName(to);
    if (!target)
        return 0;
    // rename replaces an existing target file. On failure, the mapped errno becomes the last
    // error.
    if (rename(source.c_str(), target) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

BOOL DeleteFileW(LPCWSTR path)
{
    const char* mapped = UnixFileName(path);
    if (!mapped)
        return 0;
    // unlink removes the name only; a file still open elsewhere keeps its data until it is closed.
    if (unlink(mapped) != 0) {
        file_errno2LastError();
        return 0;
    }
    return 1;
}

HANDLE CreateNamedPipeW(LPCWSTR name, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, LPSECURITY_ATTRIBUTES)
{
    bool isPipeName = false;
    const char* path = UnixFileName(name, &isPipeName);
    if (!path)
        return INVALID_HANDLE_VALUE;
    // Only names that UnixFileName marks as pipe names are accepted. Any other name is refused as
    // invalid.
    if (!isPipeName) {
        SetLastError(file_errors::kInvalidName);
        return INVALID_HANDLE_VALUE;
    }
    const std::string fifoPath(path);
    if (!EnsureNamedPipeDirectory())
        return INVALID_HANDLE_VALUE;
    if (!EnsureHandleTable()) {
        SetLastError(file_errors::kInvalidHandle);
        return INVALID_HANDLE_VALUE;
    }
    WFifo* fifo = new (std::nothrow) WFifo(fifoPath.c_str());
    if (!fifo) {
        SetLastError(file_errors::kNotEnoughMemory);
        return INVALID_HANDLE_VALUE;
    }
    if (!fifo->create()) {
        DiscardKeepingError(fifo);
        return INVALID_HANDLE_VALUE;
    }
    CancelGuard noCancel;
    return HandleForNewObject(fifo);
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED)
{
    // getWFifo returns the pipe with a reference, and each function here releases that reference
    // before returning.
    WFifo* fifo = getWFifo(pipe);
    if (!fifo)
        return 0;
    const BOOL result = fifo->open();
    // The errno left by open is kept across release.
    const int saved = errno;
    fifo->release();
    errno = saved;
    return result;
}

BOOL DisconnectNamedPipe(HANDLE pipe)
{
    WFifo* fifo = getWFifo(pipe);
    if (!fifo)
        return 0;
    // Once the handle is a pipe, disconnect always reports success.
    fifo->disconnect();
    fifo->release();
    return 1;
}

BOOL PeekNamedPipe(HANDLE pipe, LPVOID, DWORD, LPDWORD bytesRead, LPDWORD totalAvailable, LPDWORD bytesLeftThisMessage)
{
    if (bytesRead)
        *bytesRead = 0;
    if (totalAvailable)
        *totalAvailable = 0;
    if (bytesLeftThisMessage)
        *bytesLeftThisMessage = 0;
    WFifo* fifo = getWFifo(pipe);
    if (!fifo)
        return 0;
    // Only whether data is waiting is known, not how much. totalAvailable reports 1 when any data
    // is there, and bytesRead stays 0 because nothing is copied.
    const BOOL available = fifo->isDataAvailable();
    fifo->release();
    if (available && totalAvailable)
        *totalAvailable = 1;
    return available;
}
