// The functions the library exports to the browser, under their plug-in interface names
// (the linker's version script, kmctrl.map, exports these 18 and nothing else). The
// browser calls all of them on its main thread; none lets an exception out.
#pragma once

#include "plugin/npapi/npapi_tables.h"

#define KM_NP_EXPORT extern "C" __attribute__((visibility("default")))

KM_NP_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
KM_NP_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browserFuncs, NPPluginFuncs* pluginFuncs);
KM_NP_EXPORT NPError NP_Shutdown();
KM_NP_EXPORT const char* NP_GetMIMEDescription();
KM_NP_EXPORT NPError NP_GetValue(void* future, NPPVariable variable, void* value);

KM_NP_EXPORT NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc, char* argn[],
                             char* argv[], NPSavedData* saved);
KM_NP_EXPORT NPError NPP_Destroy(NPP instance, NPSavedData** save);
KM_NP_EXPORT NPError NPP_SetWindow(NPP instance, NPWindow* window);
KM_NP_EXPORT NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16* stype);
KM_NP_EXPORT NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
KM_NP_EXPORT int32 NPP_WriteReady(NPP instance, NPStream* stream);
KM_NP_EXPORT int32 NPP_Write(NPP instance, NPStream* stream, int32 offset, int32 len, void* buffer);
KM_NP_EXPORT void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
KM_NP_EXPORT void NPP_Print(NPP instance, NPPrint* platformPrint);
KM_NP_EXPORT int16 NPP_HandleEvent(NPP instance, void* event);
KM_NP_EXPORT void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);
KM_NP_EXPORT NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);
KM_NP_EXPORT NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);
