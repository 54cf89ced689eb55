// The test browser's side of the plug-in interface: the table it hands to NP_Initialize.
// Every entry says "EMBEDHOST NPN <name> ..." and checks that it runs on the browser's
// main thread (a call from another thread says "EMBEDHOST NPN OFF-THREAD <name>" and is
// counted). What the plug-in uses works: GetValue (XEmbed, toolkit, the window object),
// a counted MemAlloc heap, identifiers, objects through their class, Evaluate of
// "document.URL;" from the page, GetURL (a window.open script or another named target is
// said as "EMBEDHOST OPEN url target features", "_self" and "_top" as "EMBEDHOST NAVIGATE
// target url", other scripts never run); the rest answer failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "browser_npapi.h"
#include "browser_page.h"

namespace tb {

struct BrowserAnswers {
    int xembed = 1;   // the XEmbed bool; -1: the call fails
    int toolkit = 2;  // the toolkit number; -1: the call fails
};

class Browser {
public:
    // The process's one browser (the table's entries are plain functions).
    static Browser& instance();

    // Sets what the browser answers and which page it shows, and makes the calling thread
    // the browser's main thread. The page must outlive the browser's use of it.
    void configure(const BrowserAnswers& answers, const Page* page);
    BrowserFuncs* table() { return &m_table; }
    const Page* page() const;

    // The page's window object for the instance's life: made with the instance, released
    // with it (unless the page has none).
    void openInstance(Instance* instance);
    void closeInstance(Instance* instance);

    // The browser's own side of scripting (no "NPN" line): the identifier of a name, and
    // giving up an object reference or a variant's value.
    Identifier identifier(const std::string& name);
    void releaseObject(Object* object);
    void releaseVariant(Variant* variant);

    // Called (inside NPN_GetURL) when the page is to leave for another address.
    void setNavigationHandler(std::function<void(const std::string& address)> handler);

    size_t liveAllocations() const;
    size_t liveObjects() const;
    int offThreadCalls() const;

private:
    Browser();
    BrowserFuncs m_table{};
};

}  // namespace tb
