// The computer-name queries, answered from the host name.
#pragma once

#include <cstddef>

#include "platform/system/win_types.h"

typedef enum _COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS = 0,
    ComputerNameDnsHostname = 1,
    ComputerNameDnsDomain = 2,
    ComputerNameDnsFullyQualified = 3,
    ComputerNamePhysicalNetBIOS = 4,
    ComputerNamePhysicalDnsHostname = 5,
    ComputerNamePhysicalDnsDomain = 6,
    ComputerNamePhysicalDnsFullyQualified = 7,
} COMPUTER_NAME_FORMAT;

// Formats 0, 1, 4, 5: the host name up to its first dot; 2, 6: what follows the first
// dot (empty when none); 3, 7: the whole host name; others: error 87.
// *size is in characters. A null buffer or size, or *size 0: error 87. Otherwise the
// text is copied, cut to *size - 1 characters and terminated; *size becomes the whole
// text's length; when it did not fit with its terminator: error 234 and 0.
BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, LPSTR buffer, LPDWORD size);
BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size);
// Format 3.
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);

// The part of a host name that a format selects; false for an unknown format.
bool SelectComputerNamePart(const char* hostName, int format, const char** start, size_t* length);
// GetComputerNameExA/W over a given host name instead of the system's.
BOOL ComputerNameFromHostA(const char* hostName, int format, LPSTR buffer, LPDWORD size);
BOOL ComputerNameFromHostW(const char* hostName, int format, LPWSTR buffer, LPDWORD size);
