// The skin factory that a UI context owns. The skins themselves (V2ORSkins, the recipes
// that build the toolbar's element trees) belong to the toolbar, above the widgets: the
// toolbar installs its skins in each context it builds, which deletes them with itself.
#pragma once

class V2ORSkinFactory {
public:
    virtual ~V2ORSkinFactory() = default;
};
