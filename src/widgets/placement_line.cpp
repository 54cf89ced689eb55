/*
 * Formats an element's position and actual size, then joins the window's and each found control's
 * into one line.
 */
#include "widgets/placement_line.h"

#include <cstdio>

#include "widgets/v2or_layout_window.h"

namespace {

std::string Rectangle(const V2ORLayoutElement& element)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d) %d x %d", element.m_nPosX, element.m_nPosY, element.m_nActualWidth,
                  element.m_nActualHeight);
    return text;
}

}  // namespace

std::string PlacementLine(V2ORLayoutWindow& window, const std::vector<unsigned>& controls)
{
    std::string line = "at " + Rectangle(window) + ";";
    for (unsigned id : controls)
        if (const V2ORLayoutElement* control = window.GetElementControlByID(static_cast<int>(id)))
            line += " " + std::to_string(id) + " " + Rectangle(*control);
    return line;
}
