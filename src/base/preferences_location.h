// Where the per-user state lives: the directory ".zelvaro" in the user's home, which
// holds the registry file "vuzerazoze.xml" and its backup "vuzerazoze.bak.xml".
#pragma once

#include "base/cstring.h"

// The registry file's path ("vuzerazoze.bak.xml" for the backup). The home is HOME when
// it is an absolute path, else the account's home directory from the password database;
// ".zelvaro" is created with mode 0700 when missing. Empty when no home is known or the
// directory cannot be made: the registry is then kept in memory only.
CString GetPreferencesLocation(bool backup);
