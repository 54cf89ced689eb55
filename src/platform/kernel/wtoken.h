// Security tokens: a POSIX account described as Win32 security identifiers. Every
// emulated thread holds one, by default the token of the process's effective user.
#pragma once

#include <sys/types.h>

#include "platform/kernel/kernel_object.h"
#include "platform/kernel/linked_value_list.h"
#include "platform/system/win_types.h"

struct passwd;

#define SID_TYPE_USER 1u
#define SID_TYPE_GROUP 2u
#define SID_TYPE_NONE 7u

// {type, id}: a user (POSIX uid), a group (POSIX gid) or none ({7, -1}).
struct SID {
    DWORD type;
    DWORD id;
};

// Never signalled, never behind a handle; shared read-only once built.
class WToken : public WObject {
public:
    explicit WToken(unsigned uid);
    // The account of that user name (looked up by its UTF-8 form).
    explicit WToken(const wchar_t* name);
    ~WToken() override;
    int isToken() const override { return 1; }

    const wchar_t* userName() const { return m_pszUserName; }
    SID userSid() const { return m_userSid; }
    SID groupSid() const { return m_groupSid; }
    const wchar_t* fullName() const { return m_pszFullName; }
    const wchar_t* homeDirectory() const { return m_pszHome; }
    const wchar_t* shell() const { return m_pszShell; }
    // Primary group first, then every further group the account belongs to.
    const LinkedValueList<SID>& groups() const { return *m_pGroups; }

private:
    // Fills the token from the account entry; a null entry gives an unknown user.
    void init(const passwd* entry);

    wchar_t* m_pszUserName = nullptr;
    SID m_userSid{SID_TYPE_NONE, 0xFFFFFFFFu};
    SID m_groupSid{SID_TYPE_NONE, 0xFFFFFFFFu};
    wchar_t* m_pszFullName = nullptr;
    wchar_t* m_pszHome = nullptr;
    wchar_t* m_pszShell = nullptr;
    LinkedValueList<SID>* m_pGroups = nullptr;
};

// The token of the effective user, made once (safely under concurrent first calls)
// and kept for the life of the process.
WToken* getProcessWToken();
// Start-up hook of the token code; nothing to do.
void auth_staticInit();
