// V2ORSkins, the skin factory of one toolbar user interface: recipes that build complete,
// laid-out element trees by number. The toolbar handler installs one in each UI context
// it builds (the context owns it) and asks it for the toolbar window (skin 0 in the
// plug-in area, skin 2 as a popup in full screen) and the nubbin (skin 8). The button
// skins 17 to 19 give a bare button its look from an image; the toolbar skins and the
// quick-link icons use them for every image button. Texts come from the catalogue of the
// context given, images from the built-in images. GUI thread only.
//
// The other numbers of the skin table (1, 3-7, 9, 20: chat bars, variant toolbars, a
// variant nubbin, a large button) have no caller; they are reserved and build nothing.
#pragma once

#include "widgets/v2or_skin_factory.h"

class CKMContext;
class IG2UIControlCommandTarget;
class V2ORButton;
class V2ORControl;
class V2ORInstanceGlobalData;
class V2ORLayoutElement;
class V2ORLayoutWindow;

class V2ORSkins : public V2ORSkinFactory {
public:
    enum Skin : unsigned {
        ToolbarChild = 0,    // the toolbar as a child window of the plug-in area
        ToolbarPopup = 2,    // the toolbar as a sliding popup (full screen)
        Nubbin = 8,          // value: the toolbar's width
        ImageButton = 17,    // value: the image
        ToolbarButton = 18,  // value: the image; 20 x 20, the image centred
        QuickLinkIcon = 19,  // value: the image; the image's size, underlined when hovered or pushed
    };

    explicit V2ORSkins(V2ORInstanceGlobalData* data) : m_pGlobalData(data) {}

    // New skins for the context, installed there (the context owns them).
    static V2ORSkins* InstallIn(V2ORInstanceGlobalData* data);
    // The skins installed in the context; null when it has none of the toolbar's.
    static V2ORSkins* Of(const V2ORInstanceGlobalData* data);

    // Window skins (0, 2, 8) build a new window and return it; `element` is the window it
    // replaces, deleted once the new one exists. A build that fails with a layout error
    // deletes nothing, logs and returns `element`. Button skins (17-19) fill the bare
    // button `element` (made without properties) and return it; anything that is not a
    // button gives null. Other numbers give null and delete nothing. `target` is not used
    // by these skins: the toolbar's elements inherit their window's target.
    V2ORLayoutElement* AddSkin(V2ORLayoutElement* element, unsigned skin, unsigned value,
                               IG2UIControlCommandTarget* target, CKMContext* context);
    // The fourteen quick-link icons, each followed by a 2 x 2 spacer, added through the
    // control's AddElement: right to left, sync clipboard next to the menu button.
    void AddQuickLinksIcons(V2ORControl* quickLinks, CKMContext* context);

protected:
    // The toolbar's ten children, added to its new window in their order (the first at
    // the right edge). May throw a layout error; the window then goes with what it holds.
    virtual void AddToolbarElements(V2ORLayoutWindow* window, CKMContext* context);

private:
    // Builds the new window and deletes the old one only then.
    template <typename Build>
    V2ORLayoutElement* replaceWindow(V2ORLayoutElement* old, unsigned skin, Build build);
    V2ORLayoutWindow* buildToolbar(bool popup, CKMContext* context);
    V2ORLayoutWindow* buildNubbin(unsigned toolbarWidth);
    static V2ORButton* skinImageButton(V2ORButton* button, unsigned image);
    static V2ORButton* skinToolbarButton(V2ORButton* button, unsigned image);
    static V2ORButton* skinQuickLinkIcon(V2ORButton* button, unsigned image);
    // A bare button of the context with the toolbar-button skin and the id.
    V2ORButton* toolbarButton(unsigned image, unsigned id);

    V2ORInstanceGlobalData* m_pGlobalData;
};
