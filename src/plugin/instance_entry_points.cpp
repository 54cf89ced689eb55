// The module's NPP_ functions: NPP_New builds the instance for the page's type, and every
// other call goes to the instance kept in the NPP's pdata. Without an instance (or its
// pdata) each answers its failure value and calls nothing.
#include <memory>

#include "plugin/gen_moz_plugin.h"
#include "plugin/instance_factory.h"
#include "plugin/module_exports.h"
#include "toolkit/log.h"

namespace {

// The object that NPP_New stored; null for a null NPP, and after NPP_Destroy or a failed NPP_New
// has cleared pdata.
GenMozPlugin* InstanceOf(NPP instance)
{
    return instance ? static_cast<GenMozPlugin*>(instance->pdata) : nullptr;
}

// Runs a call on the instance; failure when there is none or when the call throws.
template <typename Result, typename Call>
Result Forward(NPP instance, Result failure, Call call)
{
    GenMozPlugin* plugin = InstanceOf(instance);
    if (!plugin)
        return failure;
    // No exception may cross into the browser; a call that throws reports the same value as a
    // missing instance.
    try {
        return call(plugin);
    } catch (...) {
        return failure;
    }
}

// A variable of the interface's, or any other 32-bit value a careless browser passed
// (refused with a log line, never handed on).
bool IsInterfaceVariable(int32 variable, const char* call)
{
    // Values from 0 up to, but not including, kNpVariableLimit pass; -1, or the limit itself, is
    // logged and refused.
    if (variable >= 0 && variable < kNpVariableLimit)
        return true;
    TK_LOG_STATIC("%s: variable %d is none of the interface's: refused\n", call, static_cast<int>(variable));
    return false;
}

template <typename Call>
void ForwardVoid(NPP instance, Call call)
{
    GenMozPlugin* plugin = InstanceOf(instance);
    if (!plugin)
        return;
    // As in Forward, a throw is swallowed; a void call has no value with which to report it.
    try {
        call(plugin);
    } catch (...) {
    }
}

}  // namespace

NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc, char* argn[], char* argv[],
                NPSavedData*)
{
    try {
        TK_TRACE_STATIC();
        // A null NPP gives the instance nowhere to be kept.
        if (!instance)
            return NPERR_INVALID_INSTANCE_ERROR;
        // The unique_ptr owns the instance until Init returns, so a throw in Init deletes it.
        std::unique_ptr<GenMozPlugin> plugin(CreatePluginInstance(pluginType));
        if (!plugin)
            return NPERR_INVALID_PLUGIN_ERROR;
        try {
            plugin->Init(instance, mode, argc, argn, argv);
        } catch (...) {
            // The unique_ptr frees the object while unwinding, so pdata must not keep its address.
            instance->pdata = nullptr;  // Init may have stored it already
            throw;
        }
        // From here the NPP's pdata holds the instance, and only NPP_Destroy deletes it.
        instance->pdata = plugin.release();
        return NPERR_NO_ERROR;
    } catch (...) {
        // Gives NPERR_OUT_OF_MEMORY_ERROR for the out-of-memory exceptions and NPERR_GENERIC_ERROR
        // for any other.
        return InstanceCreationError();
    }
}

NPError NPP_Destroy(NPP instance, NPSavedData**)
{
    try {
        TK_TRACE_STATIC();
        GenMozPlugin* plugin = InstanceOf(instance);
        if (!plugin)
            return NPERR_INVALID_INSTANCE_ERROR;
        // The virtual destructor runs the derived class's cleanup, then the base's.
        delete plugin;
        instance->pdata = nullptr;  // a later call finds no instance
        return NPERR_NO_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}

NPError NPP_SetWindow(NPP instance, NPWindow* window)
{
    // Without an instance, the NPError calls answer NPERR_INVALID_INSTANCE_ERROR and the int32 and
    // int16 calls answer 0.
    return Forward(instance, NPERR_INVALID_INSTANCE_ERROR,
                   [&](GenMozPlugin* plugin) { return plugin->NPP_SetWindow(instance, window); });
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16* stype)
{
    return Forward(instance, NPERR_INVALID_INSTANCE_ERROR, [&](GenMozPlugin* plugin) {
        return plugin->NPP_NewStream(instance, type, stream, seekable, stype);
    });
}

NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason)
{
    return Forward(instance, NPERR_INVALID_INSTANCE_ERROR,
                   [&](GenMozPlugin* plugin) { return plugin->NPP_DestroyStream(instance, stream, reason); });
}

int32 NPP_WriteReady(NPP instance, NPStream* stream)
{
    return Forward(instance, int32{0}, [&](GenMozPlugin* plugin) { return plugin->NPP_WriteReady(instance, stream); });
}

int32 NPP_Write(NPP instance, NPStream* stream, int32 offset, int32 len, void* buffer)
{
    return Forward(instance, int32{0},
                   [&](GenMozPlugin* plugin) { return plugin->NPP_Write(instance, stream, offset, len, buffer); });
}

void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname)
{
    ForwardVoid(instance, [&](GenMozPlugin* plugin) { plugin->NPP_StreamAsFile(instance, stream, fname); });
}

void NPP_Print(NPP instance, NPPrint* platformPrint)
{
    ForwardVoid(instance, [&](GenMozPlugin* plugin) { plugin->NPP_Print(instance, platformPrint); });
}

int16 NPP_HandleEvent(NPP instance, void* event)
{
    return Forward(instance, int16{0}, [&](GenMozPlugin* plugin) { return plugin->NPP_HandleEvent(instance, event); });
}

void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData)
{
    ForwardVoid(instance, [&](GenMozPlugin* plugin) { plugin->NPP_URLNotify(instance, url, reason, notifyData); });
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value)
{
    return Forward(instance, NPERR_INVALID_INSTANCE_ERROR, [&](GenMozPlugin* plugin) {
        // A missing instance is reported before the variable is checked; an out-of-range variable
        // gets NPERR_GENERIC_ERROR and never reaches the instance.
        return IsInterfaceVariable(variable, "NPP_GetValue") ? plugin->NPP_GetValue(instance, variable, value)
                                                             : NPERR_GENERIC_ERROR;
    });
}

NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value)
{
    return Forward(instance, NPERR_INVALID_INSTANCE_ERROR, [&](GenMozPlugin* plugin) {
        // NPNVariable values are held to the same limit as NPPVariable ones.
        return IsInterfaceVariable(variable, "NPP_SetValue") ? plugin->NPP_SetValue(instance, variable, value)
                                                             : NPERR_GENERIC_ERROR;
    });
}
