// What the toolbar tests build their windows in: a shown host with a GtkFixed (the plug-in
// area), the English catalogue, a UI context under the host with the toolbar's skins
// installed, and checks of which built-in image a widget image shows.
#pragma once

#include <string>
#include <vector>

#include "fixed_host.h"
#include "toolbar/v2or_skins.h"
#include "transport/kmc_context.h"
#include "widgets/v2or_instance_global_data.h"

class V2ORImage;
class V2ORLayoutElement;
class V2ORLayoutWindow;
class V2ORToolTipWindow;

namespace toolbar_test {

class ToolbarUi {
public:
    ToolbarUi(int width = 1000, int height = 200);
    virtual ~ToolbarUi() = default;

    // Message id of the catalogue.
    std::wstring message(int id, const wchar_t* first = nullptr);
    // Whether the image is the built-in one (a single image, in colour or grey).
    bool shows(const V2ORImage* image, unsigned id, bool grey = false);
    // Whether the image is the three-part one of these built-in images.
    bool shows(const V2ORImage* image, unsigned left, unsigned middle, unsigned right);
    // A window of skin 0 or 2 placed in the host and laid out as the toolbar handler
    // lays it out (flexible widths shared once the window has its width).
    V2ORLayoutWindow* toolbar(unsigned skin);

    widgets_test::FixedHost host;
    CKMContext catalogue;
    V2ORInstanceGlobalData data;
    V2ORSkins* skins;
};

// The title of a tooltip; "(none)" without one.
std::wstring TitleOf(const V2ORToolTipWindow* tooltip);
// The ids of the children, in order.
std::vector<unsigned> ChildIds(const V2ORLayoutElement* element);
// A left click on the element's centre through the window's entry points (a move, the
// press, the release), the window's queue delivered after each.
void Click(V2ORLayoutWindow* window, const V2ORLayoutElement* element);

}  // namespace toolbar_test
