// The test browser's own reading of the plug-in interface (x86-64 Linux), kept apart from
// the plug-in's declarations on purpose: the browser builds its table and reads the
// plug-in's from this one, so a slip in either reading shows as a failing test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tb {

using Error = int16_t;
using Bool8 = uint8_t;
using Identifier = void*;

// These values are part of the interface the plug-in shares, so each must keep its number;
// kNoError is the only success value.
enum : Error { kNoError = 0, kGenericError = 1, kInvalidInstance = 2, kInvalidFuncTable = 3 };

// Variables the plug-in asks of the browser, and the ones the browser asks of it.
enum BrowserVariable : int32_t {
    // The numbers are not consecutive because each is the interface's own value; they travel as a
    // 32-bit argument to the getValue and setValue entries of the two tables below.
    kVarXDisplay = 1,
    kVarToolkit = 0x1000000D,
    kVarSupportsXEmbed = 14,
    kVarWindowObject = 15,
    kVarPluginElement = 16,
};
enum PluginVariable : int32_t {
    kPluginName = 1,
    kPluginDescription = 2,
    kPluginNeedsXEmbed = 14,
    kPluginScriptableObject = 15,
};

struct Instance {
    void* pluginData;
    void* browserData;
};

struct ClipRect {
    // Four 16-bit edges make 8 bytes, which fill Window from offset 24 up to platformInfo at 32.
    uint16_t top, left, bottom, right;
};

// An 8-byte pointer, four 32-bit fields and the 8-byte clip end at 32, so platformInfo lies at 32
// and type at 40; padding brings the size to 48, as the first static_assert checks.
struct Window {
    void* window;
    int32_t x, y;
    uint32_t width, height;
    ClipRect clip;
    void* platformInfo;
    int32_t type;  // 1: a window, 2: a drawable
};

struct Object;
struct Class;

// The enumerators take 0 to 6 in this order and those numbers are what crosses the interface, so
// the order must not change.
enum VariantType : int32_t { kVoid, kNull, kBool, kInt32, kDouble, kString, kObject };

struct Utf8Text {
    const char* bytes;
    uint32_t length;
};

// The 4-byte type is followed by the union at offset 8, aligned for the double and the pointers;
// Utf8Text, its largest member at 16 bytes, makes the whole 24.
struct Variant {
    VariantType type;
    union {
        bool boolean;
        int32_t integer;
        double number;
        Utf8Text text;
        Object* object;
    };
};

// The 32-bit version is padded to 8 bytes and ten function pointers follow: 8 + 10 × 8 = 88, the
// size the static_assert expects.
struct Class {
    uint32_t version;
    Object* (*allocate)(Instance*, Class*);
    void (*deallocate)(Object*);
    void (*invalidate)(Object*);
    bool (*hasMethod)(Object*, Identifier);
    bool (*invoke)(Object*, Identifier, const Variant*, uint32_t, Variant*);
    bool (*invokeDefault)(Object*, const Variant*, uint32_t, Variant*);
    bool (*hasProperty)(Object*, Identifier);
    bool (*getProperty)(Object*, Identifier, Variant*);
    bool (*setProperty)(Object*, Identifier, const Variant*);
    bool (*removeProperty)(Object*, Identifier);
};

// A class pointer and a 32-bit count, padded to 16 bytes.
struct Object {
    Class* objectClass;
    uint32_t references;
};

// What the plug-in fills in.
struct PluginFuncs {
    // The two 16-bit fields take 4 bytes, padded to 8; fourteen pointers follow, so setValue ends
    // at 8 + 14 × 8 = 120. The entries typed void* are never called through this reading and only
    // hold their places.
    uint16_t size, version;
    Error (*create)(char*, Instance*, uint16_t, int16_t, char**, char**, void*);
    Error (*destroy)(Instance*, void**);
    Error (*setWindow)(Instance*, Window*);
    void* newStream;
    void* destroyStream;
    void* streamAsFile;
    void* writeReady;
    void* write;
    void* print;
    int16_t (*handleEvent)(Instance*, void*);
    void* urlNotify;
    void* javaClass;
    Error (*getValue)(Instance*, PluginVariable, void*);
    Error (*setValue)(Instance*, BrowserVariable, void*);
};

