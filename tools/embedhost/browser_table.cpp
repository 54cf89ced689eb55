/*
 * Implements the browser side of the plug-in function table: the Browser constructor fills m_table
 * with the file-local functions below, and all of them share one State reached through S(). Every
 * entry logs one line through Enter, which also counts calls made off the thread that called
 * configure. Memory the browser hands out is tracked in a block-to-size map and objects in a set,
 * so MemFree, ReleaseObject and ReleaseVariantValue can refuse and log pointers the browser never
 * produced, while liveAllocations and liveObjects show what remains. Identifiers are interned
 * records kept for the process, and openInstance and closeInstance create and drop the page's
 * window object that GetValue and Evaluate serve.
 */
#include "browser_table.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "browser_log.h"
#include "browser_script.h"

namespace tb {

namespace {

struct State {
    BrowserAnswers answers;
    const Page* page = nullptr;
    pthread_t mainThread{};
    // Calls that arrived on a thread other than mainThread; they are still carried out.
    int offThread = 0;
    // Every block from MemAlloc, HeapCopy and Evaluate; erased when freed through MemFree or a
    // string variant release.
    std::unordered_map<void*, uint32_t> heap;  // block -> size
    // Objects from CreateObject and openInstance, used to refuse releases of pointers the browser
    // does not know.
    std::set<Object*> objects;
    std::function<void(const std::string&)> navigate;
    // Null when the page has no window object or it has been released, in which case GetValue and
    // Evaluate fail.
    Object* windowObject = nullptr;
    // Identifiers: one record each, for the life of the process (never counted as left).
    std::map<std::string, std::unique_ptr<std::string>> names;
    // Integer identifiers are interned the same way; the address of the stored value is the
    // identifier.
    std::map<int32_t, std::unique_ptr<int32_t>> numbers;
};

State& S()
{
    // Function-local static, created on first use by any entry.
    static State state;
    return state;
}

// The line every entry says, and the main-thread check.
void Enter(const char* name, const std::string& detail = std::string())
{
    // An off-thread call is logged and counted but still runs as normal.
    if (!pthread_equal(pthread_self(), S().mainThread)) {
        ++S().offThread;
        Say("NPN OFF-THREAD %s", name);
    }
    Say("NPN %s%s%s", name, detail.empty() ? "" : " ", detail.c_str());
}

std::string Pointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// ---- Memory ----

void* MemAlloc(uint32_t size)
{
    Enter("MemAlloc", std::to_string(size));
    // A zero-size request takes one byte so that a distinct block comes back, while the map
    // records the size asked for, 0.
    void* block = std::malloc(size ? size : 1);
    if (block)
        S().heap[block] = size;
    return block;
}

void MemFree(void* block)
{
    Enter("MemFree");
    if (!block)
        return;
    // Only blocks recorded in heap are freed; an unknown pointer, including one already freed, is
    // logged and left alone.
    if (S().heap.erase(block) == 0) {
        Say("NPN MemFree of a block the browser did not allocate %s", Pointer(block).c_str());
        return;
    }
    std::free(block);
}

uint32_t MemFlush(uint32_t)
{
    Enter("MemFlush");
    return 0;
}

// A copy of the text from the counted heap, as the browser hands strings out.
char* HeapCopy(const std::string& text, bool terminated)
{
    // With terminated the block is text length + 1 and ends in a NUL; without it the block holds
    // exactly the bytes, and an empty text still gets one byte.
    const uint32_t size = static_cast<uint32_t>(text.size() + (terminated ? 1 : 0));
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    S().heap[block] = size;
    std::memcpy(block, text.data(), text.size());
    if (terminated)
        static_cast<char*>(block)[text.size()] = '\0';
    return static_cast<char*>(block);
}

// ---- Objects ----

Object* CreateObject(Instance* instance, Class* objectClass)
{
    Enter("CreateObject");
    if (!objectClass)
        return nullptr;
    // A class allocate hook gets the instance and class, otherwise a zeroed Object is made; either
    // way the class and a count of 1 are set here, overriding whatever allocate left.
    Object* object = objectClass->allocate ? objectClass->allocate(instance, objectClass)
                                           : static_cast<Object*>(std::calloc(1, sizeof(Object)));
    if (!object)
        return nullptr;
    object->objectClass = objectClass;
    object->references = 1;
    S().objects.insert(object);
    return object;
}

Object* RetainObject(Object* object)
{
    Enter("RetainObject");
    // Unlike release, no check against the objects set is made here.
    if (object)
        ++object->references;
    return object;
}

void ReleaseObjectQuiet(Object* object)
{
    if (!object)
        return;
    // Objects not in the set, including ones already destroyed, are logged and not touched
    // further.
    if (!S().objects.count(object)) {
        Say("NPN ReleaseObject of an object the browser does not know %s", Pointer(object).c_str());
        return;
    }
    // The last release takes the count from 1 to 0; only then is the object forgotten and
    // destroyed through deallocate or free.
    if (--object->references > 0)
        return;
    S().objects.erase(object);
    // Clearing the window pointer stops GetValue and Evaluate from handing out a destroyed object.
    if (object == S().windowObject)
        S().windowObject = nullptr;
    if (object->objectClass && object->objectClass->deallocate)
        object->objectClass->deallocate(object);
    else
        std::free(object);
}

void ReleaseObject(Object* object)
{
    Enter("ReleaseObject");
    ReleaseObjectQuiet(object);
}

void ReleaseVariantQuiet(Variant* variant)
{
    if (!variant)
        return;
    if (variant->type == kString) {
        void* block = const_cast<char*>(variant->text.bytes);
        // Only strings found in the heap map are freed; others are logged and left to their owner.
        if (block && S().heap.erase(block))
            std::free(block);
        else if (block)
            Say("NPN ReleaseVariantValue of a string the browser did not allocate");
    } else if (variant->type == kObject && variant->object) {
        ReleaseObjectQuiet(variant->object);
    }
    // Always reset to void, even when nothing was freed, so releasing the same variant again does
    // nothing.
    variant->type = kVoid;
}

void ReleaseVariantValue(Variant* variant)
{
    Enter("ReleaseVariantValue");
    ReleaseVariantQuiet(variant);
}

bool Invoke(Instance*, Object* object, Identifier name, const Variant* args, uint32_t count, Variant* result)
{
    Enter("Invoke");
    // Each of these wrappers returns false when the object, its class or the hook is missing,
    // rather than calling through null.
    return object && object->objectClass && object->objectClass->invoke &&
           object->objectClass->invoke(object, name, args, count, result);
}

bool InvokeDefault(Instance*, Object* object, const Variant* args, uint32_t count, Variant* result)
{
    Enter("InvokeDefault");
    return object && object->objectClass && object->objectClass->invokeDefault &&
           object->objectClass->invokeDefault(object, args, count, result);
}

bool GetProperty(Instance*, Object* object, Identifier name, Variant* result)
{
    Enter("GetProperty");
    return object && object->objectClass && object->objectClass->getProperty &&
           object->objectClass->getProperty(object, name, result);
}

bool SetProperty(Instance*, Object* object, Identifier name, const Variant* value)
{
    Enter("SetProperty");
    return object && object->objectClass && object->objectClass->setProperty &&
           object->objectClass->setProperty(object, name, value);
}

bool RemoveProperty(Instance*, Object* object, Identifier name)
{
    Enter("RemoveProperty");
    return object && object->objectClass && object->objectClass->removeProperty &&
           object->objectClass->removeProperty(object, name);
}

bool HasProperty(Instance*, Object* object, Identifier name)
{
    Enter("HasProperty");
    return object && object->objectClass && object->objectClass->hasProperty &&
           object->objectClass->hasProperty(object, name);
}

bool HasMethod(Instance*, Object* object, Identifier name)
{
    Enter("HasMethod");
    return object && object->objectClass && object->objectClass->hasMethod &&
           object->objectClass->hasMethod(object, name);
}

void SetException(Object*, const char* message)
{
    // Only logged; nothing is raised in the page.
    Enter("SetException", message ? message : "");
}

// The page's script engine knows one expression: the page's address.
bool Evaluate(Instance*, Object* object, Utf8Text* script, Variant* result)
{
    const std::string text = script && script->bytes ? std::string(script->bytes, script->length) : std::string();
    Enter("Evaluate", text);
    const Page* page = S().page;
    // Succeeds only for the exact text "document.URL;" on the current window object with a page
    // configured; anything else returns false and leaves result untouched.
    if (!result || !object || object != S().windowObject || text != "document.URL;" || !page)
        return false;
    // The page picks the answer: kFail returns false, kInteger returns an integer instead of a
    // string, and kString returns the address.
    switch (page->documentUrl) {
    case Page::DocumentUrl::kFail:
        return false;
    case Page::DocumentUrl::kInteger:
        result->type = kInt32;
        result->integer = 42;
        return true;
    case Page::DocumentUrl::kString:
        break;
    }
    // Exactly the address's bytes, no terminator: the reader must go by the length.
    char* bytes = HeapCopy(page->url, false);
    if (!bytes)
        return false;
    // The string lives in the counted heap, so the plug-in must release the variant for
    // liveAllocations to fall back.
    result->type = kString;
    result->text.bytes = bytes;
    result->text.length = static_cast<uint32_t>(page->url.size());
    return true;
}

// ---- Identifiers ----

Identifier GetStringIdentifierQuiet(const char* name)
{
    if (!name)
        return nullptr;
    // operator[] makes an empty slot the first time a name is seen, filled here; later lookups
    // return the same pointer, so identifiers compare by address.
    auto& slot = S().names[name];
    if (!slot)
        slot = std::make_unique<std::string>(name);
    return slot.get();
}

Identifier GetStringIdentifier(const char* name)
{
    Enter("GetStringIdentifier", name ? name : "(null)");
    return GetStringIdentifierQuiet(name);
}

void GetStringIdentifiers(const char** names, int32_t count, Identifier* identifiers)
{
    Enter("GetStringIdentifiers", std::to_string(count));
    // A null array or a count of zero or less writes nothing.
    for (int32_t i = 0; names && identifiers && i < count; ++i)
        identifiers[i] = GetStringIdentifierQuiet(names[i]);
}

Identifier GetIntIdentifier(int32_t value)
{
    Enter("GetIntIdentifier", std::to_string(value));
    auto& slot = S().numbers[value];
    if (!slot)
        slot = std::make_unique<int32_t>(value);
    return slot.get();
}

const std::string* NameOf(Identifier identifier)
{
    // Linear scan comparing record addresses; integer identifiers are never found, which makes
    // IdentifierIsString false for them.
    for (const auto& [name, record] : S().names) {
        if (record.get() == identifier)
            return record.get();
    }
    return nullptr;
}

bool IdentifierIsString(Identifier identifier)
{
    Enter("IdentifierIsString");
    return NameOf(identifier) != nullptr;
}

char* Utf8FromIdentifier(Identifier identifier)
{
    Enter("UTF8FromIdentifier");
    const std::string* name = NameOf(identifier);
    // A terminated copy from the counted heap that the caller frees with MemFree; null for integer
    // or unknown identifiers.
    return name ? HeapCopy(*name, true) : nullptr;
}

int32_t IntFromIdentifier(Identifier identifier)
{
    Enter("IntFromIdentifier");
    for (const auto& [value, record] : S().numbers) {
        if (record.get() == identifier)
            return value;
    }
    // The smallest int32_t, written as a subtraction because 2147483648 does not fit a signed int
    // literal; returned for string or unknown identifiers.
    return -2147483647 - 1;
}

// ---- Values and navigation ----

const char* VariableName(BrowserVariable variable)
{
    switch (variable) {
    case kVarXDisplay:
        return "NPNVxDisplay";
    case kVarToolkit:
        return "NPNVToolkit";
    case kVarSupportsXEmbed:
        return "NPNVSupportsXEmbedBool";
    case kVarWindowObject:
        return "NPNVWindowNPObject";
    case kVarPluginElement:
        return "NPNVPluginElementNPObject";
    }
    return "other";
}

Error GetValue(Instance*, BrowserVariable variable, void* answer)
{
    // Both the name and the raw number are logged so that variables without a name still show
    // which one was asked.
    Enter("GetValue", std::string(VariableName(variable)) + " " + std::to_string(static_cast<int32_t>(variable)));
    if (!answer)
        return kGenericError;
    const BrowserAnswers& answers = S().answers;
    switch (variable) {
    case kVarSupportsXEmbed:
        // A negative answer makes the variable unsupported; for XEmbed any other value becomes 0
        // or 1, while the toolkit value is passed through as is.
        if (answers.xembed < 0)
            return kGenericError;
        *static_cast<Bool8*>(answer) = answers.xembed ? 1 : 0;
        return kNoError;
    case kVarToolkit:
        if (answers.toolkit < 0)
            return kGenericError;
        *static_cast<int32_t*>(answer) = answers.toolkit;
        return kNoError;
    case kVarWindowObject:
        if (!S().windowObject)
            return kGenericError;
        // Handing out the window object adds a reference that the plug-in must release.
        ++S().windowObject->references;
        *static_cast<Object**>(answer) = S().windowObject;
        return kNoError;
    default:
        return kGenericError;
    }
}

Error SetValue(Instance*, PluginVariable variable, void*)
{
    Enter("SetValue", std::to_string(static_cast<int32_t>(variable)));
    // Every plug-in variable is refused after logging.
    return kGenericError;
}

// A window.open script or another target opens a window (said, nothing loaded), "_self"
// and "_top" leave the page; other scripts never run.
Error GetUrl(Instance*, const char* url, const char* target)
{
    Enter("GetURL", std::string(url ? url : "(null)") + " " + (target ? target : "(null)"));
    if (!url)
        return kGenericError;
    // Script addresses are only parsed, never run, and their target is ignored.
    if (IsScriptAddress(url)) {
        if (const std::optional<WindowOpen> open = ParseWindowOpen(url))
            Say("OPEN %s %s %s", open->url.c_str(), open->target.c_str(), open->features.c_str());
        else
            Say("SCRIPT NOT RUN");
    } else if (target && (std::strcmp(target, "_self") == 0 || std::strcmp(target, "_top") == 0)) {
        // The page itself goes: the browser leaves it once this call has returned.
        Say("NAVIGATE %s %s", target, url);
        // The handler is optional; without one the navigation is only logged.
        if (S().navigate)
            S().navigate(url);
    } else if (target) {
        // Any other named target is logged as an opened window with empty features; a normal
        // address with a null target does nothing and still reports success.
        Say("OPEN %s %s ", url, target);
    }
    return kNoError;
}

Error GetUrlNotify(Instance*, const char* url, const char* target, void*)
{
    Enter("GetURLNotify", std::string(url ? url : "(null)") + " " + (target ? target : "(null)"));
    // Notify and post calls, streams and range reads all fail with kGenericError after logging.
    return kGenericError;
}

Error PostUrl(Instance*, const char*, const char*, uint32_t, const char*, Bool8)
{
    Enter("PostURL");
    return kGenericError;
}

Error PostUrlNotify(Instance*, const char*, const char*, uint32_t, const char*, Bool8, void*)
{
    Enter("PostURLNotify");
    return kGenericError;
}

Error RequestRead(void*, void*)
{
    Enter("RequestRead");
    return kGenericError;
}

Error NewStream(Instance*, char*, const char*, void**)
{
    Enter("NewStream");
    return kGenericError;
}

int32_t Write(Instance*, void*, int32_t, void*)
{
    Enter("Write");
    // -1 tells the plug-in that the write failed.
    return -1;
}

Error DestroyStream(Instance*, void*, int16_t)
{
    Enter("DestroyStream");
    return kGenericError;
}

void Status(Instance*, const char* message)
{
    Enter("Status", message ? message : "");
}

const char* UserAgent(Instance*)
{
    Enter("UserAgent");
    return "embedhost/1.0";
}

void ReloadPlugins(Bool8)
{
    Enter("ReloadPlugins");
}

void* GetJavaEnv()
{
    Enter("GetJavaEnv");
    return nullptr;
}

void* GetJavaPeer(Instance*)
{
    Enter("GetJavaPeer");
    return nullptr;
}

void InvalidateRect(Instance*, ClipRect*)
{
    Enter("InvalidateRect");
}

void InvalidateRegion(Instance*, void*)
{
    Enter("InvalidateRegion");
}

void ForceRedraw(Instance*)
{
    Enter("ForceRedraw");
}

// The page's window object has no properties or methods of its own: Evaluate knows it.
Class s_windowClass = {1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

Browser& Browser::instance()
{
    // Function-local static, so the table is filled once, on first use.
    static Browser browser;
    return browser;
}

Browser::Browser()
{
    m_table.size = sizeof m_table;
    m_table.version = 27;  // major 0
    m_table.getUrl = GetUrl;
    m_table.postUrl = PostUrl;
    m_table.requestRead = RequestRead;
    m_table.newStream = NewStream;
    m_table.write = Write;
    m_table.destroyStream = DestroyStream;
    m_table.status = Status;
    m_table.userAgent = UserAgent;
    m_table.memAlloc = MemAlloc;
    m_table.memFree = MemFree;
    m_table.memFlush = MemFlush;
    m_table.reloadPlugins = ReloadPlugins;
    m_table.getJavaEnv = GetJavaEnv;
    m_table.getJavaPeer = GetJavaPeer;
    m_table.getUrlNotify = GetUrlNotify;
    m_table.postUrlNotify = PostUrlNotify;
    m_table.getValue = GetValue;
    m_table.setValue = SetValue;
    m_table.invalidateRect = InvalidateRect;
    m_table.invalidateRegion = InvalidateRegion;
    m_table.forceRedraw = ForceRedraw;
    m_table.getStringIdentifier = GetStringIdentifier;
    m_table.getStringIdentifiers = GetStringIdentifiers;
    m_table.getIntIdentifier = GetIntIdentifier;
    m_table.identifierIsString = IdentifierIsString;
    m_table.utf8FromIdentifier = Utf8FromIdentifier;
    m_table.intFromIdentifier = IntFromIdentifier;
    m_table.createObject = CreateObject;
    m_table.retainObject = RetainObject;
    m_table.releaseObject = ReleaseObject;
    m_table.invoke = Invoke;
    m_table.invokeDefault = InvokeDefault;
    m_table.evaluate = Evaluate;
    m_table.getProperty = GetProperty;
    m_table.setProperty = SetProperty;
    m_table.removeProperty = RemoveProperty;
    m_table.hasProperty = HasProperty;
    m_table.hasMethod = HasMethod;
    m_table.releaseVariantValue = ReleaseVariantValue;
    m_table.setException = SetException;
}

void Browser::configure(const BrowserAnswers& answers, const Page* page)
{
    // Sets the answers and page every entry reads, and records the calling thread as the one Enter
    // treats as main.
    S().answers = answers;
    S().page = page;
    S().mainThread = pthread_self();
}

void Browser::openInstance(Instance*)
{
    // A window object is made when no page is configured; only a page that asks for none skips it.
    if (S().page && !S().page->windowObject)
        return;
    // Built directly rather than through CreateObject, so no NPN line is logged; it starts with
    // the browser's one reference and is tracked in objects.
    Object* window = static_cast<Object*>(std::calloc(1, sizeof(Object)));
    if (!window)
        return;
    window->objectClass = &s_windowClass;
    window->references = 1;
    S().objects.insert(window);
    S().windowObject = window;
}

void Browser::closeInstance(Instance*)
{
    // The browser's own reference; one the plug-in still holds keeps the object alive.
    if (Object* window = S().windowObject) {
        // Cleared first so no later GetValue hands out the object, even while the plug-in's
        // reference keeps it alive.
        S().windowObject = nullptr;
        // Freed with std::free because s_windowClass has no deallocate hook.
        if (--window->references == 0) {
            S().objects.erase(window);
            std::free(window);
        }
    }
}

void Browser::setNavigationHandler(std::function<void(const std::string& address)> handler)
{
    S().navigate = std::move(handler);
}

Identifier Browser::identifier(const std::string& name)
{
    // The quiet variant, so lookups made for the page log no NPN line.
    return GetStringIdentifierQuiet(name.c_str());
}

void Browser::releaseObject(Object* object)
{
    ReleaseObjectQuiet(object);
}

void Browser::releaseVariant(Variant* variant)
{
    ReleaseVariantQuiet(variant);
}

const Page* Browser::page() const
{
    return S().page;
}

size_t Browser::liveAllocations() const
{
    // Blocks the browser handed out and not yet freed, whichever side is to free them.
    return S().heap.size();
}

size_t Browser::liveObjects() const
{
    return S().objects.size();
}

int Browser::offThreadCalls() const
{
    return S().offThread;
}

}  // namespace tb
