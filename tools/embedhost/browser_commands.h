// The test browser's two runs: the probe, and the window with its socket, the plug-in in
// it (when one is given) and the commands (see embedhost.cpp for the lines and commands).
#pragma once

#include <string>

#include "browser_table.h"

namespace tb {

struct BrowserOptions {
    int width = 800;
    int height = 600;
    // Where the window opens on the screen (its top-left corner); -1: where the window
    // manager, or the X server, puts it.
    int x = -1;
    int y = -1;
    std::string probe;
    std::string plugin;
    std::string page;
    std::string script;
    // Keep the instance when the page navigates away (tests look at it afterwards).
    bool stay = false;
    BrowserAnswers answers;
};

// A size of 1 to 10000.
bool ParseSize(const char* text, int& value);
// A point on the screen, "X,Y", each 0 to 10000.
bool ParsePoint(const char* text, int& x, int& y);
// Prints the library's MIME description and name; 0, or 2 when it cannot be loaded.
int RunProbe(const std::string& library);
// Runs the window until quit, the end of the script or of the input; the exit code.
int RunBrowser(const BrowserOptions& options);

}  // namespace tb
