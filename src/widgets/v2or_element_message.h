// Element messages: what a window's mouse, hover and timer callbacks become once the
// element tree has hit-tested them. Each is queued on the window that shows the element
// and delivered to the element's handlers when the window processes its queue.
#pragma once

#include <cstdint>
#include <queue>

class V2ORLayoutElement;

enum UserEventType : int32_t {
    UserEventMouseMove = 0,
    UserEventLButtonDown = 1,
    UserEventLButtonDblClick = 2,
    UserEventLButtonUp = 3,
    UserEventMButtonDown = 4,
    UserEventMButtonUp = 5,
    UserEventHover = 6,
    UserEventConstantTimer = 7,
};

inline constexpr int kUserEventTypes = 8;

// Button flags of mouse events: bit 0 left held, bit 1 right held, bit 2 middle held.
// Presses and releases carry 1 (left) or 4 (middle); hover carries 0.
inline constexpr uint32_t kMouseLeftButton = 1;
inline constexpr uint32_t kMouseRightButton = 2;
inline constexpr uint32_t kMouseMiddleButton = 4;

struct V2ORElementMessage {
    V2ORLayoutElement* element;  // that handles it
    UserEventType type;
    uint32_t flags;
    int32_t x;  // element-local
    int32_t y;
};

// A window's queue of element messages, owned by the UI context.
using V2ORElementQueue = std::queue<V2ORElementMessage>;

// Removes the element's messages from the queue, keeping the others in order.
void DropMessagesFor(V2ORElementQueue& queue, const V2ORLayoutElement* element);
