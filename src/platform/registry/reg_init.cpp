// Start-up and shut-down of the registry.
#include <cwchar>

#include "platform/registry/reg_dumper.h"
#include "platform/registry/reg_loader.h"
#include "platform/registry/reg_tree.h"
#include "platform/registry/registry.h"
#include "platform/system/winlog.h"

namespace {

const wchar_t kInitLogModule[] = L"RegInit";

struct Predefined {
    const wchar_t* name;
    HKEY* handle;
};

const Predefined kPredefined[] = {
    {L"HKEY_CLASSES_ROOT", &HKEY_CLASSES_ROOT}, {L"HKEY_CURRENT_USER", &HKEY_CURRENT_USER},
    {L"HKEY_LOCAL_MACHINE", &HKEY_LOCAL_MACHINE}, {L"HKEY_USERS", &HKEY_USERS},
    {L"HKEY_CURRENT_CONFIG", &HKEY_CURRENT_CONFIG},
};

}  // namespace

// Takes its early return when the handle list already exists, so a second call changes nothing.
// Otherwise it loads the tree, or starts with an empty one. It then creates the handle list, the
// root handle and the writer, and finally the five top-level keys.
void registry_staticInit(const wchar_t* mainPath, const wchar_t* backupPath)
{
    if (gp_regHandles)
        return;  // already running
    // Both paths must be given and non-empty. Without them no file is read and no writer is made.
    bool persistent = mainPath && *mainPath && backupPath && *backupPath;
    RegKey* root = nullptr;
    bool mainUnloadable = false;
    bool backupUnloadable = false;
    // The loader also reports which of the two files exist but failed to load, so the writer can
    // move them out of the way.
    if (persistent) {
        RegLoader loader(mainPath, backupPath);
        root = loader.load();
        mainUnloadable = loader.mainUnloadable();
        backupUnloadable = loader.backupUnloadable();
    } else {
        winlog(WINLOG_ERROR, kInitLogModule, L"No registry file: the registry is kept in memory only");
    }
    // The root is still null here in two cases: both files failed to load, or the registry runs in
    // memory only.
    if (!root) {
        root = new RegKey(L"/");
        winlog(WINLOG_ERROR, kInitLogModule, L"Starting with empty config");
    }

    // The handle list doubles as the registry lock; the writer holds it while it builds the file's
    // text.
    gp_regHandles = new LinkedValueList<RegHandle*>(50, nullptr);
    gp_regRoot = root;
    g_hRegRoot = allocateRegHandle(root);

    if (persistent) {
        gp_regDumper = new RegDumper(mainPath, backupPath, gp_regHandles, root);
        // Set-asides are registered before start(), so they are in place before the thread's first
        // write.
        if (mainUnloadable)
            gp_regDumper->setAsideBeforeWrite(mainPath);
        if (backupUnloadable)
            gp_regDumper->setAsideBeforeWrite(backupPath);
        // When no thread can be started, the dumper is dropped and the registry simply stays in
        // memory.
        if (!gp_regDumper->start()) {
            delete gp_regDumper;
            gp_regDumper = nullptr;
        }
    }

    // Opening each top-level key creates it under the root if it is missing and stores its handle
    // in the global.
    for (const Predefined& key : kPredefined) {
        if (RegCreateKeyExW(g_hRegRoot, key.name, 0, nullptr, 0, 0, nullptr, key.handle, nullptr) != ERROR_SUCCESS)
            *key.handle = nullptr;  // only a component over 260 characters could fail; none is
    }
}

// Returns stop's result: 1 when a writer thread was stopped, 0 when there was no writer.
int closeRegistry()
{
    if (!gp_regDumper)
        return 0;
    return gp_regDumper->stop();
}

void registry_staticFree()
{
    if (!gp_regHandles)
        return;
    // When stop() gave up waiting, the thread may still be reading the tree, so nothing is freed
    // and memory is left as it is.
    if (gp_regDumper && gp_regDumper->running())
        return;  // a writer still uses the tree
    {
        // Each handle is freed together with its monitor, after the monitor's event has been
        // signalled by close(). The whole tree goes last.
        LockableGuard lock(*gp_regHandles);
        for (int i = gp_regHandles->first(); i >= 0; i = gp_regHandles->next(i)) {
            RegHandle* handle = gp_regHandles->value(i);
            if (handle->monitor) {
                handle->monitor->close();
                delete handle->monitor;
            }
            delete handle;
        }
        delete gp_regRoot;  // deleted keys still held by handles are in the tree too
    }
    delete gp_regDumper;
    delete gp_regHandles;
    gp_regDumper = nullptr;
    gp_regHandles = nullptr;
    gp_regRoot = nullptr;
    g_hRegRoot = nullptr;
    // The top-level handles are cleared so that a later registry_staticInit starts from the
    // beginning.
    for (const Predefined& key : kPredefined)
        *key.handle = nullptr;
}