// What the browser offers, in the interface's order, up to setexception.
struct BrowserFuncs {
    // getValue is the seventeenth pointer after the 8-byte header, at 8 + 16 × 8 = 136;
    // releaseVariantValue is the thirty-ninth and ends at 8 + 39 × 8 = 320, with setException
    // placed after it.
    uint16_t size, version;
    Error (*getUrl)(Instance*, const char* url, const char* target);
    Error (*postUrl)(Instance*, const char*, const char*, uint32_t, const char*, Bool8);
    Error (*requestRead)(void* stream, void* ranges);
    Error (*newStream)(Instance*, char* type, const char* target, void** stream);
    int32_t (*write)(Instance*, void* stream, int32_t length, void* buffer);
    Error (*destroyStream)(Instance*, void* stream, int16_t reason);
    void (*status)(Instance*, const char* message);
    const char* (*userAgent)(Instance*);
    void* (*memAlloc)(uint32_t size);
    void (*memFree)(void* block);
    uint32_t (*memFlush)(uint32_t size);
    void (*reloadPlugins)(Bool8 reloadPages);
    void* (*getJavaEnv)();
    void* (*getJavaPeer)(Instance*);
    Error (*getUrlNotify)(Instance*, const char*, const char*, void*);
    Error (*postUrlNotify)(Instance*, const char*, const char*, uint32_t, const char*, Bool8, void*);
    Error (*getValue)(Instance*, BrowserVariable, void* answer);
    Error (*setValue)(Instance*, PluginVariable, void* value);
    void (*invalidateRect)(Instance*, ClipRect*);
    void (*invalidateRegion)(Instance*, void*);
    void (*forceRedraw)(Instance*);
    Identifier (*getStringIdentifier)(const char* name);
    void (*getStringIdentifiers)(const char** names, int32_t count, Identifier* identifiers);
    Identifier (*getIntIdentifier)(int32_t value);
    bool (*identifierIsString)(Identifier);
    char* (*utf8FromIdentifier)(Identifier);
    int32_t (*intFromIdentifier)(Identifier);
    Object* (*createObject)(Instance*, Class*);
    Object* (*retainObject)(Object*);
    void (*releaseObject)(Object*);
    bool (*invoke)(Instance*, Object*, Identifier, const Variant*, uint32_t, Variant*);
    bool (*invokeDefault)(Instance*, Object*, const Variant*, uint32_t, Variant*);
    bool (*evaluate)(Instance*, Object*, Utf8Text* script, Variant* result);
    bool (*getProperty)(Instance*, Object*, Identifier, Variant*);
    bool (*setProperty)(Instance*, Object*, Identifier, const Variant*);
    bool (*removeProperty)(Instance*, Object*, Identifier);
    bool (*hasProperty)(Instance*, Object*, Identifier);
    bool (*hasMethod)(Instance*, Object*, Identifier);
    void (*releaseVariantValue)(Variant*);
    void (*setException)(Object*, const char*);
};

// The same sizes and places as the plug-in's reading, found independently.
static_assert(sizeof(Window) == 48 && offsetof(Window, platformInfo) == 32);
static_assert(sizeof(Variant) == 24 && offsetof(Variant, text) == 8);
static_assert(sizeof(Utf8Text) == 16 && sizeof(Object) == 16 && sizeof(Class) == 88);
static_assert(offsetof(PluginFuncs, setValue) + sizeof(void*) == 120);
static_assert(offsetof(BrowserFuncs, getValue) == 136);
static_assert(offsetof(BrowserFuncs, releaseVariantValue) + sizeof(void*) == 320);

}  // namespace tb
