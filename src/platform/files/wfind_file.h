// WFindFile: the kernel object behind a directory-search HANDLE. It reads its
// directory once, at set-up, and then hands out the matching entries in order.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/kernel_object.h"
#include "platform/files/win_directory.h"

class WFindFile : public WObject {
public:
    // Splits the pattern path into its directory (ending with a slash) and pattern.
    explicit WFindFile(const wchar_t* patternPath);

    int isFindFile() const override { return 1; }

    // Reads the directory and keeps the matching entries, sorted. False with errno set
    // when the directory cannot be read.
    bool init();
    // Entries kept (-1 before a successful init).
    int count() const { return m_nCount; }
    // Fills the record from the next entry: 1; 0 with 18 when none is left; 0 with the
    // mapped error when the entry has vanished since (it is used up).
    BOOL nextEntry(WIN32_FIND_DATAW* findData);

private:
    struct Entry {
        std::string name;     // as the directory holds it (UTF-8)
        std::wstring wideName;
    };

    std::wstring m_directory;
    std::wstring m_pattern;
    std::string m_directoryBytes;  // m_directory in UTF-8
    std::vector<Entry> m_entries;
    int m_nCount = -1;
    size_t m_nNext = 0;         // guarded by m_nextLock
    std::mutex m_nextLock;      // a leaf lock: nothing is taken while it is held
};
