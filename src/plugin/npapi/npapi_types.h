// The Netscape plug-in interface as this plug-in uses it: the integer types, the
// constants, and the records shared with the browser, declared from the interface's
// public documentation. The layouts are those of the x86-64 Linux ABI; the asserts at the
// end pin every size and offset the plug-in relies on, so a slip fails the build.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;

typedef int16 NPError;
typedef int16 NPReason;
// One byte, as the browser's own; a browser that writes a wider bool into a buffer meant
// for it is read by its first byte (see NPN_GetValue).
typedef unsigned char NPBool;
typedef char NPUTF8;
typedef char* NPMIMEType;
typedef void* NPIdentifier;

// Error codes.
constexpr NPError NPERR_NO_ERROR = 0;
constexpr NPError NPERR_GENERIC_ERROR = 1;
constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;
constexpr NPError NPERR_INVALID_PARAM = 9;
constexpr NPError NPERR_INVALID_URL = 10;
constexpr NPError NPERR_FILE_NOT_FOUND = 11;
constexpr NPError NPERR_NO_DATA = 12;
constexpr NPError NPERR_STREAM_NOT_SEEKABLE = 13;

// Reasons a stream or URL request ended.
constexpr NPReason NPRES_DONE = 0;
constexpr NPReason NPRES_NETWORK_ERR = 1;
constexpr NPReason NPRES_USER_BREAK = 2;

// Instance modes of NPP_New.
constexpr uint16 NP_EMBED = 1;
constexpr uint16 NP_FULL = 2;

// Version of the interface this plug-in speaks: major 0, minor 14.
constexpr uint16 NP_VERSION_MAJOR = 0;
constexpr uint16 NP_VERSION_MINOR = 14;

// The bit the interface sets in variables whose value depends on the compiler's ABI.
constexpr int kNpAbiMask = 0x10000000;

// The variables of the two enumerations below are numbers under 2^29 (the ABI bit is the
// highest they use). Both have a fixed 32-bit type, the int the browser passes: a browser
// may pass any 32-bit value, and holding one that names no variable is then no fault of
// the plug-in's (its entry points answer such a value with the generic error).
constexpr int32 kNpVariableLimit = 1 << 29;

// What the browser asks of the plug-in (NPP_GetValue, NP_GetValue).
enum NPPVariable : int32 {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginWindowBool = 3,
    NPPVpluginTransparentBool = 4,
    NPPVjavaClass = 5,
    NPPVpluginWindowSize = 6,
    NPPVpluginTimerInterval = 7,
    NPPVpluginScriptableInstance = 10 | kNpAbiMask,
    NPPVpluginScriptableIID = 11,
    NPPVjavascriptPushCallerBool = 12,
    NPPVpluginKeepLibraryInMemory = 13,
    NPPVpluginNeedsXEmbed = 14,
    NPPVpluginScriptableNPObject = 15,
    NPPVformValue = 16,
};

// What the plug-in asks of the browser (NPN_GetValue), and what the browser tells it
// (NPP_SetValue).
enum NPNVariable : int32 {
    NPNVxDisplay = 1,
    NPNVxtAppContext = 2,
    NPNVnetscapeWindow = 3,
    NPNVjavascriptEnabledBool = 4,
    NPNVasdEnabledBool = 5,
    NPNVisOfflineBool = 6,
    NPNVserviceManager = 10 | kNpAbiMask,
    NPNVDOMElement = 11 | kNpAbiMask,
    NPNVDOMWindow = 12 | kNpAbiMask,
    NPNVToolkit = 13 | kNpAbiMask,
    NPNVSupportsXEmbedBool = 14,
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
    NPNVSupportsWindowless = 17,
    NPNVprivateModeBool = 18,
};

// NPNVToolkit's answers.
enum NPNToolkitType {
    NPNVGtk12 = 1,
    NPNVGtk2 = 2,
};

// One plug-in instance: pdata is the plug-in's, ndata the browser's.
struct NPP_t {
    void* pdata;
    void* ndata;
};
typedef NPP_t* NPP;

struct NPSavedData {
    int32 len;
    void* buf;
};

struct NPRect {
    uint16 top;
    uint16 left;
    uint16 bottom;
    uint16 right;
};

enum NPWindowType {
    NPWindowTypeWindow = 1,
    NPWindowTypeDrawable = 2,
};

// The plug-in's area: on X11 `window` carries the X window id of the browser's socket.
struct NPWindow {
    void* window;
    int32 x;
    int32 y;
    uint32 width;
    uint32 height;
    NPRect clipRect;
    void* ws_info;
    NPWindowType type;
};

struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32 end;
    uint32 lastmodified;
    void* notifyData;
    const char* headers;
};

// Printing is forwarded but never looked into.
struct NPPrint;

// ---- Scripting ----

struct NPObject;
struct NPClass;

// UTF-8 bytes and their count; not NUL-terminated.
struct NPString {
    const NPUTF8* UTF8Characters;
    uint32 UTF8Length;
};

enum NPVariantType {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6,
};

struct NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32 intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args, uint32 argCount,
                                    NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32 argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);

// Class version 1: up to removeProperty.
constexpr uint32 NP_CLASS_STRUCT_VERSION = 1;

struct NPClass {
    uint32 structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
};

// The header every scriptable object starts with; the browser keeps the count.
struct NPObject {
    NPClass* _class;
    uint32 referenceCount;
};

// ---- Layout checks (x86-64 Linux) ----
static_assert(sizeof(NPBool) == 1);
static_assert(sizeof(NPP_t) == 16);
static_assert(sizeof(NPRect) == 8);
static_assert(sizeof(NPWindow) == 48);
static_assert(offsetof(NPWindow, clipRect) == 24 && offsetof(NPWindow, ws_info) == 32 &&
              offsetof(NPWindow, type) == 40);
static_assert(sizeof(NPString) == 16);
static_assert(sizeof(NPVariant) == 24 && offsetof(NPVariant, value) == 8);
static_assert(sizeof(NPObject) == 16);
static_assert(sizeof(NPClass) == 88 && offsetof(NPClass, removeProperty) == 80);
static_assert(sizeof(NPStream) == 48);
