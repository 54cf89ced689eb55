/*
 * Constructs an empty leaf of a fixed size with zero paddings, id 0 and no target.
 */
#include "widgets/v2or_spacer.h"

#include "widgets/gtk/v2or_layout_element_private.h"

V2ORSpacer::V2ORSpacer(V2ORInstanceGlobalData* data, int width, int height)
    : V2ORLayoutElement(data, Leaf, width, height, 0, 0, 0, 0, 0, nullptr, new V2ORLayoutElementPrivate())
{
}
