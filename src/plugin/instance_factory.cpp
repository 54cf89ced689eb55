/*
 * Maps a MIME type to a new instance of the matching derived class, and turns the exception that
 * stopped an instance's creation into a plug-in interface error.
 */
#include "plugin/instance_factory.h"

#include <cstring>
#include <new>

#include "base/atl_exception.h"
#include "plugin/gen_moz_plugin.h"
#include "plugin/module_identity.h"
#include "plugin/remote_control/km_remote_control_moz.h"
#include "plugin/version/km_version_moz.h"

GenMozPlugin* CreatePluginInstance(const char* mimeType)
{
    if (!mimeType)
        return nullptr;
    if (std::strcmp(mimeType, kRemoteControlMimeType) == 0)
        return new KMRemoteControlMoz();
    if (std::strcmp(mimeType, kVersionMimeType) == 0)
        return new KMVersionMoz();
    return nullptr;
}

NPError InstanceCreationError()
{
    try {
        // Rethrows the exception being handled so that the catch clauses below can sort it by
        // type; outside a catch block this calls std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    } catch (const ATL::CAtlException& error) {
        return error.m_hr == E_OUTOFMEMORY ? NPERR_OUT_OF_MEMORY_ERROR : NPERR_GENERIC_ERROR;
    } catch (...) {
        return NPERR_GENERIC_ERROR;
    }
}
