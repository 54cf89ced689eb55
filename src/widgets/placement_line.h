// Where an open window and some of its controls are, as one line of the debug log. GTK
// draws these windows itself, without X windows that xwininfo could find, so tests in the
// test browser read the line to find and click them.
#pragma once

#include <string>
#include <vector>

class V2ORLayoutWindow;

// "at (x, y) W x H; ID (x, y) w x h ..." in the plug-in area's coordinates; controls that
// the window does not hold are left out.
std::string PlacementLine(V2ORLayoutWindow& window, const std::vector<unsigned>& controls);
