/*
 * Builds and drives toolbar windows for the tests. The constructor loads the catalogue's messages,
 * parents the UI context to the host's GtkFixed, and only then installs the skins into that
 * context. toolbar() adds a skin window and lays it out in three passes. The shows() overloads
 * compare a widget image's parts with what the image store returns for resource ids. Click() sends
 * a move, a press and a release through the window's entry points.
 */
#include "toolbar_ui.h"

#include "widgets/v2or_image.h"
#include "widgets/v2or_layout_window.h"
#include "widgets/v2or_tooltip_window.h"

namespace toolbar_test {

ToolbarUi::ToolbarUi(int width, int height) : host(width, height)
{
    catalogue.LoadMsgs();
    data.SetHwndParent(host.fixed());
    skins = V2ORSkins::InstallIn(&data);
}

std::wstring ToolbarUi::message(int id, const wchar_t* first)
{
    // With a first argument, the overload taking 1 and that argument is used; otherwise the plain
    // lookup is used. Either way the message's string is copied into a wstring.
    return std::wstring((first ? catalogue.GetMsg(id, 1, first) : catalogue.GetMsg(id)).GetString());
}

bool ToolbarUi::shows(const V2ORImage* image, unsigned id, bool grey)
{
    // A match needs a single-part image whose part 0 is exactly what GetPngFromRes returns for
    // this id and greyness. A null image gives false.
    return image && image->GetKind() == V2ORImage::Single &&
           image->GetPart(0) == data.m_imageStore.GetPngFromRes(id, grey);
}

bool ToolbarUi::shows(const V2ORImage* image, unsigned left, unsigned middle, unsigned right)
{
    return image && image->GetKind() == V2ORImage::ThreePart &&
           image->GetPart(0) == data.m_imageStore.GetPngFromRes(left, false) &&
           image->GetPart(1) == data.m_imageStore.GetPngFromRes(middle, false) &&
           image->GetPart(2) == data.m_imageStore.GetPngFromRes(right, false);
}

V2ORLayoutWindow* ToolbarUi::toolbar(unsigned skin)
{
    // The window comes from AddSkin with this catalogue. The caller holds the returned pointer;
    // the look test passes it to a unique_ptr.
    auto* window = static_cast<V2ORLayoutWindow*>(skins->AddSkin(nullptr, skin, 0, nullptr, &catalogue));
    // The order is placements, then flexible widths, then the elements themselves.
    window->UpdatePlacementValues();
    window->UpdateFlexibleElements();
    window->UpdateElements();
    return window;
}

std::wstring TitleOf(const V2ORToolTipWindow* tooltip)
{
    return tooltip ? tooltip->m_title : L"(none)";
}

std::vector<unsigned> ChildIds(const V2ORLayoutElement* element)
{
    std::vector<unsigned> ids;
    for (const V2ORLayoutElement* child : element->m_children)
        ids.push_back(child->m_nID);
    return ids;
}

void Click(V2ORLayoutWindow* window, const V2ORLayoutElement* element)
{
    // The centre is taken relative to the window. For example, an element at x 100 with width 40
    // in a window at x 10 gives 110.
    const int x = element->m_nPosX + element->m_nActualWidth / 2 - window->m_nPosX;
    const int y = element->m_nPosY + element->m_nActualHeight / 2 - window->m_nPosY;
    // The redraw flag that ProcessMessageQueue sets is not looked at.
    bool redraw = false;
    window->PrivMouseMoveEvent(0, x, y);
    window->ProcessMessageQueue(redraw);
    window->PrivMouseLeftButtonDownEvent(1, x, y);
    window->ProcessMessageQueue(redraw);
    window->PrivMouseLeftButtonUpEvent(1, x, y);
    window->ProcessMessageQueue(redraw);
}

}  // namespace toolbar_test
