// How long the widgets of one user interface wait before they act by themselves: a
// popup's time-out while the pointer stays away from it, the nubbin's dwell under a
// resting pointer, and a sub-panel's delayed opening and closing of its nested panels.
// Each interface keeps them on its context (V2ORInstanceGlobalData), and its windows
// take them when they are made. The product keeps the defaults; a test that must look at
// an open menu for a while, on a machine that may be slow, lengthens them first.
#pragma once

#include <cstdint>

struct V2ORWidgetTimeouts {
    // A popup's time-out: 80 ticks of 25 ms. Below one tick, no time-out.
    int32_t popupTimeoutMs = 2000;
    // Steps of four ticks before the step that reports the nubbin's dwell.
    int32_t nubbinDwellSteps = 3;
    // Steps of four ticks before the step that opens or closes a nested sub-panel.
    int32_t subPanelDelaySteps = 3;
};
