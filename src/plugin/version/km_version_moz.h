// KMVersionMoz: the instance of the version type. It opens no connection and draws
// nothing; its scriptable object lets the page ask whether the installed plug-in is
// older than the version the page requires (properties "updateNeeded",
// "browserRestartRequired", "reqVersion" and the method "dummy").
// Browser's main thread.
#pragma once

#include "base/cstring.h"
#include "plugin/gen_moz_plugin.h"
#include "plugin/version/km_version_data.h"

class KMVersionMoz : public GenMozPlugin {
public:
    KMVersionMoz();
    // Detaches the scriptable object (a reference the page still holds answers false
    // from then on) and gives up the instance's reference.
    ~KMVersionMoz() override;

    // NPPVpluginScriptableNPObject: the object with a reference for the caller; other
    // variables as the base answers them.
    NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) override;
    // The base's Init, every embed parameter through KMVersionData::set (in ascending
    // order of the lowered names), the scriptable object, then updateNeeded false.
    void Init(NPP instance, uint16 mode, int16 argc, char** argn, char** argv) override;

    KMVersionData& GetVersionData() { return m_versionData; }
    NPObject* GetScriptableObject() const { return m_pScriptableObject; }

private:
    friend class KMVersionData;

    NPObject* m_pScriptableObject = nullptr;
    KMVersionData m_versionData;
    bool m_bUpdateNeeded = false;
    CString m_strReqVersion;
};
