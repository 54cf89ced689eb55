/*
 * Holds the Win32 error texts as per-language tables of code/text rows and looks a code up in
 * them. Each table and the language list are arrays closed by a null sentinel rather than carrying
 * a length. GetWinErrorMessage picks a table by language id, falling back to the first language,
 * counts the table's rows up to the sentinel and binary-searches them. Rows must stay in ascending
 * unsigned order of code, or the search can miss codes that are present; a second row with an
 * existing code would never be returned. All of it is constant static data, so concurrent lookups
 * share no mutable state.
 */
#include "platform/errors/error_table.h"

namespace {

// US English; ascending by code as unsigned numbers, for the binary search.
const ErrorTextRow kUsEnglish[] = {
    {0, L"The operation completed successfully."},
    {1, L"Incorrect function."},
    {2, L"The system cannot find the file specified."},
    {3, L"The system cannot find the path specified."},
    {4, L"The system cannot open the file."},
    {5, L"Access is denied."},
    {6, L"The handle is invalid."},
    {8, L"Not enough storage is available to process this command."},
    {11, L"An attempt was made to load a program with an incorrect format."},
    {12, L"The access code is invalid."},
    {13, L"The data is invalid."},
    {14, L"Not enough storage is available to complete this operation."},
    {17, L"The system cannot move the file to a different disk drive."},
    {22, L"The device does not recognize the command."},
    {23, L"Data error (cyclic redundancy check)."},
    {24, L"The program issued a command but the command length is incorrect."},
    {25, L"The drive cannot locate a specific area or track on the disk."},
    {32, L"The process cannot access the file because it is being used by another process."},
    {33, L"The process cannot access the file because another process has locked a portion of the file."},
    {38, L"Reached the end of the file."},
    {39, L"The disk is full."},
    {80, L"The file exists."},
    {82, L"The directory or file cannot be created."},
    {86, L"The specified network password is not correct."},
    {87, L"The parameter is incorrect."},
    {111, L"The file name is too long."},
    {120, L"This function is not supported on this system."},
    {122, L"The data area passed to a system call is too small."},
    {123, L"The filename, directory name, or volume label syntax is incorrect."},
    {145, L"The directory is not empty."},
    {160, L"One or more arguments are not correct."},
    {161, L"The specified path is invalid."},
    {183, L"Cannot create a file when that file already exists."},
    {206, L"The filename or extension is too long."},
    {234, L"More data is available."},
    {258, L"The wait operation timed out."},
    {259, L"No more data is available."},
    {267, L"The directory name is invalid."},
    {288, L"Attempt to release mutex not owned by caller."},
    {535, L"There is a process on other end of the pipe."},
    {997, L"Overlapped I/O operation is in progress."},
    {1006, L"The volume for a file has been externally altered so that the opened file is no longer valid."},
    {1018, L"Illegal operation attempted on a registry key that has been marked for deletion."},
    {1020, L"Cannot create a symbolic link in a registry key that already has subkeys or values."},
    {1067, L"The process terminated unexpectedly."},
    {1117, L"The request could not be performed because of an I/O device error."},
    {1168, L"Element not found."},
    {1223, L"The operation was canceled by the user."},
    {1225, L"The remote system refused the network connection."},
    {1235, L"The request was aborted."},
    {1236, L"The network connection was aborted by the local system."},
    {1241, L"The network address could not be used for the operation requested."},
    {1244, L"The operation being requested was not performed because the user has not been authenticated."},
    {1311, L"There are currently no logon servers available to service the logon request."},
    {1326, L"Logon failure: unknown user name or bad password."},
    {1327, L"Logon failure: user account restriction.  Possible reasons are blank passwords not allowed, logon hour "
           L"restrictions, or a policy restriction has been enforced."},
    {1330, L"Logon failure: the specified account password has expired."},
    {1332, L"No mapping between account names and security IDs was done."},
    {1337, L"The security ID structure is invalid."},
    {1359, L"An internal error occurred."},
    {1363, L"Cannot start a new logon session with an ID that is already in use."},
    {1364, L"A specified authentication package is unknown."},
    {1392, L"The file or directory is corrupted and unreadable."},
    {1444, L"Invalid thread identifier."},
    {1450, L"Insufficient system resources exist to complete the requested service."},
    {1627, L"Function failed during execution."},
    {1630, L"Data of this type is not supported."},
    {1804, L"The specified datatype is invalid."},
    {1816, L"Not enough quota is available to process this command."},
    {1907, L"The user's password must be changed before logging on the first time."},
    {1931, L"The context has expired and can no longer be used."},
    {4320, L"The operator or administrator has refused the request."},
    {5023, L"The group or resource is not in the correct state to perform the requested operation."},
    {10004, L"A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10009, L"The file handle supplied is not valid."},
    {10013, L"An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10014, L"The system detected an invalid pointer address in attempting to use a pointer argument in a call."},
    {10022, L"An invalid argument was supplied."},
    {10024, L"Too many open sockets."},
    {10035, L"A non-blocking socket operation could not be completed immediately."},
    {10036, L"A blocking operation is currently executing."},
    {10037, L"An operation was attempted on a non-blocking socket that already had an operation in progress."},
    {10038, L"An operation was attempted on something that is not a socket."},
    {10039, L"A required address was omitted from an operation on a socket."},
    {10040, L"A message sent on a datagram socket was larger than the internal message buffer or some other network "
            L"limit, or the buffer used to receive a datagram into was smaller than the datagram itself."},
    {10041, L"A protocol was specified in the socket function call that does not support the semantics of the socket "
            L"type requested."},
    {10042, L"An unknown, invalid, or unsupported option or level was specified in a getsockopt or setsockopt call."},
    {10043, L"The requested protocol has not been configured into the system, or no implementation for it exists."},
    {10044, L"The support for the specified socket type does not exist in this address family."},
    {10045, L"The attempted operation is not supported for the type of object referenced."},
    {10046, L"The protocol family has not been configured into the system or no implementation for it exists."},
    {10047, L"An address incompatible with the requested protocol was used."},
    {10048, L"Only one usage of each socket address (protocol/network address/port) is normally permitted."},
    {10049, L"The requested address is not valid in its context."},
    {10050, L"A socket operation encountered a dead network."},
    {10051, L"A socket operation was attempted to an unreachable network."},
    {10052, L"The connection has been broken due to keep-alive activity detecting a failure while the operation was "
            L"in progress."},
    {10053, L"An established connection was aborted by the software in your host machine."},
    {10054, L"An existing connection was forcibly closed by the remote host."},
    {10055, L"An operation on a socket could not be performed because the system lacked sufficient buffer space or "
            L"because a queue was full."},
    {10056, L"A connect request was made on an already connected socket."},
    {10057, L"A request to send or receive data was disallowed because the socket is not connected and (when sending "
            L"on a datagram socket using a sendto call) no address was supplied."},
    {10058, L"A request to send or receive data was disallowed because the socket had already been shut down in that "
            L"direction with a previous shutdown call."},
    {10059, L"Too many references to some kernel object."},
    {10060, L"A connection attempt failed because the connected party did not properly respond after a period of "
            L"time, or established connection failed because connected host has failed to respond."},
    {10061, L"No connection could be made because the target machine actively refused it."},
    {10062, L"Cannot translate name."},
    {10063, L"Name component or name was too long."},
    {10064, L"A socket operation failed because the destination host was down."},
    {10065, L"A socket operation was attempted to an unreachable host."},
    {10066, L"Cannot remove a directory that is not empty."},
    {10067, L"A Windows Sockets implementation may have a limit on the number of applications that may use it "
            L"simultaneously."},
    {10068, L"Ran out of quota."},
    {10069, L"Ran out of disk quota."},
    {10070, L"File handle reference is no longer available."},
    {10071, L"Item is not available locally."},
    {11001, L"No such host is known."},
    {11002, L"This is usually a temporary error during hostname resolution and means that the local server did not "
            L"receive a response from an authoritative server."},
    {11003, L"A non-recoverable error occurred during a database lookup."},
    {11004, L"The requested name is valid, but no data of the requested type was found."},
    {0x800300FE, L"That function is not implemented."},
    {0x8004D01C, L"A connection with the transaction manager was lost."},
    {0x80070005, L"General access denied error"},
    {0x80080011, L"The requested allocation size was too large"},
    {0x80093019, L"OSS ASN.1 Error: Function not implemented."},
    {0x80094001, L"The request subject name is invalid or too long."},
    {0, nullptr},
};

}  // namespace

// Its first entry doubles as the fallback for unknown ids, so a new language goes after it unless
// it is meant to become the default. The {0, nullptr} entry must stay last, because the scan stops
// at the first null table.
const ErrorLanguage kErrorLanguages[] = {
    {1033, kUsEnglish},
    {0, nullptr},
};

// For langId 1033 and code 87, the scan selects kUsEnglish, the search narrows to the row for 87
// and its text is returned. For code 7, which has no row, the lower bound lands on the row for 8,
// the equality test fails and the result is null. A returned text points into static data that
// needs no freeing.
const wchar_t* GetWinErrorMessage(WORD langId, DWORD code)
{
    // Preset to the first language so that any id other than 1033 still yields the US English text
    // instead of nothing.
    const ErrorTextRow* table = kErrorLanguages[0].table;
    // The loop condition tests the table pointer, so the walk ends on the sentinel without ever
    // comparing its langId of 0.
    for (const ErrorLanguage* language = kErrorLanguages; language->table; ++language) {
        if (language->langId == langId) {
            table = language->table;
            break;
        }
    }
    // Counted on every call because the table stores no length. The end is recognised by a null
    // text, not by code 0, since the first real row uses code 0.
    size_t rows = 0;
    while (table[rows].text)
        ++rows;
    // Half-open range [low, high) of candidate rows. After the loop, low is the first row whose
    // code is not less than the search code, or rows when every code is smaller.
    size_t low = 0;
    size_t high = rows;
    while (low < high) {
        // Taking low plus half the distance keeps middle inside [low, high) and avoids forming low
        // + high.
        const size_t middle = low + (high - low) / 2;
        // Comparing as DWORD keeps high-bit codes such as 0x80070005 after 11004. Compared as
        // signed int they would sort first and break the order the search relies on.
        if (table[middle].code < code)
            low = middle + 1;
        else
            high = middle;
    }
    // low == rows means the code is above every row. Otherwise the row at low is only a candidate,
    // so the equality check turns the lower bound into an exact match; a missing code gives null.
    return low < rows && table[low].code == code ? table[low].text : nullptr;
}
