// embedhost: stands for the browser. A GTK 2 window holds one GtkSocket, the plug-in area.
//
//   embedhost [--width W] [--height H] [--at X,Y]
//       socket only: a plug-in in another process embeds over XEmbed
//       (`standin --embed XID`).
//   embedhost --probe LIB
//       loads the plug-in library, initialises it and prints its MIME description and
//       name ("EMBEDHOST MIME ...", "EMBEDHOST NAME ...").
//   embedhost --plugin LIB --page FILE [--script FILE] [--xembed 0|1|error]
//             [--toolkit N|error] [--stay] [--at X,Y]
//       the test browser: loads the plug-in library into this process, shows the page
//       (browser_page.h) with the plug-in in the socket and a status line under it, and
//       runs the script's commands, then ends (without a script, standard input's).
//       --xembed and --toolkit set the browser's answers (default 1 and 2, GTK 2).
//       A navigation of the page ("_self" or "_top") leaves it, as a browser does: the
//       instance is destroyed from the main loop and the status line shows the address;
//       --stay keeps the instance.
//   --at opens the window with its top-left corner at (X, Y) of the screen.
//
// It prints, one line each and flushed:
//   EMBEDHOST SOCKET <xid>              the socket's X window, once it is shown
//   EMBEDHOST PLUG ADDED <xid> <w> <h>  a plug was embedded (its window and size)
//   EMBEDHOST PLUG REMOVED              the plug went away (the socket stays for another)
//   EMBEDHOST SIZE <w> <h>              the socket's allocation changed
//   EMBEDHOST SNAPSHOT <file>           a snapshot was written
//   EMBEDHOST CLICK <x> <y>             a click was given
//   EMBEDHOST MOVED <x> <y>             the pointer was moved
//   EMBEDHOST TYPED <n>                 n characters were typed
//   EMBEDHOST STATUS <text>             the status line's text (asked with `status`)
//   EMBEDHOST WINDOW CLOSED             the window went (`close`)
// and with a plug-in the calls both ways: "EMBEDHOST NP_Initialize -> 0",
// "EMBEDHOST NPP_New <type> -> 0", "EMBEDHOST NPP_SetWindow ...", "EMBEDHOST NPN <entry>
// ...", "EMBEDHOST NPN OFF-THREAD <entry>" (a browser call off the main thread: a fault),
// "EMBEDHOST OPEN <url> <target> <features>" (GetURL of a window.open script, its texts
// unescaped, or of another named target; other scripts are never run: "EMBEDHOST SCRIPT
// NOT RUN"), "EMBEDHOST NAVIGATE <target> <url>" (GetURL of "_self" or "_top"),
// "EMBEDHOST TOOK NPP_Destroy <ms> ms" (after each NPP_Destroy, however the instance went),
// "EMBEDHOST XPCOM ..." (the preferences service, browser_prefs.h), "EMBEDHOST AWAIT
// TIMEOUT <text>", and at the end "EMBEDHOST LEFT allocations <n> objects <n> preferences
// <n> strings <n>" (memory, objects, preference references and strings of the browser still
// held), then "EMBEDHOST EXIT <code>".
// It reads commands, one a line (from the script, or standard input):
//   size W H          resizes the socket (the plug area); with a plug-in, NPP_SetWindow
//                     with the new size (the same window record)
//   window W H        with a plug-in: NPP_SetWindow with the same record at W x H, any
//                     32-bit sizes (a careless browser's), the socket left as it is
//   getvalue N        NPP_GetValue with variable N (any 32-bit number) and a zeroed
//                     buffer: "EMBEDHOST NPP_GetValue N -> <result>"
//   setvalue N        NPP_SetValue likewise: "EMBEDHOST NPP_SetValue N -> <result>"
//   clip T L B R      with a plug-in: NPP_SetWindow with the same record, no window and
//                     this clip rectangle (the browser scrolling the area in or out)
//   snapshot FILE     writes what the window shows on the screen as a PNG file
//   screenshot FILE   the same for the whole screen ("EMBEDHOST SNAPSHOT FILE" too)
//   click X Y         moves the pointer to (X, Y) of the plug-in area and clicks the
//                     left button (XTest, as a user's click)
//   move X Y          only moves the pointer there (X, Y may lie outside the area: below
//                     it on the status line, or above and left of it, negative, for a
//                     plug-in in full screen)
//   type TEXT         presses and releases the key of each character of the rest of
//                     the line (printable ASCII; Shift where needed), as a user types
//   wait MS           waits (the loop runs meanwhile)
//   await TEXT SECS   waits until TEXT was printed here or written to kmctrl.log
//   destroy           NPP_Destroy of the instance
//   close             closes the browser's window (with its socket) and keeps the
//                     instance until `destroy` or the end ("EMBEDHOST WINDOW CLOSED");
//                     size, snapshot, click and move need the window
//   status            prints the status line ("EMBEDHOST STATUS <text>")
//   menu              opens the browser's menu at the pointer, which takes the pointer
//                     and the keyboard ("EMBEDHOST MENU SHOWN", or "... REFUSED" when
//                     it could not; "EMBEDHOST MENU KEY <name>" for each key it gets)
//   menu close        closes it ("EMBEDHOST MENU CLOSED", as when the user closes it)
//   get NAME          the page reads the plug-in's scriptable object's property:
//                     "EMBEDHOST GET NAME -> 0|1 VALUE" (void, null, string "...", ...)
//                     and shows "NAME VALUE" in the status line
//   set NAME TEXT     writes a string (set -i NAME N: an int): "EMBEDHOST SET ... -> 0|1"
//   call NAME         calls the method without arguments: "EMBEDHOST CALL NAME -> 0|1 VALUE"
//                     (the object is asked for once and held until the end of the run,
//                     past the instance's destruction, as a page's script holds it)
//   quit              ends (so does the end of the input)
// The exit code is 0, or 1 after a failed await, a call off the main thread or anything
// left alive at the end, 2 when the options, the page or the library are wrong.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser_commands.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: embedhost [--width W] [--height H] [--at X,Y]\n"
                 "       embedhost --probe LIB\n"
                 "       embedhost --plugin LIB --page FILE [--script FILE] [--xembed 0|1|error] "
                 "[--toolkit N|error] [--stay] [--at X,Y]\n");
    return 2;
}

