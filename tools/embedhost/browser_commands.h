// The test browser's two runs: the probe, and the window with its socket, the plug-in in
// it (when one is given) and the commands (see embedhost.cpp for the lines and commands).
#pragma once

#include <string>

#include "browser_table.h"

namespace tb {

struct BrowserOptions {
    int width = 800;
    int height = 600;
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
// Prints the library's MIME description and name; 0, or 2 when it cannot be loaded.
int RunProbe(const std::string& library);
// Runs the window until quit, the end of the script or of the input; the exit code.
int RunBrowser(const BrowserOptions& options);

}  // namespace tb
