// V2ORLayoutElementPrivate, the GTK half of every layout element: the blend that shows a
// vertically scrollable element's content, and that content's off-screen device (a
// pixmap of the element's virtual size, made at its first draw like the target's
// drawable and made anew when the virtual size changes; it names no window under
// "zvrwindow", so drawing into it asks for no repaint: the blend does). Other elements
// make no content surface. Window halves derive from it. GUI thread only; the
// destructor checks it.
#pragma once

class V2ORDevice;
class V2ORLayoutElement;

class V2ORLayoutElementPrivate {
public:
    V2ORLayoutElementPrivate() = default;
    virtual ~V2ORLayoutElementPrivate();
    V2ORLayoutElementPrivate(const V2ORLayoutElementPrivate&) = delete;
    V2ORLayoutElementPrivate& operator=(const V2ORLayoutElementPrivate&) = delete;

    // Remembers the element (called by its constructor).
    virtual void init(V2ORLayoutElement* element) { m_pElement = element; }
    // Reads the source rectangle, scaled (bilinear) to width x height when the sizes
    // differ, and composites it over the target's rectangle, which then asks its window
    // for a repaint. Source and target are clipped to their drawables: only what lies
    // on both is drawn, and nothing when that is empty or a device has no drawable.
    virtual void AlphaBlend(V2ORDevice* target, int x, int y, int width, int height, V2ORDevice* source, int sx,
                            int sy, int sourceWidth, int sourceHeight);
    // The element's virtual size changed: its content device is made anew at the next draw.
    virtual void SetVirtualSize(int width, int height);
    // The content device of a vertically scrollable element, drawing like `target`; null
    // when the target has no drawable.
    virtual V2ORDevice* GetContentDevice(V2ORDevice* target);

    V2ORLayoutElement* getElement() const { return m_pElement; }

protected:
    V2ORLayoutElement* m_pElement = nullptr;
    V2ORDevice* m_pElementDevice = nullptr;  // owned
};