// "error" is -1; a number 0-99 otherwise.
bool ParseAnswer(const char* text, int& value)
{
    if (std::strcmp(text, "error") == 0) {
        value = -1;
        return true;
    }
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end || parsed < 0 || parsed > 99)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    tb::BrowserOptions options;
    for (int i = 1; i < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--stay") {
            options.stay = true;
            --i;  // no value
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[i + 1];
        if (flag == "--width" || flag == "--height") {
            if (!tb::ParseSize(value, flag == "--width" ? options.width : options.height))
                return Usage();
        } else if (flag == "--at") {
            if (!tb::ParsePoint(value, options.x, options.y))
                return Usage();
        } else if (flag == "--probe") {
            options.probe = value;
        } else if (flag == "--plugin") {
            options.plugin = value;
        } else if (flag == "--page") {
            options.page = value;
        } else if (flag == "--script") {
            options.script = value;
        } else if (flag == "--xembed") {
            if (!ParseAnswer(value, options.answers.xembed))
                return Usage();
        } else if (flag == "--toolkit") {
            if (!ParseAnswer(value, options.answers.toolkit))
                return Usage();
        } else {
            return Usage();
        }
    }
    if (!options.probe.empty())
        return tb::RunProbe(options.probe);
    if (options.plugin.empty() != options.page.empty() || (!options.script.empty() && options.plugin.empty()))
        return Usage();
    gtk_init(&argc, &argv);
    return tb::RunBrowser(options);
}
