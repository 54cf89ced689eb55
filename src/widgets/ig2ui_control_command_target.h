// IG2UIControlCommandTarget, the one callback through which every element of the widget
// library reports to its owner: the element's id, an event code and two arguments.
// Windows implement it (and forward to their owner), and so do the owners of whole user
// interfaces, which dispatch on the pair (id, event).
#pragma once

#include <cstdint>

class IG2UIControlCommandTarget {
public:
    // Non-zero: the receiver handled the event (a check box takes it as a veto).
    virtual int32_t ControlEventHandler(unsigned id, unsigned event, unsigned long a, unsigned long b) = 0;
    virtual ~IG2UIControlCommandTarget() = default;
};
